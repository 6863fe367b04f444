// The undelete utility run as the command processor runs it: a program of its own, with the
// drive map inherited and the current drive given by its working directory, on trashes that the
// platform's delete, a freedesktop trash tool and the test itself filled.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tests/unit/dos/drive_fixture.h"

namespace {

struct Result {
  int rc = -1;
  std::string out, err;
};

std::string beside_test(const char* name) {
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return name;
  exe[n] = '\0';
  return (fs::path(exe).parent_path() / name).string();
}

std::string drain(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

// Runs program with args in dir, with the environment of the test (drive map, trash home).
Result run(const std::string& program, const std::vector<std::string>& args, const fs::path& dir) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  Result r;
  r.err = drain(err[0]);  // small outputs: the pipes cannot fill up in turn
  r.out = drain(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class Undelete : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    ::setenv("HOME", base.c_str(), 1);
    fs::create_directories(base / "d");
    map("C=" + (base / "c").string() + ";D=" + (base / "d").string());
  }
  Result undelete(const std::vector<std::string>& args, const fs::path& dir) {
    return run(beside_test("undelete"), args, dir);
  }
  Result list(const std::string& drive_dir = "c") { return undelete({"/l", "/s", "\\*"}, base / drive_dir); }
  Result restore(const std::string& name) { return undelete({name, "/A"}, base / "c"); }
  // Deletes as Mivor deletes: into the trash.
  void trash(const std::string& dos, const std::string& content) {
    std::string rel(1, static_cast<char>(dos[0] | 0x20));
    for (char ch : dos.substr(2)) rel += ch == '\\' ? '/' : ch;
    make_file(rel, content);
    ASSERT_EQ(DosDelete(dos.c_str()), NO_ERROR) << dos;
  }
  fs::path home_trash() const { return base / "data/Trash"; }
  // An entry written into the home trash by hand: files/NAME and its info text.
  void entry(const std::string& name, const std::string& info, const std::string& content = "x") {
    fs::create_directories(home_trash() / "files");
    fs::create_directories(home_trash() / "info");
    std::ofstream(home_trash() / "files" / name, std::ios::binary) << content;
    std::ofstream(home_trash() / "info" / (name + ".trashinfo"), std::ios::binary) << info;
  }
  static std::string info(const std::string& path, const std::string& date = "2026-01-02T03:04:05") {
    return "[Trash Info]\nPath=" + path + "\nDeletionDate=" + date + "\n";
  }
  std::string listed(const std::vector<std::string>& names, char drive = 'C') const {
    std::string text = std::string("UNDELETE - deleted files on drive ") + drive + ":\n\n";
    for (const auto& n : names) text += n + "\n";
    return text;
  }
};

TEST_F(Undelete, ListsTheTrashedFilesOfTheCurrentDrive) {
  trash("C:\\work\\a.txt", "a");
  trash("C:\\b c.txt", "b");
  trash("D:\\d.txt", "d");
  Result c = list();
  EXPECT_EQ(c.rc, 0) << c.err;
  EXPECT_EQ(c.out, listed({"C:\\b c.txt", "C:\\work\\a.txt"}));
  // The current drive is the one the working directory lies on, also deeper in it.
  fs::create_directories(base / "d/sub");
  Result d = undelete({"/L", "/S", "\\*"}, base / "d/sub");
  EXPECT_EQ(d.out, listed({"D:\\d.txt"}, 'D'));
  // Without /S only the named directory's own names.
  Result top = undelete({"/l", "\\*.txt"}, base / "c");
  EXPECT_EQ(top.out, listed({"C:\\b c.txt"}));
}

TEST_F(Undelete, ADriveThatCannotBeListedGivesItsErrorOnLineTwo) {
  map("C=" + (base / "missing").string() + ";D=" + (base / "d").string());
  Result r = undelete({"/L", "/S", "\\*"}, base);  // no drive holds it: the first mapped one is current
  EXPECT_NE(r.rc, 0);
  EXPECT_EQ(r.out, "UNDELETE - deleted files on drive C:\nDrive C: is not ready.\n");
}

TEST_F(Undelete, RestoresTheNewestCopyFirstIntoRecreatedDirectories) {
  trash("C:\\work\\deep\\a.txt", "old");
  trash("C:\\work\\deep\\a.txt", "new");
  // The dates decide, not the order in the directory: make the first one the newer.
  for (auto& e : fs::directory_iterator(home_trash() / "info")) {
    std::string text = read(e.path());
    bool old = read(home_trash() / "files" / e.path().stem()) == "old";
    text.replace(text.find("DeletionDate=") + 13, 19, old ? "2026-05-01T10:00:00" : "2026-05-01T10:00:01");
    std::ofstream(e.path(), std::ios::binary) << text;
  }
  fs::remove_all(base / "c/work");

  Result r = restore("C:\\WORK\\deep\\A.TXT");  // the platform's names ignore case
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(read(base / "c/work/deep/a.txt"), "new");
  EXPECT_EQ(list().out, listed({"C:\\work\\deep\\a.txt"}));

  // An existing file is never replaced; the other copy stays in the trash.
  Result again = restore((base / "c/work/deep/a.txt").string());  // as a host path, the way a session passes it
  EXPECT_NE(again.rc, 0);
  EXPECT_NE(again.err.find("not replaced"), std::string::npos) << again.err;
  EXPECT_EQ(read(base / "c/work/deep/a.txt"), "new");
  fs::rename(base / "c/work/deep/a.txt", base / "c/work/deep/A.TXT");
  EXPECT_NE(restore("C:\\work\\deep\\a.txt").rc, 0);  // not beside a name equal but for case either

  fs::remove(base / "c/work/deep/A.TXT");
  EXPECT_EQ(restore("C:\\work\\deep\\a.txt").rc, 0);
  EXPECT_EQ(read(base / "c/work/deep/a.txt"), "old");
  EXPECT_EQ(list().out, listed({}));
  EXPECT_TRUE(fs::is_empty(home_trash() / "info"));
  EXPECT_TRUE(fs::is_empty(home_trash() / "files"));
  EXPECT_NE(restore("C:\\work\\deep\\a.txt").rc, 0);
}

TEST_F(Undelete, BrokenOrHostileTrashEntriesAreNeverRestored) {
  const std::string c = (base / "c").string();
  fs::create_directories(base / "outside");
  fs::create_directory_symlink(base / "outside", base / "c/out");  // a link of the drive leading out
  entry("good.txt", info(c + "/good%20one.txt"));
  entry("nopath.txt", "[Trash Info]\nDeletionDate=2026-01-02T03:04:05\n");
  entry("relative.txt", info("relative.txt"));
  entry("dotdot.txt", info(c + "/sub/../../outside/dotdot.txt"));
  entry("encoded.txt", info(c + "/%2E%2E/outside/encoded.txt"));
  entry("elsewhere.txt", info((base / "outside/elsewhere.txt").string()));
  entry("badcode.txt", info(c + "/bad%zzcode.txt"));
  entry("nul.txt", info(c + "/nul%00.txt"));
  entry("newline.txt", info(c + "/new%0Aline.txt"));
  entry("othergroup.txt", "[Other]\nPath=" + c + "/othergroup.txt\n");
  entry("through.txt", info(c + "/out/through.txt"));
  fs::create_directories(home_trash() / "info");
  std::ofstream(home_trash() / "linked.txt.info", std::ios::binary) << info(c + "/linked.txt");
  fs::create_symlink(home_trash() / "linked.txt.info", home_trash() / "info/linked.txt.trashinfo");
  std::ofstream(home_trash() / "files/linked.txt") << "x";
  std::ofstream(home_trash() / "info/orphan.txt.trashinfo") << info(c + "/orphan.txt");
  // A trashed link is put back as the link it was, never followed.
  fs::create_symlink(base / "outside/secret", home_trash() / "files/link.txt");
  std::ofstream(home_trash() / "info/link.txt.trashinfo") << info(c + "/link.txt");

  Result r = list();
  EXPECT_EQ(r.out, listed({"C:\\good one.txt", "C:\\link.txt", "C:\\out\\through.txt"}));
  EXPECT_EQ(restore("C:\\good one.txt").rc, 0);
  EXPECT_EQ(read(base / "c/good one.txt"), "x");
  EXPECT_EQ(restore("C:\\link.txt").rc, 0);
  EXPECT_EQ(fs::read_symlink(base / "c/link.txt"), base / "outside/secret");
  EXPECT_FALSE(fs::exists(base / "outside/secret"));
  // The place lies beyond a link that leaves the drive: the entry stays where it is.
  Result through = restore("C:\\out\\through.txt");
  EXPECT_NE(through.rc, 0);
  EXPECT_FALSE(fs::exists(base / "outside/through.txt"));
  EXPECT_TRUE(fs::exists(home_trash() / "files/through.txt"));
  for (const char* name : {"C:\\..\\outside\\dotdot.txt", "C:\\relative.txt", "C:\\othergroup.txt", "C:\\linked.txt"})
    EXPECT_NE(restore(name).rc, 0) << name;
  EXPECT_EQ(std::distance(fs::directory_iterator(base / "outside"), fs::directory_iterator()), 0);
  EXPECT_FALSE(fs::exists(base / "c/relative.txt"));
  EXPECT_FALSE(fs::exists(base / "c/linked.txt"));
}

TEST_F(Undelete, ATrashDirectoryThatIsALinkIsNotRead) {
  // Someone else's directory in the trash's place would have its entries put on the drive.
  entry("a.txt", info((base / "c/a.txt").string()));
  fs::rename(home_trash(), base / "elsewhere");
  fs::create_directory_symlink(base / "elsewhere", home_trash());
  EXPECT_EQ(list().out, listed({}));
  EXPECT_NE(restore("C:\\a.txt").rc, 0);
  fs::remove(home_trash());
  fs::create_directories(home_trash());
  fs::rename(base / "elsewhere/files", home_trash() / "files");
  fs::create_directory_symlink(base / "elsewhere/info", home_trash() / "info");
  EXPECT_EQ(list().out, listed({}));
  EXPECT_FALSE(fs::exists(base / "c/a.txt"));
}

TEST_F(Undelete, RestoresFromTheTrashAtTheTopOfAnotherFileSystem) {
  // /dev/shm is a file system of its own on most machines; the test leaves nothing behind there.
  std::string uid = std::to_string(::getuid());
  fs::path shm = "/dev/shm", own_trash = shm / (".Trash-" + uid);
  struct stat a, b;
  if (::stat(shm.c_str(), &a) != 0 || ::stat(base.c_str(), &b) != 0 || a.st_dev == b.st_dev ||
      ::access(shm.c_str(), W_OK) != 0 || fs::exists(own_trash) || fs::exists(shm / ".Trash"))
    GTEST_SKIP() << "no separate, untouched file system at /dev/shm";
  std::string dir = (shm / "mivor-undelete-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  fs::create_directories(dir + "/sub dir");
  std::ofstream(dir + "/sub dir/f.txt") << "data";
  map("C=" + (base / "c").string() + ";D=" + dir);
  ASSERT_EQ(DosDelete("D:\\sub dir\\f.txt"), NO_ERROR);
  fs::remove(dir + "/sub dir");
  Result listing = undelete({"/L", "/S", "\\*"}, dir);
  Result r = undelete({"D:\\SUB DIR\\F.TXT", "/A"}, dir);
  std::string back = read(dir + "/sub dir/f.txt");
  bool info_left = !fs::is_empty(own_trash / "info");
  fs::remove_all(own_trash);
  fs::remove_all(dir);
  EXPECT_EQ(listing.out, listed({"D:\\sub dir\\f.txt"}, 'D'));  // its Path= is relative to the top
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(back, "data");
  EXPECT_FALSE(info_left);
}

TEST_F(Undelete, TheUsageIsShownAndMistakesAreRefused) {
  Result help = undelete({"/?"}, base / "c");
  EXPECT_EQ(help.rc, 0);
  EXPECT_NE(help.out.find("UNDELETE /L /S \\*"), std::string::npos) << help.out;
  EXPECT_NE(undelete({"C:\\a.txt"}, base / "c").rc, 0);  // without /A nothing is restored
  EXPECT_NE(undelete({"/X"}, base / "c").rc, 0);
  EXPECT_NE(undelete({}, base / "c").rc, 0);
}

// Interoperability with a freedesktop trash tool, both ways. The tool is a dependency of the
// tests (scripts/deps.sh installs it); without it the test fails rather than pass unseen.
class TrashTool : public Undelete {
 protected:
  void SetUp() override {
    Undelete::SetUp();
    if (::access("/usr/bin/trash-put", X_OK) != 0 || ::access("/usr/bin/trash-list", X_OK) != 0)
      FAIL() << "trash-cli is not installed (trash-put, trash-list): run scripts/deps.sh";
  }
  Result tool(const char* name, const std::vector<std::string>& args) { return run(name, args, base / "c"); }
};

TEST_F(TrashTool, AFileItTrashedIsListedRestoredAndLeavesItsList) {
  make_file("c/docs/tool file.txt", "from the tool");
  Result put = tool("trash-put", {(base / "c/docs/tool file.txt").string()});
  ASSERT_EQ(put.rc, 0) << put.err;
  ASSERT_FALSE(fs::exists(base / "c/docs/tool file.txt"));
  EXPECT_NE(tool("trash-list", {}).out.find("tool file.txt"), std::string::npos);
  EXPECT_EQ(list().out, listed({"C:\\docs\\tool file.txt"}));
  Result r = restore("C:\\docs\\tool file.txt");
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(read(base / "c/docs/tool file.txt"), "from the tool");
  Result after = tool("trash-list", {});
  EXPECT_EQ(after.out.find("tool file.txt"), std::string::npos) << after.out;
}

TEST_F(TrashTool, AFileMivorTrashedIsInItsListUntilRestored) {
  trash("C:\\mivor 100%.txt", "from mivor");
  EXPECT_NE(tool("trash-list", {}).out.find((base / "c/mivor 100%.txt").string()), std::string::npos);
  Result r = restore("C:\\mivor 100%.txt");
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(read(base / "c/mivor 100%.txt"), "from mivor");
  Result after = tool("trash-list", {});
  EXPECT_EQ(after.rc, 0) << after.err;
  EXPECT_EQ(after.out.find("mivor 100%.txt"), std::string::npos) << after.out;
}

}  // namespace
