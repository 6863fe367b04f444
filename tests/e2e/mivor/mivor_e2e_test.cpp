// Mivor in a real terminal (tmux), driven by a person's clicks: pick a drive, open a directory,
// select a file and read the counters.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tmux_harness.h"

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder mapped as drive C, holding Projects with two files of
// 1234 and 66 bytes, and Mivor started in a 120x32 tmux session; SetUp returns only once the title
// is on screen.
class MivorInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "mivor-e2e-XXXXXX").string();
    // mkdtemp replaces the XXXXXX with a unique suffix in place, so parallel runs do not share a
    // folder.
    root_ = mkdtemp(tmpl.data());
    fs::create_directories(root_ / "Projects");
    // The sizes are chosen so that selecting both files gives 1234 + 66 = 1300, which the test
    // reads back from the counters.
    std::ofstream(root_ / "Projects" / "notes.txt") << std::string(1234, 'n');
    std::ofstream(root_ / "Projects" / "plan.md") << std::string(66, 'p');
    e2e::SessionOptions options = e2e::sized(120, 32);
    options.env.push_back("MIVOR_DRIVES=C=" + root_.string());
    session_ = std::make_unique<e2e::TmuxSession>(std::vector<std::string>{MIVOR_PATH}, options);
    ASSERT_TRUE(session_->started());
    ASSERT_TRUE(session_->wait_for("Mivor V0.9e")) << session_->last_screen();
  }
  void TearDown() override {
    // Destroys the session before removing the folder; removal errors go into ec instead of
    // throwing, so a failed cleanup does not fail the test.
    session_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  e2e::TmuxSession& s() { return *session_; }
  // find gives a row below zero when the text is absent; the click lands one column into the text.
  void click_on(const std::string& text, bool twice = false) {
    auto [row, col] = s().find(text);
    ASSERT_GE(row, 0) << "not on screen: " << text << "\n" << s().last_screen();
    if (twice) s().double_click(col + 1, row);
    else s().click(col + 1, row);
  }
  fs::path root_;
  std::unique_ptr<e2e::TmuxSession> session_;
};

TEST_F(MivorInTerminal, OpensADirectoryAndCountsTheSelection) {
  click_on("-C-");
  ASSERT_TRUE(s().wait_for("[Projects]")) << s().last_screen();
  EXPECT_TRUE(s().wait_for("C:\\")) << s().last_screen();
  // A double click opens the directory; a single click would only select it.
  click_on("[Projects]", true);
  ASSERT_TRUE(s().wait_for("notes.txt")) << s().last_screen();
  EXPECT_TRUE(s().wait_for("plan.md")) << s().last_screen();
  EXPECT_TRUE(s().wait_for("C:\\Projects")) << s().last_screen();
  EXPECT_TRUE(s().wait_for("[..]")) << s().last_screen();
  click_on("notes.txt");
  EXPECT_TRUE(s().wait_for("1234")) << s().last_screen();
  click_on("plan.md");
  // Expecting 1300 rather than 66 checks that the second click adds plan.md to the selection
  // instead of replacing notes.txt.
  EXPECT_TRUE(s().wait_for("1300")) << s().last_screen();
}

TEST_F(MivorInTerminal, ClosesFromTheKeyboard) {
  s().keys({"M-F4"});
  // Polls up to 100 times at 50 ms, about five seconds, for the program to end.
  for (int i = 0; i < 100 && s().running(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(s().running());
}
