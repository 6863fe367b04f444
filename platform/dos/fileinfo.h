// What the platform reports about a host file: its attribute bits, sizes and packed times.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "pl/dos.h"

namespace pl::dos {

struct EntryInfo {
  ULONG attr = 0;
  uint64_t size = 0;
  uint64_t alloc = 0;
  struct timespec created {}, accessed {}, written {};
};

// Reads the entry name of the open directory dirfd, whose host path is host (for the Samba
// attribute and the link check) on the drive rooted at root. A link leading out of the drive
// is described as the link itself, never as its target. Returns an errno value, 0 on success.
int read_entry_info(int dirfd, const char* name, const std::string& host, const std::string& root, EntryInfo& out);

// The attribute bits of an entry: directory from its type, hidden from a leading "." (but not
// "." and ".."), read-only when the owner may not write, system and archived from user.DOSATTRIB.
ULONG attributes_of(std::string_view name, mode_t mode, const char* host_path_for_xattr);

void pack_time(const struct timespec& t, FDATE& date, FTIME& time) noexcept;

}  // namespace pl::dos
