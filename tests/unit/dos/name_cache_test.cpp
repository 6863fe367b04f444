// The listings kept for case-insensitive lookup never answer for a directory as it was: every
// change another program makes is seen by the very next lookup.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drive_fixture.h"

namespace {

// One change to the file system, made by another process.
struct Change {
  enum Kind { create, remove, rename, make_dir, link, remove_tree };
  Change(Kind k, std::string first, std::string second = "") : kind(k), a(std::move(first)), b(std::move(second)) {}
  Kind kind;
  std::string a, b;  // below the test's directory (link: a is the link, b what it holds)
};

// Runs the changes in a child process, so the platform learns of them only as of any other program.
void in_other_process(const fs::path& dir, const std::vector<Change>& changes) {
  std::vector<std::pair<std::string, std::string>> paths;
  for (const auto& c : changes) paths.emplace_back((dir / c.a).string(), c.b.empty() ? "" : (dir / c.b).string());
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int failed = 0;
    for (size_t i = 0; i < changes.size(); ++i) {
      const char* a = paths[i].first.c_str();
      switch (changes[i].kind) {
        case Change::create: {
          int fd = ::open(a, O_WRONLY | O_CREAT | O_EXCL, 0644);
          failed |= fd < 0 || ::write(fd, "theirs", 6) != 6;
          ::close(fd);
          break;
        }
        case Change::remove: failed |= ::unlink(a) != 0; break;
        case Change::rename: failed |= ::rename(a, paths[i].second.c_str()) != 0; break;
        case Change::make_dir: failed |= ::mkdir(a, 0755) != 0; break;
        case Change::link: failed |= ::symlink(changes[i].b.c_str(), a) != 0; break;
        case Change::remove_tree: {
          std::error_code ec;
          failed |= fs::remove_all(a, ec) == 0 || ec;
          break;
        }
      }
    }
    ::_exit(failed);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process could not make its changes";
}

}  // namespace

TEST_F(DriveTest, LookupSeesWhatAnotherProgramChangedJustBefore) {
  struct Case {
    const char* what;
    std::vector<std::string> before;  // entries of the directory when the platform lists it
    std::vector<Change> change;
    const char* lookup;
    const char* found;  // on-disk name the lookup comes to; nullptr when none
  };
  const Case cases[] = {
      {"a name appears", {}, {{Change::create, "report.txt"}}, "REPORT.TXT", "report.txt"},
      {"a name goes", {"Report.txt"}, {{Change::remove, "Report.txt"}}, "REPORT.TXT", nullptr},
      {"a name changes case", {"Report.txt"}, {{Change::rename, "Report.txt", "REPORT.txt"}}, "report.TXT", "REPORT.txt"},
      {"a twin appears", {"twin"}, {{Change::create, "TWIN"}}, "Twin", nullptr},
      {"a twin goes", {"twin", "TWIN"}, {{Change::remove, "TWIN"}}, "Twin", "twin"},
      {"a name moves in", {}, {{Change::create, "../Moved.Txt"}, {Change::rename, "../Moved.Txt", "Moved.Txt"}},
       "MOVED.TXT", "Moved.Txt"},
      {"a name moves out", {"Gone.Txt"}, {{Change::rename, "Gone.Txt", "../Gone.Txt"}}, "GONE.TXT", nullptr},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = "row" + std::to_string(++row);
    make_dir("c/" + dir);
    for (const auto& name : c.before) make_file("c/" + dir + "/" + name, "ours");
    pl::dos::HostPath p;
    // A lookup that misses by exact name, so that the platform reads the directory now.
    ASSERT_EQ(pl::dos::resolve_path("C:\\" + dir + "\\PRIMING", p), NO_ERROR);
    ASSERT_EQ(pl::dos::resolve_path("C:\\" + dir + "\\" + c.lookup, p), NO_ERROR);
    in_other_process(base / "c" / dir, c.change);
    ASSERT_EQ(pl::dos::resolve_path("C:\\" + dir + "\\" + c.lookup, p), NO_ERROR);
    EXPECT_EQ(p.exists, c.found != nullptr);
    if (c.found) {
      EXPECT_EQ(p.dos(), "C:\\" + dir + "\\" + c.found);
    }
  }
}

TEST_F(DriveTest, LookupSeesADirectoryReplacedByAnother) {
  make_file("c/work/Old.txt", "ours");
  pl::dos::HostPath p;
  ASSERT_EQ(pl::dos::resolve_path("C:\\WORK\\NEW.TXT", p), NO_ERROR);
  EXPECT_FALSE(p.exists);
  in_other_process(base / "c",
                   {{Change::rename, "work", "work.old"}, {Change::make_dir, "work"}, {Change::create, "work/New.txt"}});
  ASSERT_EQ(pl::dos::resolve_path("C:\\WORK\\NEW.TXT", p), NO_ERROR);
  ASSERT_TRUE(p.exists);
  EXPECT_EQ(p.dos(), "C:\\work\\New.txt");
  ASSERT_EQ(pl::dos::resolve_path("C:\\WORK\\OLD.TXT", p), NO_ERROR);
  EXPECT_FALSE(p.exists);
  ASSERT_EQ(pl::dos::resolve_path("C:\\WORK.OLD\\OLD.TXT", p), NO_ERROR);
  EXPECT_EQ(p.dos(), "C:\\work.old\\Old.txt");
}

TEST_F(DriveTest, ACopyReplacesWhatAnotherProgramJustCreatedInAnotherCase) {
  make_file("c/src/a.txt", "new content");
  make_dir("c/dst");
  // Copies into the directory, so that it is listed and the listing is in use.
  ASSERT_EQ(DosCopy("C:\\src\\a.txt", "C:\\dst", 0), NO_ERROR);
  ASSERT_EQ(DosCopy("C:\\src\\a.txt", "C:\\dst\\B.TXT", 0), NO_ERROR);
  in_other_process(base / "c/dst", {{Change::create, "notes.TXT"}});

  EXPECT_EQ(DosCopy("C:\\src\\a.txt", "C:\\dst\\NOTES.txt", 0), ERROR_FILE_EXISTS);
  EXPECT_EQ(read(base / "c/dst/notes.TXT"), "theirs");
  ASSERT_EQ(DosCopy("C:\\src\\a.txt", "C:\\dst\\NOTES.txt", DCPY_EXISTING), NO_ERROR);
  EXPECT_EQ(read(base / "c/dst/notes.TXT"), "new content");  // replaced under its own name
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(base / "c/dst")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.TXT", "a.txt", "notes.TXT"}));
}

TEST_F(DriveTest, AWalkSeesTheDirectoriesOnItsWayAsAnotherProgramLeftThem) {
  // Each row walks C:\rowN\Work\Sub\File.txt typed in capitals, so that the steps are taken and
  // kept, then another program changes a directory on the way, then the same walk again.
  struct Case {
    const char* what;
    std::vector<Change> change;  // below c/rowN
    APIRET rc;
    const char* dos;      // where the walk comes to when rc is 0
    const char* content;  // the file's content there; nullptr when it does not exist
  };
  const Case cases[] = {
      {"a directory replaced by another",
       {{Change::rename, "Work", "Work.old"}, {Change::make_dir, "Work"}, {Change::make_dir, "Work/Sub"},
        {Change::create, "Work/Sub/File.txt"}},
       NO_ERROR, "Work\\Sub\\File.txt", "theirs"},
      {"a directory renamed away", {{Change::rename, "Work", "Elsewhere"}}, ERROR_PATH_NOT_FOUND, nullptr, nullptr},
      {"a directory removed", {{Change::remove_tree, "Work/Sub"}}, ERROR_PATH_NOT_FOUND, nullptr, nullptr},
      {"an exact twin appears on the way", {{Change::make_dir, "WORK"}}, ERROR_PATH_NOT_FOUND, nullptr, nullptr},
      {"a second twin makes the name ambiguous", {{Change::make_dir, "work"}}, ERROR_PATH_NOT_FOUND, nullptr, nullptr},
      {"a directory becomes a link out of the drive",
       {{Change::rename, "Work/Sub", "Work/Sub.old"}, {Change::link, "Work/Sub", "OUTSIDE"}}, ERROR_ACCESS_DENIED,
       nullptr, nullptr},
      {"a directory becomes a link within the drive",
       {{Change::rename, "Work/Sub", "Work/Other"}, {Change::link, "Work/Sub", "Other"}}, NO_ERROR,
       "Work\\Sub\\File.txt", "ours"},
  };
  make_file("outside/File.txt", "secret");
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = "row" + std::to_string(++row);
    make_file("c/" + dir + "/Work/Sub/File.txt", "ours");
    std::string path = "C:\\" + dir + "\\WORK\\SUB\\FILE.TXT";
    pl::dos::HostPath p;
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(pl::dos::resolve_path(path, p), NO_ERROR);
      ASSERT_TRUE(p.exists);
    }
    std::vector<Change> change = c.change;
    for (auto& ch : change)
      if (ch.kind == Change::link && ch.b == "OUTSIDE") ch.b = (base / "outside").string();
    in_other_process(base / "c" / dir, change);
    APIRET rc = pl::dos::resolve_path(path, p);
    EXPECT_EQ(rc, c.rc);
    if (rc == NO_ERROR && c.dos) {
      EXPECT_EQ(p.dos(), "C:\\" + dir + "\\" + c.dos);
      EXPECT_EQ(p.exists, c.content != nullptr);
      if (c.content) {
        EXPECT_EQ(read(p.host), c.content);
      }
    }
    // A copy by the same way goes where the walk goes, or nowhere.
    make_file("c/new.txt", "copied");
    std::string target = "C:\\" + dir + "\\WORK\\SUB\\NEW.TXT";
    EXPECT_EQ(DosCopy("C:\\NEW.TXT", target.c_str(), 0), c.rc);
  }
  EXPECT_FALSE(fs::exists(base / "outside/NEW.TXT"));
  EXPECT_FALSE(fs::exists(base / "outside/new.txt"));
}

TEST_F(DriveTest, AWalkSeesTheDriveRootReplaced) {
  make_file("c/Old.txt", "old root");
  pl::dos::HostPath p;
  for (int i = 0; i < 2; ++i) ASSERT_EQ(pl::dos::resolve_path("C:\\OLD.TXT", p), NO_ERROR);
  EXPECT_TRUE(p.exists);
  in_other_process(base, {{Change::rename, "c", "c.old"}, {Change::make_dir, "c"}, {Change::create, "c/New.txt"}});
  ASSERT_EQ(pl::dos::resolve_path("C:\\OLD.TXT", p), NO_ERROR);
  EXPECT_FALSE(p.exists);
  ASSERT_EQ(pl::dos::resolve_path("C:\\NEW.TXT", p), NO_ERROR);
  EXPECT_TRUE(p.exists);
  EXPECT_EQ(p.dos(), "C:\\New.txt");
  // And a root that is gone answers "not ready", as a drive without its directory does.
  in_other_process(base, {{Change::rename, "c", "c.gone"}});
  EXPECT_EQ(pl::dos::resolve_path("C:\\NEW.TXT", p), ERROR_NOT_READY);
}

TEST_F(DriveTest, AWalkSeesAFileSystemMountedOnItsWay) {
  // The walk, in capitals, keeps its steps and a listing of Sub; then another program mounts a
  // file system on Sub, which inotify does not report. Mounting needs a privilege: where the test
  // runs without it, there is nothing to see.
  make_file("c/Work/Sub/File.txt", "underneath");
  fs::path sub = base / "c/Work/Sub";
  pl::dos::HostPath p;
  for (int i = 0; i < 2; ++i) ASSERT_EQ(pl::dos::resolve_path("C:\\WORK\\SUB\\FILE.TXT", p), NO_ERROR);
  ASSERT_TRUE(p.exists);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::mount("mivor-test", sub.c_str(), "tmpfs", 0, nullptr) != 0) ::_exit(errno == EPERM ? 2 : 1);
    int fd = ::open((sub / "Mounted.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ::_exit(fd >= 0 && ::write(fd, "on top", 6) == 6 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no privilege to mount";
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{sub};
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(pl::dos::resolve_path("C:\\WORK\\SUB\\FILE.TXT", p), NO_ERROR);
  EXPECT_FALSE(p.exists);
  ASSERT_EQ(pl::dos::resolve_path("C:\\WORK\\SUB\\MOUNTED.TXT", p), NO_ERROR);
  ASSERT_TRUE(p.exists);
  EXPECT_EQ(read(p.host), "on top");
  EXPECT_EQ(p.dos(), "C:\\Work\\Sub\\Mounted.txt");
}

TEST_F(DriveTest, AChildProcessLeavesItsParentsReportsAlone) {
  // A child shares the parent's inotify instance; a lookup there must not take the report of a
  // change that the parent still has to see.
  make_file("c/shared/Old.txt", "ours");
  pl::dos::HostPath p;
  ASSERT_EQ(pl::dos::resolve_path("C:\\SHARED\\PRIMING", p), NO_ERROR);  // the listing is kept now
  make_file("c/shared/New.txt", "theirs");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    pl::dos::HostPath q;
    bool ok = pl::dos::resolve_path("C:\\SHARED\\NEW.TXT", q) == NO_ERROR && q.exists;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(pl::dos::resolve_path("C:\\SHARED\\NEW.TXT", p), NO_ERROR);
  EXPECT_TRUE(p.exists);
  EXPECT_EQ(p.dos(), "C:\\shared\\New.txt");
}

TEST_F(DriveTest, ADirectoryResolvedAgainByTheSameTextFollowsEveryChange) {
  // Each row resolves the same text a few times (so that the walk is kept and reused), then
  // something changes what the text means, and the text must lead where a fresh walk leads.
  struct Case {
    const char* what;
    const char* text;            // rowN stands for the row's directory
    const char* start;           // the current directory below C:\rowN while the text is resolved
    const char* moved;           // this process's change: the new current directory; nullptr when none
    std::vector<Change> change;  // another process's change, below c/rowN
    const char* dos;             // below C:\rowN, where the text leads then; nullptr when nowhere
  };
  const Case cases[] = {
      {"the current directory changes", "SUB", "Work", "Work\\Sub", {}, "Work\\Sub\\Sub"},
      {"the current directory changes to where the name is missing", "SUB", "Work", "", {}, nullptr},
      {"the current drive's directory changes for a path of its own", "C:SUB", "Work", "Work\\Sub", {},
       "Work\\Sub\\Sub"},
      {"a directory on the way replaced", "C:\\rowN\\WORK\\SUB", "", nullptr,
       {{Change::rename, "Work", "Work.old"}, {Change::make_dir, "Work"}, {Change::make_dir, "Work/sub"}},
       "Work\\sub"},
      {"the directory renamed away", "WORK\\SUB", "", nullptr, {{Change::rename, "Work/Sub", "Work/Gone"}}, nullptr},
      {"an exact twin appears", "WORK", "", nullptr, {{Change::make_dir, "WORK"}}, "WORK"},
      {"a second twin makes the name ambiguous", "WORK\\SUB", "", nullptr, {{Change::make_dir, "Work/sub"}}, nullptr},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = "row" + std::to_string(++row);
    make_dir("c/" + dir + "/Work/Sub/Sub");
    std::string text = c.text;
    if (auto at = text.find("rowN"); at != std::string::npos) text.replace(at, 4, dir);
    auto below = [&](const char* rel) { return "C:\\" + dir + (*rel ? "\\" : "") + rel; };
    if (c.moved) {
      // Both current directories are walked and kept first, so that only the change tells them apart.
      ASSERT_EQ(DosSetCurrentDir(below(c.moved).c_str()), NO_ERROR);
    }
    ASSERT_EQ(DosSetCurrentDir(below(c.start).c_str()), NO_ERROR);
    pl::dos::HostPath p;
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(pl::dos::resolve_path(text, p), NO_ERROR);
      ASSERT_TRUE(p.exists);
    }
    if (c.moved) {
      ASSERT_EQ(DosSetCurrentDir(below(c.moved).c_str()), NO_ERROR);
    } else {
      in_other_process(base / "c" / dir, c.change);
    }
    ASSERT_EQ(pl::dos::resolve_path(text, p), NO_ERROR);
    EXPECT_EQ(p.exists, c.dos != nullptr);
    if (c.dos) {
      EXPECT_EQ(p.dos(), below(c.dos));
    }
    ASSERT_EQ(DosSetCurrentDir("C:\\"), NO_ERROR);
  }
  // A drive map loaded afresh puts the same text elsewhere.
  make_dir("c/Same/Inner");
  make_dir("other/Same/Inner");
  pl::dos::HostPath p;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(pl::dos::resolve_path("C:\\SAME\\INNER", p), NO_ERROR);
  map("C=" + (base / "other").string());
  ASSERT_EQ(pl::dos::resolve_path("C:\\SAME\\INNER", p), NO_ERROR);
  EXPECT_EQ(p.host, (base / "other/Same/Inner").string());
}
