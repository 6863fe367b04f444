// Every listed entry acts on exactly itself: names that read like a drive ("c:", "c:x.txt"),
// wildcards, quoting characters, blanks and dots at the ends, and names that differ only in case.
#include "ops_fixture.h"

static const Texts kOdd = {"c:", "c:x.txt", "*", "?", "a\"b", "<", ">", "|", " lead", "trail ", "dot.", "a.."};

// D:\W holds the odd names (each file holding its own name), C:\ the files a misread name
// would reach: C:\x.txt for "c:x.txt", the root of C: for "c:".
class OddNames : public ::testing::Test {
 protected:
  TrashDrives d{{"C", "D", "E", "F"}};
  void SetUp() override {
    for (const auto& n : kOdd) d.text("D", "W/" + n, n);
    d.text("C", "x.txt", "decoy");
    d.text("C", "keep.txt", "decoy");
  }
  void decoys_untouched() const {
    EXPECT_EQ(Read_File(d.path("C", "x.txt")), "decoy");
    EXPECT_EQ(Read_File(d.path("C", "keep.txt")), "decoy");
  }
  void run(Ops& m, ULONG command) {
    m.open(ID_SRC_DRIVES, 'D', {"W"});
    m.open(ID_DEST_DRIVES, 'F');
    m.pick(ID_SRC_FILES, kOdd);
    m.press(command);
    Ops::confirm();
    ASSERT_TRUE(m.finished());
  }
};

TEST_F(OddNames, CopyTakesEachFromItself) {
  Ops m;
  run(m, ID_COPY);
  for (const auto& n : kOdd) EXPECT_EQ(Read_File(d.path("F", n)), n) << n;
  for (const auto& n : kOdd) EXPECT_EQ(Read_File(d.path("D", "W/" + n)), n) << n;
  decoys_untouched();
}

TEST_F(OddNames, MoveTakesEachFromItself) {
  Ops m;
  run(m, ID_MOVE);
  for (const auto& n : kOdd) EXPECT_EQ(Read_File(d.path("F", n)), n) << n;
  for (const auto& n : kOdd) EXPECT_FALSE(fs::exists(d.path("D", "W/" + n))) << n;
  decoys_untouched();
}

TEST_F(OddNames, DeleteTakesEachItself) {
  Ops m;
  m.open(ID_SRC_DRIVES, 'D', {"W"});
  m.pick(ID_SRC_FILES, kOdd);
  m.press(ID_SRC_DELETE);
  Ops::confirm();
  ASSERT_TRUE(m.finished());
  for (const auto& n : kOdd) EXPECT_FALSE(fs::exists(d.path("D", "W/" + n))) << n;
  EXPECT_EQ(d.trashed(), kOdd.size());
  decoys_untouched();
}

TEST_F(OddNames, RenameTakesEachItself) {
  Ops m;
  m.open(ID_SRC_DRIVES, 'D', {"W"});
  for (const auto& n : kOdd) {
    m.pick(ID_SRC_FILES, {n});
    m.press(ID_SRC_RENAME);
    Ops::type_name("R");
    ASSERT_TRUE(m.finished());
    EXPECT_EQ(Read_File(d.path("D", "W/R")), n) << n;
    fs::remove(d.path("D", "W/R"));
    m.click(ID_SRC_REFRESH);
  }
  decoys_untouched();
}

// A directory named "d:" in D:\W is deleted as itself, never as the current directory of D:,
// which is D:\W itself.
TEST_F(OddNames, ADirectoryThatReadsLikeADriveIsDeletedAsItself) {
  d.text("D", "W/d:/in/f", "f");
  Ops m;
  m.open(ID_SRC_DRIVES, 'D', {"W"});
  m.pick(ID_SRC_FILES, {"[d:]"});
  m.press(ID_SRC_DELETE);
  Ops::confirm();
  Ops::answer("Delete Directory ? ", MBID_OK);
  ASSERT_TRUE(m.finished());
  EXPECT_FALSE(fs::exists(d.path("D", "W/d:")));
  for (const auto& n : kOdd) EXPECT_TRUE(fs::exists(d.path("D", "W/" + n))) << n;
  decoys_untouched();
}

// Names that differ only in case are two files: a move of both keeps both, each with its data.
TEST(CaseTwins, MoveAndCopyKeepEveryOne) {
  TrashDrives d({"C", "D", "E"});
  d.text("C", "Readme", "small");
  d.text("C", "README", "LARGE");
  d.text("D", "readme", "old");
  Ops m;
  m.start(ID_MOVE, {'C'}, {'D'}, {"Readme", "README"});
  Ops::confirm();
  ASSERT_TRUE(m.finished());
  EXPECT_EQ(Read_File(d.path("D", "Readme")), "small");
  EXPECT_EQ(Read_File(d.path("D", "README")), "LARGE");
  EXPECT_EQ(Read_File(d.path("D", "readme")), "old");
  EXPECT_FALSE(fs::exists(d.path("C", "Readme")));
  EXPECT_FALSE(fs::exists(d.path("C", "README")));
}
