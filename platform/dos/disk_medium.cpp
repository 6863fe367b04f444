#include "dos/disk_medium.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include "dos/errors.h"

namespace pl::dos::disk {
namespace {

static_assert(std::endian::native == std::endian::little, "the driver's packets are little-endian");

constexpr DriveKind kKinds[] = {
    {368640, 40, 2, 9, DEVTYPE_48TPI, 0xFD, 2, 112, 2},
    {737280, 80, 2, 9, DEVTYPE_35, 0xF9, 2, 112, 3},
    {1228800, 80, 2, 15, DEVTYPE_96TPI, 0xF9, 1, 224, 7},
    {1474560, 80, 2, 18, DEVTYPE_OTHER, 0xF0, 1, 224, 9},
    {2949120, 80, 2, 36, DEVTYPE_35_288, 0xF0, 2, 240, 9},
};
// A drive of no standard size behaves as a 1.44 MB drive of the "other" kind.
constexpr DriveKind kOtherKind = {0, 80, 2, 18, DEVTYPE_OTHER, 0xF0, 1, 224, 9};
// An empty image file is a blank diskette; writes may grow it to the largest standard size.
constexpr uint64_t kLargestDiskette = 2949120;
constexpr const DriveKind& kLargestKind = kKinds[std::size(kKinds) - 1];
constexpr uint8_t kFormatFill = 0xF6;
constexpr size_t kBootSectorBytes = 512;
constexpr size_t kBpbOffset = 11;
constexpr size_t kBpbBytes = 25;  // the part of BSPBLK a boot sector holds

uint16_t le16(const uint8_t* p) noexcept { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) noexcept {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t format_bytes(const BSPBLK& b) noexcept {
  return uint64_t(b.cSectors ? b.cSectors : b.cLargeSectors) * b.usBytesPerSector;
}

bool power_of_two_between(uint32_t v, uint32_t lo, uint32_t hi) noexcept {
  return v >= lo && v <= hi && std::has_single_bit(v);
}

APIRET io_code(int err, APIRET fallback) noexcept {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EROFS: return code_from_errno(err);
    case ENOMEDIUM: return ERROR_NOT_READY;
    default: return fallback;
  }
}

// Whole-range pread/pwrite that survive signals and short transfers. Answer: bytes moved, or -1.
ssize_t read_all(int fd, uint8_t* buf, size_t len, uint64_t off) noexcept {
  size_t done = 0;
  while (done < len) {
    ssize_t n = ::pread(fd, buf + done, len - done, static_cast<off_t>(off + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool write_all(int fd, const uint8_t* buf, size_t len, uint64_t off) noexcept {
  size_t done = 0;
  while (done < len) {
    ssize_t n = ::pwrite(fd, buf + done, len - done, static_cast<off_t>(off + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Whether every cluster of the file system that does not lie wholly within the first `have`
// bytes is free, as in an image whose unused end was cut off. A damaged or cut-short image
// answers false: its missing part holds data, or its tables cannot be read.
bool unused_beyond(int fd, const BSPBLK& b, uint64_t have) noexcept {
  const uint64_t bps = b.usBytesPerSector;
  const uint64_t total = b.cSectors ? b.cSectors : b.cLargeSectors;
  const uint64_t root_sectors = (uint64_t(b.cRootEntries) * 32 + bps - 1) / bps;
  const uint64_t data_start = b.usReservedSectors + uint64_t(b.cFATs) * b.usSectorsPerFAT + root_sectors;
  if (b.usSectorsPerFAT == 0 || data_start >= total || have < data_start * bps || have % bps != 0) return false;
  const uint64_t clusters = (total - data_start) / b.bSectorsPerCluster;
  if (clusters >= 4085) return false;  // a diskette's table has 12-bit entries
  std::vector<uint8_t> fat(b.usSectorsPerFAT * bps);
  if (read_all(fd, fat.data(), fat.size(), b.usReservedSectors * bps) != static_cast<ssize_t>(fat.size()))
    return false;
  const uint64_t have_sectors = have / bps;
  for (uint64_t n = 2; n < clusters + 2; ++n) {
    const uint64_t end = data_start + (n - 1) * b.bSectorsPerCluster;  // one past its last sector
    if (end <= have_sectors) continue;
    const size_t at = static_cast<size_t>(n * 3 / 2);
    if (at + 1 >= fat.size()) return false;
    const uint16_t v = le16(fat.data() + at);
    if (((n & 1) ? v >> 4 : v & 0xFFF) != 0) return false;
  }
  return true;
}

}  // namespace

const DriveKind* kind_of_capacity(uint64_t bytes) noexcept {
  for (const auto& k : kKinds)
    if (k.capacity == bytes) return &k;
  return nullptr;
}

std::optional<BSPBLK> parse_boot_sector(std::span<const uint8_t> sector0) noexcept {
  if (sector0.size() < kBpbOffset + kBpbBytes) return std::nullopt;
  const uint8_t* p = sector0.data() + kBpbOffset;
  BSPBLK b{};
  b.usBytesPerSector = le16(p + 0);
  b.bSectorsPerCluster = p[2];
  b.usReservedSectors = le16(p + 3);
  b.cFATs = p[5];
  b.cRootEntries = le16(p + 6);
  b.cSectors = le16(p + 8);
  b.bMedia = p[10];
  b.usSectorsPerFAT = le16(p + 11);
  b.usSectorsPerTrack = le16(p + 13);
  b.cHeads = le16(p + 15);
  b.cHiddenSectors = le32(p + 17);
  b.cLargeSectors = le32(p + 21);

  const uint32_t total = b.cSectors ? b.cSectors : b.cLargeSectors;
  const bool valid = power_of_two_between(b.usBytesPerSector, 128, 4096) &&
                     power_of_two_between(b.bSectorsPerCluster, 1, 128) && b.usReservedSectors >= 1 &&
                     b.cFATs >= 1 && b.bMedia >= 0xF0 && b.usSectorsPerTrack >= 1 && b.usSectorsPerTrack <= 255 &&
                     b.cHeads >= 1 && b.cHeads <= 255 && total > 0;
  if (!valid) return std::nullopt;
  return b;
}

APIRET Medium::open(const std::string& host_path, bool want_write, bool exclusive,
                    std::optional<uint64_t> capacity_hint, std::unique_ptr<Medium>& out) {
  struct stat st {};
  if (::stat(host_path.c_str(), &st) != 0) {
    // No image file is no diskette in the drive.
    return (errno == ENOENT || errno == ENOTDIR || errno == ENOMEDIUM) ? ERROR_NOT_READY : code_from_errno(errno);
  }
  const bool block = S_ISBLK(st.st_mode);
  if (!block && !S_ISREG(st.st_mode)) return ERROR_NOT_READY;

  int extra = O_CLOEXEC | (block && exclusive ? O_EXCL : 0);
  // An image without the owner's write permission is read-only to the platform, even for root.
  bool writable = want_write && (block || (st.st_mode & S_IWUSR));
  int fd = ::open(host_path.c_str(), (writable ? O_RDWR : O_RDONLY) | extra);
  if (fd < 0 && writable && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // A medium we may not write opens all the same, as a write-protected diskette does.
    writable = false;
    fd = ::open(host_path.c_str(), O_RDONLY | extra);
  }
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOMEDIUM || errno == ENXIO) return ERROR_NOT_READY;
    return code_from_errno(errno);
  }
  if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : code_from_errno(err);
  }
  out.reset(new Medium(fd, writable, block, capacity_hint));
  return NO_ERROR;
}

Medium::Medium(int fd, bool writable, bool block_device, std::optional<uint64_t> capacity_hint)
    : fd_(fd), writable_(writable), block_device_(block_device), capacity_hint_(capacity_hint) {
  open_size_ = size();
  reread_boot_sector();
  open_format_bytes_ = boot_ ? format_bytes(*boot_) : 0;
}

Medium::~Medium() {
  flush();
  ::close(fd_);  // also drops the lock
}

void Medium::flush() noexcept {
  if (written_) ::fdatasync(fd_);
  written_ = false;
}

uint64_t Medium::size() const noexcept {
  if (block_device_) {
    off_t end = ::lseek(fd_, 0, SEEK_END);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
  }
  struct stat st {};
  return ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

uint64_t Medium::write_limit() const noexcept {
  uint64_t limit = size();
  if (block_device_) return limit;
  // A drive of a given capacity holds that much, whatever a boot sector written to it claims.
  if (capacity_hint_) return *capacity_hint_;
  // Else an image file may grow to what its format said when it was opened; an unformatted one
  // of a standard size is that diskette; any other blank may grow to the largest diskette.
  if (open_format_bytes_ != 0) return std::max(limit, open_format_bytes_);
  if (kind_of_capacity(open_size_)) return limit;
  return std::max(limit, kLargestDiskette);
}

uint64_t Medium::read_limit() const noexcept {
  const uint64_t have = size();
  if (block_device_ || !boot_) return have;
  // An image cut short after its last used cluster reads as the whole diskette, the cut sectors
  // as zeros; only a standard diskette's format qualifies, and only when the cut part is unused.
  const uint64_t full = format_bytes(*boot_);
  const DriveKind* k = kind_of_capacity(full);
  if (have >= full || !k || boot_->usBytesPerSector != 512 || boot_->usSectorsPerTrack != k->sectors_per_track ||
      boot_->cHeads != k->heads)
    return have;
  return unused_beyond(fd_, *boot_, have) ? full : have;
}

// The drive is the kind that takes its medium: as the drive map says, else as the medium's
// format or, unformatted, its size says.
const DriveKind& Medium::kind() const noexcept {
  if (capacity_hint_)
    if (const DriveKind* k = kind_of_capacity(*capacity_hint_)) return *k;
  if (boot_)
    if (const DriveKind* k = kind_of_capacity(format_bytes(*boot_))) return *k;
  if (const DriveKind* k = kind_of_capacity(size())) return *k;
  // An unformatted image file of no standard size (empty, or cut short) takes any diskette.
  if (!block_device_ && !capacity_hint_ && open_format_bytes_ == 0) return kLargestKind;
  return kOtherKind;
}

Layout Medium::layout() const noexcept {
  if (boot_) return {boot_->usBytesPerSector, boot_->usSectorsPerTrack, boot_->cHeads};
  if (formatted_) return *formatted_;
  const DriveKind& k = kind();
  return {512, k.sectors_per_track, k.heads};
}

void Medium::reread_boot_sector() noexcept {
  uint8_t sector[kBootSectorBytes];
  ssize_t n = read_all(fd_, sector, sizeof sector, 0);
  boot_ = n > 0 ? parse_boot_sector({sector, static_cast<size_t>(n)}) : std::nullopt;
}

APIRET Medium::device_params(bool of_medium, BSPBLK& out) {
  const DriveKind& k = kind();
  if (of_medium) {
    reread_boot_sector();
    if (!boot_) return ERROR_NOT_DOS_DISK;
    out = *boot_;
    const uint32_t total = out.cSectors ? out.cSectors : out.cLargeSectors;
    out.cCylinders = static_cast<USHORT>(std::min<uint32_t>(total / (out.usSectorsPerTrack * out.cHeads), 0xFFFF));
  } else {
    out = BSPBLK{};
    out.usBytesPerSector = 512;
    out.bSectorsPerCluster = k.sectors_per_cluster;
    out.usReservedSectors = 1;
    out.cFATs = 2;
    out.cRootEntries = k.root_entries;
    out.cSectors = static_cast<USHORT>(k.cylinders * k.heads * k.sectors_per_track);
    out.bMedia = k.media;
    out.usSectorsPerFAT = k.sectors_per_fat;
    out.usSectorsPerTrack = k.sectors_per_track;
    out.cHeads = k.heads;
    out.cCylinders = k.cylinders;
  }
  std::memset(out.abReserved, 0, sizeof out.abReserved);
  out.bDeviceType = k.device_type;
  out.fsDeviceAttr = DEVATTR_CHANGELINE;
  return NO_ERROR;
}

APIRET Medium::locate(const TrackRequest& req, uint64_t limit, uint64_t* offsets, size_t& total) const {
  const Layout l = layout();
  total = 0;
  if (req.head >= l.heads) return ERROR_SECTOR_NOT_FOUND;
  const uint64_t track_start =
      (static_cast<uint64_t>(req.cylinder) * l.heads + req.head) * l.sectors_per_track * l.bytes_per_sector;
  for (size_t i = 0; i < req.sectors.size(); ++i) {
    const TRACKLAYOUTELEMENT& s = req.sectors[i];
    if (s.usSectorNumber < 1 || s.usSectorNumber > l.sectors_per_track || s.usSectorSize != l.bytes_per_sector)
      return ERROR_SECTOR_NOT_FOUND;
    offsets[i] = track_start + static_cast<uint64_t>(s.usSectorNumber - 1) * l.bytes_per_sector;
    if (offsets[i] + l.bytes_per_sector > limit) return ERROR_SECTOR_NOT_FOUND;
    total += l.bytes_per_sector;
  }
  return NO_ERROR;
}

APIRET Medium::read_track(const TrackRequest& req, std::span<uint8_t> data) {
  std::vector<uint64_t> offsets(req.sectors.size());
  size_t total = 0;
  const uint64_t have = size();
  if (APIRET rc = locate(req, read_limit(), offsets.data(), total)) return rc;
  if (total > data.size()) return ERROR_INVALID_PARAMETER;
  size_t at = 0;
  for (size_t i = 0; i < offsets.size(); ++i) {
    const size_t len = req.sectors[i].usSectorSize;
    if (offsets[i] >= have) {  // a cut-off, unused sector
      std::fill_n(data.data() + at, len, uint8_t{0});
      at += len;
      continue;
    }
    ssize_t n = read_all(fd_, data.data() + at, len, offsets[i]);
    if (n < 0) return io_code(errno, ERROR_READ_FAULT);
    if (static_cast<size_t>(n) != len) return ERROR_SECTOR_NOT_FOUND;
    at += len;
  }
  return NO_ERROR;
}

APIRET Medium::write_track(const TrackRequest& req, std::span<const uint8_t> data) {
  if (!writable_) return ERROR_WRITE_PROTECT;
  std::vector<uint64_t> offsets(req.sectors.size());
  size_t total = 0;
  if (APIRET rc = locate(req, write_limit(), offsets.data(), total)) return rc;
  if (total > data.size()) return ERROR_INVALID_PARAMETER;
  size_t at = 0;
  bool boot_touched = false;
  for (size_t i = 0; i < offsets.size(); ++i) {
    const size_t len = req.sectors[i].usSectorSize;
    written_ = true;
    if (!write_all(fd_, data.data() + at, len, offsets[i])) return io_code(errno, ERROR_WRITE_FAULT);
    boot_touched |= offsets[i] < kBootSectorBytes;
    at += len;
  }
  if (boot_touched) reread_boot_sector();
  return NO_ERROR;
}

APIRET Medium::verify_track(const TrackRequest& req, std::span<const uint8_t> expected) {
  std::vector<uint64_t> offsets(req.sectors.size());
  size_t total = 0;
  if (APIRET rc = locate(req, read_limit(), offsets.data(), total)) return rc;
  std::vector<uint8_t> track(total);
  if (APIRET rc = read_track(req, track)) return rc;
  // With the data packet given, the track must hold exactly that data.
  if (!expected.empty()) {
    if (expected.size() < total) return ERROR_INVALID_PARAMETER;
    if (!std::equal(track.begin(), track.end(), expected.begin())) return ERROR_CRC;
  }
  return NO_ERROR;
}

APIRET Medium::format_track(uint32_t cylinder, uint32_t head, std::span<const TRACKFORMATELEMENT> marks) {
  if (marks.empty()) return ERROR_INVALID_PARAMETER;
  const uint8_t code = marks[0].bBytesSector;
  if (code > 3) return ERROR_INVALID_PARAMETER;
  std::bitset<256> seen;
  for (const auto& m : marks) {
    // Each sector once, numbered 1 to n, all of one size: the only tracks an image can hold.
    if (m.bBytesSector != code || m.idSector < 1 || m.idSector > marks.size() || seen[m.idSector])
      return ERROR_INVALID_PARAMETER;
    seen[m.idSector] = true;
  }
  if (!writable_) return ERROR_WRITE_PROTECT;

  const Layout now = layout();
  const Layout fmt{128u << code, static_cast<uint32_t>(marks.size()), now.heads};
  if (head >= fmt.heads) return ERROR_SECTOR_NOT_FOUND;
  const uint64_t track_bytes = static_cast<uint64_t>(fmt.sectors_per_track) * fmt.bytes_per_sector;
  const uint64_t offset = (static_cast<uint64_t>(cylinder) * fmt.heads + head) * track_bytes;
  if (offset + track_bytes > write_limit()) return ERROR_SECTOR_NOT_FOUND;

  std::vector<uint8_t> fill(track_bytes, kFormatFill);
  written_ = true;
  if (!write_all(fd_, fill.data(), fill.size(), offset)) return io_code(errno, ERROR_WRITE_FAULT);
  formatted_ = fmt;
  if (offset < kBootSectorBytes) reread_boot_sector();
  return NO_ERROR;
}

}  // namespace pl::dos::disk
