// What the platform reports about a host file: its attribute bits, sizes and packed times.
#pragma once

#include <sys/stat.h>

#include <array>
#include <climits>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "pl/dos.h"

namespace pl::dos {

struct EntryInfo {
  ULONG attr = 0;
  uint64_t size = 0;
  uint64_t alloc = 0;
  struct timespec created {}, accessed {}, written {};
  dev_t dev = 0;            // of what attr describes (a link's target inside the drive)
  ino_t ino = 0;
  bool mount_root = false;  // a directory on which something is mounted (a bind mount, say)
};

// Reads the entry name of the open directory dirfd, whose host path is host (for the link
// check) on the drive rooted at root. A link leading out of the drive is described as the
// link itself, never as its target. Returns an errno value, 0 on success.
int read_entry_info(int dirfd, const char* name, const std::string& host, const std::string& root, EntryInfo& out);

// The same for an entry of a directory being listed, whose host path is host_dir: the entry's
// own host path is built in scratch only when a link needs it, so a listing allocates nothing.
int read_listed_entry_info(int dirfd, std::string_view name, const std::string& host_dir, const std::string& root,
                           std::string& scratch, EntryInfo& out);

// The attribute bits of an entry: directory from its type, hidden from a leading "." (but not
// "." and ".."), read-only when the owner may not write, system and archived from user.DOSATTRIB.
ULONG attributes_of(std::string_view name, mode_t mode, const char* host_path_for_xattr);

void pack_time(const struct timespec& t, FDATE& date, FTIME& time) noexcept;

// pack_time for many times in a row, as a listing packs three per entry: the local offset of
// each UTC day met is confirmed by localtime_r at both its ends and then applied by arithmetic;
// a day whose ends differ (a clock change) is converted by localtime_r time by time. Rests on
// no zone changing its offset twice within one day and back. Meant to live for one listing, so
// that a change of time zone shows in the next one as it does with localtime_r.
class LocalTimes {
 public:
  void pack(const struct timespec& t, FDATE& date, FTIME& time) noexcept;

 private:
  struct Day {
    time_t day = LLONG_MIN;
    long offset = 0;     // local seconds minus UTC seconds, leap seconds of "right/" zones included
    bool uniform = false;
  };
  std::array<Day, 32> days_{};
};

}  // namespace pl::dos
