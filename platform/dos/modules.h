// Extension modules: platform module names over dlopen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pl/types.h"

namespace pl::dos {

// The host library that a module name stands for: "NAME" or "NAME.DLL" is name.so, found
// ignoring case beside the program, then in the directories of MIVOR_LIBPATH (":" between them);
// a platform path ("C:\EXT\NAME") names its directory. nullopt when there is none.
std::optional<std::string> find_module_file(std::string_view module_name);

// The dlopen handle behind a module handle (0 is the program itself), for lookups such as a
// module's resources; null for an unknown handle.
void* module_dl_handle(HMODULE hmod);

// The directory of the running program (host path, no trailing "/").
std::string program_dir();

}  // namespace pl::dos
