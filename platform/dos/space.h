// Free and total bytes of a drive, with the capacity= emulation of small media.
#pragma once

#include <cstdint>

#include "pl/types.h"

namespace pl::dos {

struct DiskSpace {
  uint64_t total = 0;
  uint64_t free = 0;
  uint32_t unit = 512;  // the allocation unit: sizes on the medium are rounded up to it
};

// Codes: 15, 21 as for any use of the drive.
APIRET disk_space(int drive_number, DiskSpace& out);

}  // namespace pl::dos
