// cmd: the command processor that programs ask for as CMD.EXE or COMMAND.COM. Its arguments
// arrive split already (a session's inputs are split by the platform), so nothing here splits
// or parses a command line again, and no shell sees one:
//   cmd                  the user's interactive shell ($SHELL, else /bin/sh)
//   cmd /c PROG ARGS...  runs PROG and ends with its status
//   cmd /k PROG ARGS...  runs PROG, then the user's interactive shell
// PROG is found as the platform finds programs (the drive map, this program's directory, PATH,
// the current directory); a .CMD or .BAT file runs as a shell script with ARGS as its words.
// Built-ins: DETACH PROG ARGS (runs detached, not waited for), START [/WIN] PROG ARGS (in a
// window of its own when there can be one, else here), HELP NAME (NAME's usage where the user
// sees it). ">X:\NAME" and ">>X:\NAME" (or "> X:\NAME") send standard output to a file of the
// drive map, created fresh and never through a symbolic link.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/arguments.h"
#include "dos/drives.h"
#include "dos/process.h"
#include "dos/programs.h"
#include "dos/sessions.h"
#include "pl/dos.h"

using namespace pl::dos;

namespace {

const char* g_me = "cmd";

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

bool ends_with_ignoring_case(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() > n && same_name_ignoring_case(std::string_view(s).substr(s.size() - n), tail);
}

// Only a path of a drive counts as a target: a listed host name holds no "\", so no selected
// file name that reaches us as an argument can be taken for a redirection.
bool is_drive_path(const std::string& s) {
  return s.size() >= 3 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':' &&
         s[2] == '\\';
}

// Opens the target of ">" (truncated, a link in its place replaced by a new file) or ">>"
// (appended to; a link there is refused). Only regular files are written.
int open_target(const std::string& dos_name, bool append) {
  HostPath p;
  APIRET rc = resolve_path(dos_name, p, Follow::no);
  if (rc != NO_ERROR) {
    std::fprintf(stderr, "%s: cannot write %s (error %u)\n", g_me, dos_name.c_str(), static_cast<unsigned>(rc));
    return -1;
  }
  size_t slash = p.host.rfind('/');
  std::string dir = slash == 0 ? "/" : p.host.substr(0, slash);
  std::string leaf = p.host.substr(slash + 1);
  int dfd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", g_me, dos_name.c_str(), std::strerror(errno));
    return -1;
  }
  const int common = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  int fd = ::openat(dfd, leaf.c_str(), common | (append ? O_APPEND : O_TRUNC), 0666);
  if (fd < 0 && errno == ELOOP && !append) {
    if (::unlinkat(dfd, leaf.c_str(), 0) == 0) fd = ::openat(dfd, leaf.c_str(), common | O_EXCL, 0666);
  }
  int err = errno;
  ::close(dfd);
  if (fd < 0) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", g_me, dos_name.c_str(),
                 err == ELOOP ? "it is a symbolic link" : std::strerror(err));
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    std::fprintf(stderr, "%s: cannot write %s: not a file\n", g_me, dos_name.c_str());
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int status_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// What runs for a program word: the program itself, or /bin/sh with a command file.
bool prepare(const std::vector<std::string>& words, Spawn& s) {
  std::string host;
  if (APIRET rc = find_program(words[0], host)) {
    std::fprintf(stderr, "%s: %s: program not found (error %u)\n", g_me, words[0].c_str(), static_cast<unsigned>(rc));
    return false;
  }
  if (ends_with_ignoring_case(host, ".CMD") || ends_with_ignoring_case(host, ".BAT")) {
    s.path = "/bin/sh";
    s.argv = {"sh", host};
  } else if (program_type(host) == 0) {
    std::fprintf(stderr, "%s: %s: not a program that can be started\n", g_me, words[0].c_str());
    return false;
  } else {
    s.path = host;
    s.argv = {host};
  }
  s.argv.insert(s.argv.end(), words.begin() + 1, words.end());
  s.env = current_environment();
  return true;
}

int run(const std::vector<std::string>& words, int out_fd) {
  Spawn s;
  if (!prepare(words, s)) return 127;
  s.stdout_fd = out_fd;
  pid_t pid = 0;
  if (APIRET rc = spawn_process(s, pid)) {
    std::fprintf(stderr, "%s: %s: cannot start (error %u)\n", g_me, words[0].c_str(), static_cast<unsigned>(rc));
    return 126;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  return status_code(status);
}

// The program in a session of its own and no terminal; this process goes at once. Started
// through a process that ends at once, it is nobody's child here and never waits as a zombie.
int detach(const std::vector<std::string>& words) {
  if (words.empty()) {
    std::fprintf(stderr, "%s: DETACH needs a program\n", g_me);
    return 1;
  }
  Spawn s;
  if (!prepare(words, s)) return 127;
  s.terminal = Spawn::Terminal::detached;
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return 1;
  pid_t middle = ::fork();
  if (middle < 0) return 1;
  if (middle == 0) {
    pid_t pid = 0;
    APIRET rc = spawn_process(s, pid);
    long answer = rc ? -static_cast<long>(rc) : pid;
    [[maybe_unused]] ssize_t n = ::write(pipefd[1], &answer, sizeof answer);
    ::_exit(0);
  }
  ::close(pipefd[1]);
  long answer = 0;
  ssize_t n = ::read(pipefd[0], &answer, sizeof answer);
  ::close(pipefd[0]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  if (n != sizeof answer || answer <= 0) {
    std::fprintf(stderr, "%s: %s: cannot start (error %ld)\n", g_me, words[0].c_str(), -answer);
    return 1;
  }
  std::printf("The Process Identification Number is %ld.\n", answer);
  return 0;
}

int start_session(const std::vector<std::string>& words, const std::string& title, USHORT control) {
  std::string inputs;
  for (size_t i = 1; i < words.size(); ++i) {
    if (i > 1) inputs += ' ';
    inputs += quote_argument(words[i]);
  }
  STARTDATA sd{};
  sd.Length = sizeof sd;
  sd.Related = SSF_RELATED_INDEPENDENT;
  sd.PgmTitle = title.empty() ? nullptr : const_cast<PSZ>(title.c_str());
  sd.PgmName = const_cast<PSZ>(words[0].c_str());
  sd.PgmInputs = reinterpret_cast<PBYTE>(inputs.data());
  sd.InheritOpt = SSF_INHERTOPT_PARENT;
  sd.PgmControl = control;
  ULONG sid = 0;
  PID pid = 0;
  if (APIRET rc = DosStartSession(&sd, &sid, &pid)) {
    std::fprintf(stderr, "%s: %s: cannot start a session (error %u)\n", g_me, words[0].c_str(),
                 static_cast<unsigned>(rc));
    return 1;
  }
  return 0;
}

int start(std::vector<std::string> words, int out_fd) {
  // Switches such as /WIN name the kind of session; here every session is a window.
  while (!words.empty() && !words[0].empty() && words[0][0] == '/') words.erase(words.begin());
  if (words.empty()) {
    std::fprintf(stderr, "%s: START needs a program\n", g_me);
    return 1;
  }
  if (!session_windows_available()) return run(words, out_fd);
  // A command file needs its command processor in the new window, as on the old system.
  std::string host;
  if (find_program(words[0], host) == NO_ERROR &&
      (ends_with_ignoring_case(host, ".CMD") || ends_with_ignoring_case(host, ".BAT")))
    words.insert(words.begin(), {"CMD.EXE", "/c"});
  return start_session(words, "", SSF_CONTROL_VISIBLE);
}

void usage() {
  std::printf(
      "Runs a program as the platform's command processor.\n\n"
      "CMD                  the interactive shell\n"
      "CMD /C PROG ARGS     run PROG and end with its status\n"
      "CMD /K PROG ARGS     run PROG, then the interactive shell\n\n"
      "Built-in commands:\n"
      "  DETACH PROG ARGS   run PROG detached, without waiting for it\n"
      "  START /WIN PROG    run PROG in a window of its own\n"
      "  HELP NAME          show how NAME is used\n"
      "  >X:\\FILE, >>X:\\FILE send the output to a file (new, or appended to)\n");
}

// NAME's usage, where the user sees it even when this process runs without a terminal: its
// output in a window that stays open, else here.
int help(const std::vector<std::string>& words, int out_fd) {
  if (words.empty()) {
    usage();
    return 0;
  }
  std::string host;
  if (find_program(words[0], host) != NO_ERROR) {
    std::fprintf(stderr, "%s: HELP: %s: program not found\n", g_me, words[0].c_str());
    return 1;
  }
  std::vector<std::string> call{words[0], "/?"};
  if (session_windows_available()) return start_session(call, "HELP " + upper(words[0]), SSF_CONTROL_NOAUTOCLOSE);
  return run(call, out_fd);
}

int run_command(const std::vector<std::string>& words) {
  std::vector<std::string> command;
  int out_fd = -1;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    bool append = w.rfind(">>", 0) == 0;
    std::string target;
    if (w.rfind(">", 0) == 0) {
      std::string attached = w.substr(append ? 2 : 1);
      if (attached.empty() && i + 1 < words.size() && is_drive_path(words[i + 1])) target = words[++i];
      else if (is_drive_path(attached)) target = attached;
    }
    if (target.empty()) {
      command.push_back(w);
      continue;
    }
    int fd = open_target(target, append);
    if (fd < 0) return 1;
    if (out_fd >= 0) ::close(out_fd);
    out_fd = fd;
  }
  int status = 0;
  if (!command.empty()) {
    std::string verb = upper(command[0]);
    std::vector<std::string> rest(command.begin() + 1, command.end());
    if (verb == "DETACH") status = detach(rest);
    else if (verb == "START") status = start(rest, out_fd);
    else if (verb == "HELP") status = help(rest, out_fd);
    else status = run(command, out_fd);
  }
  if (out_fd >= 0) ::close(out_fd);
  return status;
}

[[noreturn]] void interactive_shell() {
  std::fflush(stdout);
  const char* shell = std::getenv("SHELL");
  if (!shell || *shell != '/' || ::access(shell, X_OK) != 0) shell = "/bin/sh";
  ::execl(shell, shell, static_cast<char*>(nullptr));
  std::fprintf(stderr, "%s: %s: %s\n", g_me, shell, std::strerror(errno));
  std::exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) interactive_shell();
  std::string sw = upper(argv[1]);
  if (sw == "/?") {
    usage();
    return 0;
  }
  if (sw != "/C" && sw != "/K") {
    std::fprintf(stderr, "%s: expected /C or /K before the command\n", g_me);
    return 1;
  }
  std::vector<std::string> words(argv + 2, argv + argc);
  int status = run_command(words);
  if (sw == "/K") interactive_shell();
  return status;
}
