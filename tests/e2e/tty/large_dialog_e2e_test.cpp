// A dialog larger than the terminal stays usable: the keyboard focus brings its far corner into
// view, and the button painted there takes the click.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tmux_harness.h"

namespace {

constexpr int kFar = 11;

TEST(LargeDialogAt80x24, TabBringsTheFarButtonIntoViewWhereAClickReachesIt) {
  e2e::TmuxSession s({TTY_LARGE_DIALOG_PATH}, e2e::sized(80, 24));
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for("Large Dialog")) << s.last_screen();
  ASSERT_TRUE(s.wait_for("Near")) << s.last_screen();
  EXPECT_LT(s.find("Far end").first, 0) << "expected the far corner clipped at first\n" << s.last_screen();

  s.keys({"Tab", "Tab"});
  ASSERT_TRUE(s.wait_for("Far end")) << s.last_screen();
  EXPECT_EQ(s.screen().find("Large Dialog"), std::string::npos) << s.last_screen();

  s.keys({"BTab", "BTab"});  // back to the first button: the title comes back
  ASSERT_TRUE(s.wait_for("Large Dialog")) << s.last_screen();
  s.keys({"Tab", "Tab"});
  ASSERT_TRUE(s.wait_for("Far end")) << s.last_screen();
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
