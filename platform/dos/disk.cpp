// Direct disk access: drive handles and the disk driver's device calls (category 8) on them.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#include "base/thread_core.h"
#include "dos/disk_medium.h"
#include "dos/drives.h"
#include "pl/disk.h"

namespace pl::dos::disk {
namespace {

// The most sectors a track packet may name; a diskette track holds far fewer.
constexpr uint32_t kMaxTrackTable = 255;
// Byte size of a track packet's header before its table; the assert keeps the format packet's
// header the same size, so one constant serves both parameter lengths reported below.
constexpr size_t kTrackHeader = offsetof(TRACKLAYOUT, TrackTable);
static_assert(offsetof(TRACKFORMAT, FormatTable) == kTrackHeader);

// Shared between the handle table and each call running on it, so a close during a call leaves the
// drive alive until that call returns.
struct OpenDrive {
  char letter;
  // Held for a whole device call, so calls on one handle never overlap inside the medium.
  std::mutex calls;  // one device call at a time per handle
  std::unique_ptr<Medium> medium;
};

class HandleTable {
 public:
  HFILE add(std::shared_ptr<OpenDrive> d) {
    std::lock_guard lock(mutex_);
    // Handles are handed out in rising order from 0x100, so a closed handle's number is not given
    // to the next open.
    HFILE h = next_++;
    drives_[h] = std::move(d);
    return h;
  }
  std::shared_ptr<OpenDrive> find(HFILE h) {
    std::lock_guard lock(mutex_);
    auto it = drives_.find(h);
    // Returns a shared copy, which keeps the drive alive through a call even if it is removed
    // meanwhile.
    return it == drives_.end() ? nullptr : it->second;
  }
  // The drive is released when the last call still running on it has returned.
  std::shared_ptr<OpenDrive> remove(HFILE h) {
    std::lock_guard lock(mutex_);
    auto it = drives_.find(h);
    if (it == drives_.end()) return nullptr;
    auto d = std::move(it->second);
    drives_.erase(it);
    return d;
  }

 private:
  std::mutex mutex_;
  std::map<HFILE, std::shared_ptr<OpenDrive>> drives_;
  HFILE next_ = 0x100;
};

HandleTable& handles() {
  static HandleTable table;
  return table;
}

std::atomic<PFNPLDISKTRACE> g_trace{nullptr};
std::atomic<PVOID> g_trace_user{nullptr};

// Passes each event to the trace callback, if one is set, and returns rc unchanged so callers can
// write "return report(...)".
APIRET report(HFILE hf, char letter, ULONG function, USHORT cylinder, USHORT head, APIRET rc) {
  if (PFNPLDISKTRACE fn = g_trace.load()) {
    PLDISKEVENT ev{hf, letter, function, cylinder, head, rc};
    fn(&ev, g_trace_user.load());
  }
  return rc;
}

// The drive number of "A:" (also "a:", "A:\"), 0 when the text names no drive.
int drive_number(PCSZ name) {
  std::string_view s(name);
  if (s.size() == 3 && s[2] == '\\') s.remove_suffix(1);
  if (s.size() != 2 || s[1] != ':') return 0;
  // Clearing bit 0x20 uppercases a letter, so "a:\" loses its backslash, becomes "A", and gives 1;
  // "Z:" gives 26.
  char c = static_cast<char>(s[0] & ~0x20);
  return (c >= 'A' && c <= 'Z') ? c - 'A' + 1 : 0;
}

void set_length(PULONG p, ULONG v) {
  if (p) *p = v;
}

APIRET track_call(Medium& m, ULONG function, PVOID pParams, PVOID pData, ULONG cbData, PULONG pcbParm,
                  PULONG pcbData, USHORT& cyl, USHORT& head) {
  const auto* tl = static_cast<const TRACKLAYOUT*>(pParams);
  cyl = tl->usCylinder;
  head = tl->usHead;
  const uint32_t first = tl->usFirstSector;
  const uint32_t count = tl->cSectors;
  // The sum is taken in 32 bits so two 16-bit fields cannot wrap; first 250 with count 9 is
  // refused.
  if (first + count > kMaxTrackTable) return ERROR_INVALID_PARAMETER;
  TrackRequest req{cyl, head, std::span<const TRACKLAYOUTELEMENT>(tl->TrackTable + first, count)};
  // Reports the header plus 4 bytes per table entry through the last one used: first 0 and count 9
  // give header + 36.
  set_length(pcbParm, static_cast<ULONG>(kTrackHeader + 4 * (first + count)));
  auto* bytes = static_cast<uint8_t*>(pData);
  const size_t len = bytes ? cbData : 0;
  APIRET rc;
  switch (function) {
    case DSK_READTRACK:
      if (!bytes) return ERROR_INVALID_PARAMETER;
      rc = m.read_track(req, {bytes, len});
      break;
    case DSK_WRITETRACK:
      if (!bytes) return ERROR_INVALID_PARAMETER;
      rc = m.write_track(req, {bytes, len});
      break;
    default:
      // Verify may run without a data packet; the medium then gets an empty span.
      rc = m.verify_track(req, {bytes, len});
      break;
  }
  if (rc == NO_ERROR) {
    ULONG moved = 0;
    // On success the data length is the sum of the named sector sizes, e.g. 9 sectors of 512 give
    // 4608.
    for (const auto& s : req.sectors) moved += s.usSectorSize;
    set_length(pcbData, moved);
  }
  return rc;
}

// cyl and head are filled in here only for the trace event, and stay 0 for functions that name no
// track.
APIRET device_call(OpenDrive& d, ULONG function, PVOID pParams, ULONG cbParmMax, PULONG pcbParm, PVOID pData,
                   ULONG cbDataMax, PULONG pcbData, USHORT& cyl, USHORT& head) {
  Medium& m = *d.medium;
  switch (function) {
    case DSK_LOCKDRIVE:
    case DSK_UNLOCKDRIVE:
      m.set_locked(function == DSK_LOCKDRIVE);
      set_length(pcbParm, 1);
      return NO_ERROR;
    case DSK_GETDEVICEPARAMS: {
      // The parameter packet's first byte chooses between the medium's own boot sector and the
      // drive's standard values.
      if (!pParams || cbParmMax < 1 || !pData) return ERROR_INVALID_PARAMETER;
      if (cbDataMax < sizeof(BSPBLK)) return ERROR_BUFFER_OVERFLOW;
      const BYTE which = *static_cast<const BYTE*>(pParams);
      BSPBLK out{};
      APIRET rc = m.device_params(which == BUILD_BPB_FROM_MEDIUM, out);
      if (rc != NO_ERROR) return rc;
      std::memcpy(pData, &out, sizeof out);
      set_length(pcbParm, 2);
      set_length(pcbData, sizeof out);
      return NO_ERROR;
    }
    case DSK_READTRACK:
    case DSK_WRITETRACK:
    case DSK_VERIFYTRACK:
      if (!pParams) return ERROR_INVALID_PARAMETER;
      return track_call(m, function, pParams, pData, cbDataMax, pcbParm, pcbData, cyl, head);
    case DSK_FORMATVERIFY: {
      if (!pParams) return ERROR_INVALID_PARAMETER;
      const auto* tf = static_cast<const TRACKFORMAT*>(pParams);
      cyl = tf->usCylinder;
      head = tf->usHead;
      // Refuses a table longer than the limit before its length is reported or the table is read.
      if (tf->cSectors > kMaxTrackTable) return ERROR_INVALID_PARAMETER;
      set_length(pcbParm, static_cast<ULONG>(kTrackHeader + 4 * tf->cSectors));
      return m.format_track(cyl, head, {tf->FormatTable, tf->cSectors});
    }
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace
}  // namespace pl::dos::disk

using namespace pl::dos::disk;

APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG, ULONG, ULONG, ULONG fsOpenMode,
               PEAOP2) {
  pl::checkpoint();
  if (!pszFileName || !phf) return ERROR_INVALID_PARAMETER;
  // Only whole-drive (DASD) opens are served here.
  if (!(fsOpenMode & OPEN_FLAGS_DASD)) return ERROR_INVALID_PARAMETER;
  const int number = drive_number(pszFileName);
  if (number == 0) return ERROR_INVALID_DRIVE;
  const char letter = static_cast<char>('A' + number - 1);

  std::optional<pl::dos::DriveInfo> info = pl::dos::drive_info(number);
  // A drive with no image path holds no diskette, so it reports not ready, with handle 0 in the
  // event.
  if (!info || info->image.empty()) return report(0, letter, PLDISK_OPEN, 0, 0, ERROR_NOT_READY);

  const ULONG access = fsOpenMode & 0x7;
  const ULONG share = fsOpenMode & 0x70;
  const bool want_write = access == OPEN_ACCESS_READWRITE || access == OPEN_ACCESS_WRITEONLY;
  // Every share mode except deny-none opens the medium exclusively.
  const bool exclusive = share != OPEN_SHARE_DENYNONE;
  auto drive = std::make_shared<OpenDrive>();
  drive->letter = letter;
  APIRET rc = Medium::open(info->image, want_write, exclusive, info->capacity, drive->medium);
  if (rc != NO_ERROR) return report(0, letter, PLDISK_OPEN, 0, 0, rc);
  *phf = handles().add(std::move(drive));
  if (pulAction) *pulAction = FILE_EXISTED;
  return report(*phf, letter, PLDISK_OPEN, 0, 0, NO_ERROR);
}

APIRET DosClose(HFILE hFile) {
  pl::checkpoint();
  // Calls that already found the drive finish on their own copy.
  std::shared_ptr<OpenDrive> drive = handles().remove(hFile);
  if (!drive) return ERROR_INVALID_HANDLE;
  return report(hFile, drive->letter, PLDISK_CLOSE, 0, 0, NO_ERROR);
}

APIRET DosDevIOCtl(HFILE hDevice, ULONG category, ULONG function, PVOID pParams, ULONG cbParmLenMax,
                   PULONG pcbParmLen, PVOID pData, ULONG cbDataLenMax, PULONG pcbDataLen) {
  // Each call is a point where a killed thread stops, so a stopped copy ends between tracks.
  pl::checkpoint();
  std::shared_ptr<OpenDrive> drive = handles().find(hDevice);
  if (!drive) return ERROR_INVALID_HANDLE;
  if (category != IOCTL_DISK) return report(hDevice, drive->letter, function, 0, 0, ERROR_INVALID_CATEGORY);
  USHORT cyl = 0, head = 0;
  APIRET rc;
  {
    pl::DeferKill hold;
    std::lock_guard lock(drive->calls);
    rc = device_call(*drive, function, pParams, cbParmLenMax, pcbParmLen, pData, cbDataLenMax, pcbDataLen, cyl,
                     head);
  }
  return report(hDevice, drive->letter, function, cyl, head, rc);
}

VOID PlDiskSetTrace(PFNPLDISKTRACE pfn, PVOID pUser) {
  // The user pointer is stored before the callback, so a new callback is never loaded before its
  // user pointer has been stored.
  g_trace_user.store(pUser);
  g_trace.store(pfn);
}
