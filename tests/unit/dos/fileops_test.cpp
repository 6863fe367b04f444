/*
 * Tests deleting, moving and making directories through the platform calls on DriveTest's C:
 * drive. A delete is expected to move the file into a trash made of files/ and info/ directories
 * under XDG_DATA_HOME, or into a top-directory .Trash-<uid> on another file system, and to write a
 * .trashinfo entry that names the original path. decoded_path reads that Path line back so tests
 * can compare it with the host path. MIVOR_DELDIR turns the trash off and makes a delete final,
 * and tests set it only around the call.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "dos/trash.h"
#include "drive_fixture.h"

namespace {

// The original path a .trashinfo entry names, decoded as a Trash reader decodes it.
std::string decoded_path(const std::string& info) {
  // Only a Path line with a newline on both sides matches.
  std::smatch m;
  if (!std::regex_search(info, m, std::regex("\nPath=([^\n]*)\n"))) return "<no Path>";
  std::string enc = m[1], out;
  for (size_t i = 0; i < enc.size(); ++i) {
    if (enc[i] == '%' && i + 2 < enc.size()) {
      // Two hex digits after '%' give one byte, so "%20" becomes a space and "%25" a percent sign.
      out += static_cast<char>(std::stoi(enc.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += enc[i];
    }
  }
  return out;
}

}  // namespace

TEST_F(DriveTest, DeleteMovesFilesIntoTheTrashWithReadableEntries) {
  // The name holds a space, '%', '#' and two non-ASCII bytes; each must survive the trip into the
  // trash and back out of the Path line.
  const std::string name = "a b%#\xC3\xA9.txt";
  auto file = make_file("c/" + name, "first");
  ASSERT_EQ(DosDelete(("C:\\" + name).c_str()), NO_ERROR);
  EXPECT_FALSE(fs::exists(file));
  fs::path trash = base / "data/Trash";
  // The file keeps its name in files/, and its entry in info/ adds .trashinfo to that name.
  EXPECT_EQ(read(trash / "files" / name), "first");
  std::string info = read(trash / "info" / (name + ".trashinfo"));
  EXPECT_TRUE(info.starts_with("[Trash Info]\n")) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n"))) << info;
  EXPECT_NE(info.find("Path=" + pl::dos::percent_encode(file.string())), std::string::npos);
  EXPECT_EQ(pl::dos::percent_encode("/x/a b%.txt"), "/x/a%20b%25.txt");
  EXPECT_EQ(decoded_path(info), file.string());

  // A second file of the same name gets its own entry; the first stays restorable.
  make_file("c/" + name, "second");
  // C:'s current directory is still the root, so the bare name refers to the same file.
  ASSERT_EQ(DosDelete(name.c_str()), NO_ERROR);
  int entries = 0;
  for (auto& e : fs::directory_iterator(trash / "info")) {
    ++entries;
    EXPECT_EQ(decoded_path(read(e.path())), file.string());
  }
  EXPECT_EQ(entries, 2);
  // The first trashed copy keeps the plain name, so the second was stored under another name, with
  // its own info entry naming the same original path.
  EXPECT_EQ(read(trash / "files" / name), "first");
}

TEST_F(DriveTest, DeleteKeepsWhatThePlatformProtects) {
  auto ro = make_file("c/ro.txt");
  fs::permissions(ro, fs::perms::owner_read);
  make_dir("c/dir");
  EXPECT_EQ(DosDelete("ro.txt"), ERROR_ACCESS_DENIED);
  // Force-delete, which skips the trash, still refuses a read-only file.
  EXPECT_EQ(DosForceDelete("ro.txt"), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(fs::exists(ro));
  EXPECT_EQ(DosDelete("dir"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DosDelete("missing"), ERROR_FILE_NOT_FOUND);
  // A missing last part gives FILE_NOT_FOUND; a missing directory before it gives PATH_NOT_FOUND.
  EXPECT_EQ(DosDelete("nodir\\missing"), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(fs::exists(base / "data/Trash/files/ro.txt"));
}

TEST_F(DriveTest, DeleteWithoutTheTrashRemovesForGood) {
  ::setenv("MIVOR_DELDIR", "off", 1);
  auto file = make_file("c/gone.txt");
  EXPECT_EQ(DosDelete("gone.txt"), NO_ERROR);
  ::unsetenv("MIVOR_DELDIR");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(base / "data/Trash/files/gone.txt"));
}

TEST_F(DriveTest, MoveRenamesOnOneDriveOnly) {
  make_dir("d");
  map("C=" + (base / "c").string() + ";D=" + (base / "d").string());
  make_file("c/old.txt", "o");
  make_file("c/other.txt", "keep");
  // A move is a rename within one drive, so a target on D: is refused before anything is moved.
  EXPECT_EQ(DosMove("old.txt", "D:\\old.txt"), ERROR_NOT_SAME_DEVICE);
  // OTHER.TXT matches the existing other.txt regardless of case, so the move refuses to overwrite
  // it.
  EXPECT_EQ(DosMove("old.txt", "OTHER.TXT"), ERROR_FILE_EXISTS);
  EXPECT_EQ(read(base / "c/other.txt"), "keep");
  ASSERT_EQ(DosMove("OLD.TXT", "New.txt"), NO_ERROR);
  EXPECT_EQ(read(base / "c/New.txt"), "o");
  // Source and target name the same file; the case-only rename must still happen and leave no
  // New.txt behind.
  ASSERT_EQ(DosMove("new.txt", "NEW.TXT"), NO_ERROR);  // only the letter case changes
  EXPECT_TRUE(fs::exists(base / "c/NEW.TXT"));
  EXPECT_FALSE(fs::exists(base / "c/New.txt"));
  EXPECT_EQ(DosMove("missing", "x"), ERROR_FILE_NOT_FOUND);
  make_dir("c/sub");
  ASSERT_EQ(DosSetCurrentDir("sub"), NO_ERROR);
  // The source is reached through ".." from sub, and the relative target lands in the current
  // directory, sub.
  EXPECT_EQ(DosMove("..\\NEW.TXT", "here.txt"), NO_ERROR);
  EXPECT_TRUE(fs::exists(base / "c/sub/here.txt"));
}

TEST_F(DriveTest, DirectoriesAreMadeAndRemovedWithThePlatformsCodes) {
  EXPECT_EQ(DosCreateDir("Work", nullptr), NO_ERROR);
  EXPECT_TRUE(fs::is_directory(base / "c/Work"));
  EXPECT_EQ(DosCreateDir("WORK", nullptr), ERROR_ACCESS_DENIED);  // exists, in another case
  make_file("c/file");
  EXPECT_EQ(DosCreateDir("file", nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DosCreateDir("no\\such", nullptr), ERROR_PATH_NOT_FOUND);

  make_file("c/Work/inner");
  EXPECT_EQ(DosDeleteDir("work"), ERROR_ACCESS_DENIED);  // not empty
  fs::remove(base / "c/Work/inner");
  ASSERT_EQ(DosSetCurrentDir("work"), NO_ERROR);
  // Work is C:'s current directory, so deleting it is refused with its own code until the current
  // directory moves up.
  EXPECT_EQ(DosDeleteDir("C:\\WORK"), ERROR_CURRENT_DIRECTORY);
  ASSERT_EQ(DosSetCurrentDir(".."), NO_ERROR);
  EXPECT_EQ(DosDeleteDir("work"), NO_ERROR);
  EXPECT_FALSE(fs::exists(base / "c/Work"));
  EXPECT_EQ(DosDeleteDir("work"), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(DosDeleteDir("\\"), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(fs::exists(base / "c"));
}

TEST_F(DriveTest, DiskSpaceIsCountedInSixtyFourBits) {
  ULONGLONG free_bytes = 0, total = 0;
  ASSERT_EQ(PlQueryDiskSpace(3, &free_bytes, &total), NO_ERROR);
  FSALLOCATE fsa;
  ASSERT_EQ(DosQueryFSInfo(0, FSIL_ALLOC, &fsa, sizeof fsa), NO_ERROR);
  // unit is the bytes in one allocation unit, sectors per unit times bytes per sector, worked out
  // in 64 bits.
  ULONGLONG unit = ULONGLONG{fsa.cSectorUnit} * fsa.cbSector;
  // The unit count must equal total rounded down to whole units. For example, with a 4096-byte
  // unit and 10000 total bytes, cUnit is 2 and both sides are 8192.
  EXPECT_EQ(ULONGLONG{fsa.cUnit} * unit, total / unit * unit);
  EXPECT_GT(total, 0u);
  // 12 bytes is less than sizeof(FSALLOCATE), so the size error is returned.
  EXPECT_EQ(DosQueryFSInfo(0, FSIL_ALLOC, &fsa, 12), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(DosQueryFSInfo(0, 2, &fsa, sizeof fsa), ERROR_INVALID_LEVEL);
}

TEST_F(DriveTest, DeleteOnAnotherFileSystemUsesItsTopDirectoryTrash) {
  // /dev/shm is a file system of its own on most machines; the test leaves nothing behind there.
  std::string uid = std::to_string(::getuid());
  fs::path shm = "/dev/shm", own_trash = shm / (".Trash-" + uid);
  struct stat a, b;
  // The test runs only where /dev/shm is on a different device than base, is writable and has no
  // trash yet, so no existing trash there is touched.
  if (::stat(shm.c_str(), &a) != 0 || ::stat(base.c_str(), &b) != 0 || a.st_dev == b.st_dev ||
      ::access(shm.c_str(), W_OK) != 0 || fs::exists(own_trash) || fs::exists(shm / ".Trash"))
    GTEST_SKIP() << "no separate, untouched file system at /dev/shm";
  std::string dir = (shm / "mivor-trash-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  std::ofstream(dir + "/f.txt") << "data";
  map("C=" + (base / "c").string() + ";D=" + dir);
  // D: is a fresh directory on that other file system, so the file goes into /dev/shm's own
  // .Trash-<uid> and not into the data home.
  EXPECT_EQ(DosDelete("D:\\F.TXT"), NO_ERROR);
  std::string info = read(own_trash / "info/f.txt.trashinfo");
  std::string moved = read(own_trash / "files/f.txt");
  // Both files are read before cleanup and checked after it, so /dev/shm is cleaned up even when
  // the expectations fail.
  fs::remove_all(own_trash);
  fs::remove_all(dir);
  EXPECT_EQ(moved, "data");
  // In a top-directory trash the Path is relative to that top directory: here, the temporary
  // directory's name followed by /f.txt.
  EXPECT_EQ(decoded_path(info), fs::path(dir).filename().string() + "/f.txt");  // relative to the top directory
}

// A trash that cannot take the file leaves it where it is and says so; a delete for good is
// had only by turning the trash off.
TEST_F(DriveTest, DeleteWithoutAUsableTrashDeletesNothing) {
  struct Case {
    const char* what;
    void (*spoil)(const fs::path& data);
    bool needs_permissions;  // a privileged user writes into any directory
  } cases[] = {
      {"trash is a file", [](const fs::path& data) { std::ofstream(data / "Trash") << "x"; }, false},
      {"trash is a link",
       [](const fs::path& data) {
         fs::create_directories(data / "elsewhere/files");
         fs::create_directories(data / "elsewhere/info");
         fs::create_directory_symlink(data / "elsewhere", data / "Trash");
       },
       false},
      {"trash without files and info, not writable",
       [](const fs::path& data) {
         fs::create_directories(data / "Trash");
         fs::permissions(data / "Trash", fs::perms::owner_read | fs::perms::owner_exec);
       },
       true},
      {"data home read-only",
       [](const fs::path& data) { fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec); }, true},
  };
  for (const auto& c : cases) {
    // Root ignores permission bits, so the cases that depend on them would spoil nothing and are
    // skipped.
    if (c.needs_permissions && ::geteuid() == 0) continue;
    fs::path data = base / "data";
    std::error_code ec;
    // Owner permissions are restored first so remove_all can enter directories that a previous
    // case made read-only; the error_code overloads keep a missing directory from throwing.
    fs::permissions(data, fs::perms::owner_all, fs::perm_options::add, ec);
    if (fs::exists(data / "Trash")) fs::permissions(data / "Trash", fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(data, ec);
    fs::create_directories(data);
    c.spoil(data);
    fs::path file = make_file("c/keep.txt", "kept");
    EXPECT_EQ(DosDelete("C:\\keep.txt"), ERROR_NOT_SUPPORTED) << c.what;
    EXPECT_EQ(read(file), "kept") << c.what;
    // The trash behind the link was complete, yet nothing was moved into it.
    EXPECT_FALSE(fs::exists(data / "elsewhere/files/keep.txt")) << c.what;
    fs::permissions(data, fs::perms::owner_all, fs::perm_options::add, ec);
    ::setenv("MIVOR_DELDIR", "0", 1);
    // With the trash turned off, the same file is deleted for good whatever state the trash is in.
    EXPECT_EQ(DosDelete("C:\\keep.txt"), NO_ERROR) << c.what;
    ::unsetenv("MIVOR_DELDIR");
    EXPECT_FALSE(fs::exists(file)) << c.what;
  }
}
