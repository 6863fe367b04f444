#include "dos/fileinfo.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "dos/drives.h"

#if !defined(SYS_getxattrat) && (defined(__x86_64__) || defined(__aarch64__) || defined(__riscv))
#define SYS_getxattrat 464  // the number new calls share on these architectures since Linux 6.13
#endif

namespace pl::dos {
namespace {

constexpr const char* kSambaName = "user.DOSATTRIB";

// Samba keeps the attributes in user.DOSATTRIB; both its old text form and its binary form
// begin with the bits as a "0x.." hex text.
ULONG parse_samba(char* value, ssize_t n) {
  if (n < 3) return 0;
  value[n] = '\0';
  if (value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
  return static_cast<ULONG>(std::strtoul(value + 2, nullptr, 16));
}

ULONG samba_attributes(const char* host_path) {
  char value[64];
  return parse_samba(value, ::lgetxattr(host_path, kSambaName, value, sizeof value - 1));
}

#ifdef SYS_getxattrat
// Cleared for good once the kernel (or a sandbox's filter) refuses the call.
std::atomic<bool> g_getxattrat{true};

struct XattrArgs {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};
#endif

// The Samba bits of an entry of dirfd, read beside the directory rather than by a walk of the
// whole host path; host_of gives that path for kernels without the call.
template <class HostOf>
ULONG samba_attributes_at(int dirfd, const char* name, mode_t own_mode, HostOf&& host_of) {
  // The kernel keeps user attributes on files and directories only; a link's own is never there.
  if (!S_ISREG(own_mode) && !S_ISDIR(own_mode)) return 0;
#ifdef SYS_getxattrat
  if (g_getxattrat.load(std::memory_order_relaxed)) {
    char value[64];
    XattrArgs args{reinterpret_cast<uintptr_t>(value), sizeof value - 1, 0};
    long n = ::syscall(SYS_getxattrat, dirfd, name, AT_SYMLINK_NOFOLLOW, kSambaName, &args, sizeof args);
    if (n >= 0 || (errno != ENOSYS && errno != EPERM && errno != EINVAL)) return parse_samba(value, n);
    g_getxattrat.store(false, std::memory_order_relaxed);
  }
#endif
  return samba_attributes(host_of().c_str());
}

void fill_from_statx(const struct statx& sx, EntryInfo& out) {
  out.size = sx.stx_size;
  out.alloc = sx.stx_blocks * 512ull;
  out.written = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
  out.accessed = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
  out.created = (sx.stx_mask & STATX_BTIME) ? timespec{sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec} : out.written;
}

template <class HostOf>
int read_info(int dirfd, const char* name, std::string_view short_name, const std::string& root, HostOf&& host_of,
              EntryInfo& out) {
  constexpr unsigned kMask =
      STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_BLOCKS | STATX_MTIME | STATX_ATIME | STATX_BTIME | STATX_INO;
  struct statx sx;
  if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kMask, &sx) != 0) return errno;
  mode_t own_mode = sx.stx_mode;
  const bool link = S_ISLNK(own_mode);
  const uint64_t own_size = sx.stx_size;
  const uint64_t own_blocks = sx.stx_blocks;
  if (link && inside_drive(root, host_of())) {
    struct statx target;
    if (::statx(dirfd, name, AT_NO_AUTOMOUNT, kMask, &target) == 0) sx = target;
  }
  fill_from_statx(sx, out);
  if (link) {
    // A link's bytes are its own: what a walk counts, copies or deletes is the link.
    out.size = own_size;
    out.alloc = own_blocks * 512ull;
  }
  out.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  out.ino = sx.stx_ino;
  out.mount_root = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
  out.attr = attributes_of(short_name, sx.stx_mode, nullptr) | (link ? ULONG{FILE_LINK} : 0) |
             (samba_attributes_at(dirfd, name, own_mode, host_of) & (FILE_SYSTEM | FILE_ARCHIVED));
  return 0;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (month 1 to 12).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) noexcept {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) noexcept {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

int64_t floor_div(int64_t a, int64_t b) noexcept { return a / b - (a % b < 0); }

// The packed date holds 1980 to 2107; times outside are pinned to its ends.
void pack_fields(int64_t year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second,
                 FDATE& date, FTIME& time) noexcept {
  if (year < 1980) {
    year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  } else if (year > 2107) {
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
  }
  date.day = static_cast<USHORT>(day);
  date.month = static_cast<USHORT>(month);
  date.year = static_cast<USHORT>(year - 1980);
  time.twosecs = static_cast<USHORT>(second / 2);
  time.minutes = static_cast<USHORT>(minute);
  time.hours = static_cast<USHORT>(hour);
}

// Local seconds minus UTC seconds at t as localtime_r shows it; false when it cannot convert t.
bool local_offset(time_t t, long& offset) noexcept {
  struct tm tm {};
  if (!::localtime_r(&t, &tm)) return false;
  int64_t local = days_from_civil(tm.tm_year + 1900ll, static_cast<unsigned>(tm.tm_mon + 1),
                                  static_cast<unsigned>(tm.tm_mday)) * 86400 +
                  tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  offset = static_cast<long>(local - t);
  return true;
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
  return read_info(dirfd, name, name, root, [&]() -> const std::string& { return host; }, out);
}

int read_listed_entry_info(int dirfd, std::string_view name, const std::string& host_dir, const std::string& root,
                           std::string& scratch, EntryInfo& out) {
  auto host_of = [&]() -> const std::string& {
    scratch.assign(host_dir);
    if (scratch.empty() || scratch.back() != '/') scratch += '/';
    scratch.append(name);
    return scratch;
  };
  return read_info(dirfd, name.data(), name, root, host_of, out);
}

void pack_time(const struct timespec& t, FDATE& date, FTIME& time) noexcept {
  struct tm tm {};
  time_t secs = t.tv_sec;
  ::localtime_r(&secs, &tm);
  pack_fields(tm.tm_year + 1900ll, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday),
              static_cast<unsigned>(tm.tm_hour), static_cast<unsigned>(tm.tm_min), static_cast<unsigned>(tm.tm_sec),
              date, time);
}

void LocalTimes::pack(const struct timespec& t, FDATE& date, FTIME& time) noexcept {
  constexpr int64_t kDay = 86400;
  constexpr int64_t kFar = int64_t{1} << 40;  // far beyond the packed years, short of any overflow
  int64_t secs = t.tv_sec;
  if (secs < -kFar || secs > kFar) return pack_time(t, date, time);
  int64_t day = floor_div(secs, kDay);
  Day& slot = days_[static_cast<uint64_t>(day) % days_.size()];
  if (slot.day != day) {
    long first = 0, last = 0;
    slot.day = day;
    slot.uniform = local_offset(static_cast<time_t>(day * kDay), first) &&
                   local_offset(static_cast<time_t>(day * kDay + kDay - 1), last) && first == last;
    slot.offset = first;
  }
  if (!slot.uniform) return pack_time(t, date, time);
  int64_t local = secs + slot.offset;
  int64_t local_day = floor_div(local, kDay);
  auto in_day = static_cast<unsigned>(local - local_day * kDay);
  int64_t year;
  unsigned month, mday;
  civil_from_days(local_day, year, month, mday);
  pack_fields(year, month, mday, in_day / 3600, in_day / 60 % 60, in_day % 60, date, time);
}

}  // namespace pl::dos
