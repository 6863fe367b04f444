// Sessions: how a started program is placed (a tmux window, a terminal emulator window, the
// terminal the program itself runs in, or nowhere), and what a driver that owns the terminal
// lends for it.
#pragma once

#include <functional>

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

}  // namespace pl::dos
