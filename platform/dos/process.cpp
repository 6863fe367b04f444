// Host programs started by posix_spawn: no shell, no descriptor of ours leaking into them.
#include "dos/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include "dos/errors.h"
#include "pl/dos.h"

extern char** environ;

namespace pl::dos {

std::vector<std::string> current_environment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

// Both objects are destroyed after the spawn whether it succeeds or fails. posix_spawn returns its
// error number rather than setting errno, so that number is what gets translated.
APIRET spawn_process(const Spawn& r, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // An empty mask is set so the program starts with no signal blocked, even if the caller blocks
  // some.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none, defaults;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // Whatever the caller ignores or catches, the program starts with the usual dispositions.
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGHUP, SIGTERM, SIGWINCH, SIGCONT})
    sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  switch (r.terminal) {
    case Spawn::Terminal::detached:
      flags |= POSIX_SPAWN_SETSID;
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      // This goes after the open of descriptor 1, so standard error is a copy of /dev/null and not
      // of the caller's output.
      posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
      break;
    case Spawn::Terminal::foreground:
      flags |= POSIX_SPAWN_SETPGROUP;
      // A group of 0 makes the child's own pid its group id.
      posix_spawnattr_setpgroup(&attr, 0);
      if (r.tty_fd >= 0) posix_spawn_file_actions_addtcsetpgrp_np(&actions, r.tty_fd);
      break;
    case Spawn::Terminal::inherit:
      if (r.stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, r.stdout_fd, STDOUT_FILENO);
      break;
  }
  if (!r.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, r.cwd.c_str());
  // The child closes every descriptor from 3 upward. This comes after the dup2 and tcsetpgrp
  // actions, which still need stdout_fd and tty_fd.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_setflags(&attr, flags);

  std::vector<char*> argv, envp;
  // posix_spawn takes non-const pointers. The strings belong to r, which lives through the call.
  for (const std::string& a : r.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : r.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int err = ::posix_spawn(&pid, r.path.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return err ? code_from_errno(err) : NO_ERROR;
}

}  // namespace pl::dos
