#include "dos/fileinfo.h"

#include <fcntl.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "dos/drives.h"

namespace pl::dos {
namespace {

// Samba keeps the attributes in user.DOSATTRIB; both its old text form and its binary form
// begin with the bits as a "0x.." hex text.
ULONG samba_attributes(const char* host_path) {
  char value[64];
  ssize_t n = ::lgetxattr(host_path, "user.DOSATTRIB", value, sizeof value - 1);
  if (n < 3) return 0;
  value[n] = '\0';
  if (value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
  return static_cast<ULONG>(std::strtoul(value + 2, nullptr, 16));
}

void fill_from_statx(const struct statx& sx, EntryInfo& out) {
  out.size = sx.stx_size;
  out.alloc = sx.stx_blocks * 512ull;
  out.written = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
  out.accessed = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
  out.created = (sx.stx_mask & STATX_BTIME) ? timespec{sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec} : out.written;
}

}  // namespace

ULONG attributes_of(std::string_view name, mode_t mode, const char* host_path_for_xattr) {
  ULONG attr = 0;
  if (S_ISDIR(mode)) attr |= FILE_DIRECTORY;
  if (!name.empty() && name.front() == '.' && name != "." && name != "..") attr |= FILE_HIDDEN;
  if (!(mode & S_IWUSR)) attr |= FILE_READONLY;
  if (host_path_for_xattr) attr |= samba_attributes(host_path_for_xattr) & (FILE_SYSTEM | FILE_ARCHIVED);
  return attr;
}

int read_entry_info(int dirfd, const char* name, const std::string& host, const std::string& root, EntryInfo& out) {
  constexpr unsigned kMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_BLOCKS | STATX_MTIME | STATX_ATIME | STATX_BTIME;
  struct statx sx;
  if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kMask, &sx) != 0) return errno;
  if (S_ISLNK(sx.stx_mode) && inside_drive(root, host)) {
    struct statx target;
    if (::statx(dirfd, name, AT_NO_AUTOMOUNT, kMask, &target) == 0) sx = target;
  }
  fill_from_statx(sx, out);
  out.attr = attributes_of(name, sx.stx_mode, host.c_str());
  return 0;
}

void pack_time(const struct timespec& t, FDATE& date, FTIME& time) noexcept {
  struct tm tm {};
  time_t secs = t.tv_sec;
  ::localtime_r(&secs, &tm);
  int year = tm.tm_year + 1900;
  // The packed date holds 1980 to 2107; times outside are pinned to its ends.
  if (year < 1980) {
    tm = {};
    tm.tm_mday = 1;
    year = 1980;
  } else if (year > 2107) {
    tm = {};
    tm.tm_mon = 11;
    tm.tm_mday = 31;
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_sec = 58;
    year = 2107;
  }
  date.day = static_cast<USHORT>(tm.tm_mday);
  date.month = static_cast<USHORT>(tm.tm_mon + 1);
  date.year = static_cast<USHORT>(year - 1980);
  time.twosecs = static_cast<USHORT>(tm.tm_sec / 2);
  time.minutes = static_cast<USHORT>(tm.tm_min);
  time.hours = static_cast<USHORT>(tm.tm_hour);
}

}  // namespace pl::dos
