// The command processor stand-in (cmd, also called command): /c and /k, redirection to drive
// files, command files, and the built-ins DETACH, START and HELP.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "dos/modules.h"
#include "dos/process.h"
#include "dos/sessions.h"
#include "tests/unit/dos/session_fixture.h"
#include "tmux_harness.h"

namespace {

using namespace std::chrono_literals;

// Sets up C:\WORK holding a command file, two drive C links pointing at victim.txt outside the
// drive, and a SHELL script that writes a marker file. The marker shows whether the user's shell
// ran.
class CmdTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    make_dir("c/WORK");
    make_file("victim.txt", "keep me\n");
    fs::create_symlink(base / "victim.txt", base / "c/LINK.TXT");
    fs::create_symlink(base / "victim.txt", base / "c/LINK2.TXT");
    // Prints each argument in brackets on its own line, so any splitting or quoting of a word
    // shows in the output.
    make_file("c/WORK/make.cmd", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    fs::path shell = make_file("shell.sh", "#!/bin/sh\necho shell >\"$SHELL_MARK\"\n");
    fs::permissions(shell, fs::perms::owner_all, fs::perm_options::add);
    ::setenv("SHELL", shell.c_str(), 1);
    ::setenv("SHELL_MARK", (base / "shell-ran").c_str(), 1);
    // With none of these set there is no window to be had. The tmux test sets TMUX itself.
    for (const char* name : {"TMUX", "DISPLAY", "WAYLAND_DISPLAY"}) ::unsetenv(name);
  }

  // Runs cmd with these arguments in C:\WORK, standard output into the host file `out`.
  int cmd(std::vector<std::string> args, const std::string& out = "stdout.txt") {
    pl::dos::Spawn s;
    s.path = pl::dos::program_dir() + "/cmd";
    s.argv = {"cmd"};
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.env = pl::dos::current_environment();
    s.cwd = (base / "c/WORK").string();
    // Truncated on each call, so every read sees only this run's output. The parent closes its
    // copy once the child has it.
    int fd = ::open((base / out).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    s.stdout_fd = fd;
    pid_t pid = 0;
    EXPECT_EQ(pl::dos::spawn_process(s, pid), NO_ERROR);
    ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(CmdTest, RedirectionWritesFreshDriveFilesAndNeverThroughALink) {
  EXPECT_EQ(cmd({"/c", "echo", "hello", ">C:\\OUT.TXT"}), 0);
  EXPECT_EQ(read(base / "c/OUT.TXT"), "hello\n");
  EXPECT_EQ(cmd({"/c", "ECHO.EXE", "more", ">>", "c:\\out.txt"}), 0);  // separated, any case
  EXPECT_EQ(read(base / "c/OUT.TXT"), "hello\nmore\n");
  EXPECT_EQ(cmd({"/c", "echo", "new", ">", "C:\\OUT.TXT"}), 0);
  EXPECT_EQ(read(base / "c/OUT.TXT"), "new\n");

  // ">" replaces a link by a file of its own; ">>" refuses to write through one.
  EXPECT_EQ(cmd({"/c", "echo", "x", ">C:\\LINK.TXT"}), 0);
  EXPECT_FALSE(fs::is_symlink(base / "c/LINK.TXT"));
  EXPECT_EQ(read(base / "c/LINK.TXT"), "x\n");
  // Exit status 1 when refusing, and both the link and its target stay as they were.
  EXPECT_EQ(cmd({"/c", "echo", "y", ">>C:\\LINK2.TXT"}), 1);
  EXPECT_TRUE(fs::is_symlink(base / "c/LINK2.TXT"));
  EXPECT_EQ(read(base / "victim.txt"), "keep me\n");

  // Only a drive path is a target: a word that merely begins with ">" is an argument.
  EXPECT_EQ(cmd({"/c", "echo", ">name", ">", "plain"}), 0);
  // cmd's own output goes to the host file, with the words joined by single spaces.
  EXPECT_EQ(read(base / "stdout.txt"), ">name > plain\n");
  EXPECT_FALSE(fs::exists(base / "c/WORK/name"));
}

TEST_F(CmdTest, SlashCEndsWithTheCommandsStatusAndCommandFilesGetSeparateWords) {
  EXPECT_EQ(cmd({"/c", "false"}), 1);
  EXPECT_EQ(cmd({"/C", "true"}), 0);
  // 127 means the command was not found.
  EXPECT_EQ(cmd({"/c", "NOSUCH.EXE"}), 127);
  // Every word reaches the command file unchanged, including spaces, a leading semicolon, $(...),
  // a leading dash and a lone quote.
  EXPECT_EQ(cmd({"/c", "C:\\WORK\\MAKE.CMD", "a b", ";x", "$(y)", "-n", "q\"uote"}), 0);
  EXPECT_EQ(read(base / "stdout.txt"), "[a b]\n[;x]\n[$(y)]\n[-n]\n[q\"uote]\n");
  EXPECT_EQ(cmd({"/c", "make.CMD", "in the current directory"}), 0);
  EXPECT_EQ(read(base / "stdout.txt"), "[in the current directory]\n");
  // /c never starts the user's shell.
  EXPECT_FALSE(fs::exists(base / "shell-ran"));
}

// /k runs the command and then starts SHELL. With no arguments at all, cmd goes straight to SHELL.
TEST_F(CmdTest, SlashKAndNoArgumentsEndInTheUsersShell) {
  EXPECT_EQ(cmd({"/k", "echo", "first", ">C:\\K.TXT"}), 0);
  EXPECT_EQ(read(base / "c/K.TXT"), "first\n");
  EXPECT_TRUE(fs::exists(base / "shell-ran"));
  fs::remove(base / "shell-ran");
  EXPECT_EQ(cmd({}), 0);
  EXPECT_TRUE(fs::exists(base / "shell-ran"));
}

TEST_F(CmdTest, DetachReturnsAtOnceWhileTheProgramRunsOnInASessionOfItsOwn) {
  hold();
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(cmd({"/c", "DETACH", "ARGV_DUMP.EXE", "; rm -rf ~", "two words"}), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  Dump d = wait_dump();
  EXPECT_EQ(d.args, (std::vector<std::string>{"; rm -rf ~", "two words"}));
  EXPECT_EQ(::kill(static_cast<pid_t>(d.pid), 0), 0);  // still running: cmd did not wait
  // The program leads a session of its own, since its session id equals its pid.
  EXPECT_EQ(::getsid(static_cast<pid_t>(d.pid)), d.pid);
  // cmd prints the detached program's pid.
  EXPECT_NE(read(base / "stdout.txt").find(std::to_string(d.pid)), std::string::npos);
  release();
}

TEST_F(CmdTest, StartAndHelpRunHereWhenThereIsNoWindowToBeHad) {
  // With no window available, START /WIN runs the command in place, sending its output to cmd's
  // standard output.
  EXPECT_EQ(cmd({"/c", "START", "/WIN", "echo", "started"}), 0);
  EXPECT_EQ(read(base / "stdout.txt"), "started\n");
  // HELP NAME runs "NAME /?", so echo prints "/?" into the redirected file.
  EXPECT_EQ(cmd({"/c", "HELP", "echo", ">C:\\HELP.TXT"}), 0);
  EXPECT_EQ(read(base / "c/HELP.TXT"), "/?\n");  // what "NAME /?" printed
  EXPECT_EQ(cmd({"/c", "HELP", "NOSUCH"}), 1);
}

TEST_F(CmdTest, HelpOpensAWindowThatStaysOpenEvenWhenCmdRunsInvisibly) {
  e2e::TmuxSession server({"sleep", "600"});
  if (!server.started()) GTEST_SKIP() << "no tmux to start a server with";
  server.tmux({"set-option", "-g", "window-size", "latest"});  // see sessions_test
  std::string where;
  // The reply "socket,pid,$id" loses its newline and the '$' and becomes TMUX, so programs started
  // afterwards find this server.
  ASSERT_EQ(server.tmux({"display-message", "-p", "#{socket_path},#{pid},#{session_id}"}, &where), 0);
  where.erase(where.find_last_not_of("\n") + 1);
  where.erase(where.rfind('$'), 1);
  ::setenv("TMUX", where.c_str(), 1);

  // The way a module asks for help: an invisible session of the command processor.
  ASSERT_EQ(DosSetCurrentDir("C:\\WORK"), NO_ERROR);
  ULONG sid = 0;
  ASSERT_EQ(start("CMD.EXE", "/c help argv_dump", SSF_CONTROL_INVISIBLE, &sid), NO_ERROR);
  EXPECT_EQ(wait_dump().args, std::vector<std::string>{"/?"});
  // The invisible session has ended, yet the help window must remain.
  EXPECT_EQ(wait_session_end(sid), ERROR_SMG_SESSION_NOT_FOUND);
  std::string windows;
  // Polls for up to 200 × 10 ms for a window named after the command whose pane has died but stays
  // open (remain-on-exit on).
  for (int i = 0; i < 200; ++i) {
    server.tmux({"list-windows", "-F", "#{window_name}|#{remain-on-exit}|#{pane_dead}"}, &windows);
    if (windows.find("HELP ARGV_DUMP|on|1\n") != std::string::npos) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_NE(windows.find("HELP ARGV_DUMP|on|1\n"), std::string::npos) << windows;
}

}  // namespace
