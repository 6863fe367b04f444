/*
 * Exercises the drive layer through its platform calls: parsing of the drive map text, drive
 * state, current directories, case-insensitive lookup, confinement to each drive's root, name
 * length limits and translation of host paths back to platform names. Parsing is tested directly.
 * The other tests use DriveTest, which maps C: into a fresh directory; tests that need more drives
 * call map() first, and each call reloads the map and makes C: current at its root.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "drive_fixture.h"

using pl::dos::parse_drive_map;

TEST(DriveMap, ParsesEntriesOptionsAndDefaults) {
  // With no map text, C: takes the given home directory with its trailing slash dropped, Z: takes
  // the host root, and A: stays unmapped.
  auto defaults = parse_drive_map(std::nullopt, "/home/ann/");
  ASSERT_TRUE(defaults.drives[2] && defaults.drives[25]);
  EXPECT_EQ(defaults.drives[2]->root, "/home/ann");
  EXPECT_EQ(defaults.drives[25]->root, "/");
  EXPECT_FALSE(defaults.drives[0]);

  // Entries are split on ';'. Spaces around an entry, a ':' after the letter and a lower-case
  // letter are all accepted, and options follow the root after commas. B: has an image but an
  // empty root.
  auto m = parse_drive_map("C=/home/ann; d:=/srv/data/ ;A=/tmp/fd,capacity=1474560,image=/x/a.img;B=,image=/b.img", "");
  EXPECT_EQ(m.drives[2]->root, "/home/ann");
  EXPECT_EQ(m.drives[3]->root, "/srv/data");
  EXPECT_EQ(m.drives[0]->capacity, 1474560u);
  EXPECT_EQ(m.drives[0]->image, "/x/a.img");
  EXPECT_EQ(m.drives[1]->root, "");
  EXPECT_EQ(m.drives[1]->image, "/b.img");
  EXPECT_FALSE(m.drives[25]);  // a given map replaces the defaults
  EXPECT_TRUE(m.problems.empty());

  auto bad = parse_drive_map("C=relative;1=/x;E=/e,capacity=lots,colour=red;F", "");
  EXPECT_FALSE(bad.drives[2]);
  EXPECT_TRUE(bad.drives[4]);
  EXPECT_FALSE(bad.drives[4]->capacity);
  // Five problems are expected: a relative root, a drive named by a digit, a non-numeric capacity,
  // an unknown option and an entry without '='. E: is still mapped, only without a capacity.
  EXPECT_EQ(bad.problems.size(), 5u);
}

TEST_F(DriveTest, DrivesAnswerByTheirState) {
  make_dir("d");
  map("C=" + (base / "c").string() + ";D=" + (base / "d").string() + ";E=" + (base / "gone").string());
  ULONG disk = 0, bits = 0;
  // The map bits count A: as bit 0, so A: through E: give the five low bits, 0x1F; disk 3 is C:,
  // which map() made current.
  ASSERT_EQ(DosQueryCurrentDisk(&disk, &bits), NO_ERROR);
  EXPECT_EQ(disk, 3u);
  EXPECT_EQ(bits, 0x1Fu);  // A: and B: always, C:, D:, E:
  FSALLOCATE fsa;
  EXPECT_EQ(DosQueryFSInfo(3, FSIL_ALLOC, &fsa, sizeof fsa), NO_ERROR);
  // Drive 1 is A:, which always counts as present but has no medium here. Drive 5 is E:, whose
  // directory was never made. Both are known but not ready, while drive 6, F:, is not in the map
  // at all.
  EXPECT_EQ(DosQueryFSInfo(1, FSIL_ALLOC, &fsa, sizeof fsa), ERROR_NOT_READY);
  EXPECT_EQ(DosQueryFSInfo(5, FSIL_ALLOC, &fsa, sizeof fsa), ERROR_NOT_READY);
  EXPECT_EQ(DosQueryFSInfo(6, FSIL_ALLOC, &fsa, sizeof fsa), ERROR_INVALID_DRIVE);
  EXPECT_EQ(DosSetDefaultDisk(6), ERROR_INVALID_DRIVE);
  EXPECT_EQ(DosSetDefaultDisk(1), NO_ERROR);  // A: can be current without a medium...
  EXPECT_EQ(DosSetCurrentDir("\\"), ERROR_NOT_READY);  // ...but not used
  EXPECT_EQ(DosSetDefaultDisk(4), NO_ERROR);
  ASSERT_EQ(DosQueryCurrentDisk(&disk, &bits), NO_ERROR);
  EXPECT_EQ(disk, 4u);
}

TEST_F(DriveTest, CurrentDirectoryFollowsEveryForm) {
  make_dir("c/Work/Sub");
  make_dir("c/Other");
  make_dir("d/X");
  map("C=" + (base / "c").string() + ";D=" + (base / "d").string());
  // Each step changes C:'s current directory and gives the directory expected afterwards, spelled
  // without a leading backslash; a failing step must leave the previous directory in place.
  struct Step {
    const char* name;
    APIRET rc;
    const char* after;
  } steps[] = {
      {"work", NO_ERROR, "Work"},              // relative, case as on disk
      {"SUB", NO_ERROR, "Work\\Sub"},
      {"..", NO_ERROR, "Work"},
      {"..\\other", NO_ERROR, "Other"},
      {"\\", NO_ERROR, ""},
      {"..", ERROR_PATH_NOT_FOUND, ""},        // never above the root
      {"C:\\WORK\\.\\sub", NO_ERROR, "Work\\Sub"},
      {"\\Work\\..\\..\\Other", ERROR_PATH_NOT_FOUND, "Work\\Sub"},
      {"missing", ERROR_PATH_NOT_FOUND, "Work\\Sub"},
      {"\\missing\\deeper", ERROR_PATH_NOT_FOUND, "Work\\Sub"},
      {"C:/Other", NO_ERROR, "Other"},
      {"", ERROR_PATH_NOT_FOUND, "Other"},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(DosSetCurrentDir(s.name), s.rc) << s.name;
    EXPECT_EQ(current_dir(), s.after) << s.name;
  }
  // Another drive's directory changes without changing the current drive.
  EXPECT_EQ(DosSetCurrentDir("D:\\x"), NO_ERROR);
  EXPECT_EQ(current_dir(4), "X");
  EXPECT_EQ(current_dir(3), "Other");
  ULONG disk, bits;
  DosQueryCurrentDisk(&disk, &bits);
  EXPECT_EQ(disk, 3u);
  // A drive-relative name uses that drive's current directory.
  FILESTATUS3 st;
  make_file("d/X/f.txt");
  // "D:F.TXT" has no backslash after the colon, so it is looked up in D:'s current directory X and
  // found as f.txt despite the case.
  EXPECT_EQ(DosQueryPathInfo("D:F.TXT", FIL_STANDARD, &st, sizeof st), NO_ERROR);

  BYTE small[3];
  ULONG len = sizeof small;
  EXPECT_EQ(DosQueryCurrentDir(3, small, &len), ERROR_BUFFER_OVERFLOW);
  // C:'s current directory is "Other", five characters, so the length reported back is 6, counting
  // the terminating zero.
  EXPECT_EQ(len, 6u);
}

TEST_F(DriveTest, LookupIgnoresCaseButNeverGuessesBetweenTwins) {
  make_file("c/ReadMe.Txt", "one");
  make_file("c/twin", "lower");
  make_file("c/TWIN", "upper");
  pl::dos::HostPath p;
  ASSERT_EQ(pl::dos::resolve_path("C:\\README.TXT", p), NO_ERROR);
  EXPECT_TRUE(p.exists);
  // dos() gives the name in the case found on disk, not the case that was asked for.
  EXPECT_EQ(p.dos(), "C:\\ReadMe.Txt");
  ASSERT_EQ(pl::dos::resolve_path("TWIN", p), NO_ERROR);
  EXPECT_EQ(read(p.host), "upper");  // the exact name first
  ASSERT_EQ(pl::dos::resolve_path("Twin", p), NO_ERROR);
  // "Twin" matches twin and TWIN equally well, so neither is chosen and the name counts as not
  // existing.
  EXPECT_FALSE(p.exists);
}

TEST_F(DriveTest, NothingOutsideTheRootIsReached) {
  make_file("secret/key", "k");
  make_dir("c/inside");
  // out and keylink lead outside C:'s root, while in leads to a directory inside it.
  fs::create_directory_symlink(base / "secret", base / "c/out");
  fs::create_symlink(base / "secret/key", base / "c/keylink");
  fs::create_directory_symlink(base / "c/inside", base / "c/in");
  FILESTATUS3 st;
  EXPECT_EQ(DosSetCurrentDir("out"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DosQueryPathInfo("out\\key", FIL_STANDARD, &st, sizeof st), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DosQueryPathInfo("keylink", FIL_STANDARD, &st, sizeof st), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DosCopy("keylink", "copy", 0), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DosSetCurrentDir("in"), NO_ERROR);  // a link that stays inside is fine
  // Leading ".." steps cannot climb above the drive root, so the name is not found instead of
  // reaching base/secret.
  EXPECT_EQ(DosQueryPathInfo("C:\\..\\..\\secret\\key", FIL_STANDARD, &st, sizeof st), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(DosForceDelete("\\keylink"), NO_ERROR);  // acting on the link itself is allowed
  EXPECT_TRUE(fs::exists(base / "secret/key"));
}

TEST_F(DriveTest, OverlongNamesAreRefused) {
  std::string component(256, 'a');
  // Each part is shorter than 256 characters, but the whole name is 3 + 120 + 1 + 140 = 264
  // characters, so it is refused as a whole.
  std::string path = "C:\\" + std::string(120, 'b') + "\\" + std::string(140, 'c');
  FILESTATUS3 st;
  EXPECT_EQ(DosQueryPathInfo(component.c_str(), FIL_STANDARD, &st, sizeof st), ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(DosQueryPathInfo(path.c_str(), FIL_STANDARD, &st, sizeof st), ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(DosCreateDir(component.c_str(), nullptr), ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(DriveTest, HostPathsTranslateBackThroughTheClosestDrive) {
  make_dir("c/sub/Deep");
  map("Z=/;C=" + (base / "c").string());
  // Both Z: and C: contain this host path; the deeper root, C:'s, is the one used.
  EXPECT_EQ(pl::dos::host_to_dos((base / "c/sub/Deep").string()), "C:\\sub\\Deep");
  EXPECT_EQ(pl::dos::host_to_dos("/etc"), "Z:\\etc");
  map("C=" + (base / "c").string());
  // Without Z:, /etc lies under no drive root and so has no platform name.
  EXPECT_EQ(pl::dos::host_to_dos("/etc"), std::nullopt);
  // A host name that contains a backslash cannot be written as a platform path.
  EXPECT_EQ(pl::dos::host_to_dos((base / "c/a\\b").string()), std::nullopt);
}

TEST_F(DriveTest, ThreadsShareOneConsistentCurrentDirectory) {
  make_dir("c/one");
  make_dir("c/two");
  std::atomic<bool> bad{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Odd threads set one and even threads set two. Every read must give one whole name, never a
    // mix or an empty string, so a torn update shows up as bad.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        DosSetCurrentDir(t % 2 ? "C:\\one" : "C:\\two");
        std::string dir = current_dir(3);
        if (dir != "one" && dir != "two") bad = true;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(bad);
}
