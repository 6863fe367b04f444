// The file operations as a user drives them: panes opened, entries picked, a command pressed,
// its dialogs and boxes answered, and the worker waited for.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/app/mivor/fixture.h"

using Texts = std::vector<std::string>;

inline std::string Read_File(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Drives whose deletions go to a trash of their own.
class TrashDrives : public Drives {
 public:
  explicit TrashDrives(std::vector<std::string> letters) : Drives(std::move(letters)) {
    fs::create_directories(path("XDG"));
    setenv("XDG_DATA_HOME", path("XDG").c_str(), 1);
  }
  size_t trashed() const {
    fs::path files = path("XDG") / "Trash" / "files";
    if (!fs::exists(files)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(files), fs::directory_iterator()));
  }
};

class Ops : public Mivor {
 public:
  using Mivor::Mivor;

  // A drive in a pane, then down through the directories named.
  void open(ULONG drives, char letter, const Texts& dirs = {}) const {
    pick_drive(drives, letter);
    ULONG files = drives == ID_SRC_DRIVES ? ID_SRC_FILES : ID_DEST_FILES;
    for (const auto& d : dirs) open_item(files, "[" + d + "]");
  }
  void pick(ULONG files, const Texts& entries) const {
    for (const auto& e : entries) {
      ASSERT_GE(index_of(files, e), 0) << e;
      click_item(files, e);
    }
  }
  void press(ULONG id) const { PlhClick(dlg, id); }

  // A drive, and directories down from its root, for one pane.
  struct Place {
    char letter;
    Texts dirs = {};
  };
  // The usual start of a command: both panes opened, entries picked in the source pane, the
  // command's button pressed.
  void start(ULONG button, const Place& src, const Place& dest, const Texts& entries) const {
    open(ID_SRC_DRIVES, src.letter, src.dirs);
    open(ID_DEST_DRIVES, dest.letter, dest.dirs);
    pick(ID_SRC_FILES, entries);
    press(button);
  }

  static HWND wait(const char* title, ULONG ms = 5000) { return PlhWaitDialog(title, 0, ms); }
  // Answers the dialog or box of that title with one of its buttons.
  static void answer(const char* title, ULONG button) {
    HWND w = wait(title);
    ASSERT_NE(w, 0u) << "no \"" << title << "\"";
    PlhClick(w, button);
    ASSERT_TRUE(PlhWaitClosed(w, 5000)) << title;
  }
  static void confirm(ULONG button = ID_SEL_DO) { answer("Confirm with Selection ?", button); }
  static void type_name(const std::string& text, ULONG button = ID_ASK_ENTER) {
    HWND w = wait("MIVOR Anfrage");
    ASSERT_NE(w, 0u);
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(w, ID_ASK_NAME));
    PlhType(text.c_str());
    PlhClick(w, button);
    ASSERT_TRUE(PlhWaitClosed(w, 5000));
  }
  // The worker has ended and the dialog has handled what it left behind.
  bool finished(int ms = 10000) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (multi_thread && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    idle();
    return multi_thread == 0;
  }
  bool enabled(ULONG id) const { return WinIsWindowEnabled(ctl(id)); }
};
