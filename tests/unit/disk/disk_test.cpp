// Direct disk access on images: opening drives, the device calls of category 8, message texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/thread_core.h"
#include "disk_images.h"
#include "pl/disk.h"

using namespace disktest;

namespace {

// Direct access to the whole drive, for reading and writing, with no sharing; the packet test pins
// its value.
constexpr ULONG kDasdMode = OPEN_FLAGS_DASD | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE;

APIRET open_drive(PCSZ name, HFILE& hf) {
  ULONG action = 0;
  // hf is zeroed first, so it stays 0 when the open fails.
  hf = 0;
  return DosOpen(name, &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, kDasdMode, nullptr);
}

// A track layout packet for n sectors, as the copier builds it.
std::vector<uint8_t> layout(uint16_t n, uint16_t size, uint16_t cyl, uint16_t head) {
  // The header takes 13 bytes, including the first table entry, and each further sector adds 4: 18
  // sectors give 13 + 4 * 17 = 81 bytes, and 9 sectors give 45.
  std::vector<uint8_t> p(13 + 4 * (n - 1));
  auto* tl = reinterpret_cast<TRACKLAYOUT*>(p.data());
  tl->bCommand = 1;
  tl->usHead = head;
  tl->usCylinder = cyl;
  tl->usFirstSector = 0;
  tl->cSectors = n;
  for (uint16_t i = 0; i < n; ++i) {
    // Sector numbers run from 1 to n, and every sector has the same size.
    tl->TrackTable[i].usSectorNumber = uint16_t(i + 1);
    tl->TrackTable[i].usSectorSize = size;
  }
  return p;
}

std::vector<uint8_t> format_packet(uint16_t n, uint8_t code, uint16_t cyl, uint16_t head) {
  // Same size rule as the layout packet; each table entry holds the cylinder, head, sector number
  // (1 to n) and the size code the caller gives.
  std::vector<uint8_t> p(13 + 4 * (n - 1));
  auto* tf = reinterpret_cast<TRACKFORMAT*>(p.data());
  tf->bCommand = 1;
  tf->usHead = head;
  tf->usCylinder = cyl;
  tf->cSectors = n;
  for (uint16_t i = 0; i < n; ++i) tf->FormatTable[i] = {uint8_t(cyl), uint8_t(head), uint8_t(i + 1), code};
  return p;
}

APIRET ioctl(HFILE hf, ULONG fn, void* parm, ULONG cbParm, void* data, ULONG cbData) {
  // The in/out lengths start at the sizes given; what the call writes back into them is ignored.
  ULONG parmIO = cbParm, dataIO = cbData;
  return DosDevIOCtl(hf, IOCTL_DISK, fn, parm, cbParm, &parmIO, data, cbData, &dataIO);
}

APIRET get_params(HFILE hf, BSPBLK& b, BYTE which = BUILD_BPB_FROM_MEDIUM) {
  // The first byte chooses whether the block is built from the medium or from the drive's standard
  // medium; the second is zero.
  BYTE parm[2] = {which, 0};
  return ioctl(hf, DSK_GETDEVICEPARAMS, parm, 2, &b, sizeof b);
}

APIRET track(HFILE hf, ULONG fn, const Format& f, uint16_t cyl, uint16_t head, std::vector<uint8_t>& buf) {
  // Only 4 is passed as the parameter length, while the whole packet sits behind the pointer;
  // every track call in these tests passes it this way.
  auto p = layout(f.sectors_per_track, f.bytes_per_sector, cyl, head);
  return ioctl(hf, fn, p.data(), 4, buf.data(), ULONG(buf.size()));
}

// Each test gets a fresh temporary folder, with A: and B: mapped to a.img and b.img and C: to the
// folder itself.
class Disk : public ::testing::Test {
 protected:
  void SetUp() override { drives.map(); }
  Drives drives;
};

// Pins the packed records' sizes and offsets, so that a change in their layout fails here rather
// than inside a call.
TEST(DiskPackets, RecordsAreTheDriversWireFormat) {
  EXPECT_EQ(sizeof(BSPBLK), 36u);
  EXPECT_EQ(offsetof(BSPBLK, usSectorsPerTrack), 13u);
  EXPECT_EQ(offsetof(BSPBLK, cLargeSectors), 21u);
  EXPECT_EQ(offsetof(BSPBLK, abReserved), 25u);
  EXPECT_EQ(offsetof(BSPBLK, cCylinders), 31u);
  EXPECT_EQ(offsetof(BSPBLK, fsDeviceAttr), 34u);
  EXPECT_EQ(offsetof(TRACKLAYOUT, TrackTable), 9u);
  EXPECT_EQ(offsetof(TRACKFORMAT, FormatTable), 9u);
  EXPECT_EQ(kDasdMode, 0x8012u);
  // The copier's packet for 18 sectors per track is 81 bytes, for 9 it is 45.
  EXPECT_EQ(layout(18, 512, 0, 0).size(), 81u);
  EXPECT_EQ(layout(9, 512, 0, 0).size(), 45u);
}

TEST_F(Disk, OpenIsExclusiveAndAnEmptyDriveIsNotReady) {
  HFILE hf = 0, second = 0;
  // The drive is mapped, but its image file does not exist yet.
  EXPECT_EQ(open_drive("A:", hf), ERROR_NOT_READY);  // no image file yet

  write_file(drives.path("a.img"), make_image(k144, 1));
  ASSERT_EQ(open_drive("A:", hf), NO_ERROR);
  EXPECT_NE(hf, 0u);
  // The letter is matched without regard to case, and an open drive refuses a second open.
  EXPECT_EQ(open_drive("a:", second), ERROR_SHARING_VIOLATION);
  ASSERT_EQ(DosClose(hf), NO_ERROR);
  // Once a handle is closed, it is no longer valid.
  EXPECT_EQ(DosClose(hf), ERROR_INVALID_HANDLE);
  ASSERT_EQ(open_drive("A:", second), NO_ERROR);
  EXPECT_EQ(DosClose(second), NO_ERROR);

  // The same image behind two letters is still one diskette.
  ::setenv("MIVOR_DRIVES", ("A=,image=" + drives.path("a.img").string() + ";B=,image=" +
                            drives.path("a.img").string()).c_str(), 1);
  // Reloaded so that the new MIVOR_DRIVES value, where both letters name one file, takes effect.
  pl::dos::load_drive_map();
  ASSERT_EQ(open_drive("A:", hf), NO_ERROR);
  EXPECT_EQ(open_drive("B:", second), ERROR_SHARING_VIOLATION);
  DosClose(hf);
}

TEST_F(Disk, OpenRefusesWhatIsNoDrive) {
  HFILE hf = 0;
  ULONG action = 0;
  EXPECT_EQ(open_drive("Q:", hf), ERROR_NOT_READY);  // not mapped
  EXPECT_EQ(open_drive("C:", hf), ERROR_NOT_READY);  // a directory drive without an image
  EXPECT_EQ(open_drive("AB", hf), ERROR_INVALID_DRIVE);
  EXPECT_EQ(open_drive("", hf), ERROR_INVALID_DRIVE);
  // Without the direct-access flag, a drive name is refused as a parameter error.
  EXPECT_EQ(DosOpen("A:", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READWRITE, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosOpen(nullptr, &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, kDasdMode, nullptr),
            ERROR_INVALID_PARAMETER);
  // A directory where the image file should be is treated like a missing diskette.
  std::filesystem::create_directory(drives.path("a.img"));
  EXPECT_EQ(open_drive("A:", hf), ERROR_NOT_READY);
}

TEST_F(Disk, DeviceParametersComeFromTheBootSector) {
  struct Case {
    Format f;
    USHORT cylinders;
    BYTE device_type;
  } cases[] = {{k144, 80, DEVTYPE_OTHER}, {k720, 80, DEVTYPE_35}};
  // 2880 / (18 * 2) and 1440 / (9 * 2) both give 80 cylinders; only the device type differs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f.sectors);
    write_file(drives.path("a.img"), make_image(c.f, 3));
    HFILE hf = 0;
    ASSERT_EQ(open_drive("A:", hf), NO_ERROR);
    BSPBLK b;
    // The record is filled with 0xCC, so any field the call leaves unset shows up.
    std::memset(&b, 0xCC, sizeof b);
    ASSERT_EQ(get_params(hf, b), NO_ERROR);
    EXPECT_EQ(b.usBytesPerSector, c.f.bytes_per_sector);
    EXPECT_EQ(b.bSectorsPerCluster, c.f.sectors_per_cluster);
    EXPECT_EQ(b.usReservedSectors, 1);
    EXPECT_EQ(b.cFATs, 2);
    EXPECT_EQ(b.cRootEntries, c.f.root_entries);
    EXPECT_EQ(b.cSectors, c.f.sectors);
    EXPECT_EQ(b.bMedia, c.f.media);
    EXPECT_EQ(b.usSectorsPerFAT, c.f.sectors_per_fat);
    EXPECT_EQ(b.usSectorsPerTrack, c.f.sectors_per_track);
    EXPECT_EQ(b.cHeads, c.f.heads);
    EXPECT_EQ(b.cHiddenSectors, 0u);
    EXPECT_EQ(b.cLargeSectors, 0u);
    for (BYTE r : b.abReserved) EXPECT_EQ(r, 0);
    EXPECT_EQ(b.cCylinders, c.cylinders);
    EXPECT_EQ(b.bDeviceType, c.device_type);
    EXPECT_EQ(b.fsDeviceAttr, DEVATTR_CHANGELINE);
    // The drive's standard medium has the same layout here.
    BSPBLK d{};
    ASSERT_EQ(get_params(hf, d, BUILD_BPB_FOR_DRIVE), NO_ERROR);
    // The whole record must match, reserved bytes included.
    EXPECT_EQ(std::memcmp(&b, &d, sizeof b), 0);
    DosClose(hf);
  }
}

TEST_F(Disk, ADriveOfAnotherKindReportsItsOwnDeviceType) {
  // The capacity 1474560 is 2880 * 512 bytes. The drive keeps its own device type while cSectors
  // comes from the 720 KB medium in it.
  drives.map(",capacity=1474560");
  write_file(drives.path("a.img"), make_image(k720, 3));
  HFILE hf = 0;
  ASSERT_EQ(open_drive("A:", hf), NO_ERROR);
  BSPBLK b{};
  ASSERT_EQ(get_params(hf, b), NO_ERROR);
  EXPECT_EQ(b.cSectors, 1440);
  EXPECT_EQ(b.bDeviceType, DEVTYPE_OTHER);
  DosClose(hf);
}

TEST_F(Disk, AMediumWithoutAValidParameterBlockIsNotADosDisk) {
  struct Case {
    const char* what;
    size_t offset;  // byte of the boot sector to change
    uint16_t value;
  } cases[] = {
      {"zero heads", 26, 0},        {"zero sectors per track", 24, 0}, {"zero sector size", 11, 0},
      {"odd sector size", 11, 500}, {"no media byte", 21, 0x12},       {"zero sectors", 19, 0},
  };
  // Each case breaks one field of an otherwise valid parameter block.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto img = make_image(k144, 5);
    put16(img, c.offset, c.value);
    if (c.offset == 21) img[21] = uint8_t(c.value);
    write_file(drives.path("a.img"), img);
    HFILE hf = 0;
    // Opening succeeds whatever the medium holds; the bad block only shows when the parameters are
    // asked for.
    ASSERT_EQ(open_drive("A:", hf), NO_ERROR);
    BSPBLK b{};
    EXPECT_EQ(get_params(hf, b), ERROR_NOT_DOS_DISK);
    DosClose(hf);
  }
  // Empty, too short, and all-zero full-size images have no valid block either.
  for (size_t size : {size_t(0), size_t(20), size_t(1474560)}) {
    SCOPED_TRACE(size);
    write_file(drives.path("a.img"), std::vector<uint8_t>(size));
    HFILE hf = 0;
    ASSERT_EQ(open_drive("A:", hf), NO_ERROR);
    BSPBLK b{};
    EXPECT_EQ(get_params(hf, b), ERROR_NOT_DOS_DISK);
    DosClose(hf);
  }
}

TEST_F(Disk, TracksAreReadByCylinderAndHead) {
  for (const Format& f : {k144, k720}) {
    SCOPED_TRACE(f.sectors);
    const auto img = make_image(f, 7);
    write_file(drives.path("a.img"), img);
    HFILE hf = 0;
    ASSERT_EQ(open_drive("A:", hf), NO_ERROR);
    std::vector<uint8_t> buf(f.track_bytes());
    // Tracks are stored cylinder after cylinder with the heads inside: for k144, cylinder 40, head
    // 1 is track 81, at byte 81 * 9216 = 746496.
    for (uint16_t cyl : {0, 1, 40, 79}) {
      for (uint16_t head : {0, 1}) {
        // The buffer is cleared, so a read that fills nothing fails the comparison.
        std::fill(buf.begin(), buf.end(), 0);
        ASSERT_EQ(track(hf, DSK_READTRACK, f, cyl, head, buf), NO_ERROR);
        const size_t t = size_t(cyl) * 2 + head;
        EXPECT_TRUE(std::equal(buf.begin(), buf.end(), img.begin() + t * f.track_bytes())) << cyl << "/" << head;
      }
    }
    DosClose(hf);
  }
}

TEST_F(Disk, TrackCallsOutsideTheMediumOrItsLayoutFail) {
  auto img = make_image(k144, 9);
  // Half of 1474560 is 737280 bytes, or 80 tracks of 9216: cylinder 39, head 1 is the last whole
  // track.
  img.resize(img.size() / 2);  // a truncated image: its format claims 80 cylinders
  write_file(drives.path("a.img"), img);
  HFILE hf = 0;
  ASSERT_EQ(open_drive("A:", hf), NO_ERROR);
  std::vector<uint8_t> buf(k144.track_bytes());
  EXPECT_EQ(track(hf, DSK_READTRACK, k144, 39, 1, buf), NO_ERROR);
  EXPECT_EQ(track(hf, DSK_READTRACK, k144, 40, 0, buf), ERROR_SECTOR_NOT_FOUND);
  EXPECT_EQ(track(hf, DSK_READTRACK, k144, 0, 2, buf), ERROR_SECTOR_NOT_FOUND);  // no third head
  // 1024-byte sectors do not match the medium's 512.
  auto p = layout(18, 1024, 0, 0);                                               // another sector size
  std::vector<uint8_t> big(18 * 1024);
  EXPECT_EQ(ioctl(hf, DSK_READTRACK, p.data(), 4, big.data(), ULONG(big.size())), ERROR_SECTOR_NOT_FOUND);
  // A 19th sector does not exist on an 18-sector track.
  auto wide = layout(19, 512, 0, 0);  // a sector past the track
  EXPECT_EQ(ioctl(hf, DSK_READTRACK, wide.data(), 4, big.data(), ULONG(big.size())), ERROR_SECTOR_NOT_FOUND);
  // A data packet smaller than the track is never overrun.
  std::vector<uint8_t> small(100, 0xAB);
  p = layout(18, 512, 0, 0);
  // A 100-byte buffer is refused as a whole; the call does not read part of the track.
  EXPECT_EQ(ioctl(hf, DSK_READTRACK, p.data(), 4, small.data(), ULONG(small.size())), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ioctl(hf, DSK_READTRACK, nullptr, 4, buf.data(), ULONG(buf.size())), ERROR_INVALID_PARAMETER);
  BSPBLK b{};
  BYTE parm[2] = {1, 0};
  // 20 bytes cannot hold the 36-byte record.
  EXPECT_EQ(ioctl(hf, DSK_GETDEVICEPARAMS, parm, 2, &b, 20), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(ioctl(hf, 0x77, parm, 2, &b, sizeof b), ERROR_INVALID_FUNCTION);
  ULONG io = 0;
  // Category 9 is not the disk category; the next call uses a handle that was never opened.
  EXPECT_EQ(DosDevIOCtl(hf, 9, DSK_LOCKDRIVE, parm, 1, &io, &b, sizeof b, &io), ERROR_INVALID_CATEGORY);
  EXPECT_EQ(DosDevIOCtl(hf + 999, IOCTL_DISK, DSK_LOCKDRIVE, parm, 1, &io, &b, sizeof b, &io), ERROR_INVALID_HANDLE);
  DosClose(hf);
}

TEST_F(Disk, WriteChangesOnlyItsTrackAndVerifyComparesIt) {
  const auto img = make_image(k720, 11);
  write_file(drives.path("a.img"), img);
  HFILE hf = 0;
  ASSERT_EQ(open_drive("A:", hf), NO_ERROR);
  BYTE lock = 0;
  // Locking takes a one-byte parameter and no data.
  EXPECT_EQ(ioctl(hf, DSK_LOCKDRIVE, &lock, 1, nullptr, 0), NO_ERROR);
  std::vector<uint8_t> data(k720.track_bytes(), 0x5A);
  // Cylinder 3, head 1 is track 3 * 2 + 1 = 7, which the expected image below overwrites.
  ASSERT_EQ(track(hf, DSK_WRITETRACK, k720, 3, 1, data), NO_ERROR);
  EXPECT_EQ(track(hf, DSK_VERIFYTRACK, k720, 3, 1, data), NO_ERROR);
  std::vector<uint8_t> other(data);
  // Flipping one bit inside the 4608-byte track makes verify report a CRC error.
  other[4000] ^= 1;
  EXPECT_EQ(track(hf, DSK_VERIFYTRACK, k720, 3, 1, other), ERROR_CRC);
  EXPECT_EQ(ioctl(hf, DSK_UNLOCKDRIVE, &lock, 1, nullptr, 0), NO_ERROR);
  ASSERT_EQ(DosClose(hf), NO_ERROR);

  auto expect = img;
  std::fill_n(expect.begin() + 7 * k720.track_bytes(), k720.track_bytes(), 0x5A);
  EXPECT_EQ(read_file(drives.path("a.img")), expect);
}

TEST_F(Disk, AReadOnlyImageReadsButIsWriteProtected) {
  const auto img = make_image(k144, 13);
  write_file(drives.path("a.img"), img);
  // The image is made readable by its owner only; opening for read and write still succeeds.
  std::filesystem::permissions(drives.path("a.img"), std::filesystem::perms::owner_read);
  HFILE hf = 0;
  ASSERT_EQ(open_drive("A:", hf), NO_ERROR);
  std::vector<uint8_t> buf(k144.track_bytes());
  EXPECT_EQ(track(hf, DSK_READTRACK, k144, 0, 0, buf), NO_ERROR);
  EXPECT_EQ(track(hf, DSK_WRITETRACK, k144, 0, 0, buf), ERROR_WRITE_PROTECT);
  auto fp = format_packet(18, 2, 0, 0);
  BYTE fmtData[4] = {};
  EXPECT_EQ(ioctl(hf, DSK_FORMATVERIFY, fp.data(), 4, fmtData, 4), ERROR_WRITE_PROTECT);
  DosClose(hf);
  // The failed write and format calls leave the image as it was.
  EXPECT_EQ(read_file(drives.path("a.img")), img);
}

TEST_F(Disk, FormattingABlankImageLaysOutEveryTrack) {
  // An empty file stands for a blank diskette.
  write_file(drives.path("a.img"), {});  // a blank diskette
  HFILE hf = 0;
  ASSERT_EQ(open_drive("A:", hf), NO_ERROR);
  BYTE fmtData[4] = {};
  // 80 cylinders by 2 heads by 18 sectors of 512 bytes is 1474560 bytes, the file size checked
  // below.
  for (uint16_t cyl = 0; cyl < 80; ++cyl) {
    for (uint16_t head = 0; head < 2; ++head) {
      auto fp = format_packet(18, 2, cyl, head);
      ASSERT_EQ(ioctl(hf, DSK_FORMATVERIFY, fp.data(), 4, fmtData, 4), NO_ERROR) << cyl << "/" << head;
    }
  }
  BSPBLK b{};
  EXPECT_EQ(get_params(hf, b), ERROR_NOT_DOS_DISK);  // formatted tracks, but no parameter block yet
  // A track of the new layout can be written and read back where the format put it.
  std::vector<uint8_t> data(k144.track_bytes(), 0x21), back(k144.track_bytes());
  ASSERT_EQ(track(hf, DSK_WRITETRACK, k144, 79, 1, data), NO_ERROR);
  ASSERT_EQ(track(hf, DSK_READTRACK, k144, 79, 1, back), NO_ERROR);
  EXPECT_EQ(back, data);
  // Once track 0 carries a boot sector, the medium has a format.
  auto boot = make_image(k144, 0);
  // Only the first track of a 1.44 MB image is written, which is enough to carry the boot sector.
  boot.resize(k144.track_bytes());
  ASSERT_EQ(track(hf, DSK_WRITETRACK, k144, 0, 0, boot), NO_ERROR);
  EXPECT_EQ(get_params(hf, b), NO_ERROR);
  EXPECT_EQ(b.cSectors, 2880);
  DosClose(hf);

  const auto file = read_file(drives.path("a.img"));
  ASSERT_EQ(file.size(), 1474560u);
  EXPECT_EQ(file[k144.track_bytes() + 5], 0xF6);  // a formatted, never written sector
  // The last byte belongs to cylinder 79, head 1, written above with 0x21.
  EXPECT_EQ(file[file.size() - 1], 0x21);
}

TEST_F(Disk, ADriveHoldsNoMoreThanItsMediumWhateverABootSectorClaims) {
  struct Case {
    const char* what;
    const char* options;
  } cases[] = {{"a drive of 720 KB", ",capacity=737280"}, {"a blank 720 KB image", ""}};
  // 737280 is 1440 * 512, a 720 KB drive; the second case leaves the size to the blank image.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    drives.map(c.options);
    write_file(drives.path("a.img"), std::vector<uint8_t>(k720.bytes()));  // unformatted
    HFILE hf = 0;
    ASSERT_EQ(open_drive("A:", hf), NO_ERROR);
    BSPBLK d{};
    ASSERT_EQ(get_params(hf, d, BUILD_BPB_FOR_DRIVE), NO_ERROR);
    // The drive's standard medium is exactly as large as the 720 KB.
    EXPECT_EQ(uint32_t(d.cSectors) * d.usBytesPerSector, k720.bytes());
    BYTE fmtData[4] = {};
    // Track 39 * 2 + 1 = 79 ends at 80 * 9216 = 737280 bytes, the full 720 KB.
    auto last = format_packet(18, 2, 39, 1);  // the last 1.44 MB track that fits
    EXPECT_EQ(ioctl(hf, DSK_FORMATVERIFY, last.data(), 4, fmtData, 4), NO_ERROR);
    auto beyond = format_packet(18, 2, 40, 0);
    EXPECT_EQ(ioctl(hf, DSK_FORMATVERIFY, beyond.data(), 4, fmtData, 4), ERROR_SECTOR_NOT_FOUND);
    // A boot sector of a bigger format makes the medium no bigger.
    auto boot = make_image(k144, 0);
    boot.resize(k144.track_bytes());
    ASSERT_EQ(track(hf, DSK_WRITETRACK, k144, 0, 0, boot), NO_ERROR);
    std::vector<uint8_t> data(k144.track_bytes(), 0x33);
    EXPECT_EQ(track(hf, DSK_WRITETRACK, k144, 79, 1, data), ERROR_SECTOR_NOT_FOUND);
    DosClose(hf);
    // Neither the failed format nor the failed write grows the image.
    EXPECT_EQ(read_file(drives.path("a.img")).size(), k720.bytes());
  }
}

TEST_F(Disk, AnImageCutAfterItsLastUsedClusterReadsAsIfPaddedWithZeros) {
  struct Case {
    const char* what;
    Format f;
    uint32_t file_bytes;  // the file on the diskette
    int32_t keep;         // bytes kept after the file's first data byte; -1: up to its last cluster
    APIRET rc;
  } cases[] = {
      {"1.44 MB, cut after the file", k144, 5000, -1, NO_ERROR},
      {"720 KB, cut after the file", k720, 70000, -1, NO_ERROR},
      {"1.44 MB, cut inside the file", k144, 50000, 2048, ERROR_SECTOR_NOT_FOUND},
      {"720 KB, cut inside the file's last cluster", k720, 70000, 70144, ERROR_SECTOR_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto full = make_fat_image(c.f, c.file_bytes, 9);
    // The same offsets as make_fat_image; both formats use 512-byte sectors. For k144 that is 19 *
    // 512 + 224 * 32 = 16896, and for k720 it is 7 * 512 + 112 * 32 = 7168.
    const uint32_t data_start = (1 + 2u * c.f.sectors_per_fat) * 512 + c.f.root_entries * 32u;
    const uint32_t cluster = 512u * c.f.sectors_per_cluster;
    // With -1, the image is cut at the end of the file's last cluster: 5000 bytes in 512-byte
    // clusters keep 5120, and 70000 bytes in 1024-byte clusters keep 69 clusters, or 70656; the
    // last case's 70144 stops inside that 69th cluster.
    const uint32_t keep = c.keep < 0 ? (c.file_bytes + cluster - 1) / cluster * cluster : uint32_t(c.keep);
    write_file(drives.path("a.img"), std::vector<uint8_t>(full.begin(), full.begin() + data_start + keep));
    HFILE hf = 0;
    ASSERT_EQ(open_drive("A:", hf), NO_ERROR);
    std::vector<uint8_t> all, buf(c.f.track_bytes());
    APIRET rc = NO_ERROR;
    // Every track is read and then verified, and the loops stop at the first error.
    for (uint16_t cyl = 0; cyl < 80 && rc == NO_ERROR; ++cyl)
      for (uint16_t head = 0; head < 2 && rc == NO_ERROR; ++head) {
        rc = track(hf, DSK_READTRACK, c.f, cyl, head, buf);
        if (rc == NO_ERROR) rc = track(hf, DSK_VERIFYTRACK, c.f, cyl, head, buf);
        all.insert(all.end(), buf.begin(), buf.end());
      }
    EXPECT_EQ(rc, c.rc);
    if (c.rc == NO_ERROR) {
      // Compared only when every track succeeded: the bytes past the cut read as zero, and
      // make_fat_image left them zero too.
      EXPECT_TRUE(all == full);
    }
    DosClose(hf);
  }
}

TEST_F(Disk, FormatPacketsAreChecked) {
  write_file(drives.path("a.img"), {});
  HFILE hf = 0;
  ASSERT_EQ(open_drive("A:", hf), NO_ERROR);
  BYTE fmtData[4] = {};
  // 0xFF is not an accepted size code.
  auto bad_code = format_packet(18, 0xFF, 0, 0);
  EXPECT_EQ(ioctl(hf, DSK_FORMATVERIFY, bad_code.data(), 4, fmtData, 4), ERROR_INVALID_PARAMETER);
  auto twice = format_packet(18, 2, 0, 0);
  // Entry 5 repeats sector number 1, so one sector appears twice in the track.
  reinterpret_cast<TRACKFORMAT*>(twice.data())->FormatTable[5].idSector = 1;
  EXPECT_EQ(ioctl(hf, DSK_FORMATVERIFY, twice.data(), 4, fmtData, 4), ERROR_INVALID_PARAMETER);
  auto far = format_packet(18, 2, 200, 0);  // beyond the largest diskette
  EXPECT_EQ(ioctl(hf, DSK_FORMATVERIFY, far.data(), 4, fmtData, 4), ERROR_SECTOR_NOT_FOUND);
  DosClose(hf);
  // Refused format calls leave the blank image empty.
  EXPECT_TRUE(read_file(drives.path("a.img")).empty());
}

TEST_F(Disk, EveryCallIsTracedAndAKilledThreadStopsAtTheNextOne) {
  write_file(drives.path("a.img"), make_image(k144, 1));
  struct Seen {
    std::vector<PLDISKEVENT> events;
  } seen;
  // The callback captures nothing; the user pointer carries the list it appends to.
  PlDiskSetTrace([](const PLDISKEVENT* ev, PVOID user) { static_cast<Seen*>(user)->events.push_back(*ev); }, &seen);
  HFILE hf = 0;
  ASSERT_EQ(open_drive("A:", hf), NO_ERROR);
  std::vector<uint8_t> buf(k144.track_bytes());
  ASSERT_EQ(track(hf, DSK_READTRACK, k144, 12, 1, buf), NO_ERROR);

  std::atomic<int> reached{0};
  std::atomic<bool> done{false};
  pl::start_thread(
      [&] {
        // Its destructor sets done however the thread's body ends, by returning or by being
        // unwound.
        struct Flag {
          std::atomic<bool>& d;
          ~Flag() { d = true; }
        } flag{done};
        // The thread marks itself killed before its disk call, so that call stops it and the line
        // after the call is never reached.
        pl::self().mark_killed();
        std::vector<uint8_t> b(k144.track_bytes());
        track(hf, DSK_READTRACK, k144, 0, 0, b);
        reached = 1;
      },
      0);
  // Waits at most 500 * 10 ms, or 5 s.
  for (int i = 0; i < 500 && !done; ++i) ::usleep(10000);
  ASSERT_TRUE(done);
  EXPECT_EQ(reached, 0);
  DosClose(hf);
  PlDiskSetTrace(nullptr, nullptr);

  // The open, the read of cylinder 12, head 1, and the close.
  ASSERT_EQ(seen.events.size(), 3u);  // the killed thread's call never ran
  EXPECT_EQ(seen.events[0].function, ULONG(PLDISK_OPEN));
  EXPECT_EQ(seen.events[0].chDrive, 'A');
  EXPECT_EQ(seen.events[1].function, ULONG(DSK_READTRACK));
  EXPECT_EQ(seen.events[1].usCylinder, 12);
  EXPECT_EQ(seen.events[1].usHead, 1);
  EXPECT_EQ(seen.events[2].function, ULONG(PLDISK_CLOSE));
}

TEST(DiskMessages, EveryCodeTheCopierMeetsHasAText) {
  // Each text must start with its number in four digits, so code 21 gives "SYS0021: ", and must
  // run more than ten characters past that prefix. The length returned must not count the
  // terminator, which the zeroed buffer, passed one byte short, always keeps.
  for (ULONG code : {5u, 8u, 11u, 15u, 19u, 21u, 23u, 26u, 27u, 29u, 30u, 31u, 32u, 87u, 111u, 112u}) {
    char buf[1024] = {};
    ULONG len = 0;
    ASSERT_EQ(DosGetMessage(nullptr, 0, buf, sizeof buf - 1, code, "oso001.msg", &len), NO_ERROR) << code;
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "SYS%04u: ", code);
    EXPECT_EQ(std::string(buf).rfind(prefix, 0), 0u) << buf;
    EXPECT_GT(len, std::strlen(prefix) + 10) << buf;
    EXPECT_EQ(std::strlen(buf), len);
  }
  char buf[200] = {};
  ULONG len = 0;
  ASSERT_EQ(DosGetMessage(nullptr, 0, buf, sizeof buf, 21, "oso001.msg", &len), NO_ERROR);
  EXPECT_NE(std::string(buf).find("not ready"), std::string::npos);
}

TEST(DiskMessages, MissingMessagesAndSmallBuffersAreReported) {
  char buf[300];
  ULONG len = 0;
  std::memset(buf, 0, sizeof buf);
  // An unknown message number fails, but the buffer still gets a text that names the number.
  EXPECT_EQ(DosGetMessage(nullptr, 0, buf, sizeof buf, 4242, "oso001.msg", &len), ERROR_MR_MID_NOT_FOUND);
  EXPECT_NE(std::string(buf).find("4242"), std::string::npos);
  std::memset(buf, 0, sizeof buf);
  // A message file that cannot be found is named in the text.
  EXPECT_EQ(DosGetMessage(nullptr, 0, buf, sizeof buf, 21, "nosuch.msg", &len), ERROR_MR_UN_ACC_MSGF);
  EXPECT_NE(std::string(buf).find("nosuch.msg"), std::string::npos);
  std::memset(buf, '#', sizeof buf);
  // A 10-byte buffer is filled to its size and no further: len is 10 and the byte after it keeps
  // its '#'.
  EXPECT_EQ(DosGetMessage(nullptr, 0, buf, 10, 21, "oso001.msg", &len), ERROR_MR_MSG_TOO_LONG);
  EXPECT_EQ(len, 10u);
  EXPECT_EQ(buf[10], '#');
  // The single table entry "77" is inserted into the text of message 317.
  PCHAR table[] = {const_cast<PCHAR>("77")};
  std::memset(buf, 0, sizeof buf);
  EXPECT_EQ(DosGetMessage(table, 1, buf, sizeof buf, 317, "oso001.msg", &len), NO_ERROR);
  EXPECT_NE(std::string(buf).find("message 77 in"), std::string::npos);
  // A null buffer is refused.
  EXPECT_EQ(DosGetMessage(nullptr, 0, nullptr, 10, 21, "oso001.msg", &len), ERROR_INVALID_PARAMETER);
}

}  // namespace
