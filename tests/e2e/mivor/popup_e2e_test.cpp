// The popup menu in a real terminal (tmux): a right click on a pane, an entry of the user's own,
// the program in a tmux window of its own with the selected names; waiting for a program and
// listing the pane again; Bramlet and Kestrun reached through their entries.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tmux_harness.h"

namespace fs = std::filesystem;

namespace {

// Each argument on a line of its own between brackets, then the directory it ran in; the
// waiting entry's program also leaves a file behind in that directory.
const char kDump[] =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/args.txt\"\n"
    "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out.tmp\"\n"
    "pwd >> \"$out.tmp\"\n"
    "mv \"$out.tmp\" \"$out\"\n"
    "[ \"$1\" = made ] && sleep 1 && : > made-while-waiting.txt\n"
    "exit 0\n";

const char kConfig[] =
    "\xC2\xA7Popup-Menu\n"
    "Dump names,dump %A %N\n"
    "Make and wait,dump made %W %R\n"
    "Disk copy,BRAMLET.DLL Supp_Copy\n"
    "Undelete,KESTRUN.DLL Supp_Undel %R\n"
    "#\n";

}  // namespace

class PopupInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "mivor-e2e-popup-XXXXXX").string();
    root_ = mkdtemp(tmpl.data());
    // The program with the files it finds beside itself, and a configuration of this test's own.
    fs::path bin = fs::path(MIVOR_PATH).parent_path();
    fs::create_directories(root_ / "prog");
    for (const char* f : {"mivor", "libmivorplat.so", "mivor.tic", "bramlet.so", "kestrun.so", "cmd", "command",
                          "mivor-session", "undelete"})
      fs::copy_file(bin / f, root_ / "prog" / f);
    std::ofstream(root_ / "prog" / "mivor.cnf") << kConfig;
    std::ofstream(root_ / "prog" / "dump") << kDump;
    ::chmod((root_ / "prog" / "dump").c_str(), 0755);
    fs::create_directories(root_ / "C" / "work");
    fs::create_directories(root_ / "XDG");
    for (const char* f : {"a b.txt", "; rm -rf ~", "victim.txt"}) std::ofstream(root_ / "C" / "work" / f) << "x";

    e2e::SessionOptions options = e2e::sized(100, 30);
    options.env.push_back("MIVOR_DRIVES=C=" + (root_ / "C").string());
    options.env.push_back("XDG_DATA_HOME=" + (root_ / "XDG").string());
    session_ = std::make_unique<e2e::TmuxSession>(std::vector<std::string>{(root_ / "prog" / "mivor").string()}, options);
    ASSERT_TRUE(session_->started());
    // tmux 3.3a dies when a window is added to a server without clients at a manual size
    s().tmux({"set-option", "-g", "window-size", "latest"});
    ASSERT_TRUE(s().wait_for("Ready")) << s().last_screen();
    click_on("-C-");
    ASSERT_TRUE(s().wait_for("[work]")) << s().last_screen();
    click_on("[work]", true);
    ASSERT_TRUE(s().wait_for("victim.txt")) << s().last_screen();
  }
  void TearDown() override {
    session_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  e2e::TmuxSession& s() { return *session_; }
  void click_on(const std::string& text, bool twice = false, int button = 0) {
    ASSERT_TRUE(s().wait_for(text)) << text << "\n" << s().last_screen();
    auto [row, col] = s().find(text);
    ASSERT_GE(row, 0) << "not on screen: " << text << "\n" << s().last_screen();
    if (twice) s().double_click(col + 1, row);
    else s().click(col + 1, row, button);
  }
  // The right button over the source pane's list, then the entry.
  void choose(const std::string& entry) {
    click_on("[..]", false, 2);
    click_on(entry);
  }
  std::string windows() {
    std::string out;
    s().tmux({"list-windows", "-a", "-F", "#{window_name}"}, &out);
    return out;
  }
  bool wait_file(const fs::path& p) {
    for (int i = 0; i < 100 && !fs::exists(p); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(p);
  }
  fs::path root_;
  std::unique_ptr<e2e::TmuxSession> session_;
};

TEST_F(PopupInTerminal, AnEntryRunsInAWindowOfItsOwnWithTheSelectedNames) {
  click_on("a b.txt");
  click_on("; rm -rf ~");
  choose("Dump names");
  ASSERT_TRUE(wait_file(root_ / "prog" / "args.txt"));
  std::ifstream in(root_ / "prog" / "args.txt");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "[; rm -rf ~]\n[a b.txt]\n" + (root_ / "C" / "work").string() + "\n");
  EXPECT_NE(windows().find("MIVOR-Session DUMP"), std::string::npos) << windows();
  EXPECT_TRUE(fs::exists(root_ / "C" / "work" / "; rm -rf ~"));
}

TEST_F(PopupInTerminal, AWaitingEntryListsThePaneAgainWhenTheProgramHasEnded) {
  choose("Make and wait");
  ASSERT_TRUE(s().wait_for("made-while-waiting.txt")) << s().last_screen();
  EXPECT_TRUE(fs::exists(root_ / "C" / "work" / "made-while-waiting.txt"));
}

TEST_F(PopupInTerminal, DiskCopyOpensBramletAndMivorEndsWell) {
  choose("Disk copy");
  ASSERT_TRUE(s().wait_for("Support Dskcpy2")) << s().last_screen();
  click_on("Cancel");
  ASSERT_TRUE(s().wait_for("Support Dskcpy2", std::chrono::seconds(10), false)) << s().last_screen();
  s().keys({"M-F4"});
  EXPECT_EQ(s().wait_exit(), 0);
}

TEST_F(PopupInTerminal, UndeleteBringsADeletedFileBack) {
  click_on("victim.txt");
  click_on("Delete");
  ASSERT_TRUE(s().wait_for("Confirm with Selection ?")) << s().last_screen();
  s().keys({"Enter"});  // the confirmation's default button: Delete
  ASSERT_TRUE(s().wait_for("victim.txt", std::chrono::seconds(10), false)) << s().last_screen();
  ASSERT_FALSE(fs::exists(root_ / "C" / "work" / "victim.txt"));
  choose("Undelete");
  ASSERT_TRUE(s().wait_for("Support UnDelete")) << s().last_screen();
  click_on("C:\\work\\victim.txt");
  click_on("Undelete");
  ASSERT_TRUE(s().wait_for("victim.txt")) << s().last_screen();
  EXPECT_TRUE(wait_file(root_ / "C" / "work" / "victim.txt"));
}
