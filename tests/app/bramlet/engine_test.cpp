// The disk image engine on images the tests make: read pass, write pass with formatting and
// verification, the target check and the media it refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "bramlet.h"
#include "disk_images.h"
#include "disk_trace.h"

using namespace disktest;

namespace {

// Exercises the disk image engine directly, without the dialog: each test maps image files as
// drives, opens A: or B: as a pass does, calls readsource or writetarget, then checks the globals
// the engine leaves (gotSource, sourceBuffer, sourceTracks, bytesPerTrack, sizeofLayoutElement)
// and the device calls a DiskTrace records. Because that state is global, SetUp frees any image
// and resets the stop, verify and wdlg globals, and TearDown frees the image again. A write needs
// a successful read earlier in the same test. The helper tests check the sector size code table
// and the parameter block comparison on their own. The drive itself is opened, not a file, with
// sharing denied so nothing else opens it during a pass.
constexpr ULONG kDasdMode = OPEN_FLAGS_DASD | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE;

// One drive opened and locked as the pass does it, released at the end.
class Opened {
 public:
  explicit Opened(PCSZ name) {
    ULONG action = 0;
    rc = DosOpen(name, &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, kDasdMode, nullptr);
  }
  // Closes only after a successful open; on failure hf was never set and rc carries the error to
  // the caller.
  ~Opened() {
    if (rc == NO_ERROR) DosClose(hf);
  }
  HFILE hf = 0;
  APIRET rc;
};

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    drives.map();
    // The image is freed before the other globals are reset, so no test starts holding tracks from
    // the one before.
    Free_Image();
    stop_thread = 0;
    verify = 1;
    wdlg = 0;
  }
  void TearDown() override { Free_Image(); }

  // Reads A: into the image.
  APIRET read_a() {
    Opened a("A:");
    if (a.rc != NO_ERROR) return a.rc;
    // The handle stays open for the whole read; it is closed when a leaves scope, after readsource
    // has returned.
    return readsource(a.hf);
  }
  APIRET write_b() {
    Opened b("B:");
    if (b.rc != NO_ERROR) return b.rc;
    return writetarget(b.hf);
  }
  std::vector<uint8_t> image_bytes() const {
    std::vector<uint8_t> out;
    // Joins sourceTracks tracks of bytesPerTrack bytes each, so a whole read equals the image file
    // byte for byte.
    for (USHORT t = 0; t < sourceTracks; t++) out.insert(out.end(), sourceBuffer[t], sourceBuffer[t] + bytesPerTrack);
    return out;
  }

  Drives drives;
};

TEST_F(Engine, AReadPassHoldsEveryTrackOfTheSource) {
  struct Case {
    Format f;
    USHORT tracks, track_bytes, layout_bytes;
  } cases[] = {{k144, 160, 9216, 81}, {k720, 160, 4608, 45}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f.sectors);
    const auto img = make_image(c.f, 21);
    write_file(drives.path("a.img"), img);
    DiskTrace trace;
    ASSERT_EQ(read_a(), NO_ERROR);
    EXPECT_TRUE(gotSource);
    EXPECT_EQ(sourceTracks, c.tracks);
    EXPECT_EQ(bytesPerTrack, c.track_bytes);
    EXPECT_EQ(sizeofLayoutElement, c.layout_bytes);
    EXPECT_EQ(image_bytes(), img);

    // One parameter call, then one read per track, cylinder by cylinder, head by head.
    auto ev = trace.events();
    // Event 0 is the open, event 1 the parameters, track t is event 2 + t; t = 5 is cylinder 2,
    // head 1.
    ASSERT_EQ(ev.size(), 3u + c.tracks);  // open, parameters, tracks, close
    EXPECT_EQ(ev[1].function, ULONG(DSK_GETDEVICEPARAMS));
    for (USHORT t = 0; t < c.tracks; t++) {
      EXPECT_EQ(ev[2 + t].function, ULONG(DSK_READTRACK));
      EXPECT_EQ(ev[2 + t].usCylinder, t / 2);
      EXPECT_EQ(ev[2 + t].usHead, t % 2);
    }
    EXPECT_EQ(read_file(drives.path("a.img")), img);  // the source is never written
  }
}

TEST_F(Engine, AnUnformattedTargetIsFormattedAndBecomesACopy) {
  const auto img = make_image(k144, 33);
  write_file(drives.path("a.img"), img);
  ASSERT_EQ(read_a(), NO_ERROR);
  struct Case {
    const char* what;
    std::vector<uint8_t> target;
  } cases[] = {{"blank file", {}}, {"zeroed diskette", std::vector<uint8_t>(k144.bytes())}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(drives.path("b.img"), c.target);
    DiskTrace trace;
    ASSERT_EQ(write_b(), NO_ERROR);
    EXPECT_EQ(read_file(drives.path("b.img")), img);
    // The medium's parameters, then the drive's (what a blank medium can hold); then format,
    // write and verify for every track, in that order.
    auto fn = trace.functions();
    // 4 + 3 × 160 = 484 calls; fn[0] is the open, fn[1] and fn[2] the two parameter calls, and
    // track t starts at fn[3 + 3t].
    ASSERT_EQ(fn.size(), 4u + 3u * 160u);  // open, parameters twice, tracks, close
    EXPECT_EQ(fn[2], ULONG(DSK_GETDEVICEPARAMS));
    for (size_t t = 0; t < 160; t++) {
      EXPECT_EQ(fn[3 + 3 * t], ULONG(DSK_FORMATVERIFY)) << t;
      EXPECT_EQ(fn[4 + 3 * t], ULONG(DSK_WRITETRACK)) << t;
      EXPECT_EQ(fn[5 + 3 * t], ULONG(DSK_VERIFYTRACK)) << t;
    }
  }
  EXPECT_TRUE(gotSource);  // a write keeps the image for the next target
}

TEST_F(Engine, VerificationIsOneCallPerWrittenTrackOrNone) {
  write_file(drives.path("a.img"), make_image(k720, 2));
  ASSERT_EQ(read_a(), NO_ERROR);
  for (LONG on : {1, 0}) {
    SCOPED_TRACE(on);
    // A target already formatted like the source skips formatting, so only writes and verifies are
    // counted.
    write_file(drives.path("b.img"), make_image(k720, 99));  // formatted alike: no format calls
    verify = on;
    DiskTrace trace;
    ASSERT_EQ(write_b(), NO_ERROR);
    EXPECT_EQ(trace.count(DSK_FORMATVERIFY), 0u);
    EXPECT_EQ(trace.count(DSK_WRITETRACK), 160u);
    EXPECT_EQ(trace.count(DSK_VERIFYTRACK), on ? 160u : 0u);
    if (on) {
      auto fn = trace.functions();
      for (size_t i = 0; i < fn.size(); i++)
        if (fn[i] == DSK_WRITETRACK) {
          // fn[i + 1] always exists: the close follows the last write's verify.
          EXPECT_EQ(fn[i + 1], ULONG(DSK_VERIFYTRACK));
        }
    }
    EXPECT_EQ(read_file(drives.path("b.img")), read_file(drives.path("a.img")));
  }
}

TEST_F(Engine, ATargetOfAnotherFormatIsLeftUntouched) {
  write_file(drives.path("a.img"), make_image(k144, 4));
  ASSERT_EQ(read_a(), NO_ERROR);
  struct Case {
    const char* what;
    std::vector<uint8_t> target;
    std::string b_options;
  } cases[] = {
      {"another capacity", make_image(k720, 5), ""},
      {"the same format in a drive of another kind", make_image(k144, 5), ",capacity=2949120"},
      {"a blank medium of a smaller drive", std::vector<uint8_t>(k720.bytes()), ",capacity=737280"},
      {"a blank medium of a smaller size", std::vector<uint8_t>(k720.bytes()), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Re-maps B: for each case; capacity= sets the drive's size, 2949120 being twice a
    // 1474560-byte medium and 737280 one of 720 KB.
    drives.map("", c.b_options);
    write_file(drives.path("b.img"), c.target);
    DiskTrace trace;
    // Each case is refused before any format or write, and the target file stays as it was.
    EXPECT_EQ(write_b(), APIRET(BRAMLET_WRONG_FORMAT));
    EXPECT_EQ(trace.count(DSK_WRITETRACK) + trace.count(DSK_FORMATVERIFY), 0u);
    EXPECT_EQ(read_file(drives.path("b.img")), c.target);
  }
}

TEST_F(Engine, MediaTheModuleCannotHoldAreRefused) {
  struct Case {
    const char* what;
    Format f;
    std::function<void(std::vector<uint8_t>&)> change;
  } cases[] = {
      // 2880 sectors of 18 make 160 tracks: not whole cylinders of 3 heads
      {"tracks not whole cylinders", {512, 18, 3, 2880, 0xF0, 1, 224, 9}, nullptr},
      // the count in cLargeSectors: more than the 16-bit sizes hold
      {"large sector count", k144, [](std::vector<uint8_t>& b) {
         // Zeroes the 16-bit sector count at offset 19 and sets cLargeSectors to 0x010B40 = 68416
         // sectors.
         put16(b, 19, 0);
         b[32] = 0x40;
         b[33] = 0x0B;
         b[34] = 0x01;
       }},
      {"track longer than 65535 bytes", {4096, 18, 2, 360, 0xF0, 1, 224, 9}, nullptr},
      {"sectors not whole tracks", {512, 18, 2, 2881, 0xF0, 1, 224, 9}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto img = make_image(c.f, 6);
    if (c.change) c.change(img);
    write_file(drives.path("a.img"), img);
    // Every case fails the same way: ERROR_BAD_FORMAT, no image held, no buffer left allocated.
    EXPECT_EQ(read_a(), APIRET(ERROR_BAD_FORMAT));
    EXPECT_FALSE(gotSource);
    EXPECT_EQ(sourceBuffer, nullptr);
  }
}

TEST_F(Engine, AFailedReadLeavesNoImage) {
  write_file(drives.path("a.img"), make_image(k720, 8));
  ASSERT_EQ(read_a(), NO_ERROR);
  auto truncated = make_image(k144, 8);
  // Cut by 1000 bytes, the last track cannot be read whole; the earlier 720 KB image must be
  // dropped, not kept.
  truncated.resize(truncated.size() - 1000);
  write_file(drives.path("a.img"), truncated);
  EXPECT_EQ(read_a(), APIRET(ERROR_SECTOR_NOT_FOUND));
  EXPECT_FALSE(gotSource);
  EXPECT_EQ(sourceBuffer, nullptr);
  // An all-zero medium has no boot sector to read parameters from, so it reads as
  // ERROR_NOT_DOS_DISK.
  write_file(drives.path("a.img"), std::vector<uint8_t>(k144.bytes()));
  EXPECT_EQ(read_a(), APIRET(ERROR_NOT_DOS_DISK));
  EXPECT_FALSE(gotSource);
}

TEST_F(Engine, WritesThatCannotBeDoneWriteNothing) {
  // A sector size without a format code: refused before any track is formatted.
  const Format big{2048, 9, 2, 720, 0xF0, 1, 224, 9};
  write_file(drives.path("a.img"), make_image(big, 1));
  ASSERT_EQ(read_a(), NO_ERROR);
  write_file(drives.path("b.img"), {});
  {
    DiskTrace trace;
    EXPECT_EQ(write_b(), APIRET(ERROR_BAD_FORMAT));
    EXPECT_EQ(trace.count(DSK_FORMATVERIFY) + trace.count(DSK_WRITETRACK), 0u);
  }
  EXPECT_TRUE(read_file(drives.path("b.img")).empty());

  // A read-only target image is a write-protected diskette.
  write_file(drives.path("a.img"), make_image(k144, 1));
  ASSERT_EQ(read_a(), NO_ERROR);
  const auto target = make_image(k144, 2);
  write_file(drives.path("b.img"), target);
  // A read-only image file is what the mapped drive reports as a write-protected diskette.
  std::filesystem::permissions(drives.path("b.img"), std::filesystem::perms::owner_read);
  EXPECT_EQ(write_b(), APIRET(ERROR_WRITE_PROTECT));
  EXPECT_EQ(read_file(drives.path("b.img")), target);
}

TEST(EngineHelpers, SectorSizeCodes) {
  struct Case {
    USHORT size;
    BYTE code;
  } cases[] = {{128, 0}, {256, 1}, {512, 2}, {1024, 3}, {0, 0xFF}, {2048, 0xFF}, {500, 0xFF}};
  for (const auto& c : cases) {
    // Cleared each case so an error left by an earlier case cannot satisfy the check.
    _DosError = 0;
    EXPECT_EQ(fmttbl_bytessec(c.size), c.code) << c.size;
    EXPECT_EQ(_DosError, c.code == 0xFF ? ERROR_BAD_FORMAT : 0) << c.size;
  }
}

TEST(EngineHelpers, ParameterBlocksCompareInEveryFieldButTheReservedBytes) {
  BSPBLK a{};
  a.usBytesPerSector = 512;
  a.usSectorsPerTrack = 18;
  a.cHeads = 2;
  a.cSectors = 2880;
  BSPBLK b = a;
  std::memset(b.abReserved, 0x77, sizeof b.abReserved);
  EXPECT_EQ(bspblkcmp(&a, &b), 0);
  for (size_t offset = 0; offset < sizeof(BSPBLK); offset++) {
    // Skips the bytes from abReserved up to cCylinders; a one-bit flip anywhere else must make the
    // blocks differ.
    if (offset >= offsetof(BSPBLK, abReserved) && offset < offsetof(BSPBLK, cCylinders)) continue;
    BSPBLK c = a;
    reinterpret_cast<BYTE*>(&c)[offset] ^= 0x01;
    EXPECT_NE(bspblkcmp(&a, &c), 0) << offset;
  }
}

}  // namespace
