// The one table that turns host errno values into the platform's result codes.
#pragma once

#include "pl/types.h"

namespace pl::dos {

// What the failed host call acted on: the same errno means different codes for files and directories
// (EEXIST is 80 for a file, 5 for a directory; ENOENT is 2 for a file, 3 for a path).
enum class ErrTarget { file, directory };

APIRET code_from_errno(int err, ErrTarget target = ErrTarget::file) noexcept;

}  // namespace pl::dos
