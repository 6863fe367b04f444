/*
 * Tests directory searches. DosFindFirst opens a handle, DosFindNext gives one entry per call
 * until ERROR_NO_MORE_FILES, and DosFindClose ends the search. FindTest adds to DriveTest's C: a
 * plain file, a read-only file, a hidden file, a plain and a hidden directory, and files marked
 * system and archived through the user.DOSATTRIB extended attribute where the file system allows
 * it. The tests cover attribute selection, reported sizes and times, handle errors, buffers too
 * small for an entry, and large searches that are ended early or by killing their thread without
 * leaving a helper thread behind.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "base/thread_core.h"
#include "drive_fixture.h"
#include "tests/unit/base/kill_time.h"

using namespace std::chrono_literals;

namespace {

// Every entry one search yields, by name.
std::set<std::string> list(const char* spec, ULONG attributes, APIRET* first_rc = nullptr) {
  std::set<std::string> names;
  HDIR h = HDIR_CREATE;
  FILEFINDBUF3 buf;
  ULONG count = 1;
  // One entry is asked for per call. The first result goes to first_rc when it is given, and the
  // search is closed even when DosFindFirst failed.
  APIRET rc = DosFindFirst(spec, &h, attributes, &buf, sizeof buf, &count, FIL_STANDARD);
  if (first_rc) *first_rc = rc;
  while (rc == NO_ERROR) {
    EXPECT_EQ(count, 1u);
    names.insert(buf.achName);
    rc = DosFindNext(h, &buf, sizeof buf, &count);
  }
  // Any error other than the end of the listing fails the test here.
  EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
  DosFindClose(h);
  return names;
}

}  // namespace

class FindTest : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    make_file("c/plain.txt");
    // The owner read bit alone makes locked.txt read-only, and names starting with '.' count as
    // hidden.
    fs::permissions(make_file("c/locked.txt"), fs::perms::owner_read);
    make_file("c/.hidden");
    make_dir("c/dir");
    make_dir("c/.hdir");
    auto sys = make_file("c/system.sys");
    auto arc = make_file("c/archived.dat");
    // The values written are the FILE_SYSTEM and FILE_ARCHIVED bits in hex. xattrs stays false
    // when the file system refuses user attributes, and the tests that need them are skipped.
    xattrs = ::setxattr(sys.c_str(), "user.DOSATTRIB", "0x4", 3, 0) == 0 &&
             ::setxattr(arc.c_str(), "user.DOSATTRIB", "0x20", 4, 0) == 0;
  }
  bool xattrs = false;
};

TEST_F(FindTest, IncludeAndMustHaveBytesSelectExactly) {
  if (!xattrs) GTEST_SKIP() << "no user extended attributes on this file system";
  using S = std::set<std::string>;
  // Entries that are plain, read-only or archived are listed whatever the word; hidden, system and
  // directory entries need their bit.
  const S always{"plain.txt", "locked.txt", "archived.dat"};
  auto with = [&](S more) {
    more.insert(always.begin(), always.end());
    return more;
  };
  // 0x37 is read-only, hidden, system, directory and archived together (0x01 + 0x02 + 0x04 + 0x10
  // + 0x20). A MUST_HAVE bit keeps only entries that carry that attribute, and the last rows show
  // that it also includes them without the plain bit.
  struct Case {
    ULONG word;
    S found;
  } cases[] = {
      {0x0000, always},
      {FILE_READONLY | FILE_ARCHIVED, always},
      {FILE_DIRECTORY, with({"dir"})},
      {FILE_HIDDEN, with({".hidden"})},
      {FILE_SYSTEM, with({"system.sys"})},
      {FILE_HIDDEN | FILE_DIRECTORY, with({"dir", ".hdir", ".hidden"})},
      {0x37, with({"dir", ".hdir", ".hidden", "system.sys"})},
      {FILE_DIRECTORY | MUST_HAVE_DIRECTORY, S{"dir"}},
      {0x37 | MUST_HAVE_DIRECTORY, S{"dir", ".hdir"}},
      {0x37 | MUST_HAVE_HIDDEN, S{".hidden", ".hdir"}},
      {0x37 | MUST_HAVE_HIDDEN | MUST_HAVE_DIRECTORY, S{".hdir"}},
      {MUST_HAVE_READONLY, S{"locked.txt"}},
      {MUST_HAVE_ARCHIVED, S{"archived.dat"}},
      {MUST_HAVE_SYSTEM, S{"system.sys"}},  // a must-have bit includes its attribute
      {MUST_HAVE_DIRECTORY, S{"dir"}},
  };
  for (const auto& c : cases) EXPECT_EQ(list("C:\\*.*", c.word), c.found) << std::hex << c.word;
}

TEST_F(FindTest, ReportsAttributesSizesAndOneEntryPerCall) {
  make_file("c/dir/sized.bin", std::string(1234, 'z'));
  HDIR h = HDIR_CREATE;
  FILEFINDBUF3 buf;
  ULONG count = 5;  // asking for more still gives one
  ASSERT_EQ(DosFindFirst("C:\\DIR\\SIZED.*", &h, 0, &buf, sizeof buf, &count, FIL_STANDARD), NO_ERROR);
  EXPECT_EQ(count, 1u);
  EXPECT_STREQ(buf.achName, "sized.bin");
  // cchName is the name's length without the terminator, 9 for sized.bin.
  EXPECT_EQ(buf.cchName, 9);
  EXPECT_EQ(buf.cbFile, 1234u);
  EXPECT_EQ(buf.attrFile, 0u);
  EXPECT_GE(buf.fdateLastWrite.year, 45);  // 2025 and later
  EXPECT_EQ(DosFindNext(h, &buf, sizeof buf, &count), ERROR_NO_MORE_FILES);
  EXPECT_EQ(DosFindClose(h), NO_ERROR);
  // A closed handle is no longer valid, so a second close fails.
  EXPECT_EQ(DosFindClose(h), ERROR_INVALID_HANDLE);

  // Large files do not wrap.
  ::truncate(make_file("c/big.img").c_str(), 5ll << 30);
  // HDIR_CREATE asks for a new handle again; h still held the closed one.
  h = HDIR_CREATE;
  ASSERT_EQ(DosFindFirst("big.img", &h, 0, &buf, sizeof buf, &count, FIL_STANDARD), NO_ERROR);
  // 5 << 30 is 5368709120, more than 32 bits can hold, so the size must come through unwrapped.
  EXPECT_EQ(buf.cbFile, 5ull << 30);
  DosFindClose(h);

  FILESTATUS3 st;
  ASSERT_EQ(DosQueryPathInfo("C:\\BIG.IMG", FIL_STANDARD, &st, sizeof st), NO_ERROR);
  EXPECT_EQ(st.cbFile, 5ull << 30);
  ASSERT_EQ(DosQueryPathInfo(".HIDDEN", FIL_STANDARD, &st, sizeof st), NO_ERROR);
  // .hidden reports only the hidden bit, and locked.txt only the read-only bit.
  EXPECT_EQ(st.attrFile, ULONG{FILE_HIDDEN});
  ASSERT_EQ(DosQueryPathInfo("locked.txt", FIL_STANDARD, &st, sizeof st), NO_ERROR);
  EXPECT_EQ(st.attrFile, ULONG{FILE_READONLY});
  EXPECT_EQ(DosQueryPathInfo("nothing", FIL_STANDARD, &st, sizeof st), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DosQueryPathInfo("nowhere\\nothing", FIL_STANDARD, &st, sizeof st), ERROR_PATH_NOT_FOUND);
}

TEST_F(FindTest, DotEntriesOnlyBelowTheRoot) {
  // The drive root lists no "." or "..". dir holds no subdirectories, so the two dot entries are
  // the only directories below it.
  EXPECT_EQ(list("C:\\*.*", FILE_DIRECTORY | MUST_HAVE_DIRECTORY), std::set<std::string>{"dir"});
  EXPECT_EQ(list("C:\\DIR\\*.*", FILE_DIRECTORY | MUST_HAVE_DIRECTORY), (std::set<std::string>{".", ".."}));
  ASSERT_EQ(DosSetCurrentDir("dir"), NO_ERROR);
  EXPECT_EQ(list("*", FILE_DIRECTORY), (std::set<std::string>{".", ".."}));
}

TEST_F(FindTest, HandlesAndBadInput) {
  HDIR a = HDIR_CREATE, b = HDIR_CREATE;
  FILEFINDBUF3 buf;
  ULONG count = 1;
  ASSERT_EQ(DosFindFirst("*.txt", &a, 0, &buf, sizeof buf, &count, FIL_STANDARD), NO_ERROR);
  ASSERT_EQ(DosFindFirst("*.txt", &b, 0, &buf, sizeof buf, &count, FIL_STANDARD), NO_ERROR);
  EXPECT_NE(a, b);  // a new handle per search
  DosFindClose(a);
  DosFindClose(b);

  HDIR h = HDIR_CREATE;
  // A pattern that matches nothing gives NO_MORE_FILES from the first call.
  EXPECT_EQ(DosFindFirst("*.none", &h, 0, &buf, sizeof buf, &count, FIL_STANDARD), ERROR_NO_MORE_FILES);
  EXPECT_EQ(DosFindFirst("nodir\\*.*", &h, 0, &buf, sizeof buf, &count, FIL_STANDARD), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(DosFindFirst("Q:\\*.*", &h, 0, &buf, sizeof buf, &count, FIL_STANDARD), ERROR_INVALID_DRIVE);
  // A: always counts as present but has no medium, while Q: is not mapped at all.
  EXPECT_EQ(DosFindFirst("A:\\*.*", &h, 0, &buf, sizeof buf, &count, FIL_STANDARD), ERROR_NOT_READY);
  EXPECT_EQ(DosFindFirst("*.*", &h, 0, &buf, sizeof buf, &count, 7), ERROR_INVALID_LEVEL);
  EXPECT_EQ(DosFindNext(12345, &buf, sizeof buf, &count), ERROR_INVALID_HANDLE);

  // A buffer too small for the entry's name keeps the entry for a larger one.
  make_file("c/" + std::string(200, 'n'));
  h = HDIR_CREATE;
  // 100 bytes cannot hold the 200-character name. The first call fails but leaves the handle open
  // with the entry kept for the next call.
  ASSERT_EQ(DosFindFirst("nnn*", &h, 0, &buf, 100, &count, FIL_STANDARD), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(DosFindNext(h, &buf, sizeof buf, &count), NO_ERROR);
  EXPECT_EQ(std::string(buf.achName), std::string(200, 'n'));
  DosFindClose(h);

  // Host names without a platform spelling are not listed.
  make_file("c/back\\slash");
  // A host name containing a backslash has no platform spelling, so it is skipped.
  EXPECT_EQ(list("back*", 0).size(), 0u);
}

TEST_F(FindTest, AKilledThreadsSearchesAreClosed) {
  // handle stays 0 until the thread's search is open.
  std::atomic<HDIR> handle{0};
  TID tid = pl::start_thread(
      [&] {
        HDIR h = HDIR_CREATE;
        FILEFINDBUF3 buf;
        ULONG count = 1;
        if (DosFindFirst("C:\\*.*", &h, 0x37, &buf, sizeof buf, &count, FIL_STANDARD) == NO_ERROR) handle = h;
        DosSleep(60000);
      },
      0);
  ASSERT_NE(tid, 0u);
  while (handle == 0) std::this_thread::sleep_for(1ms);
  // The extra wait lets the thread reach DosSleep before it is killed.
  std::this_thread::sleep_for(5ms);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(DosKillThread(tid), NO_ERROR);
  while (pl::find_thread(tid) && std::chrono::steady_clock::now() - start < 2s) std::this_thread::sleep_for(1ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, test::kKillEndsWithin);
  FILEFINDBUF3 buf;
  ULONG count = 1;
  // The killed thread's search handle must have been closed along with the thread.
  EXPECT_EQ(DosFindNext(handle, &buf, sizeof buf, &count), ERROR_INVALID_HANDLE);
}

// A listing's packed times agree with localtime_r for every time, around the clock changes of
// zones with whole-hour, half-hour and southern summer times and at the ends of the packed range.
TEST_F(FindTest, PackedTimesAreTheLocalTimesAcrossClockChanges) {
  // TZ is saved here and restored at the end, since the test changes it for each zone.
  const char* old_tz = ::getenv("TZ");
  std::string saved = old_tz ? old_tz : "";
  // Each clock change is probed from a little over a day before it to a day after it, including
  // both sides of half-hour and whole-hour shifts.
  std::vector<time_t> times;
  // 2024-03-31 01:00 UTC (Europe), 2024-04-06 15:00 UTC (Lord Howe), 2024-10-27 01:00 UTC (Europe)
  for (time_t change : {time_t{1711846800}, time_t{1712415600}, time_t{1729990800}})
    for (time_t d : {-90000, -86400, -3601, -3600, -1801, -1800, -1, 0, 1, 1799, 1800, 3599, 3600, 86399, 86400})
      times.push_back(change + d);
  // These add single instants near and on the ends of the packed range, plus two other fixed
  // instants.
  for (time_t edge : {time_t{0}, time_t{315532800}, time_t{315532799}, time_t{4354819198}, time_t{4354819200},
                      time_t{1735689599}, time_t{951782400}})
    times.push_back(edge);
  for (const char* zone : {"Europe/Berlin", "Australia/Lord_Howe", "America/Sao_Paulo", "UTC", "Asia/Kolkata"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    // Files are written afresh for each zone, because the expected packed values depend on TZ when
    // the listing runs.
    make_dir("c/times");
    for (size_t i = 0; i < times.size(); ++i) {
      auto path = make_file("c/times/t" + std::to_string(i));
      // Access and modification times are both set, so the last-access date can be checked as
      // well.
      struct timespec ts[2] = {{times[i], 0}, {times[i], 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
    }
    HDIR h = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    size_t seen = 0;
    APIRET rc = DosFindFirst("C:\\TIMES\\T*", &h, 0, &buf, sizeof buf, &count, FIL_STANDARD);
    while (rc == NO_ERROR) {
      // Names are 't' followed by the index, so skipping the first character gives the position in
      // times.
      time_t t = times[std::stoul(buf.achName + 1)];
      struct tm tm {};
      ::localtime_r(&t, &tm);
      // Years outside 1980 to 2107, the packed range, are pinned to its ends instead of wrapping.
      int year = std::clamp(tm.tm_year + 1900, 1980, 2107);
      bool pinned = year != tm.tm_year + 1900;
      FDATE date = pinned ? FDATE{} : FDATE{USHORT(tm.tm_mday), USHORT(tm.tm_mon + 1), USHORT(year - 1980)};
      // Seconds are stored halved, so 59 seconds become 29 two-second units.
      FTIME time = pinned ? FTIME{} : FTIME{USHORT(tm.tm_sec / 2), USHORT(tm.tm_min), USHORT(tm.tm_hour)};
      // Before the range the value is day 1 of month 1 with year field 0 and a zero time. After
      // it, the value is day 31 of month 12 with year field 127, time 23:59 and 29 two-second
      // units.
      if (pinned && year == 1980) date = FDATE{1, 1, 0};
      if (pinned && year == 2107) date = FDATE{31, 12, 127}, time = FTIME{29, 59, 23};
      const auto& got = buf.fdateLastWrite;
      const auto& at = buf.ftimeLastWrite;
      auto fields = [](FDATE d, FTIME t) {
        return std::vector<int>{d.year, d.month, d.day, t.hours, t.minutes, t.twosecs};
      };
      // Comparing vectors shows all six fields when they differ.
      EXPECT_EQ(fields(got, at), fields(date, time))
          << zone << " " << t;
      EXPECT_EQ(buf.fdateLastAccess.day, got.day) << zone << " " << t;
      ++seen;
      rc = DosFindNext(h, &buf, sizeof buf, &count);
    }
    DosFindClose(h);
    // Every file must be listed exactly once per zone.
    EXPECT_EQ(seen, times.size()) << zone;
    fs::remove_all(base / "c/times");
  }
  if (old_tz) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

namespace {

// Counts this process's threads by their entries under /proc/self/task.
int threads_of_process() {
  int n = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Waits a little for a finished helper thread to be gone from the process.
int threads_settled(int expected) {
  // Polls up to 200 times, about a millisecond apart, and returns the last count for the caller to
  // compare.
  int n = threads_of_process();
  for (int i = 0; i < 200 && n != expected; ++i) {
    std::this_thread::sleep_for(1ms);
    n = threads_of_process();
  }
  return n;
}

}  // namespace

// Large enough that the file system's answers are gathered ahead of the caller: every entry
// still comes in the directory's own order, with its own size and attributes, one per call.
TEST_F(FindTest, ALargeDirectoryGivesEveryEntryInTheDirectorysOrder) {
  make_dir("c/many");
  constexpr int kFiles = 3000;
  for (int i = 0; i < kFiles; ++i) {
    // For example, i = 0 gives ".f0.dat". Every seventh name is hidden, every third ends in .dat
    // and the rest in .txt, and sizes run from 0 to 96 bytes.
    std::string name = (i % 7 == 0 ? ".f" : "f") + std::to_string(i) + (i % 3 ? ".txt" : ".dat");
    auto path = make_file("c/many/" + name, std::string(static_cast<size_t>(i % 97), 'q'));
    // Every 11th file is marked archived where attributes work, every 13th is read-only, and every
    // 50th index also adds a directory dN.
    if (xattrs && i % 11 == 0) ::setxattr(path.c_str(), "user.DOSATTRIB", "0x20", 4, 0);
    if (i % 13 == 0) fs::permissions(path, fs::perms::owner_read);
    if (i % 50 == 0) make_dir("c/many/d" + std::to_string(i));
  }
  struct Expected {
    std::string name;
    uint64_t size;
    ULONG attr;
  };
  // Walks the directory with readdir in its raw order and derives each entry's attributes from
  // lstat, the leading dot and the extended attribute, the same way the listing must.
  auto expected_for = [&](bool (*wanted)(const std::string&, ULONG)) {
    std::vector<Expected> out;
    DIR* d = ::opendir((base / "c/many").c_str());
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      std::string host = (base / "c/many" / name).string();
      struct stat st;
      ::lstat(host.c_str(), &st);
      ULONG attr = 0;
      if (S_ISDIR(st.st_mode)) attr |= FILE_DIRECTORY;
      // "." and ".." are not counted as hidden even though they start with a dot.
      if (name[0] == '.' && name != "." && name != "..") attr |= FILE_HIDDEN;
      if (!(st.st_mode & S_IWUSR)) attr |= FILE_READONLY;
      char v[16];
      // Any 4-byte value counts as archived; here only the "0x20" written above has that length.
      if (::getxattr(host.c_str(), "user.DOSATTRIB", v, sizeof v) == 4) attr |= FILE_ARCHIVED;
      if (wanted(name, attr)) out.push_back({name, static_cast<uint64_t>(st.st_size), attr});
    }
    ::closedir(d);
    return out;
  };
  // Collects entries in the order the search gives them. With small_every set, after every
  // that-many entries a 30-byte buffer is tried first and must fail with count 0 without using up
  // the next entry.
  auto listed = [](const char* spec, ULONG attributes, ULONG small_every) {
    std::vector<Expected> out;
    HDIR h = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    APIRET rc = DosFindFirst(spec, &h, attributes, &buf, sizeof buf, &count, FIL_STANDARD);
    while (rc == NO_ERROR) {
      EXPECT_EQ(count, 1u);
      out.push_back({buf.achName, buf.cbFile, buf.attrFile});
      // Now and then a buffer too small for the next name: the entry waits, none is lost.
      if (small_every && out.size() % small_every == 0) {
        EXPECT_EQ(DosFindNext(h, &buf, 30, &count), ERROR_BUFFER_OVERFLOW);
        EXPECT_EQ(count, 0u);
      }
      rc = DosFindNext(h, &buf, sizeof buf, &count);
    }
    EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(h), NO_ERROR);
    return out;
  };
  // Names must agree position by position, so a reordered, lost or doubled entry fails at its
  // index.
  auto same = [](const std::vector<Expected>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].name, want[i].name) << i;
      EXPECT_EQ(got[i].size, want[i].size) << got[i].name;
      EXPECT_EQ(got[i].attr, want[i].attr) << got[i].name;
    }
  };
  // Read-only and archived entries need no bit; directories are left out and hidden files
  // included.
  same(listed("C:\\MANY\\*.*", FILE_HIDDEN | FILE_READONLY | FILE_ARCHIVED, 0),
       expected_for([](const std::string&, ULONG a) { return !(a & FILE_DIRECTORY); }));
  // With no bits, hidden entries and directories drop out, and every 17th entry also runs into the
  // too-small buffer.
  same(listed("C:\\MANY\\*.txt", 0, 17),
       expected_for([](const std::string& n, ULONG a) {
         return !(a & (FILE_DIRECTORY | FILE_HIDDEN)) && n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0;
       }));
  same(listed("C:\\MANY\\*", FILE_HIDDEN | FILE_DIRECTORY | MUST_HAVE_READONLY, 0),
       expected_for([](const std::string&, ULONG a) { return (a & FILE_READONLY) != 0; }));
  // Including hidden entries and directories lists everything readdir gives, the dot entries too,
  // since this is below the root.
  same(listed("C:\\MANY\\*", FILE_HIDDEN | FILE_DIRECTORY, 0),
       expected_for([](const std::string&, ULONG) { return true; }));
}

// A large search closed early, or ended with its thread's kill, leaves no thread behind.
TEST_F(FindTest, ALargeSearchEndedEarlyLeavesNoHelperBehind) {
  make_dir("c/many");
  for (int i = 0; i < 5000; ++i) make_file("c/many/f" + std::to_string(i));
  // The thread count before any large search; every ended search must return to it.
  int before = threads_of_process();
  for (int stop_after : {1, 300, 2000}) {
    HDIR h = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst("C:\\MANY\\*", &h, 0, &buf, sizeof buf, &count, FIL_STANDARD), NO_ERROR);
    // stop_after entries are read in all, the first of them by DosFindFirst, before the search is
    // closed.
    for (int i = 1; i < stop_after; ++i) ASSERT_EQ(DosFindNext(h, &buf, sizeof buf, &count), NO_ERROR);
    EXPECT_EQ(DosFindClose(h), NO_ERROR);
    EXPECT_EQ(threads_settled(before), before) << stop_after;
  }

  std::atomic<int> seen{0};
  TID tid = pl::start_thread(
      [&] {
        HDIR h = HDIR_CREATE;
        FILEFINDBUF3 buf;
        ULONG count = 1;
        APIRET rc = DosFindFirst("C:\\MANY\\*", &h, 0, &buf, sizeof buf, &count, FIL_STANDARD);
        // The thread reads 401 entries and reports 1 only if every call succeeded, so the kill
        // comes in the middle of the listing.
        for (int i = 0; rc == NO_ERROR && i < 400; ++i) rc = DosFindNext(h, &buf, sizeof buf, &count);
        seen = rc == NO_ERROR ? 1 : -1;
        DosSleep(60000);
      },
      0);
  ASSERT_NE(tid, 0u);
  while (seen == 0) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(seen, 1);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(DosKillThread(tid), NO_ERROR);
  while (pl::find_thread(tid) && std::chrono::steady_clock::now() - start < 2s) std::this_thread::sleep_for(1ms);
  // The thread must be gone within two seconds of the kill, with no helper thread left over.
  EXPECT_FALSE(pl::find_thread(tid));
  EXPECT_EQ(threads_settled(before), before);
}
