// DosQueryAppType and the lookup of programs it shares with DosStartSession.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "dos/modules.h"
#include "dos/programs.h"
#include "drive_fixture.h"

namespace {

// Type bits that DosQueryAppType reports for a program the platform can start directly; any other
// file that is found reports 0.
constexpr ULONG kStartable = FAPPTYP_32BIT | FAPPTYP_WINDOWCOMPAT;

class ProgramsTest : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    // PATH is overwritten below and restored in TearDown; an unset PATH comes back as an empty
    // one.
    saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    make_dir("c/Bin");
    // A real binary from beside the test program, so ElfProg is native and startable.
    fs::copy_file(fs::path(pl::dos::program_dir()) / "argv_dump", base / "c/Bin/ElfProg");
    executable("c/Bin/Script", "#!/bin/sh\necho hi\n");
    make_file("c/Bin/Plain.txt", "just text\n");
    // Executable but without a "#!" line, so it counts as not startable.
    executable("c/Bin/TextExec", "echo no interpreter line\n");
    make_dir("c/Bin/Dir.exe");
    make_file("c/WORK/make.cmd", "echo building\n");
    executable("p1/mytool", "#!/bin/sh\n");
    // Owner execute is taken away again, so p1's mytool is found on PATH but cannot be run, and
    // p2's MyTool wins.
    fs::permissions(base / "p1/mytool", fs::perms::owner_exec, fs::perm_options::remove);
    executable("p2/MyTool", "#!/bin/sh\n");
    executable("p2/cmd", "#!/bin/sh\n");
    executable("p2/vi", "#!/bin/sh\n");
    ::setenv("PATH", ("relative:" + (base / "p1").string() + "::" + (base / "p2").string()).c_str(), 1);
    // make.cmd lives here, for the current-directory search.
    ASSERT_EQ(DosSetCurrentDir("C:\\WORK"), NO_ERROR);
  }
  void TearDown() override {
    ::setenv("PATH", saved_path.c_str(), 1);
    DriveTest::TearDown();
  }
  // Makes the file and adds owner read, write and execute to its permissions.
  void executable(const fs::path& rel, const std::string& content) {
    fs::path p = make_file(rel, content);
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
  }
  std::string saved_path;
};

TEST_F(ProgramsTest, TypeTellsStartableProgramsFromEverythingElse) {
  struct Case {
    const char* name;
    APIRET rc;
    ULONG type;
  };
  const Case cases[] = {
      {"C:\\BIN\\ELFPROG", NO_ERROR, kStartable},
      {"C:\\bin\\elfprog.exe", NO_ERROR, kStartable},  // case ignored, ".EXE" optional
      {"\\BIN\\ELFPROG.COM", NO_ERROR, kStartable},
      {"C:\\BIN\\SCRIPT", NO_ERROR, kStartable},
      {"C:\\BIN\\PLAIN.TXT", NO_ERROR, 0},             // found, not a program: the launcher says 1100
      {"C:\\BIN\\TEXTEXEC", NO_ERROR, 0},              // would need a shell to run
      {"C:\\BIN\\DIR.EXE", ERROR_FILE_NOT_FOUND, 0},   // a directory is no program
      {"C:\\BIN\\MISSING.EXE", ERROR_FILE_NOT_FOUND, 0},
      {"C:\\NODIR\\X.EXE", ERROR_PATH_NOT_FOUND, 0},
      {"MAKE.CMD", NO_ERROR, 0},                       // the current directory, searched last
      {"MYTOOL.EXE", NO_ERROR, kStartable},            // the executable one of two on PATH
      {"VI", NO_ERROR, kStartable},
      {"NOSUCHPROGRAM.EXE", ERROR_FILE_NOT_FOUND, 0},
      {"", ERROR_FILE_NOT_FOUND, 0},
  };
  for (const Case& c : cases) {
    // Preset to a marker, so the check proves the call writes 0 even when it fails.
    ULONG type = 0xDEAD;
    EXPECT_EQ(DosQueryAppType(c.name, &type), c.rc) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
  // A null type pointer is refused even for a program the search finds.
  EXPECT_EQ(DosQueryAppType("VI", nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(ProgramsTest, LookupFindsTheProgramsOwnDirectoryFirstThenPathThenTheCurrentDirectory) {
  const fs::path own = pl::dos::program_dir();
  struct Case {
    const char* name;
    fs::path host;
  };
  const Case cases[] = {
      {"CMD.EXE", own / "cmd"},  // beside the program, although p2 on PATH has one too
      {"COMMAND.COM", own / "command"},
      {"mytool", base / "p2/MyTool"},  // p1's comes first but cannot be run
      {"Vi.Exe", base / "p2/vi"},
      {"make.CMD", base / "c/WORK/make.cmd"},
  };
  for (const Case& c : cases) {
    std::string host;
    // find_program hands back the host path of the match, compared as text.
    EXPECT_EQ(pl::dos::find_program(c.name, host), NO_ERROR) << c.name;
    EXPECT_EQ(host, c.host.string()) << c.name;
  }
  ULONG type = 0;
  // CMD.EXE found beside the program is startable too, so DosQueryAppType follows the same search
  // as find_program.
  EXPECT_EQ(DosQueryAppType("CMD.EXE", &type), NO_ERROR);
  EXPECT_EQ(type, kStartable);
}

}  // namespace
