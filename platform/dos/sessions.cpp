// DosStartSession and DosSetSession over host processes. A session is one program started
// without any shell, its arguments split from the parameter text (arguments.h), in the host
// directory of the current drive's current directory and with the process's environment.
//
// Where it runs is chosen at the start: inside tmux a window of its own; under a display (and
// not in tmux) a terminal emulator window; otherwise the terminal the process runs in, lent by
// its driver (TerminalLender); with no lender, or when asked for, invisible (detached, no
// terminal). A full-screen session takes the terminal itself whenever a driver can lend it.
// Windows get their program through the session host (mivor-session beside this library),
// which reads argv, environment and directory from a private file, never from a command line.
#include "dos/sessions.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "dos/api.h"
#include "dos/arguments.h"
#include "dos/drives.h"
#include "dos/errors.h"
#include "dos/modules.h"
#include "dos/process.h"
#include "dos/programs.h"

namespace pl::dos {
namespace {

using namespace std::chrono_literals;

// The answer of a backend that cannot place a session here: the next one is tried.
constexpr APIRET kUnavailable = 0xFFFFFFFFu;

std::mutex g_lender_mutex;
TerminalLender g_lender;
bool g_terminal_lent = false;  // a session's program has the terminal (guarded by g_lender_mutex)
std::atomic<SessionRecorder> g_recorder{nullptr};

// A process that is neither gone nor a zombie waiting for its parent.
bool running(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || (text[close + 2] != 'Z' && text[close + 2] != 'X');
}

// A started host process that the platform waits for itself, so that none is left a zombie.
struct Child {
  pid_t pid = 0;
  std::atomic<bool> ended{false};
  std::atomic<int> status{0};  // waitpid's status, once ended
};

struct Session {
  std::shared_ptr<Child> child;  // a process of ours (terminal, invisible)
  int pidfd = -1;                // the session host's program (tmux and emulator windows)
  pid_t pid = 0;                 // the same, probed by its pid where the kernel has no pidfd
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (pidfd >= 0) ::close(pidfd);
  }
  bool alive() const {
    if (child) return !child->ended.load();
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      return ::poll(&p, 1, 0) == 0;
    }
    return pid > 0 && running(pid);
  }
};

std::mutex g_sessions_mutex;
std::map<ULONG, std::unique_ptr<Session>> g_sessions;
ULONG g_next_sid = 1;

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Reaps a child on a thread of its own. A child that was lent the terminal hands it back: the
// terminal's foreground group is ours again and the lender takes over.
std::shared_ptr<Child> watch_child(pid_t pid, int tty_fd, bool lent) {
  auto child = std::make_shared<Child>();
  child->pid = pid;
  std::thread([child, tty_fd, lent] {
    int status = 0;
    for (;;) {
      pid_t r = ::waitpid(child->pid, &status, tty_fd >= 0 ? WUNTRACED : 0);
      if (r < 0 && errno == EINTR) continue;
      // Stopped by the terminal's suspend key: no shell is there to take it over, so it goes on.
      if (r > 0 && WIFSTOPPED(status)) {
        ::kill(-child->pid, SIGCONT);
        continue;
      }
      break;
    }
    if (tty_fd >= 0) {
      // Our group is in the background now; tcsetpgrp from there needs SIGTTOU held back.
      sigset_t ttou, old;
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      pthread_sigmask(SIG_BLOCK, &ttou, &old);
      ::tcsetpgrp(tty_fd, ::getpgrp());
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    if (lent) {
      std::lock_guard lock(g_lender_mutex);
      g_terminal_lent = false;
      if (g_lender.come_back) g_lender.come_back();
    }
    child->status.store(status);
    child->ended.store(true);
  }).detach();
  return child;
}

ULONG add_session(std::unique_ptr<Session> s) {
  std::lock_guard lock(g_sessions_mutex);
  // Sessions nobody asked about are dropped once they have ended.
  for (auto it = g_sessions.begin(); it != g_sessions.end();) {
    if (!it->second->alive()) it = g_sessions.erase(it);
    else ++it;
  }
  ULONG sid = g_next_sid++;
  if (g_next_sid == 0) g_next_sid = 1;
  g_sessions[sid] = std::move(s);
  return sid;
}

std::string library_dir() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&set_session_recorder), &info) || !info.dli_fname) return program_dir();
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? program_dir() : path.substr(0, slash);
}

// A host program by its exact name on PATH (tmux, the terminal emulator).
std::optional<std::string> which(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (::access(name.c_str(), X_OK) == 0) return name;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string_view rest(path ? path : "/usr/bin:/bin");
  for (;;) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (!dir.empty() && dir.front() == '/') {
      std::string full = dir + "/" + name;
      struct stat st;
      if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0) return full;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// What one start asks for, the program found and its arguments already host ones.
struct Plan {
  std::string program;            // host path
  std::vector<std::string> argv;  // argv[0] is the program
  std::vector<std::string> env;
  std::string cwd;
  std::string title;
  bool no_autoclose = false;
};

struct Started {
  pid_t pid = 0;
  std::unique_ptr<Session> session;
};

APIRET start_invisible(const Plan& plan, Started& out) {
  Spawn s;
  s.path = plan.program;
  s.argv = plan.argv;
  s.env = plan.env;
  s.cwd = plan.cwd;
  s.terminal = Spawn::Terminal::detached;
  pid_t pid = 0;
  if (APIRET rc = spawn_process(s, pid)) return rc;
  out.pid = pid;
  out.session = std::make_unique<Session>();
  out.session->child = watch_child(pid, -1, false);
  return NO_ERROR;
}

APIRET start_in_terminal(const Plan& plan, Started& out) {
  std::unique_lock lock(g_lender_mutex);
  if (!g_lender.step_aside || !g_lender.come_back) return kUnavailable;
  // One program at a time: a second one would share the keys and lose the screen to our
  // repaint when the first ends.
  if (g_terminal_lent) return ERROR_SMG_START_FAILED;
  int fd = g_lender.step_aside();
  if (fd < 0) return kUnavailable;
  // The program becomes the terminal's foreground job, so that the terminal's interrupt and
  // suspend keys reach it and not us; when we are no foreground job ourselves it joins ours.
  bool foreground = ::tcgetpgrp(fd) == ::getpgrp();
  Spawn s;
  s.path = plan.program;
  s.argv = plan.argv;
  s.env = plan.env;
  s.cwd = plan.cwd;
  s.terminal = foreground ? Spawn::Terminal::foreground : Spawn::Terminal::inherit;
  s.tty_fd = foreground ? fd : -1;
  pid_t pid = 0;
  if (APIRET rc = spawn_process(s, pid)) {
    g_lender.come_back();
    return rc;
  }
  g_terminal_lent = true;
  lock.unlock();
  out.pid = pid;
  out.session = std::make_unique<Session>();
  out.session->child = watch_child(pid, foreground ? fd : -1, true);
  return NO_ERROR;
}

// The private exchange with the session host: a directory only we can enter, the start file
// it reads (and removes) and the report it leaves there.
class HostExchange {
 public:
  HostExchange() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base = runtime && *runtime == '/' ? runtime : "/tmp";
    std::string pattern = base + "/mivor-session-XXXXXX";
    if (::mkdtemp(pattern.data())) dir_ = pattern;
  }
  ~HostExchange() {
    if (dir_.empty()) return;
    ::unlink(start_file().c_str());
    ::unlink((dir_ + "/report").c_str());
    ::unlink((dir_ + "/report.tmp").c_str());
    ::rmdir(dir_.c_str());
  }
  HostExchange(const HostExchange&) = delete;
  HostExchange& operator=(const HostExchange&) = delete;

  bool ok() const { return !dir_.empty(); }
  std::string start_file() const { return dir_ + "/start"; }

  bool write_start(const Plan& plan, bool hold) {
    std::string data;
    auto put = [&](const std::string& field) {
      data += field;
      data += '\0';
    };
    put("MIVOR-SESSION 1");
    put(hold ? "1" : "0");
    put(plan.title);
    put(plan.cwd);
    put(plan.program);
    put(std::to_string(plan.argv.size()));
    for (const std::string& a : plan.argv) put(a);
    put(std::to_string(plan.env.size()));
    for (const std::string& e : plan.env) put(e);
    int fd = ::open(start_file().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 && done == data.size();
  }

  // The host's report: "pid N" once the program runs, "error E" when it could not be started.
  // nullopt while there is none yet.
  std::optional<std::string> report() const {
    std::ifstream in(dir_ + "/report");
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    return line;
  }

 private:
  std::string dir_;
};

// tmux expands formats in a window's name; a title is shown as it is written.
std::string tmux_title(const std::string& title) {
  std::string out;
  for (char c : title) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) continue;
    if (c == '#') out += '#';
    out += c;
  }
  return out;
}

APIRET wait_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return ERROR_GEN_FAILURE;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? NO_ERROR : kUnavailable;
}

APIRET start_in_window(const Plan& plan, bool tmux, Started& out) {
  std::string session_host = library_dir() + "/mivor-session";
  if (::access(session_host.c_str(), X_OK) != 0) return kUnavailable;
  HostExchange exchange;
  // In tmux a window stays open by its own option; an emulator's window by the host's waiting.
  if (!exchange.ok() || !exchange.write_start(plan, !tmux && plan.no_autoclose)) return ERROR_SMG_START_FAILED;

  Spawn s;
  s.env = current_environment();
  s.terminal = Spawn::Terminal::detached;
  std::shared_ptr<Child> emulator;
  if (tmux) {
    auto path = which("tmux");
    if (!path) return kUnavailable;
    s.path = *path;
    // One command sequence: the option is set before tmux can see the program end.
    s.argv = {"tmux", "new-window", "-n", tmux_title(plan.title), "--", session_host, exchange.start_file(),
              ";", "set-option", "-w", "remain-on-exit", plan.no_autoclose ? "on" : "off"};
    pid_t pid = 0;
    if (spawn_process(s, pid) != NO_ERROR) return kUnavailable;
    if (wait_exit(pid) != NO_ERROR) return kUnavailable;
  } else {
    const char* chosen = std::getenv("TERMINAL");
    auto path = which(chosen && *chosen ? chosen : "x-terminal-emulator");
    if (!path) return kUnavailable;
    s.path = *path;
    s.argv = {*path, "-e", session_host, exchange.start_file()};
    pid_t pid = 0;
    if (spawn_process(s, pid) != NO_ERROR) return kUnavailable;
    emulator = watch_child(pid, -1, false);
  }

  // The window's program reports once it runs; an emulator may take a while to come up.
  auto deadline = Clock::now() + (tmux ? 10s : 30s);
  std::optional<std::string> report;
  while (!(report = exchange.report())) {
    if (Clock::now() >= deadline) return ERROR_SMG_START_FAILED;
    // An emulator that failed never started the program (one that hands its window to a
    // server of its own ends at once with success, and the report comes later).
    if (emulator && emulator->ended.load() && emulator->status.load() != 0 && !exchange.report()) return kUnavailable;
    pl::wait_until([] { return false; }, Clock::now() + 10ms);
  }
  long value = 0;
  if (std::sscanf(report->c_str(), "error %ld", &value) == 1) return code_from_errno(static_cast<int>(value));
  if (std::sscanf(report->c_str(), "pid %ld", &value) != 1 || value <= 0) return ERROR_SMG_START_FAILED;
  out.pid = static_cast<pid_t>(value);
  out.session = std::make_unique<Session>();
  // A process that has already ended (and been reaped) has no pidfd: the session is over.
  out.session->pidfd = static_cast<int>(::syscall(SYS_pidfd_open, out.pid, 0));
  if (out.session->pidfd < 0 && errno == ENOSYS) out.session->pid = out.pid;
  return NO_ERROR;
}

std::vector<std::string> environment_block(const BYTE* block) {
  std::vector<std::string> env;
  const char* p = reinterpret_cast<const char*>(block);
  while (*p) {
    env.emplace_back(p);
    p += env.back().size() + 1;
  }
  return env;
}

void name_failure(PSTARTDATA psd, const char* name) {
  if (!psd->ObjectBuffer || psd->ObjectBuffLen == 0) return;
  size_t n = std::min<size_t>(std::strlen(name), psd->ObjectBuffLen - 1);
  std::memcpy(psd->ObjectBuffer, name, n);
  psd->ObjectBuffer[n] = '\0';
}

APIRET start_session(PSTARTDATA psd, PULONG pidSession, PPID ppid) {
  const char* name = psd->PgmName && *psd->PgmName ? psd->PgmName : "CMD.EXE";
  Plan plan;
  if (APIRET rc = find_program(name, plan.program)) {
    name_failure(psd, name);
    return rc;
  }
  plan.argv.push_back(plan.program);
  if (psd->PgmInputs) {
    for (std::string& a : split_arguments(reinterpret_cast<const char*>(psd->PgmInputs)))
      plan.argv.push_back(host_argument(a));
  }
  HostPath here;
  if (APIRET rc = resolve_path(".", here, Follow::yes)) return rc;
  plan.cwd = here.host;
  plan.env = psd->Environment ? environment_block(psd->Environment) : current_environment();
  plan.title = psd->PgmTitle ? psd->PgmTitle : name;
  plan.no_autoclose = psd->PgmControl & SSF_CONTROL_NOAUTOCLOSE;

  Started started;
  APIRET rc = kUnavailable;
  if (psd->PgmControl & SSF_CONTROL_INVISIBLE) {
    rc = start_invisible(plan, started);
  } else {
    if (psd->SessionType == SSF_TYPE_FULLSCREEN) rc = start_in_terminal(plan, started);
    if (rc == kUnavailable && env_set("TMUX")) rc = start_in_window(plan, true, started);
    else if (rc == kUnavailable && (env_set("DISPLAY") || env_set("WAYLAND_DISPLAY")))
      rc = start_in_window(plan, false, started);
    if (rc == kUnavailable) rc = start_in_terminal(plan, started);
    if (rc == kUnavailable) rc = start_invisible(plan, started);
  }
  if (rc != NO_ERROR) {
    name_failure(psd, name);
    return rc == kUnavailable ? ERROR_SMG_START_FAILED : rc;
  }
  ULONG sid = add_session(std::move(started.session));
  if (pidSession) *pidSession = sid;
  if (ppid) *ppid = static_cast<PID>(started.pid);
  return NO_ERROR;
}

}  // namespace

void set_terminal_lender(TerminalLender lender) {
  std::lock_guard lock(g_lender_mutex);
  g_lender = std::move(lender);
}

void set_session_recorder(SessionRecorder recorder) { g_recorder.store(recorder); }

bool session_windows_available() {
  if (::access((library_dir() + "/mivor-session").c_str(), X_OK) != 0) return false;
  if (env_set("TMUX")) return which("tmux").has_value();
  if (env_set("DISPLAY") || env_set("WAYLAND_DISPLAY")) {
    const char* chosen = std::getenv("TERMINAL");
    return which(chosen && *chosen ? chosen : "x-terminal-emulator").has_value();
  }
  return false;
}

}  // namespace pl::dos

using namespace pl::dos;

extern "C" APIRET DosStartSession(PSTARTDATA psd, PULONG pidSession, PPID ppid) {
  return api_call([&]() -> APIRET {
    if (!psd) return ERROR_INVALID_PARAMETER;
    if (SessionRecorder recorder = g_recorder.load()) return recorder(psd, pidSession, ppid);
    return start_session(psd, pidSession, ppid);
  });
}

extern "C" APIRET DosSetSession(ULONG idSession, PSTATUSDATA psd) {
  return api_call([&]() -> APIRET {
    if (!psd) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(g_sessions_mutex);
    auto it = g_sessions.find(idSession);
    if (it == g_sessions.end()) return ERROR_SMG_SESSION_NOT_FOUND;
    if (it->second->alive()) return NO_ERROR;
    g_sessions.erase(it);
    return ERROR_SMG_SESSION_NOT_FOUND;
  });
}
