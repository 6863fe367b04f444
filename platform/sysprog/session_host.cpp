// mivor-session: the first program in a session's window (a tmux window, a terminal emulator).
// The starting process leaves what to run in a private start file: the program, its arguments,
// its environment and directory travel as data, so neither tmux nor an emulator nor any shell
// ever parses them. The host reports the program's pid (or why it could not start) beside the
// start file, waits for the program, and ends with its status; asked to hold, it keeps the
// window open until Enter is pressed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_dir;

void report(const std::string& line) {
  std::string tmp = g_dir + "/report.tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string text = line + "\n";
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (::close(fd) == 0 && ok) ::rename(tmp.c_str(), (g_dir + "/report").c_str());
}

// The start file, only when it is ours alone: a file another user could have placed or read
// would let them choose what runs here.
bool read_start(const char* path, std::string& data) {
  int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077)) {
    ::close(fd);
    return false;
  }
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
  ::close(fd);
  ::unlink(path);
  return n == 0;
}

std::vector<std::string> fields(const std::string& data) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find('\0', pos);
    if (end == std::string::npos) break;
    out.push_back(data.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

void wait_for_enter() {
  std::fputs("\n[Press Enter to close this window.]", stdout);
  std::fflush(stdout);
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !std::strchr(argv[1], '/')) {
    std::fprintf(stderr, "mivor-session: runs the program of a session; started by the platform only\n");
    return 2;
  }
  g_dir.assign(argv[1], std::strrchr(argv[1], '/'));
  std::string data;
  if (!read_start(argv[1], data)) {
    std::fprintf(stderr, "mivor-session: no start file to use at %s\n", argv[1]);
    return 2;
  }
  std::vector<std::string> f = fields(data);
  // MIVOR-SESSION 1, hold, title, directory, program, argc, argv..., envc, env...
  size_t at = 6;
  if (f.size() < at || f[0] != "MIVOR-SESSION 1") {
    report("error " + std::to_string(EINVAL));
    return 2;
  }
  bool hold = f[1] == "1";
  const std::string& title = f[2];
  const std::string& cwd = f[3];
  const std::string& program = f[4];
  size_t nargs = std::strtoul(f[5].c_str(), nullptr, 10);
  if (f.size() < at + nargs + 1) {
    report("error " + std::to_string(EINVAL));
    return 2;
  }
  std::vector<char*> args, env;
  for (size_t i = 0; i < nargs; ++i) args.push_back(f[at + i].data());
  args.push_back(nullptr);
  at += nargs;
  size_t nenv = std::strtoul(f[at].c_str(), nullptr, 10);
  ++at;
  if (f.size() < at + nenv) {
    report("error " + std::to_string(EINVAL));
    return 2;
  }
  for (size_t i = 0; i < nenv; ++i) env.push_back(f[at + i].data());
  env.push_back(nullptr);

  if (isatty(STDOUT_FILENO) && !title.empty()) {
    std::string shown;
    for (char c : title)
      if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) shown += c;
    std::printf("\033]0;%s\007", shown.c_str());
    std::fflush(stdout);
  }

  // The terminal's interrupt key is for the program; the host only waits for it.
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGQUIT, SIG_IGN);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  int err = ::posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err) {
    report("error " + std::to_string(err));
    std::fprintf(stderr, "%s: %s\n", program.c_str(), std::strerror(err));
    if (hold) wait_for_enter();
    return 127;
  }
  report("pid " + std::to_string(pid));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
  if (hold) {
    std::printf("\n[%s ended with status %d.]", title.empty() ? program.c_str() : title.c_str(), code);
    wait_for_enter();
  }
  return code;
}
