// The harness itself, on a program simpler than any dialog: what is typed and clicked arrives
// byte for byte, and the screen is read back.
#include <gtest/gtest.h>

#include "tmux_harness.h"

namespace {

TEST(TmuxHarness, KeysAndMouseReportsArriveAsBytes) {
  // cat -v shows every byte the terminal hands the program, in raw mode so nothing is cooked:
  // "hi" and a press and release at column 5, row 3 (1-based) are 20 bytes.
  e2e::TmuxSession s({"sh", "-c", "stty raw -echo; head -c 20 | cat -v; sleep 30"}, e2e::sized(40, 10));
  ASSERT_TRUE(s.started());
  s.type("hi");
  s.click(4, 2);
  EXPECT_TRUE(s.wait_for("hi^[[<0;5;3M^[[<0;5;3m", std::chrono::seconds(5))) << s.last_screen();
}

TEST(TmuxHarness, FixedSizeAndWaitingForText) {
  e2e::TmuxSession s({"sh", "-c", "stty size; sleep 30"}, e2e::sized(80, 24));
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for("24 80")) << s.last_screen();
  EXPECT_FALSE(s.wait_for("never shown", std::chrono::milliseconds(200)));
  EXPECT_TRUE(s.running());
  EXPECT_EQ(s.find("24 80"), std::make_pair(0, 0));
}

}  // namespace
