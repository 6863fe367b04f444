// DosStartSession and DosSetSession with real programs: invisible sessions, a terminal lent by
// a driver, tmux windows on a private tmux server, and a terminal emulator's window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <sstream>
#include <string>

#include "dos/arguments.h"
#include "dos/sessions.h"
#include "pl/headless.h"
#include "session_fixture.h"
#include "tmux_harness.h"

namespace {

using namespace std::chrono_literals;

class SessionsTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    make_dir("c/Work Dir");
    ASSERT_EQ(DosSetCurrentDir("C:\\WORK DIR"), NO_ERROR);
    for (const char* name : {"TMUX", "DISPLAY", "WAYLAND_DISPLAY", "TERMINAL"}) {
      const char* v = std::getenv(name);
      saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    for (auto& [name, value] : saved) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    SessionTest::TearDown();
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(SessionsTest, InvisibleSessionRunsInTheCurrentDirectoryWithTheEnvironmentAndEndsObservably) {
  hold();
  ULONG sid = 0;
  ASSERT_EQ(start("argv_dump", "one \"two three\"", SSF_CONTROL_INVISIBLE, &sid), NO_ERROR);
  Dump d = wait_dump();
  EXPECT_EQ(d.cwd, (base / "c/Work Dir").string());
  EXPECT_EQ(d.mark, "inherited from the test");
  EXPECT_EQ(d.args, (std::vector<std::string>{"one", "two three"}));
  // Detached: a session of its own, so no terminal's signals reach it.
  EXPECT_EQ(::getsid(static_cast<pid_t>(d.pid)), d.pid);

  STATUSDATA probe{6, SET_SESSION_UNCHANGED, SET_SESSION_UNCHANGED};
  EXPECT_EQ(DosSetSession(sid, &probe), NO_ERROR);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(DosSetSession(sid, &probe), NO_ERROR);  // still running
  release();
  EXPECT_EQ(wait_session_end(sid), ERROR_SMG_SESSION_NOT_FOUND);
  EXPECT_EQ(DosSetSession(sid, &probe), ERROR_SMG_SESSION_NOT_FOUND);
  // Reaped: no zombie is left behind.
  EXPECT_EQ(::kill(static_cast<pid_t>(d.pid), 0), -1);
  EXPECT_EQ(DosSetSession(sid + 1000, &probe), ERROR_SMG_SESSION_NOT_FOUND);
  EXPECT_EQ(DosSetSession(sid, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(SessionsTest, AnEnvironmentBlockReplacesTheInheritedEnvironment) {
  std::string block = std::string("ARGV_DUMP=") + dump_file + '\0' + "MIVOR_TEST_MARK=from the block" + '\0' + '\0';
  STARTDATA sd{};
  sd.Length = 60;
  sd.PgmName = const_cast<PSZ>("argv_dump");
  sd.Environment = reinterpret_cast<PBYTE>(block.data());
  sd.PgmControl = SSF_CONTROL_INVISIBLE;
  ULONG sid = 0;
  PID pid = 0;
  ASSERT_EQ(DosStartSession(&sd, &sid, &pid), NO_ERROR);
  Dump d = wait_dump();
  EXPECT_EQ(d.mark, "from the block");
  EXPECT_EQ(static_cast<PID>(d.pid), pid);
}

APIRET record(const STARTDATA* psd, PULONG sid, PPID pid) {
  *sid = 77;
  *pid = 4242;
  return std::string(psd->PgmName) == "FAIL.EXE" ? ERROR_FILE_NOT_FOUND : NO_ERROR;
}

TEST_F(SessionsTest, ARecorderAnswersForTheStartAndItsSessionHasEndedAtOnce) {
  PlhRecordSessions(record);
  ULONG sid = 0;
  EXPECT_EQ(start("NOSUCH.EXE", "", SSF_CONTROL_INVISIBLE, &sid), NO_ERROR);  // nothing is looked up
  EXPECT_EQ(sid, 77u);
  STATUSDATA probe{6, SET_SESSION_UNCHANGED, SET_SESSION_UNCHANGED};
  EXPECT_EQ(DosSetSession(sid, &probe), ERROR_SMG_SESSION_NOT_FOUND);
  EXPECT_EQ(start("FAIL.EXE", ""), ERROR_FILE_NOT_FOUND);
  PlhRecordSessions(nullptr);
  EXPECT_EQ(start("NOSUCH.EXE", ""), ERROR_FILE_NOT_FOUND);
}

TEST_F(SessionsTest, ProgramsThatCannotStartGiveTheirCodeAndNoSession) {
  make_file("c/Work Dir/notes.txt", "text");
  char object[100] = "";
  STARTDATA sd{};
  sd.Length = 60;
  sd.PgmName = const_cast<PSZ>("NOSUCH.EXE");
  sd.PgmControl = SSF_CONTROL_INVISIBLE;
  sd.ObjectBuffer = object;
  sd.ObjectBuffLen = sizeof object;
  ULONG sid = 0;
  PID pid = 0;
  EXPECT_EQ(DosStartSession(&sd, &sid, &pid), ERROR_FILE_NOT_FOUND);
  EXPECT_STREQ(object, "NOSUCH.EXE");
  EXPECT_EQ(start("C:\\WORK DIR\\NOTES.TXT", "", SSF_CONTROL_INVISIBLE), ERROR_ACCESS_DENIED);
  EXPECT_EQ(start("Q:\\PROG.EXE", "", SSF_CONTROL_INVISIBLE), ERROR_INVALID_DRIVE);
  EXPECT_EQ(DosStartSession(nullptr, &sid, &pid), ERROR_INVALID_PARAMETER);
}

// With no window to be had, the driver that owns the terminal lends it: it steps aside before
// the program runs and comes back after the program has ended.
TEST_F(SessionsTest, ForegroundSessionBorrowsTheTerminalFromItsDriverAndGivesItBack) {
  static std::atomic<int> aside{0}, back{0};
  aside = back = 0;
  pl::dos::set_terminal_lender({[] {
    ++aside;
    return -1;
  }, [] { ++back; }});
  // A lender that cannot step aside: the session runs invisibly instead.
  ULONG sid = 0;
  ASSERT_EQ(start("argv_dump", "x", SSF_CONTROL_SETPOS, &sid), NO_ERROR);
  wait_dump();
  EXPECT_EQ(aside.load(), 1);
  EXPECT_EQ(back.load(), 0);

  pl::dos::set_terminal_lender({[] {
    ++aside;
    return 255;  // no terminal: the child joins our process group
  }, [] { ++back; }});
  hold();
  ASSERT_EQ(start("argv_dump", "y", SSF_CONTROL_SETPOS, &sid), NO_ERROR);
  Dump d = wait_dump();
  EXPECT_EQ(d.args, std::vector<std::string>{"y"});
  EXPECT_EQ(aside.load(), 2);
  EXPECT_EQ(back.load(), 0);
  // The terminal serves one program at a time.
  EXPECT_EQ(start("argv_dump", "z", SSF_CONTROL_SETPOS), ERROR_SMG_START_FAILED);
  EXPECT_EQ(aside.load(), 2);
  release();
  EXPECT_EQ(wait_session_end(sid), ERROR_SMG_SESSION_NOT_FOUND);
  EXPECT_EQ(back.load(), 1);
  ASSERT_EQ(start("argv_dump", "again", SSF_CONTROL_SETPOS, &sid), NO_ERROR);
  EXPECT_EQ(wait_dump().args, std::vector<std::string>{"again"});
  EXPECT_EQ(wait_session_end(sid), ERROR_SMG_SESSION_NOT_FOUND);
  EXPECT_EQ(aside.load(), 3);
  EXPECT_EQ(back.load(), 2);
  pl::dos::set_terminal_lender({});
}

std::string window_list(e2e::TmuxSession& server) {
  std::string out;
  server.tmux({"list-windows", "-F", "#{window_name}|#{remain-on-exit}|#{pane_dead}"}, &out);
  return out;
}

TEST_F(SessionsTest, InsideTmuxASessionIsAWindowOfItsOwnWithItsTitleAndArguments) {
  e2e::TmuxSession server({"sleep", "600"});
  if (!server.started()) GTEST_SKIP() << "no tmux to start a server with";
  // tmux 3.3a dies when a window is added to a server without clients at a manual size.
  server.tmux({"set-option", "-g", "window-size", "latest"});
  std::string where;
  ASSERT_EQ(server.tmux({"display-message", "-p", "#{socket_path},#{pid},#{session_id}"}, &where), 0);
  where.erase(where.find_last_not_of("\n") + 1);
  where.erase(where.rfind('$'), 1);
  ::setenv("TMUX", where.c_str(), 1);
  ::setenv("DISPLAY", ":99", 1);  // tmux comes first

  const std::vector<std::string> hostile = {"; rm -rf ~", "$(touch x)", "-n", "a \"b\" c\\", "new\nline"};
  std::string inputs;
  for (const std::string& h : hostile) inputs += pl::dos::quote_argument(h) + " ";
  const char* title = "MIVOR-Session ARGV_DUMP.EXE #{pane_pid} 100%";
  ULONG sid = 0;
  ASSERT_EQ(start("ARGV_DUMP.EXE", inputs, SSF_CONTROL_SETPOS | SSF_CONTROL_NOAUTOCLOSE, &sid, title), NO_ERROR);
  Dump d = wait_dump();
  EXPECT_EQ(d.args, hostile);
  EXPECT_EQ(d.cwd, (base / "c/Work Dir").string());
  EXPECT_EQ(d.mark, "inherited from the test");  // Mivor's environment, not the tmux server's
  EXPECT_EQ(wait_session_end(sid), ERROR_SMG_SESSION_NOT_FOUND);
  // The window stays, dead, for the user to read.
  EXPECT_NE(window_list(server).find(std::string(title) + "|on|1\n"), std::string::npos) << window_list(server);

  hold();
  ASSERT_EQ(start("ARGV_DUMP.EXE", "", SSF_CONTROL_SETPOS, &sid), NO_ERROR);
  wait_dump();
  EXPECT_NE(window_list(server).find("ARGV_DUMP.EXE|off|0\n"), std::string::npos) << window_list(server);
  STATUSDATA probe{6, SET_SESSION_UNCHANGED, SET_SESSION_UNCHANGED};
  EXPECT_EQ(DosSetSession(sid, &probe), NO_ERROR);
  release();
  EXPECT_EQ(wait_session_end(sid), ERROR_SMG_SESSION_NOT_FOUND);
  // Without "no auto close" the window goes with its program.
  for (int i = 0; i < 200 && window_list(server).find("ARGV_DUMP.EXE|") != std::string::npos; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(window_list(server).find("ARGV_DUMP.EXE|"), std::string::npos) << window_list(server);

  // A program that cannot start there still answers its code.
  EXPECT_EQ(start("NOSUCH.EXE", "", SSF_CONTROL_SETPOS), ERROR_FILE_NOT_FOUND);
}

TEST_F(SessionsTest, UnderADisplayASessionRunsInTheTerminalEmulatorWithoutAShell) {
  ::setenv("DISPLAY", ":99", 1);
  ::setenv("TERMINAL", FAKE_TERMINAL, 1);
  const std::vector<std::string> hostile = {"; rm -rf ~", "$(x)", "'quote'", "end\\"};
  std::string inputs;
  for (const std::string& h : hostile) inputs += pl::dos::quote_argument(h) + " ";
  for (USHORT control : {USHORT{SSF_CONTROL_SETPOS}, USHORT{SSF_CONTROL_SETPOS | SSF_CONTROL_NOAUTOCLOSE}}) {
    ULONG sid = 0;
    ASSERT_EQ(start("ARGV_DUMP.EXE", inputs, control, &sid), NO_ERROR);
    Dump d = wait_dump();
    EXPECT_EQ(d.args, hostile);
    EXPECT_EQ(d.cwd, (base / "c/Work Dir").string());
    EXPECT_EQ(d.mark, "inherited from the test");
    EXPECT_EQ(wait_session_end(sid), ERROR_SMG_SESSION_NOT_FOUND);
  }
  // No emulator to be found: the session still runs, here without a window.
  ::setenv("TERMINAL", "no-such-terminal-emulator", 1);
  ASSERT_EQ(start("ARGV_DUMP.EXE", "z", SSF_CONTROL_SETPOS), NO_ERROR);
  EXPECT_EQ(wait_dump().args, std::vector<std::string>{"z"});
}

}  // namespace
