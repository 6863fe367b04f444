// What the window system needs from the control program to find a loaded module's resources.
#pragma once

#include "pl/types.h"

namespace pl {

// The dlopen handle behind a module handle of DosLoadModule, or null. Defined by the control
// program; until it is, only registered resources and the program's own are found.
void* native_module_handle(HMODULE hmod) __attribute__((weak));

}  // namespace pl
