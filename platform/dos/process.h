// Starting one host program without any shell: its argv, environment, directory and terminal
// given as data, its failure as the platform's code.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "pl/types.h"

namespace pl::dos {

// One host process to start: argv[0] is shown to the program, path is what runs.
struct Spawn {
  enum class Terminal {
    inherit,     // the caller's standard streams and process group
    detached,    // a session of its own, standard streams on /dev/null
    foreground,  // a process group of its own, made the terminal's foreground group (tty_fd)
  };
  std::string path;
  std::vector<std::string> argv;
  std::vector<std::string> env;  // the whole environment
  std::string cwd;               // empty: the caller's
  Terminal terminal = Terminal::inherit;
  int tty_fd = -1;
  int stdout_fd = -1;  // inherit: standard output goes here instead (-1: unchanged)
};
// Starts it (fork and exec of the one program, no shell); 0 and its pid, or the platform code
// of what failed (the program missing, not executable, the directory missing ...).
APIRET spawn_process(const Spawn& request, pid_t& pid);

// The process's environment now, as "NAME=value" texts.
std::vector<std::string> current_environment();

}  // namespace pl::dos
