// A pane's listing and counters through the real dialog: the entry encoding, the filter's
// effect, navigation entries, selecting all, counting, and two panes on one directory.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <algorithm>

#include "fixture.h"

using Texts = std::vector<std::string>;

// Byte order puts "!" before letters and "[" after the upper-case letters, which fixes the order
// of the expected lists.
static Texts Sorted(Texts t) {
  std::sort(t.begin(), t.end());
  return t;
}

// Each id in clicks toggles its box once, in order; the filter persists between calls, so callers
// must account for boxes left ticked by earlier ones.
static void Set_Filter(const Mivor& m, const char* mask, std::vector<ULONG> clicks = {}) {
  m.click(ID_MASK);
  HWND attr = PlhWaitDialog("Attribute-Mask", 0, 5000);
  ASSERT_NE(attr, 0u);
  WinSetDlgItemText(attr, ID_ATTR_MASK, mask);
  for (ULONG id : clicks) PlhClick(attr, id);
  PlhClick(attr, ID_ATTR_OK);
  PlhWaitClosed(attr, 5000);
  m.idle();
}

class Pane : public ::testing::Test {
 protected:
  // Drive C holds a plain file, a dot-name file and directory, a name starting with "!", and a SUB
  // tree whose .GIT subdirectory holds 5000 bytes that the counts must leave out; D and E stay
  // empty.
  Pane() : d({"C", "D", "E"}) {
    d.file("C", "A.TXT", 10);
    d.file("C", ".SECRET", 4);  // hidden on this platform
    d.file("C", "!BANG", 2);
    d.file("C", "SUB/X.C", 100);
    d.file("C", "SUB/Y.H", 20);
    d.file("C", "SUB/.GIT/OBJ.C", 5000);
    d.file("C", "SUB/INNER/Z.C", 1);
    d.dir("C", ".HID");
  }
  Drives d;
};

TEST_F(Pane, ListsRootAndSubdirectoryUnderTheDefaultFilter) {
  Mivor m;
  m.pick_drive(ID_SRC_DRIVES, 'C');
  EXPECT_EQ(m.text(ID_SRC_PATH), "C:\\");
  // no navigation entries at the root; hidden entries are left out; a name that begins with a
  // marker carries a marker of its own
  EXPECT_EQ(Sorted(m.items(ID_SRC_FILES)), (Texts{"!!BANG", "A.TXT", "[SUB]"}));
  // A mapped drive shows some free space.
  EXPECT_NE(m.text(ID_SRC_FREE), "0");

  m.open_item(ID_SRC_FILES, "[SUB]");
  EXPECT_EQ(m.text(ID_SRC_PATH), "C:\\SUB");
  // Inside SUB the navigation entries "[..]" and "[\]" appear, and the .GIT directory is left out.
  EXPECT_EQ(Sorted(m.items(ID_SRC_FILES)), (Texts{"X.C", "Y.H", "[..]", "[INNER]", "[\\]"}));

  // "[\]" goes to the root and "[..]" one level up.
  m.open_item(ID_SRC_FILES, "[\\]");
  EXPECT_EQ(m.text(ID_SRC_PATH), "C:\\");
  m.open_item(ID_SRC_FILES, "[SUB]");
  m.open_item(ID_SRC_FILES, "[INNER]");
  m.open_item(ID_SRC_FILES, "[..]");
  EXPECT_EQ(m.text(ID_SRC_PATH), "C:\\SUB");
}

TEST_F(Pane, IncludingHiddenEntriesMarksThem) {
  Mivor m;
  Set_Filter(m, "*.*", {ID_INC_HIDDEN});
  // Including a kind of entry does not mark the caption as restricting.
  EXPECT_EQ(m.text(ID_MASK), "~Mask");
  m.pick_drive(ID_SRC_DRIVES, 'C');
  EXPECT_EQ(Sorted(m.items(ID_SRC_FILES)), (Texts{"!!BANG", "!.SECRET", "A.TXT", "[.HID]", "[SUB]"}));
}

TEST_F(Pane, TwoMasksFindingOneFileListItOnce) {
  Mivor m;
  Set_Filter(m, "*.C;X.*");
  EXPECT_EQ(m.text(ID_MASK), ">~Mask<");
  m.pick_drive(ID_SRC_DRIVES, 'C');
  m.open_item(ID_SRC_FILES, "[SUB]");
  // X.C is found by both masks but listed once; Y.H matches neither.
  EXPECT_EQ(Sorted(m.items(ID_SRC_FILES)), (Texts{"X.C", "[..]", "[INNER]", "[\\]"}));
}

// One mask that finds every name is listed by a single search; masks that together find every
// name take the two passes. Both must show the same entries under every filter.
TEST_F(Pane, OneSearchListsWhatTheTwoPassesList) {
  d.file("C", "[X]", 1);
  d.file("C", "SYS.BIN", 1);
  d.dir("C", "SYSDIR");
  d.dir("C", "SUB/.HDIR");
  // The system attribute is given through the user.DOSATTRIB extended attribute; where the file
  // system refuses it, xattrs is false and the step that needs it skips its checks.
  bool xattrs = setxattr(d.path("C", "SYS.BIN").c_str(), "user.DOSATTRIB", "0x4", 3, 0) == 0 &&
                setxattr(d.path("C", "SYSDIR").c_str(), "user.DOSATTRIB", "0x24", 4, 0) == 0;
  // Symbolic links are listed like their targets: LINKDIR as a directory entry and LINK.TXT as a
  // file.
  fs::create_directory_symlink(d.path("C", "SUB"), d.path("C", "LINKDIR"));
  fs::create_symlink(d.path("C", "A.TXT"), d.path("C", "LINK.TXT"));
  // The filter lasts the whole process, so each step's clicks add to the ones before.
  const std::vector<ULONG> steps[] = {{},
                                      {ID_INC_HIDDEN},
                                      {ID_INC_SYSTEM},
                                      {ID_INC_DIRECTORY},
                                      {ID_MUST_HIDDEN},
                                      {ID_MUST_HIDDEN, ID_MUST_SYSTEM},
                                      {ID_MUST_SYSTEM, ID_MUST_ARCHIVED},
                                      {ID_MUST_ARCHIVED, ID_MUST_DIRECTORY},
                                      {ID_MUST_DIRECTORY, ID_MUST_READONLY}};
  Mivor m;
  for (size_t step = 0; step < std::size(steps); step++) {
    Set_Filter(m, "*.*", steps[step]);
    m.pick_drive(ID_SRC_DRIVES, 'C');
    Texts one = m.items(ID_SRC_FILES);
    if (step == 0) {
      // Under the default filter the file named "[X]" is marked with "!", so it cannot pass for a
      // directory entry.
      EXPECT_EQ(Sorted(one), (Texts{"!!BANG", "![X]", "A.TXT", "LINK.TXT", "[LINKDIR]", "[SUB]"}));
    }
    if (step == 2 && xattrs) {
      EXPECT_GE(m.index_of(ID_SRC_FILES, "!SYS.BIN"), 0);
      EXPECT_GE(m.index_of(ID_SRC_FILES, "[SYSDIR]"), 0);
      EXPECT_GE(m.index_of(ID_SRC_FILES, "[.HID]"), 0);
    }
    // "*;*.*" covers every name with two masks, so it takes the two passes; the listing must match
    // the single search entry for entry, order included.
    Set_Filter(m, "*;*.*");
    EXPECT_EQ(m.items(ID_SRC_FILES), one) << step;
    // A step whose must-have boxes drop SUB has no subdirectory to compare.
    if (m.index_of(ID_SRC_FILES, "[SUB]") < 0) continue;
    m.open_item(ID_SRC_FILES, "[SUB]");
    Texts two = m.items(ID_SRC_FILES);
    // Switching back to "*.*" inside SUB compares the single search against the two passes there.
    Set_Filter(m, "*.*");
    EXPECT_EQ(m.items(ID_SRC_FILES), two) << step;
  }
}

TEST_F(Pane, CountsTheSelection) {
  Mivor m;
  m.pick_drive(ID_SRC_DRIVES, 'C');
  m.click_item(ID_SRC_FILES, "A.TXT");
  EXPECT_EQ(m.text(ID_SRC_SELECTED), "10");
  m.click_item(ID_SRC_FILES, "!!BANG");
  EXPECT_EQ(m.text(ID_SRC_SELECTED), "12");
  // a selected directory counts its tree, leading-dot subdirectories left out
  m.click_item(ID_SRC_FILES, "[SUB]");
  // 12 plus SUB's 100 + 20 + 1 gives 133.
  EXPECT_EQ(m.text(ID_SRC_SELECTED), "133");
  m.click(ID_SRC_NONE);
  EXPECT_EQ(m.text(ID_SRC_SELECTED), "0");
  EXPECT_TRUE(m.selected(ID_SRC_FILES).empty());
  m.click(ID_SRC_ALL);  // files only
  EXPECT_EQ(Sorted(m.selected(ID_SRC_FILES)), (Texts{"!!BANG", "A.TXT"}));
  // A.TXT's 10 plus !BANG's 2.
  EXPECT_EQ(m.text(ID_SRC_SELECTED), "12");
}

TEST_F(Pane, NavigationEntriesAddNothingAndTwoMasksCountTwice) {
  Mivor m;
  Set_Filter(m, "*.C;X.*");
  m.pick_drive(ID_SRC_DRIVES, 'C');
  m.click_item(ID_SRC_FILES, "[SUB]");
  EXPECT_EQ(m.text(ID_SRC_SELECTED), "201");  // X.C twice, INNER\Z.C once
  m.open_item(ID_SRC_FILES, "[SUB]");
  m.click_item(ID_SRC_FILES, "[..]");
  m.click_item(ID_SRC_FILES, "[\\]");
  // Selected navigation entries add nothing, so the count is 0.
  EXPECT_EQ(m.text(ID_SRC_SELECTED), "0");
}

TEST_F(Pane, BothPanesOnOneDirectoryChangeTogether) {
  Mivor m;
  m.pick_drive(ID_SRC_DRIVES, 'C');
  m.click(ID_TO_DEST);
  ASSERT_EQ(m.items(ID_DEST_FILES), m.items(ID_SRC_FILES));
  // With both panes on C:\, an entry inserted into either pane's list appears in the other, and a
  // deletion is mirrored the same way.
  Sync_Ins_Item(m.dlg, ID_DEST_FILES, "NEW.TXT");
  EXPECT_GE(m.index_of(ID_SRC_FILES, "NEW.TXT"), 0);
  EXPECT_EQ(m.items(ID_DEST_FILES), m.items(ID_SRC_FILES));
  Sync_Del_Item(m.dlg, ID_SRC_FILES, m.index_of(ID_SRC_FILES, "NEW.TXT"));
  EXPECT_LT(m.index_of(ID_DEST_FILES, "NEW.TXT"), 0);
  EXPECT_EQ(m.items(ID_DEST_FILES), m.items(ID_SRC_FILES));
  // Once the destination shows D, an insert into the source stays in the source.
  m.pick_drive(ID_DEST_DRIVES, 'D');
  Sync_Ins_Item(m.dlg, ID_SRC_FILES, "ONLY.TXT");
  EXPECT_LT(m.index_of(ID_DEST_FILES, "ONLY.TXT"), 0);
}

TEST_F(Pane, AVanishedDirectoryEmptiesThePaneSilently) {
  Mivor m;
  m.pick_drive(ID_SRC_DRIVES, 'C');
  m.open_item(ID_SRC_FILES, "[SUB]");
  // The directory is removed behind the program's back; Refresh then finds it gone.
  fs::remove_all(d.path("C", "SUB"));
  m.click(ID_SRC_REFRESH);
  EXPECT_TRUE(m.items(ID_SRC_FILES).empty());
  EXPECT_EQ(m.text(ID_SRC_PATH), "");
  EXPECT_EQ(m.text(ID_SRC_FREE), "0");
  m.click(ID_SRC_ALL);
  // Select all on an empty pane counts nothing.
  EXPECT_EQ(m.text(ID_SRC_SELECTED), "0");
}

TEST(PaneDrives, ADriveWithoutItsMediumEmptiesThePane) {
  Drives d({"C", "E"});
  // A is mapped to a directory that is never created, which the program sees as a drive without
  // its medium.
  d.add("A", d.path("C", "FLOPPY"));
  Mivor m;
  m.pick_drive(ID_SRC_DRIVES, 'C');
  m.pick_drive(ID_SRC_DRIVES, 'A');  // its directory is missing: not ready
  EXPECT_TRUE(m.items(ID_SRC_FILES).empty());
  EXPECT_EQ(m.text(ID_SRC_PATH), "");
  // src_flag is 0 once the pane is empty.
  EXPECT_EQ(src_flag, 0u);
}
