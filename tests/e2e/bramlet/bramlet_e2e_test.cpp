// Bramlet as a person runs it: in a real terminal (tmux), a pass stopped with Cancel, then the
// dialog closed; and the programs started where there is no terminal at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "disk_images.h"
#include "tmux_harness.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

void click_on(e2e::TmuxSession& s, const std::string& text) {
  auto [row, col] = s.find(text);
  ASSERT_GE(row, 0) << text << "\n" << s.last_screen();
  s.click(col + 1, row);
}

TEST(BramletE2E, AStoppedPassEndsTheProgramCleanlyAndGivesTheTerminalBack) {
  disktest::Drives drives;
  disktest::write_file(drives.path("a.img"), disktest::make_image(disktest::k144, 5));
  e2e::SessionOptions options;
  options.env.push_back("MIVOR_DRIVES=A=,image=" + drives.path("a.img").string() + ";C=" + drives.path("").string());
  e2e::TmuxSession s({PACED_BRAMLET_PATH}, options);
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for("Support Dskcpy2")) << s.last_screen();

  click_on(s, "Ok");
  ASSERT_TRUE(s.wait_for("Please place SOURCE disk in drive")) << s.last_screen();
  s.keys({"Enter"});
  ASSERT_TRUE(s.wait_for("Please place SOURCE disk in drive", 10s, false)) << s.last_screen();
  std::this_thread::sleep_for(400ms);  // a few tracks into a pass of four seconds
  click_on(s, "Cancel");
  std::this_thread::sleep_for(300ms);
  click_on(s, "Cancel");

  EXPECT_EQ(s.wait_exit(10s), 0) << s.screen();
  EXPECT_EQ(s.screen().find("terminate"), std::string::npos) << s.last_screen();
  // The terminal is the shell's again: main screen, no mouse reports.
  std::string modes;
  s.tmux({"display-message", "-p", "#{alternate_on} #{mouse_standard_flag} #{mouse_sgr_flag}"}, &modes);
  EXPECT_EQ(modes, "0 0 0\n");
}

// Runs a program with no terminal on any of its standard files; its exit status and what it
// wrote to standard error, or -1 when it was still running after the time allowed.
int run_without_terminal(const std::string& path, std::string& err) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);  // no controlling terminal either
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(pipefd[1]);
  if (rc != 0) {
    ::close(pipefd[0]);
    return -1;
  }
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ::close(pipefd[0]);
      return -1;
    }
    std::this_thread::sleep_for(20ms);
  }
  char buf[512];
  ssize_t n;
  while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) err.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BramletE2E, WithoutATerminalTheProgramsSayWhyAndFail) {
  ::unsetenv("MIVOR_DRIVER");
  for (const char* path : {BRAMLET_RUN_PATH, MIVOR_PATH}) {
    SCOPED_TRACE(path);
    std::string err;
    int status = run_without_terminal(path, err);
    EXPECT_GT(status, 0);
    EXPECT_NE(err.find("terminal"), std::string::npos) << err;
  }
}

}  // namespace
