/*
 * Reports a drive's total and free bytes. A drive with no set capacity reports the host file
 * system's statvfs figures as they are. An emulated medium with a capacity walks its whole tree
 * instead, counting each file and directory rounded up to a sector; its free space is whatever of
 * the capacity is left, but never more than the host still has. DosQueryFSInfo turns these bytes
 * into allocation units whose counts fit 32 bits, while PlQueryDiskSpace hands back the bytes
 * themselves.
 */
#include "dos/space.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "dos/api.h"
#include "dos/drives.h"
#include "dos/errors.h"

namespace pl::dos {
namespace {

constexpr uint32_t kSector = 512;

// For example, n 1000 with unit 512 gives 1024, and 0 stays 0; unit must not be zero.
uint64_t round_up(uint64_t n, uint64_t unit) { return (n + unit - 1) / unit * unit; }

// What the files below dir take on an emulated medium: every file and directory rounded up to a
// sector. Emulated media are floppy-sized, so a walk is cheap.
uint64_t used_below(int dirfd, int depth) {
  uint64_t used = 0;
  // fdopendir takes over dirfd and closedir closes it, so on failure it is closed here to avoid
  // leaking the descriptor.
  DIR* d = ::fdopendir(dirfd);
  if (!d) {
    ::close(dirfd);
    return 0;
  }
  while (dirent* e = ::readdir(d)) {
    // Skips "." and ".." so the walk neither counts its own directory again nor climbs to the
    // parent.
    if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0'))) continue;
    struct stat st;
    // With AT_SYMLINK_NOFOLLOW a symlink is neither a directory nor a regular file, so it adds
    // nothing and is not walked into.
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      used += kSector;
      // The depth limit bounds recursion and open descriptors; a deeper directory counts only its
      // own sector.
      if (depth < 64) {
        int sub = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) used += used_below(sub, depth + 1);
      }
    } else if (S_ISREG(st.st_mode)) {
      used += round_up(static_cast<uint64_t>(st.st_size), kSector);
    }
  }
  ::closedir(d);
  return used;
}

}  // namespace

APIRET disk_space(int drive_number, DiskSpace& out) {
  if (drive_number == 0) drive_number = current_drive();
  if (APIRET rc = drive_ready(drive_number)) return rc;
  auto drive = drive_info(drive_number);
  if (!drive) return ERROR_INVALID_DRIVE;
  struct statvfs vfs;
  if (::statvfs(drive->root.c_str(), &vfs) != 0) return code_from_errno(errno, ErrTarget::directory);
  // f_blocks and f_bavail count in f_frsize units; when a file system leaves it 0, f_bsize is
  // used.
  uint64_t frsize = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  uint64_t host_free = static_cast<uint64_t>(vfs.f_bavail) * frsize;
  if (!drive->capacity) {
    out.total = static_cast<uint64_t>(vfs.f_blocks) * frsize;
    out.free = host_free;
    out.unit = static_cast<uint32_t>(std::max<uint64_t>(kSector, std::min<uint64_t>(frsize, 1u << 20)));
    return NO_ERROR;
  }
  int fd = ::open(drive->root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return code_from_errno(errno, ErrTarget::directory);
  uint64_t used = used_below(fd, 0);
  // Rounded down to whole sectors, e.g. 1474600 becomes 1474560.
  uint64_t capacity = *drive->capacity / kSector * kSector;
  out.total = capacity;
  // If the files exceed the capacity, free is 0 rather than wrapping around.
  out.free = std::min(used >= capacity ? 0 : capacity - used, host_free / kSector * kSector);
  out.unit = kSector;
  return NO_ERROR;
}

}  // namespace pl::dos

using namespace pl::dos;

extern "C" APIRET DosQueryFSInfo(ULONG disknum, ULONG infolevel, PVOID pBuf, ULONG cbBuf) {
  return api_call([&]() -> APIRET {
    if (infolevel != FSIL_ALLOC) return ERROR_INVALID_LEVEL;
    if (!pBuf) return ERROR_INVALID_PARAMETER;
    if (cbBuf < sizeof(FSALLOCATE)) return ERROR_BUFFER_OVERFLOW;
    // disknum 0 means the current drive, which disk_space resolves.
    if (disknum > kDriveCount) return ERROR_INVALID_DRIVE;
    DiskSpace space;
    if (APIRET rc = disk_space(static_cast<int>(disknum), space)) return rc;
    // Real values whose product (taken in 64 bits) is exact; the unit grows until the counts fit 32 bits.
    uint64_t sectors_per_unit = space.unit / 512;
    while (space.total / (sectors_per_unit * 512) > 0xFFFFFFFFull) sectors_per_unit *= 2;
    // E.g. 4 TiB with a 512-byte unit gives 2^33 units, too many; doubling twice gives 2048-byte
    // units and 2^31 of them.
    uint64_t unit = sectors_per_unit * 512;
    FSALLOCATE info{};
    info.idFileSystem = 0;
    info.cSectorUnit = static_cast<ULONG>(sectors_per_unit);
    info.cUnit = static_cast<ULONG>(space.total / unit);
    // Truncated, so a partial unit is not counted as free.
    info.cUnitAvail = static_cast<ULONG>(space.free / unit);
    info.cbSector = 512;
    std::memcpy(pBuf, &info, sizeof info);
    return NO_ERROR;
  });
}

extern "C" APIRET PlQueryDiskSpace(ULONG disknum, ULONGLONG* pcbFree, ULONGLONG* pcbTotal) {
  return api_call([&]() -> APIRET {
    if (disknum > kDriveCount) return ERROR_INVALID_DRIVE;
    DiskSpace space;
    if (APIRET rc = disk_space(static_cast<int>(disknum), space)) return rc;
    // Either pointer may be null to skip that value.
    if (pcbFree) *pcbFree = space.free;
    if (pcbTotal) *pcbTotal = space.total;
    return NO_ERROR;
  });
}
