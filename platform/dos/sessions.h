// Sessions: how a started program is placed (a tmux window, a terminal emulator window, the
// terminal the program itself runs in, or nowhere), what a driver that owns the terminal lends
// for it, and the starting of host processes without any shell.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "pl/dos.h"

namespace pl::dos {

// A driver that owns the process's terminal lends it to a program started in the foreground.
// step_aside stops the driver reading and painting and puts the terminal back as the shell had
// it, and answers the terminal's descriptor (-1 when it cannot); come_back takes the terminal
// again and repaints everything. The core calls come_back once the program has ended.
struct TerminalLender {
  std::function<int()> step_aside;
  std::function<void()> come_back;
};
void set_terminal_lender(TerminalLender lender);  // empty functions: no lender

// The recorder of PlhRecordSessions; null for the real backends.
using SessionRecorder = APIRET (*)(const STARTDATA*, PULONG, PPID);
void set_session_recorder(SessionRecorder recorder);

// True when a visible session can have a window of its own (inside tmux, or under a display).
bool session_windows_available();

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
