// Where DosBeep's tone goes: the terminal driver installs its own; by default the bell
// character goes to a terminal on standard error.
#pragma once

#include <functional>

#include "pl/types.h"

namespace pl::dos {

void set_beep_handler(std::function<void(ULONG frequency, ULONG duration_ms)> handler);

}  // namespace pl::dos
