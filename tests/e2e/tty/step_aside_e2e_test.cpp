// The terminal driver lends the terminal to a session's program: the screen is the shell's
// while the program runs, the program reads the keys, and the dialog comes back afterwards.
#include <gtest/gtest.h>

#include "tmux_harness.h"

TEST(StepAside, AForegroundProgramGetsTheTerminalAndTheDialogComesBack) {
  e2e::TmuxSession s({TTY_STEP_ASIDE_PATH}, e2e::sized(80, 24));
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for("not run")) << s.last_screen();
  s.keys({"Enter"});
  ASSERT_TRUE(s.wait_for("Step Aside", std::chrono::seconds(10), false)) << s.last_screen();
  s.type("typed to the program");
  s.keys({"Enter"});
  ASSERT_TRUE(s.wait_for("came back, start 0")) << s.last_screen();
  EXPECT_NE(s.screen().find("Step Aside"), std::string::npos);
  s.keys({"Escape"});
  EXPECT_EQ(s.wait_exit(), 2);  // DID_CANCEL
}
