/*
 * Checks module loading. A name in any case, with or without ".dll", reaches the same module, and
 * each load is held until its own free. Once the last hold goes, the handle is dead and a new load
 * starts from fresh module data. A failed load copies the name back, cut to fit. MIVOR_LIBPATH is
 * searched in turn, and a drive path names the file directly.
 */
#include <stdlib.h>

#include "drive_fixture.h"

namespace {
using Answer = int (*)(void);
}

// The build puts MivTest.so beside this program.
TEST(Modules, LoadByUpperCaseNameLookUpAndFree) {
  HMODULE a = 0, b = 0;
  char fail[100] = "";
  ASSERT_EQ(DosLoadModule(fail, sizeof fail, "MIVTEST", &a), NO_ERROR);
  ASSERT_EQ(DosLoadModule(fail, sizeof fail, "mivtest.dll", &b), NO_ERROR);
  EXPECT_EQ(a, b);  // one module, held twice
  PFN fn = nullptr;
  ASSERT_EQ(DosQueryProcAddr(a, 0, "MivTestCountLoad", &fn), NO_ERROR);
  EXPECT_EQ(reinterpret_cast<Answer>(fn)(), 1);
  EXPECT_EQ(DosQueryProcAddr(a, 0, "NoSuchExport", &fn), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(fn, nullptr);
  // Asking by ordinal with no name finds nothing in this module.
  EXPECT_EQ(DosQueryProcAddr(a, 5, nullptr, &fn), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(DosFreeModule(a), NO_ERROR);
  EXPECT_EQ(DosQueryProcAddr(a, 0, "MivTestAnswer", &fn), NO_ERROR);  // still held once
  EXPECT_EQ(DosFreeModule(b), NO_ERROR);
  // Both holds are gone, so a third free fails.
  EXPECT_EQ(DosFreeModule(b), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosQueryProcAddr(b, 0, "MivTestAnswer", &fn), ERROR_INVALID_HANDLE);

  // Unloaded with its data: a fresh load starts from scratch.
  ASSERT_EQ(DosLoadModule(fail, sizeof fail, "MIVTEST", &a), NO_ERROR);
  ASSERT_EQ(DosQueryProcAddr(a, 0, "MivTestAnswer", &fn), NO_ERROR);
  // Only a module that was fully unloaded and then loaded again reaches this point with a working
  // handle.
  EXPECT_EQ(reinterpret_cast<Answer>(fn)(), 42);
  DosFreeModule(a);
}

TEST_F(DriveTest, ModulesComeFromTheLibraryPathAndFailClearly) {
  HMODULE h = 0;
  char fail[8] = "";
  EXPECT_EQ(DosLoadModule(fail, sizeof fail, "NOSUCHMODULE", &h), ERROR_FILE_NOT_FOUND);
  // With 8 bytes, the twelve letters are cut to seven plus the terminating null.
  EXPECT_STREQ(fail, "NOSUCHM");  // the failing name, cut to the buffer

  make_file("lib/Broken.so", "not a library");
  fs::copy_file(fs::read_symlink("/proc/self/exe").parent_path() / "MivTest.so", base / "lib/OtherExt.so");
  ::setenv("MIVOR_LIBPATH", ("/nonexistent:" + (base / "lib").string()).c_str(), 1);
  // /nonexistent is passed over; Broken.so is found in lib but is not a library.
  EXPECT_EQ(DosLoadModule(fail, sizeof fail, "BROKEN", &h), ERROR_BAD_FORMAT);
  ASSERT_EQ(DosLoadModule(fail, sizeof fail, "OTHEREXT", &h), NO_ERROR);
  ::unsetenv("MIVOR_LIBPATH");
  PFN fn;
  // The handle keeps working after the search path is gone from the environment.
  EXPECT_EQ(DosQueryProcAddr(h, 0, "MivTestAnswer", &fn), NO_ERROR);
  EXPECT_EQ(DosFreeModule(h), NO_ERROR);

  // A platform path names the module's directory.
  map("C=" + base.string());
  // Drive C maps to base, so this names base/lib, and the upper-case OTHEREXT.DLL reaches
  // OtherExt.so.
  ASSERT_EQ(DosLoadModule(fail, sizeof fail, "C:\\LIB\\OTHEREXT.DLL", &h), NO_ERROR);
  EXPECT_EQ(DosFreeModule(h), NO_ERROR);
}
