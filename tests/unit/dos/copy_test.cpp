/*
 * Exercises DosCopy on drives mapped to host directories: replacing an existing target, refusals
 * that would lose data, appending, per-thread progress reports, a drive with a set capacity,
 * copies killed mid-way, copies to new names, and how the source name is looked up. Replacing
 * copies write into a temporary named with the ".mivor-copy-" prefix, while copies to a new name
 * may instead hold an unnamed file that shows only as a descriptor. The kill tests share one
 * pattern: run DosCopy on a platform thread, wait until such a file appears, call DosKillThread,
 * then wait until find_thread no longer knows the thread. After that they check that no name or
 * descriptor is left and that the old target is untouched.
 */
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "base/thread_core.h"
#include "drive_fixture.h"
#include "tests/unit/base/kill_time.h"

using namespace std::chrono_literals;

namespace {

// Counts the copy's temporaries in dir. Used both to see that a copy is under way and, after it
// ends, that nothing was left behind.
int temp_files_in(const fs::path& dir) {
  int n = 0;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(".mivor-copy-")) ++n;
  return n;
}

// Returns the first temporary found, or an empty path when there is none.
fs::path temp_file_in(const fs::path& dir) {
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(".mivor-copy-")) return e.path();
  return {};
}

// Real data throughout, so that every chunk is read and written as a user's file would be.
void write_random_file(const fs::path& path, size_t mib) {
  // One MiB is 131072 words of 64 bits. The fixed seed makes the data the same on every run.
  std::vector<uint64_t> block((1u << 20) / sizeof(uint64_t));
  std::mt19937_64 rng(5);
  for (auto& w : block) w = rng();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  for (size_t i = 0; i < mib; ++i) {
    // Putting the chunk index in the first word makes each MiB differ from the others.
    block[0] = i;
    // A short or failed write fails the test instead of leaving a smaller file.
    ASSERT_EQ(::write(fd, block.data(), 1u << 20), 1 << 20);
  }
  ::close(fd);
}

// Shared by the test and the copy thread; returned is atomic because the test polls it while the
// thread runs.
struct CopyJob {
  const char* from;
  const char* to;
  std::atomic<bool> returned{false};
};

// Has the entry signature DosCreateThread takes; param carries the address of the test's CopyJob.
void copy_job(ULONG_PTR param) {
  auto* job = reinterpret_cast<CopyJob*>(param);
  DosCopy(job->from, job->to, DCPY_EXISTING);
  job->returned = true;  // never reached: the kill unwinds the copy
}

}  // namespace

TEST_F(DriveTest, CopyReplacesIntoDirectoriesAndKeepsModeAndTimes) {
  auto src = make_file("c/src/report.txt", "new content");
  fs::permissions(src, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The first entry is the access time and the second the modification time; the second is checked
  // after the copy.
  struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
  ::utimensat(AT_FDCWD, src.c_str(), times, 0);
  make_file("c/dst/REPORT.TXT", "old");

  // The directory already holds the same name in another case, so without DCPY_EXISTING the copy
  // is refused.
  EXPECT_EQ(DosCopy("C:\\src\\report.txt", "C:\\dst", 0), ERROR_FILE_EXISTS);
  EXPECT_EQ(read(base / "c/dst/REPORT.TXT"), "old");
  // "DST" differs in case from the host's "dst" and still finds the directory.
  ASSERT_EQ(DosCopy("C:\\src\\report.txt", "C:\\DST", DCPY_EXISTING), NO_ERROR);
  EXPECT_EQ(read(base / "c/dst/REPORT.TXT"), "new content");  // the existing name, case kept
  EXPECT_FALSE(fs::exists(base / "c/dst/report.txt"));
  struct stat st;
  ASSERT_EQ(::stat((base / "c/dst/REPORT.TXT").c_str(), &st), 0);
  // 0600 for the owner plus 0040 for the group makes 0640, so the source's mode came across.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);

  ASSERT_EQ(DosCopy("C:\\src\\report.txt", "C:\\dst\\renamed.txt", 0), NO_ERROR);
  EXPECT_EQ(read(base / "c/dst/renamed.txt"), "new content");
  // A clean replace renames or removes its temporary.
  EXPECT_EQ(temp_files_in(base / "c/dst"), 0);
}

TEST_F(DriveTest, CopyRefusesWhatWouldLoseData) {
  make_file("c/a.txt", "a");
  fs::permissions(make_file("c/ro.txt", "keep"), fs::perms::owner_read);
  make_dir("c/d");
  // The target was made read-only (0400), so even DCPY_EXISTING must not overwrite it.
  EXPECT_EQ(DosCopy("a.txt", "ro.txt", DCPY_EXISTING), ERROR_ACCESS_DENIED);
  EXPECT_EQ(read(base / "c/ro.txt"), "keep");
  // "A.TXT" names the same file as "a.txt"; the copy is refused before the file could be emptied.
  EXPECT_EQ(DosCopy("a.txt", "A.TXT", DCPY_EXISTING), ERROR_ACCESS_DENIED);  // onto itself
  EXPECT_EQ(read(base / "c/a.txt"), "a");
  EXPECT_EQ(DosCopy("missing", "x", 0), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DosCopy("a.txt", "nodir\\x", 0), ERROR_PATH_NOT_FOUND);
  // A directory as the source is refused as access denied.
  EXPECT_EQ(DosCopy("d", "e", 0), ERROR_ACCESS_DENIED);
  EXPECT_EQ(temp_files_in(base / "c"), 0);
}

TEST_F(DriveTest, CopyAppendsWhenAsked) {
  make_file("c/head", "head+");
  make_file("c/tail", "tail");
  ASSERT_EQ(DosCopy("tail", "head", DCPY_APPEND), NO_ERROR);
  EXPECT_EQ(read(base / "c/head"), "head+tail");
}

// Globals, because PlSetCopyProgress takes a plain function with no context argument.
static std::vector<std::pair<ULONGLONG, ULONGLONG>> g_reports;
static VOID Record_Progress(ULONGLONG done, ULONGLONG size) { g_reports.emplace_back(done, size); }

TEST_F(DriveTest, ACopyReportsHowFarItHasComeInsideTheFile) {
  // 24 MiB, that is 25165824 bytes.
  const size_t size = 24u << 20;  // several of the copy's steps
  make_file("c/big.bin", std::string(size, 'b'));
  g_reports.clear();
  ASSERT_EQ(PlSetCopyProgress(Record_Progress), NO_ERROR);
  ASSERT_EQ(DosCopy("C:\\BIG.BIN", "C:\\COPY.BIN", 0), NO_ERROR);
  ASSERT_FALSE(g_reports.empty());
  ULONGLONG last = 0;
  for (auto [done, whole] : g_reports) {
    EXPECT_EQ(whole, size);
    // Together with the next check, no report ever gives the full size.
    EXPECT_GT(done, last);  // always further, never the whole file before it is in place
    EXPECT_LT(done, size);
    last = done;
  }
  // other threads and a cleared report hear nothing
  g_reports.clear();
  // A copy on another thread must not reach this thread's callback.
  std::thread([] { DosCopy("C:\\BIG.BIN", "C:\\OTHER.BIN", 0); }).join();
  ASSERT_EQ(PlSetCopyProgress(nullptr), NO_ERROR);
  ASSERT_EQ(DosCopy("C:\\BIG.BIN", "C:\\THIRD.BIN", 0), NO_ERROR);
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(DriveTest, CopyOntoAFullMediumLeavesTheOldTarget) {
  make_dir("fd");
  // Drive A is given a capacity of 65536 bytes, which its reported space follows.
  map("C=" + (base / "c").string() + ";A=" + (base / "fd").string() + ",capacity=65536");
  make_file("c/big", std::string(50000, 'B'));
  make_file("fd/keep", std::string(20000, 'k'));
  make_file("fd/target", "old target");

  // 50000 bytes do not fit beside the existing files, so the copy fails and the old target stays.
  EXPECT_EQ(DosCopy("C:\\big", "A:\\target", DCPY_EXISTING), ERROR_DISK_FULL);
  EXPECT_TRUE(read(base / "fd/target") == "old target");
  EXPECT_EQ(temp_files_in(base / "fd"), 0);

  ULONGLONG free_bytes = 0, total = 0;
  ASSERT_EQ(PlQueryDiskSpace(1, &free_bytes, &total), NO_ERROR);
  EXPECT_EQ(total, 65536u);
  // Space is counted in 512-byte units: keep's 20000 bytes take 20480 and target's 10 bytes take
  // 512, leaving 65536 - 20480 - 512 = 44544.
  EXPECT_EQ(free_bytes, 65536u - 20480u - 512u);
  FSALLOCATE fsa;
  ASSERT_EQ(DosQueryFSInfo(1, FSIL_ALLOC, &fsa, sizeof fsa), NO_ERROR);
  // The allocation figures multiplied back give the same byte counts as PlQueryDiskSpace.
  EXPECT_EQ(ULONGLONG{fsa.cSectorUnit} * fsa.cUnitAvail * fsa.cbSector, free_bytes);
  EXPECT_EQ(ULONGLONG{fsa.cSectorUnit} * fsa.cUnit * fsa.cbSector, total);

  make_file("c/fits", std::string(30000, 'f'));
  // 30000 bytes round up to 30208, below the 44544 free, so the copy fits; the file keeps its
  // source name in the root.
  EXPECT_EQ(DosCopy("C:\\fits", "A:\\", 0), NO_ERROR);
  EXPECT_EQ(read(base / "fd/fits").size(), 30000u);
}

TEST_F(DriveTest, AKilledCopyRemovesItsTemporaryFile) {
  // Large enough that the copy is still running when the kill comes (sparse: quick to make).
  auto src = make_file("c/huge.bin");
  // Extending to 4 GiB with truncate makes a sparse file that is quick to create but slow to copy.
  ASSERT_EQ(::truncate(src.c_str(), 4ll << 30), 0);
  make_file("c/out/huge.bin", "previous version");

  std::atomic<bool> returned{false};
  TID tid = pl::start_thread(
      [&] {
        DosCopy("C:\\huge.bin", "C:\\out", DCPY_EXISTING);
        returned = true;  // never reached: the kill unwinds the copy
      },
      0);
  ASSERT_NE(tid, 0u);
  auto deadline = std::chrono::steady_clock::now() + 5s;
  // Waits up to 5 s for the copy to create its temporary.
  while (temp_files_in(base / "c/out") == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100us);
  // Exactly one temporary means the copy is still running.
  ASSERT_EQ(temp_files_in(base / "c/out"), 1) << "the copy ended before it could be killed";
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(DosKillThread(tid), NO_ERROR);
  while (pl::find_thread(tid) && std::chrono::steady_clock::now() - start < 5s) std::this_thread::sleep_for(100us);
  EXPECT_LT(std::chrono::steady_clock::now() - start, test::kKillEndsWithin);
  // Still false: the thread was ended by the kill, not by the copy finishing.
  EXPECT_FALSE(returned);
  EXPECT_EQ(read(base / "c/out/huge.bin"), "previous version");
  EXPECT_EQ(temp_files_in(base / "c/out"), 0);
}

TEST_F(DriveTest, AKillEndsALargeCopyOfRealDataAtOnce) {
  // The worker's way: started by DosCreateThread from a thread the platform did not start, killed
  // by DosKillThread late in the copy, when the temporary file is large and costly to free.
  make_dir("c/out");
  // 768 MiB of random data, so every chunk really has to be read and written.
  write_random_file(base / "c/big.bin", 768);
  make_file("c/out/big.bin", "previous version");
  fs::path out = base / "c/out";

  CopyJob job{"C:\\big.bin", "C:\\out"};
  TID tid = 0;
  ASSERT_EQ(DosCreateThread(&tid, copy_job, reinterpret_cast<ULONG_PTR>(&job), 0, 32768), NO_ERROR);
  int watch = -1;
  struct stat st {};
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline && !job.returned) {
    fs::path temp = temp_file_in(out);
    // Keeping a descriptor on the temporary lets the test see its size and link count after its
    // name is gone.
    if (watch < 0 && !temp.empty()) watch = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    // Waits until at least 512 of the 768 MiB are written, late in the copy.
    if (watch >= 0 && ::fstat(watch, &st) == 0 && st.st_size >= (512ll << 20)) break;
    std::this_thread::sleep_for(200us);
  }
  ASSERT_GE(watch, 0);
  ASSERT_GE(st.st_size, 512ll << 20) << "the copy ended before it could be killed";

  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(DosKillThread(tid), NO_ERROR);
  while (pl::find_thread(tid) && std::chrono::steady_clock::now() - start < 5s) std::this_thread::sleep_for(100us);
  auto ended = std::chrono::steady_clock::now() - start;
  int left = temp_files_in(out);
  EXPECT_LT(ended, test::kKillEndsWithin);
  EXPECT_EQ(left, 0) << "the temporary file outlived its thread";
  EXPECT_FALSE(job.returned);

  // Nothing writes to the abandoned file any more, and no name leads to it.
  ASSERT_EQ(::fstat(watch, &st), 0);
  off_t size_at_end = st.st_size;
  // A link count of 0 means no name leads to the file; only the watch descriptor still holds it.
  EXPECT_EQ(st.st_nlink, 0u);
  std::this_thread::sleep_for(30ms);
  ASSERT_EQ(::fstat(watch, &st), 0);
  // The size stays the same after 30 ms, so nothing writes to the file any more.
  EXPECT_EQ(st.st_size, size_at_end);
  ::close(watch);
  EXPECT_EQ(read(out / "big.bin"), "previous version");
}

// Descriptors of this process open on files in dir that have no name (a copy's unnamed new file).
int unnamed_files_in(const fs::path& dir) {
  int n = 0;
  // Each entry in /proc/self/fd is a link to an open file; the link of a deleted file ends with "
  // (deleted)".
  for (auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    std::string target = fs::read_symlink(e.path(), ec).string();
    // A file opened with O_TMPFILE appears in Linux as "dir/#inode (deleted)", which this match
    // selects.
    if (!ec && target.starts_with(dir.string() + "/#") && target.ends_with(" (deleted)")) ++n;
  }
  return n;
}

TEST_F(DriveTest, AKilledCopyToANewNameLeavesNothingNamed) {
  auto src = make_file("c/huge.bin");
  ASSERT_EQ(::truncate(src.c_str(), 4ll << 30), 0);
  make_dir("c/out");
  fs::path out = base / "c/out";

  std::atomic<bool> returned{false};
  TID tid = pl::start_thread(
      [&] {
        DosCopy("C:\\huge.bin", "C:\\out", 0);
        returned = true;  // never reached: the kill unwinds the copy
      },
      0);
  ASSERT_NE(tid, 0u);
  auto deadline = std::chrono::steady_clock::now() + 5s;
  // A copy to a new name may hold either an unnamed file or a named temporary, so both are
  // counted.
  while (unnamed_files_in(out) + temp_files_in(out) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100us);
  ASSERT_EQ(unnamed_files_in(out) + temp_files_in(out), 1) << "the copy ended before it could be killed";
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(DosKillThread(tid), NO_ERROR);
  while (pl::find_thread(tid) && std::chrono::steady_clock::now() - start < 5s) std::this_thread::sleep_for(100us);
  EXPECT_LT(std::chrono::steady_clock::now() - start, test::kKillEndsWithin);
  EXPECT_FALSE(returned);
  // Empty means neither the target nor a temporary got a name.
  EXPECT_TRUE(fs::is_empty(out)) << "a name was left in the target directory";
  // The abandoned file is released by a helper; it may take a moment, but it must go.
  deadline = std::chrono::steady_clock::now() + 5s;
  while (unnamed_files_in(out) > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(unnamed_files_in(out), 0);
}

TEST_F(DriveTest, ACopyToANewNameAppearsCompleteAndRefusesANameTakenMeanwhile) {
  make_file("c/a.txt", std::string(300000, 'a'));
  make_dir("c/out");
  ASSERT_EQ(DosCopy("C:\\a.txt", "C:\\out\\b.txt", 0), NO_ERROR);
  EXPECT_EQ(read(base / "c/out/b.txt"), std::string(300000, 'a'));
  struct stat st;
  ASSERT_EQ(::stat((base / "c/out/b.txt").c_str(), &st), 0);
  // Exactly one name, so no temporary name is still linked to the file.
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_EQ(unnamed_files_in(base / "c/out"), 0);
  // The mode comes whole, also bits the creation mask would take away, and so do the times.
  for (mode_t mode : {0640u, 0666u, 0444u}) {
    auto src = make_file("c/m" + std::to_string(mode), "m");
    ASSERT_EQ(::chmod(src.c_str(), mode), 0);
    struct timespec times[2] = {{1000000000, 0}, {1200000000, 5}};
    ::utimensat(AT_FDCWD, src.c_str(), times, 0);
    std::string from = "C:\\m" + std::to_string(mode);
    ASSERT_EQ(DosCopy(from.c_str(), "C:\\out", 0), NO_ERROR) << mode;
    ASSERT_EQ(::stat((base / "c/out" / ("m" + std::to_string(mode))).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    // The nanoseconds of the modification time come across too.
    EXPECT_EQ(st.st_mtim.tv_nsec, 5);
  }
  // Without DCPY_EXISTING an existing target stays as it is.
  make_file("c/out/c.txt", "mine");
  // Without DCPY_EXISTING an existing target is refused and left as it was.
  EXPECT_EQ(DosCopy("C:\\a.txt", "C:\\out\\c.txt", 0), ERROR_FILE_EXISTS);
  EXPECT_EQ(read(base / "c/out/c.txt"), "mine");
  EXPECT_EQ(temp_files_in(base / "c/out"), 0);
}

TEST_F(DriveTest, ACopyToANewNameWorksWithAndWithoutThePrivilegeToLinkByDescriptor) {
  // The child drops CAP_DAC_READ_SEARCH (a root test run has it, others do not); kernels before
  // 6.10 then refuse to link by descriptor and the unnamed file goes in through /proc. Either way
  // every copy arrives complete under its name.
  make_file("c/a.txt", "content");
  make_dir("c/out");
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "without the privilege" : "as the test runs");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (drop) {
        // Version 3 uses two data structs to hold 64 capability bits; pid 0 means the calling
        // thread.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) ::_exit(3);
        // Clears only CAP_DAC_READ_SEARCH from the effective set and leaves the other
        // capabilities.
        for (auto& d : data) d.effective &= ~(1u << CAP_DAC_READ_SEARCH);
        if (::syscall(SYS_capset, &header, data) != 0) ::_exit(3);
      }
      // Each child copies to its own names, so the checks after the loop can tell the two runs
      // apart.
      bool ok = DosCopy("C:\\a.txt", drop ? "C:\\out\\second.txt" : "C:\\out\\first.txt", 0) == NO_ERROR &&
                DosCopy("C:\\a.txt", drop ? "C:\\out\\fourth.txt" : "C:\\out\\third.txt", 0) == NO_ERROR;
      ::_exit(ok ? 0 : 1);
    }
    // The parent waits for the child; exit code 3 means the capability calls failed and 1 means a
    // copy failed.
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
  }
  for (const char* name : {"first.txt", "second.txt", "third.txt", "fourth.txt"})
    EXPECT_EQ(read(base / "c/out" / name), "content") << name;
  EXPECT_EQ(unnamed_files_in(base / "c/out"), 0);
}

TEST_F(DriveTest, ACopyFindsItsSourceAsEveryLookupWould) {
  make_file("c/src/Plain.txt", "plain");
  make_file("c/src/twin", "lower");
  make_file("c/src/TWIN", "upper");
  make_file("c/src/pair", "first");
  make_file("c/src/PAIR", "second");
  make_dir("c/src/Folder");
  make_file("c/outside.txt", "out of the drive");
  fs::create_symlink(base / "c/src/Plain.txt", base / "c/src/inner-link");
  fs::create_symlink(base / "c/outside.txt", base / "c/src/outer-link");
  // Drive C is mapped to c/src, so outside.txt and the link to it lie outside the drive.
  map("C=" + (base / "c/src").string() + ";D=" + (base / "d").string());
  make_dir("d");
  // Each row gives a source as a program would name it, the code DosCopy must return, and the
  // expected content on success.
  struct Case {
    const char* source;
    APIRET rc;
    const char* content;  // of the copy when rc is 0
  } cases[] = {
      {"C:\\Plain.txt", NO_ERROR, "plain"},
      {"C:\\PLAIN.TXT", NO_ERROR, "plain"},
      {"PLAIN.TXT", NO_ERROR, "plain"},
      {"C:PLAIN.TXT", NO_ERROR, "plain"},
      {"C:\\Folder\\..\\plain.txt", NO_ERROR, "plain"},
      {"C:\\TWIN", NO_ERROR, "upper"},  // the exact name first
      {"C:\\Twin", ERROR_FILE_NOT_FOUND, nullptr},  // two candidates, neither exact
      {"C:\\Pair", ERROR_FILE_NOT_FOUND, nullptr},  // listed now, and still two
      {"C:\\INNER-LINK", NO_ERROR, "plain"},
      {"C:\\OUTER-LINK", ERROR_ACCESS_DENIED, nullptr},
      {"C:\\FOLDER", ERROR_ACCESS_DENIED, nullptr},
      {"C:\\MISSING", ERROR_FILE_NOT_FOUND, nullptr},
      {"C:\\NOWHERE\\PLAIN.TXT", ERROR_PATH_NOT_FOUND, nullptr},
  };
  // The row number gives each case its own target, so no row finds an earlier copy.
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    std::string target = "D:\\copy" + std::to_string(++row);
    EXPECT_EQ(DosCopy(c.source, target.c_str(), 0), c.rc);
    fs::path copy = base / "d" / ("copy" + std::to_string(row));
    // A failed lookup must not create a target file.
    EXPECT_EQ(fs::exists(copy), c.content != nullptr);
    if (c.content) {
      EXPECT_EQ(read(copy), c.content);
    }
  }
  // The content and status are the file's as it is when the copy opens it.
  make_file("c/src/Plain.txt", "rewritten, longer than before");
  // The rewritten, longer content shows that the copy reads the file as it is now.
  ASSERT_EQ(DosCopy("C:\\PLAIN.TXT", "D:\\again", 0), NO_ERROR);
  EXPECT_EQ(read(base / "d/again"), "rewritten, longer than before");
}
