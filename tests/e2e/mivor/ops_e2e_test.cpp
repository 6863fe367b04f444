// Mivor's file operations in a real terminal (tmux): select files, Copy, confirm, and see them
// in the other pane; Delete with its question box.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tmux_harness.h"

namespace fs = std::filesystem;

class OpsInTerminal : public ::testing::Test {
 protected:
  explicit OpsInTerminal(int cols = 120, int rows = 32) : cols_(cols), rows_(rows) {}
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "mivor-e2e-ops-XXXXXX").string();
    root_ = mkdtemp(tmpl.data());
    fs::create_directories(root_ / "C");
    fs::create_directories(root_ / "D");
    fs::create_directories(root_ / "XDG");
    std::ofstream(root_ / "C" / "alpha.txt") << "alpha";
    std::ofstream(root_ / "C" / "beta.txt") << "beta";
    e2e::SessionOptions options = e2e::sized(cols_, rows_);
    // Z: holds the program, so that its catalogue is found beside it
    options.env.push_back("MIVOR_DRIVES=C=" + (root_ / "C").string() + ";D=" + (root_ / "D").string() + ";Z=/");
    options.env.push_back("XDG_DATA_HOME=" + (root_ / "XDG").string());
    session_ = std::make_unique<e2e::TmuxSession>(std::vector<std::string>{MIVOR_PATH}, options);
    ASSERT_TRUE(session_->started());
    ASSERT_TRUE(session_->wait_for("Mivor V0.9e")) << session_->last_screen();
    ASSERT_TRUE(session_->wait_for("Ready")) << session_->last_screen();
  }
  void TearDown() override {
    session_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  e2e::TmuxSession& s() { return *session_; }
  // Clicks the n-th place (0 the first) where the screen shows text.
  void click_on(const std::string& text, int nth = 0) {
    ASSERT_TRUE(s().wait_for(text)) << text << "\n" << s().last_screen();
    std::string screen = s().screen();
    size_t at = std::string::npos, from = 0;
    for (int i = 0; i <= nth; i++) {
      at = screen.find(text, from);
      ASSERT_NE(at, std::string::npos) << "not on screen: " << text << "\n" << screen;
      from = at + 1;
    }
    int row = 0;
    size_t line_start = 0;
    for (size_t i = 0; i < at; i++)
      if (screen[i] == '\n') {
        row++;
        line_start = i + 1;
      }
    std::string before = screen.substr(line_start, at - line_start);
    int col = 0;  // cells, counting UTF-8 characters
    for (unsigned char c : before) col += (c & 0xC0) != 0x80;
    s().click(col + 1, row);
  }
  // Clicks the last place where the screen shows text: the dialog on top is the lowest here.
  void click_last(const std::string& text) {
    ASSERT_TRUE(s().wait_for(text)) << text << "\n" << s().last_screen();
    std::string screen = s().screen();
    int count = 0;
    for (size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) ++count;
    click_on(text, count - 1);
  }
  // Both names twice on the screen: in the source pane and in the destination pane.
  void expect_copied() {
    for (int i = 0; i < 100; i++) {
      std::string screen = s().screen();
      size_t first = screen.find("beta.txt");
      if (first != std::string::npos && screen.find("beta.txt", first + 1) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string screen = s().screen();
    size_t first = screen.find("alpha.txt");
    ASSERT_NE(first, std::string::npos) << screen;
    EXPECT_NE(screen.find("alpha.txt", first + 1), std::string::npos) << screen;
    std::ifstream copied(root_ / "D" / "beta.txt");
    std::string text;
    copied >> text;
    EXPECT_EQ(text, "beta");
  }
  int cols_, rows_;
  fs::path root_;
  std::unique_ptr<e2e::TmuxSession> session_;
};

// The terminal most people start with.
class OpsAt80x24 : public OpsInTerminal {
 protected:
  OpsAt80x24() : OpsInTerminal(80, 24) {}
};

TEST_F(OpsInTerminal, SelectTwoFilesCopyConfirmAndSeeThemInTheOtherPane) {
  click_on("-C-", 0);  // the source drive list comes first on every row
  ASSERT_TRUE(s().wait_for("alpha.txt")) << s().last_screen();
  click_on("-D-", 1);
  ASSERT_TRUE(s().wait_for("D:\\")) << s().last_screen();
  click_on("alpha.txt");
  click_on("beta.txt");
  click_on("Copy");
  ASSERT_TRUE(s().wait_for("Confirm with Selection ?")) << s().last_screen();
  click_last("Copy");  // the confirmation's command button, centred below the main dialog's
  ASSERT_TRUE(s().wait_for("Confirm with Selection ?", std::chrono::seconds(10), false)) << s().last_screen();
  // both names now twice on the screen: in the source pane and in the destination pane
  for (int i = 0; i < 100; i++) {
    std::string screen = s().screen();
    size_t first = screen.find("beta.txt");
    if (first != std::string::npos && screen.find("beta.txt", first + 1) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string screen = s().screen();
  size_t first = screen.find("alpha.txt");
  ASSERT_NE(first, std::string::npos) << screen;
  EXPECT_NE(screen.find("alpha.txt", first + 1), std::string::npos) << screen;
  std::ifstream copied(root_ / "D" / "beta.txt");
  std::string text;
  copied >> text;
  EXPECT_EQ(text, "beta");
}

TEST_F(OpsAt80x24, ACopyWithTheKeyboardOnly) {
  // The source drive list has the focus: C is the third drive.
  s().keys({"Down", "Down", "Enter"});
  ASSERT_TRUE(s().wait_for("alpha.txt")) << s().last_screen();
  // Tab to the destination drives, D is the fourth; then on to the source files past the
  // destination's, all typed ahead in one go.
  s().keys({"Tab", "Down", "Down", "Down", "Enter", "Tab", "Tab"});
  ASSERT_TRUE(s().wait_for("D:\\")) << s().last_screen();
  s().keys({"Space", "Down", "Space"});
  ASSERT_TRUE(s().wait_for("9 selected")) << s().last_screen();
  s().keys({"M-c"});
  ASSERT_TRUE(s().wait_for("Confirm with Selection ?")) << s().last_screen();
  s().keys({"Enter"});  // the confirmation's default button: Copy
  ASSERT_TRUE(s().wait_for("Confirm with Selection ?", std::chrono::seconds(10), false)) << s().last_screen();
  expect_copied();
}

TEST_F(OpsAt80x24, ACopyWithTheMouseOnly) {
  click_on("-C-", 0);
  ASSERT_TRUE(s().wait_for("alpha.txt")) << s().last_screen();
  click_on("-D-", 1);
  ASSERT_TRUE(s().wait_for("D:\\")) << s().last_screen();
  click_on("alpha.txt");
  click_on("beta.txt");
  click_on("Copy");
  ASSERT_TRUE(s().wait_for("Confirm with Selection ?")) << s().last_screen();
  click_last("Copy");  // the confirmation's command button, over or below the main dialog's
  ASSERT_TRUE(s().wait_for("Confirm with Selection ?", std::chrono::seconds(10), false)) << s().last_screen();
  expect_copied();
}

TEST_F(OpsAt80x24, KeysTypedAheadMakeADirectory) {
  s().keys({"Down", "Down", "Enter"});
  ASSERT_TRUE(s().wait_for("alpha.txt")) << s().last_screen();
  // One burst: the letters after Alt+K belong to the name prompt that Alt+K opens.
  s().keys({"M-k", "X", "Y", "Enter"});
  ASSERT_TRUE(s().wait_for("[XY]")) << s().last_screen();
  EXPECT_TRUE(fs::is_directory(root_ / "C" / "XY"));
}
