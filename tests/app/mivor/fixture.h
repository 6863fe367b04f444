// Fixtures of Mivor's tests: a temporary drive map built in a few lines, and a running main
// dialog on a thread of its own, driven through the headless driver.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "mivor.h"
#include "pl/headless.h"
#include "tests/common/drive_map.h"

namespace fs = std::filesystem;

// Temporary directories standing for drives: Drives d({"C", "D"}); d.file("C", "A.TXT", 10).
class Drives : public DriveMap {
 public:
  // Each letter gets its own directory under the map's root and is registered through add under
  // that letter, so a test starts with empty drives.
  explicit Drives(std::vector<std::string> letters) : DriveMap("mivor-test") {
    for (const auto& l : letters) {
      fs::create_directories(root() / l);
      add(l, root() / l);
    }
  }
  // With rel empty this answers the drive's own directory.
  fs::path path(const std::string& letter, const std::string& rel = "") const { return root() / letter / rel; }
  void dir(const std::string& letter, const std::string& rel) const { fs::create_directories(path(letter, rel)); }
  // Missing parent directories are created first; the file holds bytes copies of 'x', so its size
  // is exactly bytes, which the counting tests add up.
  void file(const std::string& letter, const std::string& rel, size_t bytes) const {
    fs::create_directories(path(letter, rel).parent_path());
    std::ofstream(path(letter, rel), std::ios::binary) << std::string(bytes, 'x');
  }
  // Binary mode writes content byte for byte, so configuration texts keep their bare newlines and
  // high bytes.
  void text(const std::string& letter, const std::string& rel, const std::string& content) const {
    fs::create_directories(path(letter, rel).parent_path());
    std::ofstream(path(letter, rel), std::ios::binary) << content;
  }
};

// The program started as E:\MIVOR (so its configuration is E:\MIVOR.CNF), run until closed.
class Mivor {
 public:
  // The headless screen and resources are set up before the program's thread starts. argv is built
  // inside the thread from program_ and args_, whose buffers live until the destructor has joined;
  // argc leaves out the closing null. The constructor then waits up to ten seconds for the main
  // dialog by its title, leaving dlg 0 if it never shows.
  explicit Mivor(std::vector<std::string> args = {}) : args_(std::move(args)) {
    PlhUseHeadless(132, 50);
    PlRegisterResources(0, &PlModuleResources);
    thread_ = std::thread([this] {
      std::vector<char*> argv{program_.data()};
      for (auto& a : args_) argv.push_back(a.data());
      argv.push_back(nullptr);
      Mivor_Main(static_cast<int>(argv.size() - 1), argv.data());
    });
    dlg = PlhWaitDialog("Mivor V0.9e", 0, 10000);
  }
  // Closing through the dialog lets Mivor_Main return, so join can finish.
  ~Mivor() {
    if (dlg) WinPostMsg(dlg, WM_CLOSE, MPVOID, MPVOID);
    thread_.join();
  }

  HWND ctl(ULONG id) const { return WinWindowFromID(dlg, id); }
  std::string text(ULONG id) const {
    char buf[512] = "";
    WinQueryWindowText(ctl(id), sizeof buf, buf);
    return buf;
  }
  // Reads a list box by id from the given dialog, or from the main dialog when dialog is 0; each
  // entry is read into a TEXT_SIZE buffer.
  std::vector<std::string> items(ULONG id, HWND dialog = 0) const {
    HWND list = WinWindowFromID(dialog ? dialog : dlg, id);
    std::vector<std::string> out;
    LONG count = (LONG)LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
    for (LONG i = 0; i < count; i++) {
      char buf[TEXT_SIZE] = "";
      WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2LONG(i, TEXT_SIZE), MPFROMP(buf));
      out.push_back(buf);
    }
    return out;
  }
  LONG index_of(ULONG id, const std::string& entry) const {
    auto all = items(id);
    for (size_t i = 0; i < all.size(); i++)
      if (all[i] == entry) return static_cast<LONG>(i);
    return -1;
  }
  // Starts the selection query at LIT_FIRST and continues from each answer until a negative index
  // ends it.
  std::vector<std::string> selected(ULONG id) const {
    std::vector<std::string> out;
    HWND list = ctl(id);
    LONG num = (LONG)LONGFROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), MPVOID));
    while (num >= 0) {
      char buf[TEXT_SIZE] = "";
      WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2LONG(num, TEXT_SIZE), MPFROMP(buf));
      out.push_back(buf);
      num = (LONG)LONGFROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMLONG(num), MPVOID));
    }
    return out;
  }
  // The user's steps.
  void click(ULONG id) const { PlhClick(dlg, id); idle(); }
  void click_item(ULONG id, const std::string& entry) const { PlhClickItem(ctl(id), index_of(id, entry)); idle(); }
  void open_item(ULONG id, const std::string& entry) const { PlhDoubleClickItem(ctl(id), index_of(id, entry)); idle(); }
  // Drive entries read as the letter between dashes, such as "-C-".
  void pick_drive(ULONG id, char letter) const { click_item(id, std::string("-") + letter + "-"); }
  void idle() const { PlhWaitIdle(dlg, 5000); }

  HWND dlg = 0;

 private:
  std::string program_ = "E:\\MIVOR";
  std::vector<std::string> args_;
  std::thread thread_;
};
