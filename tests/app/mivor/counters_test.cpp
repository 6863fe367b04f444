// Bytes below a directory: the filter's masks and attributes, skipped dot directories, 64-bit
// totals, and the current directory left as it was.
#include <gtest/gtest.h>

#include "fixture.h"

static const Drives& Disk() {
  static Drives drives({"C"});
  return drives;
}

static void Set_Masks(const char* text) { Copy_Text((PSZ)Use_Attribute(0, 2, 0), text, TEXT_SIZE); }

class DirMem : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& d = Disk();
    d.file("C", "TREE/A.C", 100);
    d.file("C", "TREE/B.H", 20);
    d.file("C", "TREE/.HIDDEN.C", 7);         // hidden: counted only when hidden entries are included
    d.file("C", "TREE/SUB/C.C", 1000);
    d.file("C", "TREE/SUB/DEEP/D.TXT", 3);
    d.file("C", "TREE/.GIT/OBJECT.C", 5000);  // a leading-dot directory is never counted
    ASSERT_EQ(DosSetDefaultDisk(3), NO_ERROR);
    ASSERT_EQ(DosSetCurrentDir("\\"), NO_ERROR);
    Set_Masks("*.*");
  }
  std::string Current() {
    char dir[TEXT_SIZE];
    ULONG len = sizeof dir;
    DosQueryCurrentDir(0, (PBYTE)dir, &len);
    return dir;
  }
};

TEST_F(DirMem, CountsFilesTheFilterFindsAndLeavesTheCurrentDirectory) {
  EXPECT_EQ(Get_Dir_Mem("TREE"), 100u + 20 + 1000 + 3);
  EXPECT_EQ(Current(), "");
  Set_Masks("*.C");
  EXPECT_EQ(Get_Dir_Mem("TREE"), 100u + 1000);
  Set_Masks("*.C;A.*");  // A.C matches both masks and is counted twice
  EXPECT_EQ(Get_Dir_Mem("TREE"), 100u + 100 + 1000);
  Set_Masks("*.*");
}

TEST_F(DirMem, NothingForADirectoryThatCannotBeEntered) {
  EXPECT_EQ(Get_Dir_Mem("NOSUCH"), 0u);
  EXPECT_EQ(Current(), "");
}

TEST_F(DirMem, TotalsPast4GiBDoNotWrap) {
  const auto& d = Disk();
  fs::create_directories(d.path("C", "BIG"));
  for (const char* name : {"ONE", "TWO"}) {
    std::ofstream(d.path("C", std::string("BIG/") + name)).close();
    fs::resize_file(d.path("C", std::string("BIG/") + name), 3ull << 30);  // sparse
  }
  EXPECT_EQ(Get_Dir_Mem("BIG"), 6ull << 30);
}
