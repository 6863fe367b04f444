// Delete (into the trash), Rename with patterns, and MkDir, as the user runs them on a pane.
#include "ops_fixture.h"

// Opens Attribute-Mask, enters mask, clicks include_box when it is nonzero, and waits up to 5
// seconds for the dialog to close before the main dialog settles.
static void Set_Filter(const Ops& m, const char* mask, ULONG include_box = 0) {
  m.press(ID_MASK);
  HWND attr = Ops::wait("Attribute-Mask");
  ASSERT_NE(attr, 0u);
  WinSetDlgItemText(attr, ID_ATTR_MASK, mask);
  if (include_box) PlhClick(attr, include_box);
  PlhClick(attr, ID_ATTR_OK);
  ASSERT_TRUE(PlhWaitClosed(attr, 5000));
  m.idle();
}

TEST(Delete, AReadOnlyFileAmongThreeStaysSelected) {
  TrashDrives d({"C", "E"});
  // Table entries 5 and 1010 give the status texts used during the delete.
  d.text("E", "MIVOR.TIC", "0    Ready\n5    Access denied\n1010 Deleting %s\n");
  d.file("C", "A.TXT", 1);
  d.file("C", "B.TXT", 2);
  d.file("C", "C.TXT", 3);
  // B.TXT loses its write permission, and ID_INC_READONLY below keeps such a file in the pane's
  // list.
  fs::permissions(d.path("C", "B.TXT"), fs::perms::owner_read | fs::perms::group_read);
  Ops m;
  Set_Filter(m, "*.*", ID_INC_READONLY);
  m.open(ID_SRC_DRIVES, 'C');
  m.pick(ID_SRC_FILES, {"A.TXT", "B.TXT", "C.TXT"});
  m.press(ID_SRC_DELETE);
  HWND sel = Ops::wait("Confirm with Selection ?");
  char caption[32] = "";
  WinQueryDlgItemText(sel, ID_SEL_DO, sizeof caption, caption);
  EXPECT_STREQ(caption, "Delete");
  Ops::confirm();
  // The read-only B.TXT is refused with a box while "Access denied" stands in the status line;
  // A.TXT and C.TXT still go.
  HWND box = Ops::wait("Can't delete File ! ");
  ASSERT_NE(box, 0u);
  EXPECT_EQ(m.text(ID_STATUS), "Access denied");
  PlhClick(box, MBID_OK);
  ASSERT_TRUE(m.finished());
  // Only the refused B.TXT remains listed and selected, and the status returns to "Ready".
  EXPECT_EQ(m.items(ID_SRC_FILES), (Texts{"B.TXT"}));
  EXPECT_EQ(m.selected(ID_SRC_FILES), (Texts{"B.TXT"}));
  EXPECT_EQ(m.text(ID_STATUS), "Ready");
  EXPECT_TRUE(fs::exists(d.path("C", "B.TXT")));
  EXPECT_FALSE(fs::exists(d.path("C", "A.TXT")));
  EXPECT_EQ(d.trashed(), 2u);  // recoverable
}

TEST(Delete, ADirectoryTreeVanishesFromBothPanesOfOneDirectory) {
  TrashDrives d({"C", "E"});
  d.file("C", "W/TREE/A.TXT", 1);
  d.file("C", "W/TREE/SUB/B.TXT", 1);
  d.file("C", "W/OTHER.TXT", 1);
  Ops m;
  m.open(ID_SRC_DRIVES, 'C', {"W"});
  // ID_TO_DEST shows C:\W in the destination pane as well, so both panes list the same directory.
  m.press(ID_TO_DEST);
  m.idle();
  m.pick(ID_DEST_FILES, {"[TREE]"});
  m.press(ID_DEST_DELETE);
  Ops::confirm();
  // Deleting a directory asks once more before the tree goes.
  Ops::answer("Delete Directory ? ", MBID_OK);
  ASSERT_TRUE(m.finished());
  EXPECT_FALSE(fs::exists(d.path("C", "W/TREE")));
  EXPECT_EQ(m.index_of(ID_DEST_FILES, "[TREE]"), -1);
  EXPECT_EQ(m.index_of(ID_SRC_FILES, "[TREE]"), -1);
  // The tree is removed from both panes, which then list the same three entries.
  EXPECT_EQ(m.items(ID_SRC_FILES), m.items(ID_DEST_FILES));
  EXPECT_EQ(m.items(ID_SRC_FILES).size(), 3u);
}

TEST(Delete, UnderAFilterOnlyTheTakenFilesGo) {
  TrashDrives d({"C", "E"});
  d.file("C", "T/A.C", 1);
  d.file("C", "T/A.H", 1);
  d.file("C", "T/S/B.C", 1);
  Ops m;
  Set_Filter(m, "*.C");
  m.open(ID_SRC_DRIVES, 'C');
  m.pick(ID_SRC_FILES, {"[T]"});
  m.press(ID_SRC_DELETE);
  Ops::confirm();
  // Under a filter, the directory question names the mask, and only the matching files go, at
  // every level.
  Ops::answer("Delete masked in Directory", MBID_OK);
  ASSERT_TRUE(m.finished());
  EXPECT_FALSE(fs::exists(d.path("C", "T/A.C")));
  EXPECT_FALSE(fs::exists(d.path("C", "T/S/B.C")));
  EXPECT_TRUE(fs::exists(d.path("C", "T/A.H")));
  // A.H keeps T, and the emptied S is left in place, so [T] stays listed but is no longer
  // selected.
  EXPECT_TRUE(fs::is_directory(d.path("C", "T/S")));
  EXPECT_EQ(m.items(ID_SRC_FILES), (Texts{"[T]"}));
  EXPECT_TRUE(m.selected(ID_SRC_FILES).empty());
}

TEST(Delete, CancelForADirectoryGoesOnWithTheNextEntry) {
  TrashDrives d({"C", "E"});
  d.file("C", "KEEP/A.TXT", 1);
  d.file("C", "Z.TXT", 1);
  Ops m;
  m.open(ID_SRC_DRIVES, 'C');
  m.pick(ID_SRC_FILES, {"[KEEP]", "Z.TXT"});
  m.press(ID_SRC_DELETE);
  Ops::confirm();
  // Cancel at the directory question skips [KEEP] alone: Z.TXT is still deleted, and [KEEP] stays
  // selected.
  Ops::answer("Delete Directory ? ", MBID_CANCEL);
  ASSERT_TRUE(m.finished());
  EXPECT_TRUE(fs::exists(d.path("C", "KEEP/A.TXT")));
  EXPECT_FALSE(fs::exists(d.path("C", "Z.TXT")));
  EXPECT_EQ(m.selected(ID_SRC_FILES), (Texts{"[KEEP]"}));
}

TEST(Rename, TwoFilesWithAllAndOneQuestion) {
  Drives d({"C", "E"});
  d.text("C", "ONE.TXT", "1");
  d.text("C", "TWO.TXT", "2");
  d.file("C", "ZZZ.TXT", 1);
  Ops m;
  m.open(ID_SRC_DRIVES, 'C');
  m.pick(ID_SRC_FILES, {"ONE.TXT", "TWO.TXT"});
  m.press(ID_SRC_RENAME);
  HWND ask = Ops::wait("MIVOR Anfrage");
  ASSERT_NE(ask, 0u);
  // All is enabled here, with two entries to rename; for MkDir it is off.
  EXPECT_TRUE(WinIsWindowEnabled(WinWindowFromID(ask, ID_ASK_ALL)));
  // With All, *.DOC renames both files after a single question; the untouched ZZZ.TXT keeps its
  // name.
  Ops::type_name("*.DOC", ID_ASK_ALL);
  m.idle();
  EXPECT_EQ(Ops::wait("MIVOR Anfrage", 200), 0u);
  EXPECT_EQ(m.items(ID_SRC_FILES), (Texts{"ONE.DOC", "TWO.DOC", "ZZZ.TXT"}));
  EXPECT_TRUE(m.selected(ID_SRC_FILES).empty());
  EXPECT_EQ(Read_File(d.path("C", "TWO.DOC")), "2");
}

TEST(Rename, CancelSkipsOneEntryAndAsksForTheNext) {
  Drives d({"C", "E"});
  d.file("C", "A.TXT", 1);
  d.file("C", "B.TXT", 1);
  Ops m;
  m.open(ID_SRC_DRIVES, 'C');
  m.pick(ID_SRC_FILES, {"A.TXT", "B.TXT"});
  m.press(ID_SRC_RENAME);
  // Cancel skips A.TXT and moves on to the question for B.TXT.
  Ops::type_name("", ID_ASK_CANCEL);
  Ops::type_name("0B.TXT");
  m.idle();
  // The list is sorted again, so 0B.TXT comes before A.TXT; the skipped A.TXT stays selected.
  EXPECT_EQ(m.items(ID_SRC_FILES), (Texts{"0B.TXT", "A.TXT"}));
  EXPECT_EQ(m.selected(ID_SRC_FILES), (Texts{"A.TXT"}));
  EXPECT_EQ(Ops::wait("MIVOR Anfrage", 200), 0u);  // the skipped entry is not asked for again
}

TEST(Rename, ANameTakenAlreadyIsRefusedAndBothFilesStay) {
  Drives d({"C", "E"});
  d.text("C", "A.TXT", "a");
  d.text("C", "B.TXT", "b");
  Ops m;
  m.open(ID_SRC_DRIVES, 'C');
  m.pick(ID_SRC_FILES, {"A.TXT"});
  m.press(ID_SRC_RENAME);
  // B.TXT already exists, so the rename is refused with a box, both files keep their contents, and
  // A.TXT stays selected.
  Ops::type_name("B.TXT");
  Ops::answer("Can't rename File ! ", MBID_OK);
  m.idle();
  EXPECT_EQ(Read_File(d.path("C", "A.TXT")), "a");
  EXPECT_EQ(Read_File(d.path("C", "B.TXT")), "b");
  EXPECT_EQ(m.selected(ID_SRC_FILES), (Texts{"A.TXT"}));
}

TEST(MkDir, AppearsInBothPanesOfOneDirectory) {
  Drives d({"C", "E"});
  Ops m;
  m.open(ID_SRC_DRIVES, 'C');
  // Both panes show C:\, so the new directory appears in each.
  m.press(ID_TO_DEST);
  m.idle();
  m.press(ID_SRC_MKDIR);
  HWND ask = Ops::wait("MIVOR Anfrage");
  ASSERT_NE(ask, 0u);
  // MkDir's question has All disabled: it creates one directory per question.
  EXPECT_FALSE(WinIsWindowEnabled(WinWindowFromID(ask, ID_ASK_ALL)));
  Ops::type_name("NEW");
  m.idle();
  EXPECT_TRUE(fs::is_directory(d.path("C", "NEW")));
  EXPECT_EQ(m.items(ID_SRC_FILES), (Texts{"[NEW]"}));
  EXPECT_EQ(m.items(ID_DEST_FILES), (Texts{"[NEW]"}));

  // A name that already exists is refused with a box, and the list keeps its single [NEW].
  m.press(ID_SRC_MKDIR);  // again: it exists
  Ops::type_name("NEW");
  Ops::answer("Can't create Directory ! ", MBID_OK);
  m.idle();
  EXPECT_EQ(m.items(ID_SRC_FILES), (Texts{"[NEW]"}));
}

TEST(MkDir, CancelMakesNothingAndLeavesTheStatus) {
  Drives d({"C", "E"});
  d.text("E", "MIVOR.TIC", "0    Ready\n");
  Ops m;
  m.open(ID_SRC_DRIVES, 'C');
  // The status line gets a text of its own, so the check below shows that Cancel leaves it
  // unchanged.
  WinSetDlgItemText(m.dlg, ID_STATUS, "as it was");
  m.press(ID_SRC_MKDIR);
  Ops::type_name("NEW", ID_ASK_CANCEL);
  m.idle();
  EXPECT_FALSE(fs::exists(d.path("C", "NEW")));
  EXPECT_EQ(m.text(ID_STATUS), "as it was");
}
