// A dialog larger than the terminal is laid out to fit it: its title, its first button and its
// far corner are all in view at once, and the button painted in the corner takes the click.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tmux_harness.h"

namespace {

constexpr int kFar = 11;

TEST(LargeDialogAt80x24, EveryControlIsInViewAndTheFarButtonTakesTheClick) {
  e2e::TmuxSession s({TTY_LARGE_DIALOG_PATH}, e2e::sized(80, 24));
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for("Large Dialog")) << s.last_screen();
  ASSERT_TRUE(s.wait_for("Near")) << s.last_screen();
  ASSERT_TRUE(s.wait_for("Far end")) << s.last_screen();
  // Moving the focus scrolls nothing: the title stays.
  s.keys({"Tab", "Tab"});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(s.screen().find("Large Dialog"), std::string::npos) << s.last_screen();
  auto [row, col] = s.find("Far end");
  ASSERT_GE(row, 0);
  s.click(col + 2, row);
  // The program ends with the id of the button that ended it. tmux can report the pane dead a
  // moment before its exit status, which then reads as 0.
  int status = s.wait_exit();
  for (int i = 0; i < 100 && status == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    status = s.wait_exit();
  }
  EXPECT_EQ(status, kFar) << s.screen();
}

}  // namespace
