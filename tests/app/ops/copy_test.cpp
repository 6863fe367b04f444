// Copy, Move, Aio and Dup as the user runs them, with CopyAll's trees and the floppy spanning.
#include <sys/stat.h>

#include "ops_fixture.h"

// Gives the status-change time from stat; if stat fails, the zeroed struct yields 0 seconds and 0
// nanoseconds.
static struct timespec Changed(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_ctim;
}

// True when a changed no later than b; equal times count as before, so two entries written within
// one clock tick still pass.
static bool Before(const fs::path& a, const fs::path& b) {
  struct timespec x = Changed(a), y = Changed(b);
  return x.tv_sec < y.tv_sec || (x.tv_sec == y.tv_sec && x.tv_nsec <= y.tv_nsec);
}

// D: already holds B.TXT, and the selection confirmation is the only dialog answered, so the new
// B.TXT replaces the old one without a further question.
TEST(Copy, ThreeFilesIntoADestinationThatListsOne) {
  Drives d({"C", "D", "E"});
  d.text("C", "A.TXT", "new a");
  d.text("C", "B.TXT", "new b");
  d.text("C", "C.TXT", "new c");
  d.text("D", "B.TXT", "old b");
  Ops m;
  m.start(ID_COPY, {'C'}, {'D'}, {"A.TXT", "B.TXT", "C.TXT"});
  // Ops::wait gives the handle of the window with that title, or 0 when none shows up within the
  // wait.
  HWND sel = Ops::wait("Confirm with Selection ?");
  ASSERT_NE(sel, 0u);
  // Stop is on and Copy off while the confirmation is still open.
  EXPECT_TRUE(m.enabled(ID_STOP));   // locked before the confirmation opens
  EXPECT_FALSE(m.enabled(ID_COPY));
  // The confirmation lists every picked entry in the pane's order, and its action button carries
  // the command's name.
  EXPECT_EQ(m.items(ID_SEL_LIST, sel), (Texts{"A.TXT", "B.TXT", "C.TXT"}));
  char caption[32] = "";
  WinQueryDlgItemText(sel, ID_SEL_DO, sizeof caption, caption);
  EXPECT_STREQ(caption, "Copy");
  Ops::confirm();
  ASSERT_TRUE(m.finished());

  // The destination pane is read again after the copy, the source selection is cleared, and its
  // selected-bytes figure drops to 0.
  EXPECT_EQ(m.items(ID_DEST_FILES), (Texts{"A.TXT", "B.TXT", "C.TXT"}));
  EXPECT_TRUE(m.selected(ID_SRC_FILES).empty());
  EXPECT_EQ(Read_File(d.path("D", "B.TXT")), "new b");
  EXPECT_EQ(Read_File(d.path("D", "C.TXT")), "new c");
  EXPECT_EQ(Read_File(d.path("C", "A.TXT")), "new a");  // the source stays
  EXPECT_EQ(m.text(ID_SRC_SELECTED), "0");
  // Once the copy has finished, the buttons are back to their idle state and ID_SRC_INFO ends
  // disabled.
  EXPECT_FALSE(m.enabled(ID_STOP));
  EXPECT_TRUE(m.enabled(ID_COPY));
  EXPECT_FALSE(m.enabled(ID_SRC_INFO));
}

TEST(Copy, NarrowedConfirmationCopiesOnlyWhatStaysSelected) {
  Drives d({"C", "D", "E"});
  d.file("C", "A.TXT", 10);
  d.file("C", "B.TXT", 20);
  d.file("C", "C.TXT", 40);
  Ops m;
  // Move runs through the same confirmation as Copy.
  m.start(ID_MOVE, {'C'}, {'D'}, {"A.TXT", "B.TXT", "C.TXT"});
  HWND sel = Ops::wait("Confirm with Selection ?");
  ASSERT_NE(sel, 0u);
  // Clicking item 1 of the confirmation list deselects B.TXT, so Move neither removes it from C:
  // nor writes it to D:.
  PlhClickItem(WinWindowFromID(sel, ID_SEL_LIST), 1);  // B.TXT is not to be moved
  PlhWaitIdle(sel, 5000);
  Ops::confirm();
  ASSERT_TRUE(m.finished());
  // Moved files leave the source pane, so only the deselected B.TXT is listed there, and it is no
  // longer selected.
  EXPECT_EQ(m.items(ID_SRC_FILES), (Texts{"B.TXT"}));
  EXPECT_TRUE(m.selected(ID_SRC_FILES).empty());
  EXPECT_EQ(m.items(ID_DEST_FILES), (Texts{"A.TXT", "C.TXT"}));
  EXPECT_FALSE(fs::exists(d.path("C", "A.TXT")));
  EXPECT_TRUE(fs::exists(d.path("C", "B.TXT")));
  EXPECT_FALSE(fs::exists(d.path("D", "B.TXT")));
}

TEST(Copy, CancelInTheConfirmationChangesNothing) {
  Drives d({"C", "D", "E"});
  d.file("C", "A.TXT", 10);
  Ops m;
  m.start(ID_COPY, {'C'}, {'D'}, {"A.TXT"});
  // ID_SEL_CANCEL ends the command at once: the pick stays selected, the figure keeps its 10 bytes
  // and nothing reaches D:.
  Ops::confirm(ID_SEL_CANCEL);
  ASSERT_TRUE(m.finished());
  EXPECT_EQ(m.selected(ID_SRC_FILES), (Texts{"A.TXT"}));
  EXPECT_EQ(m.text(ID_SRC_SELECTED), "10");
  EXPECT_FALSE(fs::exists(d.path("D", "A.TXT")));
}

TEST(Copy, NothingConfirmedMeansNothingDone) {
  Drives d({"C", "D", "E"});
  d.file("C", "A.TXT", 10);
  Ops m;
  m.start(ID_COPY, {'C'}, {'D'}, {"A.TXT"});
  HWND sel = Ops::wait("Confirm with Selection ?");
  ASSERT_NE(sel, 0u);
  // Clicking the only item empties the list; confirming an empty list does nothing and leaves the
  // pane's pick as it was.
  PlhClickItem(WinWindowFromID(sel, ID_SEL_LIST), 0);
  PlhWaitIdle(sel, 5000);
  Ops::confirm();
  ASSERT_TRUE(m.finished());
  EXPECT_EQ(m.selected(ID_SRC_FILES), (Texts{"A.TXT"}));
  EXPECT_FALSE(fs::exists(d.path("D", "A.TXT")));
}

// Only the source pane is opened, so Copy has no destination and shows an error box in place of
// the confirmation.
TEST(Copy, WithoutBothPanesOnlyTheBox) {
  Drives d({"C", "E"});
  d.file("C", "A.TXT", 10);
  Ops m;
  m.open(ID_SRC_DRIVES, 'C');
  m.pick(ID_SRC_FILES, {"A.TXT"});
  m.press(ID_COPY);
  HWND box = Ops::wait("Error ! ");
  ASSERT_NE(box, 0u);
  // A short 200 ms wait returning 0 shows the confirmation never opened beside the error.
  EXPECT_EQ(Ops::wait("Confirm with Selection ?", 200), 0u);
  PlhClick(box, MBID_OK);
  ASSERT_TRUE(m.finished());
  EXPECT_TRUE(m.enabled(ID_COPY));
  EXPECT_FALSE(m.enabled(ID_STOP));
}

TEST(Copy, TwoLevelTreeDeepestFilesFirst) {
  Drives d({"C", "D", "E"});
  d.text("C", "TOP/ONE.TXT", "1");
  d.text("C", "TOP/MID/TWO.TXT", "2");
  d.text("C", "TOP/MID/LOW/THREE.TXT", "3");
  d.dir("D", "BACK");
  Ops m;
  // {'D', {"BACK"}} opens D:\BACK as the destination, so the tree arrives as BACK\TOP.
  m.start(ID_COPY, {'C'}, {'D', {"BACK"}}, {"[TOP]"});
  Ops::confirm();
  ASSERT_TRUE(m.finished());
  fs::path top = d.path("D", "BACK/TOP");
  EXPECT_EQ(Read_File(top / "ONE.TXT"), "1");
  EXPECT_EQ(Read_File(top / "MID/TWO.TXT"), "2");
  EXPECT_EQ(Read_File(top / "MID/LOW/THREE.TXT"), "3");
  // Change times show the order of writing: THREE.TXT on the lowest level first, then TWO.TXT,
  // then ONE.TXT at the top.
  EXPECT_TRUE(Before(top / "MID/LOW/THREE.TXT", top / "MID/TWO.TXT"));
  EXPECT_TRUE(Before(top / "MID/TWO.TXT", top / "ONE.TXT"));
  // index_of gives -1 for a missing entry; the copied directory is listed in brackets as [TOP].
  EXPECT_EQ(m.index_of(ID_DEST_FILES, "[TOP]") >= 0, true);
  EXPECT_TRUE(m.selected(ID_SRC_FILES).empty());
  EXPECT_TRUE(fs::exists(d.path("C", "TOP/MID/LOW/THREE.TXT")));
}

TEST(Copy, AioCollectsTheTreeAndTheLastSameNamedCopyWins) {
  Drives d({"C", "D", "E"});
  d.text("C", "T/N.TXT", "top");
  d.text("C", "T/S/N.TXT", "sub");
  d.text("C", "T/S/ONLY.TXT", "only");
  Ops m;
  m.start(ID_AIO, {'C'}, {'D'}, {"[T]"});
  HWND sel = Ops::wait("Confirm with Selection ?");
  char caption[32] = "";
  WinQueryDlgItemText(sel, ID_SEL_DO, sizeof caption, caption);
  EXPECT_STREQ(caption, "Aio");
  Ops::confirm();
  ASSERT_TRUE(m.finished());
  EXPECT_EQ(Read_File(d.path("D", "N.TXT")), "top");  // the parent level comes after its subdirectories
  EXPECT_EQ(Read_File(d.path("D", "ONLY.TXT")), "only");
  EXPECT_FALSE(fs::exists(d.path("D", "T")));
  EXPECT_FALSE(fs::exists(d.path("D", "S")));
  // Only the two distinct file names are listed, with no directory entry.
  EXPECT_EQ(m.items(ID_DEST_FILES), (Texts{"N.TXT", "ONLY.TXT"}));
}

TEST(Copy, MoveOfATreeUnderARestrictingFilterLeavesTheDirectories) {
  Drives d({"C", "D", "E"});
  d.text("C", "SRC/A.C", "a");
  d.text("C", "SRC/A.H", "h");
  d.text("C", "SRC/SUB/B.C", "b");
  Ops m;
  // The Attribute-Mask dialog sets the file filter to *.C before the move.
  m.press(ID_MASK);
  HWND attr = Ops::wait("Attribute-Mask");
  ASSERT_NE(attr, 0u);
  WinSetDlgItemText(attr, ID_ATTR_MASK, "*.C");
  PlhClick(attr, ID_ATTR_OK);
  PlhWaitClosed(attr, 5000);
  m.idle();
  // file_mask is nonzero here, so the filter is in force when the move starts.
  ASSERT_NE(file_mask, 0u);
  m.start(ID_MOVE, {'C'}, {'D'}, {"[SRC]"});
  Ops::confirm();
  ASSERT_TRUE(m.finished());
  EXPECT_EQ(Read_File(d.path("D", "SRC/A.C")), "a");
  EXPECT_EQ(Read_File(d.path("D", "SRC/SUB/B.C")), "b");
  EXPECT_FALSE(fs::exists(d.path("D", "SRC/A.H")));
  // Only files matching *.C are moved, at every level; A.H stays in C:\SRC, and SUB stays as an
  // empty directory, so the pane still lists [SRC].
  EXPECT_FALSE(fs::exists(d.path("C", "SRC/A.C")));
  EXPECT_FALSE(fs::exists(d.path("C", "SRC/SUB/B.C")));
  EXPECT_TRUE(fs::exists(d.path("C", "SRC/A.H")));
  EXPECT_TRUE(fs::is_directory(d.path("C", "SRC/SUB")));
  EXPECT_EQ(m.items(ID_SRC_FILES), (Texts{"[SRC]"}));
  EXPECT_TRUE(m.selected(ID_SRC_FILES).empty());
}

// With no filter, every file leaves, and the emptied SUB and SRC are removed as well.
TEST(Copy, MoveOfATreeRemovesTheEmptiedSource) {
  Drives d({"C", "D", "E"});
  d.text("C", "SRC/A.C", "a");
  d.text("C", "SRC/SUB/B.C", "b");
  d.file("C", "KEEP.TXT", 1);
  Ops m;
  m.start(ID_MOVE, {'C'}, {'D'}, {"[SRC]"});
  Ops::confirm();
  ASSERT_TRUE(m.finished());
  EXPECT_FALSE(fs::exists(d.path("C", "SRC")));
  EXPECT_EQ(Read_File(d.path("D", "SRC/SUB/B.C")), "b");
  EXPECT_EQ(m.items(ID_SRC_FILES), (Texts{"KEEP.TXT"}));
  EXPECT_EQ(m.items(ID_DEST_FILES), (Texts{"[SRC]"}));
}

// AB begins with the letter A, yet it is a sibling: the copy into C:\AB must succeed, while the
// copy into A\SUB, which lies inside A, must be refused.
TEST(Copy, IntoASiblingWithALongerNameButNotIntoItself) {
  Drives d({"C", "E"});
  d.text("C", "A/X.TXT", "x");
  d.dir("C", "AB");
  d.dir("C", "A/SUB");
  Ops m;
  m.start(ID_COPY, {'C'}, {'C', {"AB"}}, {"[A]"});
  Ops::confirm();
  ASSERT_TRUE(m.finished());
  EXPECT_EQ(Read_File(d.path("C", "AB/A/X.TXT")), "x");

  // The destination now becomes C:\A\SUB; the selection is confirmed first, and the recursion is
  // reported only afterwards in its own box.
  m.open(ID_DEST_DRIVES, 'C', {"A", "SUB"});
  m.pick(ID_SRC_FILES, {"[A]"});
  m.press(ID_COPY);
  Ops::confirm();
  HWND box = Ops::wait("Error rekursiv Directory : ");
  ASSERT_NE(box, 0u);
  // Cancel on the recursion error ends the command: A\SUB gets no copy, [A] stays selected and
  // Copy is enabled again.
  PlhClick(box, MBID_CANCEL);
  ASSERT_TRUE(m.finished());
  EXPECT_FALSE(fs::exists(d.path("C", "A/SUB/A")));
  EXPECT_EQ(m.selected(ID_SRC_FILES), (Texts{"[A]"}));
  EXPECT_TRUE(m.enabled(ID_COPY));
}

// Dup asks for a new name; *.BAK keeps each stem and replaces the extension (ONE.TXT becomes
// ONE.BAK, the directory DIR.TXT becomes DIR.BAK, while its content keeps its name).
TEST(Copy, DupWithAllAsksOnceAndRenamesEveryEntry) {
  Drives d({"C", "D", "E"});
  d.text("C", "ONE.TXT", "1");
  d.text("C", "TWO.TXT", "2");
  d.text("C", "DIR.TXT/IN.TXT", "in");
  Ops m;
  m.start(ID_DUP, {'C'}, {'D'}, {"ONE.TXT", "TWO.TXT", "[DIR.TXT]"});
  Ops::confirm();
  // ID_ASK_ALL applies the pattern to every remaining entry, so the 200 ms wait below finds no
  // second question.
  Ops::type_name("*.BAK", ID_ASK_ALL);
  ASSERT_TRUE(m.finished());
  EXPECT_EQ(Ops::wait("MIVOR Anfrage", 200), 0u);
  EXPECT_EQ(Read_File(d.path("D", "ONE.BAK")), "1");
  EXPECT_EQ(Read_File(d.path("D", "TWO.BAK")), "2");
  EXPECT_EQ(Read_File(d.path("D", "DIR.BAK/IN.TXT")), "in");
  // Directories are listed first, in brackets, and then the files.
  EXPECT_EQ(m.items(ID_DEST_FILES), (Texts{"[DIR.BAK]", "ONE.BAK", "TWO.BAK"}));
  EXPECT_TRUE(m.selected(ID_SRC_FILES).empty());
}

TEST(Copy, DupCancelledAtTheSecondEntryKeepsTheRestSelected) {
  Drives d({"C", "D", "E"});
  d.text("C", "A.TXT", "a");
  d.text("C", "B.TXT", "b");
  d.text("C", "C.TXT", "c");
  Ops m;
  m.start(ID_DUP, {'C'}, {'D'}, {"A.TXT", "B.TXT", "C.TXT"});
  Ops::confirm();
  // Without All, the pattern covers only A.TXT, and the name question opens again for B.TXT.
  Ops::type_name("*.OLD");
  // Cancel at the second question ends Dup there, unlike Rename: B.TXT and C.TXT are not copied
  // and both stay selected.
  Ops::type_name("", ID_ASK_CANCEL);
  ASSERT_TRUE(m.finished());
  EXPECT_EQ(Read_File(d.path("D", "A.OLD")), "a");
  EXPECT_FALSE(fs::exists(d.path("D", "B.OLD")));
  EXPECT_EQ(m.selected(ID_SRC_FILES), (Texts{"B.TXT", "C.TXT"}));
  EXPECT_EQ(m.items(ID_DEST_FILES), (Texts{"A.OLD"}));
}

TEST(Copy, DupWithAPatternThatCannotApplyReportsTheEntry) {
  Drives d({"C", "D", "E"});
  d.text("C", "A.TXT", "a");
  Ops m;
  m.start(ID_DUP, {'C'}, {'D'}, {"A.TXT"});
  Ops::confirm();
  // The pattern "." cannot be applied to A.TXT, so a copy error is shown, D: stays empty and the
  // entry stays selected.
  Ops::type_name(".");
  Ops::answer("Error copying File : ", MBID_OK);
  ASSERT_TRUE(m.finished());
  EXPECT_TRUE(fs::is_empty(d.path("D")));
  EXPECT_EQ(m.selected(ID_SRC_FILES), (Texts{"A.TXT"}));
}

TEST(Copy, AParentEntryIsReportedAndNeverCopied) {
  Drives d({"C", "D", "E"});
  d.text("C", "SUB/A.TXT", "a");
  Ops m;
  // {'C', {"SUB"}} opens C:\SUB, whose list holds the parent entry [..].
  m.start(ID_COPY, {'C', {"SUB"}}, {'D'}, {"[..]"});
  Ops::confirm();
  Ops::answer("Error copying Directory : ", MBID_OK);
  ASSERT_TRUE(m.finished());
  // The parent is reported with a directory error, nothing is written to D:, and the selection
  // ends empty.
  EXPECT_TRUE(fs::is_empty(d.path("D")));
  EXPECT_TRUE(m.items(ID_DEST_FILES).empty());
  EXPECT_TRUE(m.selected(ID_SRC_FILES).empty());
}

// A: holds three sectors: the directory and two files of 400 bytes; the third asks for the next disk.
TEST(Copy, SpansATreeOverFloppyDisks) {
  Drives d({"C", "E"});
  fs::path floppy = d.path("FLOPPY");
  fs::create_directories(floppy);
  // A plain directory is added as drive A: with capacity=2000, so copying to it can run out of
  // room.
  d.add("A", floppy, "capacity=2000");
  d.file("C", "T/F1.DAT", 400);
  d.file("C", "T/F2.DAT", 400);
  d.file("C", "T/F3.DAT", 400);
  Ops m;
  m.start(ID_COPY, {'C'}, {'A'}, {"[T]"});
  Ops::confirm();
  // The third file does not fit, and the box asks for the next disk; the disk is emptied before OK
  // is pressed.
  HWND box = Ops::wait("Disk is full ! ");
  ASSERT_NE(box, 0u);
  // the user takes the full disk out and puts an empty one in
  std::vector<std::string> first_disk;
  for (const auto& e : fs::directory_iterator(floppy / "T")) first_disk.push_back(e.path().filename());
  EXPECT_EQ(first_disk.size(), 2u);
  fs::remove_all(floppy / "T");
  // OK goes on with the new disk: T is created again and receives the remaining file.
  PlhClick(box, MBID_OK);
  ASSERT_TRUE(m.finished());
  std::vector<std::string> second_disk;
  for (const auto& e : fs::directory_iterator(floppy / "T")) second_disk.push_back(e.path().filename());
  EXPECT_EQ(second_disk.size(), 1u);
  // After the spanning, the destination pane shows the root of A:.
  EXPECT_EQ(m.text(ID_DEST_PATH), "A:\\");
  EXPECT_EQ(m.items(ID_DEST_FILES), (Texts{"[T]"}));
  EXPECT_TRUE(m.selected(ID_SRC_FILES).empty());
}

TEST(Copy, SpanningCancelledEndsWithSixteen) {
  Drives d({"C", "E"});
  fs::path floppy = d.path("FLOPPY");
  fs::create_directories(floppy);
  d.add("A", floppy, "capacity=2000");
  // MIVOR.TIC on E: gives the status texts by number, so the status line can be compared as words.
  d.text("E", "MIVOR.TIC", "0    Ready\n16   Next disk refused\n");
  d.file("C", "T/F1.DAT", 700);
  d.file("C", "T/F2.DAT", 700);
  Ops m;
  m.start(ID_COPY, {'C'}, {'A'}, {"[T]"});
  Ops::confirm();
  // Cancel at the disk question ends the tree with 16, whose text stays in the status line while
  // the directory error is open, and 0 ("Ready") returns after OK.
  Ops::answer("Disk is full ! ", MBID_CANCEL);
  HWND box = Ops::wait("Error copying Directory : ");
  ASSERT_NE(box, 0u);
  EXPECT_EQ(m.text(ID_STATUS), "Next disk refused");
  PlhClick(box, MBID_OK);
  ASSERT_TRUE(m.finished());
  EXPECT_EQ(m.text(ID_STATUS), "Ready");
  EXPECT_EQ(m.selected(ID_SRC_FILES), (Texts{"[T]"}));  // 16 leaves the entry selected
  // the current directory is again the source pane's
  char dir[TEXT_SIZE];
  ULONG len = sizeof dir;
  ULONG disk = 0, map_bits = 0;
  DosQueryCurrentDisk(&disk, &map_bits);
  DosQueryCurrentDir(0, (PBYTE)dir, &len);
  // DosQueryCurrentDisk counts drives from 1 for A:, so 3 is C:, and an empty directory is its
  // root.
  EXPECT_EQ(disk, 3u);
  EXPECT_STREQ(dir, "");
  // After the refusal, no further disk question appears.
  EXPECT_EQ(Ops::wait("Disk is full ! ", 200), 0u);
}

TEST(Copy, AFullHardDiskEndsTheTreeWithoutAQuestion) {
  Drives d({"C", "E"});
  fs::path full = d.path("FULL");
  fs::create_directories(full);
  d.add("D", full, "capacity=2000");
  // On D:, unlike on A:, a full disk asks for no other disk; 112 is shown while the directory
  // error is open.
  d.text("E", "MIVOR.TIC", "0    Ready\n112  Disk is full\n");
  d.file("C", "T/F1.DAT", 700);
  d.file("C", "T/F2.DAT", 700);
  Ops m;
  m.start(ID_COPY, {'C'}, {'D'}, {"[T]"});
  Ops::confirm();
  HWND box = Ops::wait("Error copying Directory : ");
  ASSERT_NE(box, 0u);
  EXPECT_EQ(m.text(ID_STATUS), "Disk is full");
  PlhClick(box, MBID_OK);
  ASSERT_TRUE(m.finished());
  // one file fitted; of the other there is no partial copy
  EXPECT_EQ(std::distance(fs::directory_iterator(full / "T"), fs::directory_iterator()), 1);
}

// A file named X on D: stands where the directory should go.
TEST(Copy, AFileWhereTheDirectoryWouldGoIsNeverReplaced) {
  Drives d({"C", "D", "E"});
  d.text("C", "X/A.TXT", "a");
  d.text("D", "X", "keep");
  Ops m;
  m.start(ID_MOVE, {'C'}, {'D'}, {"[X]"});
  Ops::confirm();
  Ops::answer("Error copying Directory : ", MBID_OK);
  ASSERT_TRUE(m.finished());
  EXPECT_EQ(Read_File(d.path("D", "X")), "keep");
  EXPECT_EQ(Read_File(d.path("C", "X/A.TXT")), "a");
  // The move reports a directory error and keeps both sides unchanged: D:\X keeps its text, and
  // C:\X\A.TXT is still there.
  EXPECT_EQ(m.selected(ID_SRC_FILES), (Texts{"[X]"}));  // 16: the entry stays selected
}

// On one file system a move is a rename: the same file, no second copy, nothing in the trash.
TEST(Copy, MoveOnOneFileSystemRenames) {
  // TrashDrives provides trashed(), the count of entries that reached the trash.
  TrashDrives d({"C", "D", "E"});
  d.text("C", "F.TXT", "f");
  d.text("C", "T/IN.TXT", "in");
  struct stat file {}, tree {};
  ASSERT_EQ(stat(d.path("C", "F.TXT").c_str(), &file), 0);
  ASSERT_EQ(stat(d.path("C", "T").c_str(), &tree), 0);
  Ops m;
  m.start(ID_MOVE, {'C'}, {'D'}, {"F.TXT", "[T]"});
  Ops::confirm();
  ASSERT_TRUE(m.finished());
  struct stat moved {};
  ASSERT_EQ(stat(d.path("D", "F.TXT").c_str(), &moved), 0);
  // An equal inode number shows the file was renamed, not copied; the same check follows for the
  // directory.
  EXPECT_EQ(moved.st_ino, file.st_ino);
  ASSERT_EQ(stat(d.path("D", "T").c_str(), &moved), 0);
  EXPECT_EQ(moved.st_ino, tree.st_ino);
  EXPECT_EQ(Read_File(d.path("D", "T/IN.TXT")), "in");
  EXPECT_FALSE(fs::exists(d.path("C", "F.TXT")));
  EXPECT_FALSE(fs::exists(d.path("C", "T")));
  EXPECT_EQ(d.trashed(), 0u);
}

// Across file systems the source goes for good once its copy is complete: its data is safe at
// the target, and the trash does not keep a second copy.
TEST(Copy, MoveAcrossFileSystemsLeavesNoSecondCopy) {
  TrashDrives d({"C", "E"});
  // mkdtemp replaces the XXXXXX in the string itself, so other then holds the path it created.
  std::string other = "/dev/shm/mivor-move-XXXXXX";
  struct stat here {}, there {};
  // The test is skipped unless /dev/shm lies on a different device from C:, the case in which a
  // rename is impossible.
  if (!mkdtemp(other.data()) || stat(d.path("C").c_str(), &here) != 0 || stat(other.c_str(), &there) != 0 ||
      here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  d.add("F", other);
  d.text("C", "G.TXT", "g");
  d.text("C", "T/IN.TXT", "in");
  {
    // The block ends m before the checks, so all of its work on the drives is done by then.
    Ops m;
    m.start(ID_MOVE, {'C'}, {'F'}, {"G.TXT", "[T]"});
    Ops::confirm();
    ASSERT_TRUE(m.finished());
  }
  EXPECT_EQ(Read_File(fs::path(other) / "G.TXT"), "g");
  EXPECT_EQ(Read_File(fs::path(other) / "T/IN.TXT"), "in");
  EXPECT_FALSE(fs::exists(d.path("C", "G.TXT")));
  EXPECT_FALSE(fs::exists(d.path("C", "T")));
  // The sources are gone, and the trash is still empty.
  EXPECT_EQ(d.trashed(), 0u);
  // The directory created by mkdtemp is removed together with the moved entries.
  fs::remove_all(other);
}
