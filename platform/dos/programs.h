// Finding a program by the name a caller gives, as the platform finds programs, and telling
// whether the host file found can be started.
#pragma once

#include <string>
#include <string_view>

#include "pl/types.h"

namespace pl::dos {

// A path ("C:\BIN\TOOL.EXE", "TOOLS\RUN", relative to the current drive and directory) is
// translated through the drive map. A bare name is looked for in the program's own directory,
// then in each directory of PATH, then in the current directory (last, so that a file lying in
// a listed directory never stands in for a system program). Names match ignoring case, with
// or without a final ".EXE" or ".COM"; an executable regular file wins over one that is not.
// Codes: 2 when the name is found nowhere, else resolve_path's code for a path.
APIRET find_program(std::string_view name, std::string& host);

// The FAPPTYP_ word of a host file: FAPPTYP_32BIT | FAPPTYP_WINDOWCOMPAT for an executable
// regular file that the kernel starts itself (ELF, or a script beginning with "#!"); else 0.
ULONG program_type(const std::string& host);

}  // namespace pl::dos
