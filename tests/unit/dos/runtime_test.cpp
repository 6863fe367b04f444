#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "drive_fixture.h"

namespace {

std::string read_stream(FILE* f) {
  std::string text;
  int c;
  while ((c = std::fgetc(f)) != EOF) text += static_cast<char>(c);
  return text;
}

}  // namespace

TEST_F(DriveTest, TextStreamsReadInTheTextMode) {
  std::string boundary(64 * 1024 - 1, 'a');
  struct Case {
    std::string raw, text;
  } cases[] = {
      {"one\r\ntwo\r\n", "one\ntwo\n"},
      {"lone\rcr\n", "lone\rcr\n"},
      {"end\r\n\x1A", "end\n"},
      {"mid\x1A" "dle", "mid\x1A" "dle"},
      {"\r\r\n", "\r\n"},
      {boundary + "\r\nz", boundary + "\nz"},  // a CR LF across the read buffer's edge
      {"", ""},
  };
  for (const auto& c : cases) {
    make_file("c/t.txt", c.raw);
    FILE* f = PlOpenText("C:\\T.TXT", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(read_stream(f) == c.text) << c.raw.size();
    std::fclose(f);
  }
}

TEST_F(DriveTest, RewindSeesTheCurrentContent) {
  make_file("c/list.txt", "old line\r\n");
  FILE* f = PlOpenText("list.txt", "r");
  ASSERT_NE(f, nullptr);
  char line[512];
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "old line\n");
  make_file("c/list.txt", "new\r\nlines\r\n");
  std::rewind(f);
  EXPECT_EQ(read_stream(f), "new\nlines\n");
  std::fclose(f);
  EXPECT_EQ(PlOpenText("list.txt", "w"), nullptr);
  EXPECT_EQ(PlOpenText("missing.txt", "r"), nullptr);
}

TEST_F(DriveTest, RewindAfterAWholeReadSeesEveryEdit) {
  // Each edit follows a complete read and a rewind that found the file unchanged, so the stream
  // holds the whole file when the edit comes; the next rewind must still see it.
  struct Edit {
    const char* what;
    std::string content;
    std::ios::openmode mode;
  } edits[] = {
      {"same size", "12345\r\n", std::ios::trunc},
      {"shorter", "1\r\n", std::ios::trunc},
      {"appended", "more\r\n", std::ios::app},
      {"emptied", "", std::ios::trunc},
      {"longer", std::string(70 * 1024, 'x') + "\r\n", std::ios::trunc},
  };
  fs::path host = make_file("c/cat.txt", "abcde\r\n");
  FILE* f = PlOpenText("cat.txt", "r");
  ASSERT_NE(f, nullptr);
  std::string expected = "abcde\n";
  std::string raw = "abcde\r\n";
  for (const auto& e : edits) {
    SCOPED_TRACE(e.what);
    EXPECT_EQ(read_stream(f), expected);
    std::rewind(f);
    EXPECT_EQ(read_stream(f), expected);
    std::ofstream(host, std::ios::binary | std::ios::out | e.mode) << e.content;
    raw = e.mode == std::ios::app ? raw + e.content : e.content;
    expected.clear();
    for (size_t i = 0; i < raw.size(); ++i)
      if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) expected += raw[i];
    std::rewind(f);
  }
  EXPECT_EQ(read_stream(f), expected);
  std::fclose(f);
}

TEST_F(DriveTest, RewindSeesAFileSavedUnderItsNameAnew) {
  // Editors save by writing a new file and renaming it over the old one, or by deleting the old
  // one first; the stream's name then stands for another file, which a rewind must read.
  fs::path host = make_file("c/cnf.txt", "first\r\n");
  FILE* f = PlOpenText("cnf.txt", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_stream(f), "first\n");
  std::rewind(f);
  EXPECT_EQ(read_stream(f), "first\n");  // held whole from here on
  make_file("c/cnf.txt.new", "renamed over\r\n");
  fs::rename(host.string() + ".new", host);
  std::rewind(f);
  EXPECT_EQ(read_stream(f), "renamed over\n");
  std::rewind(f);
  EXPECT_EQ(read_stream(f), "renamed over\n");
  fs::remove(host);
  make_file("c/cnf.txt", "written anew\r\n");
  std::rewind(f);
  EXPECT_EQ(read_stream(f), "written anew\n");
  std::fclose(f);
}

TEST_F(DriveTest, ARewindInAChildProcessLeavesTheParentToSeeAnEdit) {
  fs::path host = make_file("c/cat.txt", "before\r\n");
  FILE* f = PlOpenText("cat.txt", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_stream(f), "before\n");
  std::rewind(f);
  EXPECT_EQ(read_stream(f), "before\n");
  std::ofstream(host, std::ios::binary | std::ios::trunc) << "edited\r\n";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::rewind(f);
    ::_exit(read_stream(f) == "edited\n" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::rewind(f);
  EXPECT_EQ(read_stream(f), "edited\n");
  std::fclose(f);
}

TEST_F(DriveTest, AnEditIsSeenWhoeverReadTheReportsBeforeTheRewind) {
  // A stream's watch shares its reports with the directory lookups and with other streams of the
  // same file; whatever reads them between the edit and the rewind, the rewind sees the edit.
  struct Case {
    const char* what;
    void (*between)(FILE* other);
  };
  const Case cases[] = {
      {"nothing", [](FILE*) {}},
      {"a lookup", [](FILE*) {
         pl::dos::HostPath p;
         pl::dos::resolve_path("C:\\CAT.TXT", p);
       }},
      {"a copy", [](FILE*) { DosCopy("C:\\CAT.TXT", "C:\\COPY.TXT", DCPY_EXISTING); }},
      {"another stream of the file rewound", [](FILE* other) {
         std::rewind(other);
         read_stream(other);
       }},
      {"another stream of the file closed", [](FILE* other) { std::fclose(other); }},
  };
  fs::path host = make_file("c/cat.txt", "start\r\n");
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FILE* f = PlOpenText("cat.txt", "r");
    FILE* other = PlOpenText("cat.txt", "r");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(other, nullptr);
    for (int i = 0; i < 2; ++i) {
      std::rewind(f);
      read_stream(f);
      std::rewind(other);
      read_stream(other);
    }
    std::string text = "edit " + std::to_string(++round);
    std::ofstream(host, std::ios::binary | std::ios::trunc) << text << "\r\n";
    c.between(other);
    std::rewind(f);
    EXPECT_EQ(read_stream(f), text + "\n");
    // And the next edit after that too, with nobody else reading in between.
    std::ofstream(host, std::ios::binary | std::ios::trunc) << text << " again\r\n";
    std::rewind(f);
    EXPECT_EQ(read_stream(f), text + " again\n");
    std::fclose(f);
    if (c.between != cases[4].between) std::fclose(other);
  }
}

TEST_F(DriveTest, ProgramPathIsGivenInPlatformFormWhereADriveHoldsIt) {
  fs::path exe = fs::read_symlink("/proc/self/exe");
  map("C=" + exe.parent_path().parent_path().string());
  char buf[CCHMAXPATH];
  ASSERT_EQ(PlQueryProgramPath(buf, sizeof buf), NO_ERROR);
  EXPECT_EQ(std::string(buf), "C:\\" + exe.parent_path().filename().string() + "\\" + exe.filename().string());
  map("C=" + (base / "c").string());
  ASSERT_EQ(PlQueryProgramPath(buf, sizeof buf), NO_ERROR);
  EXPECT_EQ(std::string(buf), exe.string());  // no drive holds it: the host path
  char tiny[4];
  EXPECT_EQ(PlQueryProgramPath(tiny, sizeof tiny), ERROR_BUFFER_OVERFLOW);
}

TEST_F(DriveTest, FilesBesideAProgramOnNoDriveOpenByItsHostPathAndNothingElseOutsideTheDrives) {
  fs::path exe = fs::read_symlink("/proc/self/exe");
  fs::path beside = exe.parent_path() / ("runtime-test-" + std::to_string(getpid()) + ".txt");
  std::ofstream(beside, std::ios::binary) << "one\r\n";
  map("C=" + (base / "c").string());
  std::string dir = exe.parent_path().string() + "/";
  std::string upper = dir + "RUNTIME-TEST-" + std::to_string(getpid()) + ".TXT";  // as a catalogue's name is made
  if (FILE* f = PlOpenText(upper.c_str(), "r")) {
    EXPECT_EQ(read_stream(f), "one\n");
    std::fclose(f);
  } else {
    ADD_FAILURE() << "not opened: " << upper;
  }
  for (std::string other : {std::string("/etc/hostname"), dir + "../" + beside.filename().string(),
                            dir + "sub/../" + beside.filename().string(), dir + ".", dir})
    EXPECT_EQ(PlOpenText(other.c_str(), "r"), nullptr) << other;
  fs::remove(beside);
}

TEST_F(DriveTest, TextStreamsOpenRegularFilesOnly) {
  // A pipe would stall the reader until someone writes to it; a directory has no text.
  ASSERT_EQ(::mkfifo((base / "c/pipe.txt").c_str(), 0600), 0);
  make_dir("c/folder.txt");
  make_file("c/real.txt", "text\n");
  fs::create_symlink("real.txt", base / "c/link.txt");
  EXPECT_EQ(PlOpenText("C:\\PIPE.TXT", "r"), nullptr);
  EXPECT_EQ(PlOpenText("C:\\FOLDER.TXT", "r"), nullptr);
  FILE* f = PlOpenText("C:\\LINK.TXT", "r");  // a link to a file of the drive reads that file
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_stream(f), "text\n");
  std::fclose(f);
}
