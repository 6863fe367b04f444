// The demo dialog in a real terminal (tmux), driven the way a person drives it, at the two
// screen sizes the dialogs must work in.
#include <gtest/gtest.h>

#include <string>

#include "pl/win.h"
#include "tmux_harness.h"

namespace {

struct Size {
  int cols, rows;
};

class DemoInTerminal : public ::testing::TestWithParam<Size> {
 protected:
  void SetUp() override {
    session_ = std::make_unique<e2e::TmuxSession>(std::vector<std::string>{TTY_DEMO_PATH},
                                                  e2e::sized(GetParam().cols, GetParam().rows));
    ASSERT_TRUE(session_->started());
    ASSERT_TRUE(session_->wait_for("Demo Dialog")) << session_->last_screen();
    ASSERT_TRUE(session_->wait_for("Ready")) << session_->last_screen();
  }
  e2e::TmuxSession& s() { return *session_; }
  // Clicks the first place the screen shows `text`, `offset` columns into it.
  void click_on(const std::string& text, int offset = 0, int button = 0) {
    auto [row, col] = s().find(text);
    ASSERT_GE(row, 0) << "not on screen: " << text << "\n" << s().last_screen();
    s().click(col + offset, row, button);
  }
  std::unique_ptr<e2e::TmuxSession> session_;
};

TEST_P(DemoInTerminal, TypingGoesIntoTheEntryField) {
  s().type("hello wörld");
  EXPECT_TRUE(s().wait_for("Name: hello wörld")) << s().last_screen();
  s().keys({"BSpace", "BSpace"});
  EXPECT_TRUE(s().wait_for("Name: hello wör ")) << s().last_screen();
}

TEST_P(DemoInTerminal, ListItemsAreSelectedWithTheMouseAndWithSpace) {
  click_on("alpha.txt");
  ASSERT_TRUE(s().wait_for("Selected: 1")) << s().last_screen();
  s().keys({"Down", "Space"});
  EXPECT_TRUE(s().wait_for("Selected: 2")) << s().last_screen();
  // The wheel scrolls the list: its last items come into view.
  auto [row, col] = s().find("alpha.txt");
  for (int i = 0; i < 10; ++i) s().wheel(col, row + 2, false);
  EXPECT_TRUE(s().wait_for("item 29")) << s().last_screen();
}

TEST_P(DemoInTerminal, DropDownListOpensOverTheControlsAndChooses) {
  click_on("C:", 8);  // the arrow at the right end of the drive box
  ASSERT_TRUE(s().wait_for("A:")) << s().last_screen();
  click_on("B:");
  EXPECT_TRUE(s().wait_for("Drive: B:")) << s().last_screen();
}

TEST_P(DemoInTerminal, PopupMenuChoiceWithTheMouse) {
  click_on("Ready", 20, 2);  // right button on the dialog's empty space
  ASSERT_TRUE(s().wait_for("Second")) << s().last_screen();
  click_on("Second");
  EXPECT_TRUE(s().wait_for("Menu: Second")) << s().last_screen();
}

TEST_P(DemoInTerminal, MessageBoxAnswersAndAltF4Closes) {
  click_on("Message");
  ASSERT_TRUE(s().wait_for("Something to say")) << s().last_screen();
  s().keys({"Enter"});
  ASSERT_TRUE(s().wait_for("Message: 1")) << s().last_screen();
  EXPECT_EQ(s().screen().find("Something to say"), std::string::npos);
  s().keys({"M-F4"});
  EXPECT_EQ(s().wait_exit(), DID_CANCEL) << s().screen();
}

TEST_P(DemoInTerminal, ATinyTerminalLeavesNoGarbageAndGrowingBackRestoresTheDialog) {
  s().resize(10, 5);
  ASSERT_TRUE(s().wait_for("Demo Dialog", std::chrono::seconds(5), false)) << s().last_screen();
  s().resize(GetParam().cols, GetParam().rows);
  ASSERT_TRUE(s().wait_for("Demo Dialog")) << s().last_screen();
  s().type("x");
  EXPECT_TRUE(s().wait_for("Name: x")) << s().last_screen();
  EXPECT_TRUE(s().running());
}

INSTANTIATE_TEST_SUITE_P(Sizes, DemoInTerminal, ::testing::Values(Size{100, 26}, Size{80, 24}),
                         [](const auto& info) {
                           return std::to_string(info.param.cols) + "x" + std::to_string(info.param.rows);
                         });

}  // namespace
