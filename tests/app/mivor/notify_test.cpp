// The panes' reactions to the user: drive clicks, history choices, the focus rule and the
// selection delay around a double-click.
#include <gtest/gtest.h>

#include "fixture.h"

using Texts = std::vector<std::string>;

static ULONG Current_Disk() {
  ULONG disk = 0, logical = 0;
  DosQueryCurrentDisk(&disk, &logical);
  return disk;
}

static void Choose_History(const Mivor& m, ULONG id_combo, const std::string& entry) {
  LONG index = m.index_of(id_combo, entry);
  ASSERT_GE(index, 0) << entry;
  PlhClick(m.dlg, id_combo);  // opens the list
  m.idle();
  PlhKey(VK_HOME, 0, KC_VIRTUALKEY);
  for (LONG i = 0; i < index; i++) PlhKey(VK_DOWN, 0, KC_VIRTUALKEY);
  PlhKey(VK_NEWLINE, 0, KC_VIRTUALKEY);
  m.idle();
}

TEST(Notify, HistoryChoiceMakesThePaneAndSelectsItsDrive) {
  Drives d({"C", "D", "E"});
  d.file("D", "BACKUP/SAVED.TXT", 5);
  d.text("E", "MIVOR.CNF", "\xF5" "Dest-Dir\nD:\\BACKUP\nD:\\GONE\nx\nQ:\nC:\nK:\\\n#\n");
  Mivor m;
  Choose_History(m, ID_DEST_HISTORY, "D:\\BACKUP");
  EXPECT_EQ(m.text(ID_DEST_PATH), "D:\\BACKUP");
  // directory entries sort before letters: "[" lies between the digits and the letters
  EXPECT_EQ(m.items(ID_DEST_FILES), (Texts{"[..]", "[\\]", "SAVED.TXT"}));
  EXPECT_EQ(m.selected(ID_DEST_DRIVES), (Texts{"-D-"}));
  EXPECT_EQ(dest_disk, 4u);
  // a path that is gone, text that is no path, an unmapped drive: the pane empties silently
  for (const char* bad : {"D:\\GONE", "x", "Q:", "C:", "K:\\"}) {
    Choose_History(m, ID_DEST_HISTORY, "D:\\BACKUP");
    Choose_History(m, ID_DEST_HISTORY, bad);
    EXPECT_TRUE(m.items(ID_DEST_FILES).empty()) << bad;
    EXPECT_EQ(m.text(ID_DEST_PATH), "") << bad;
    EXPECT_EQ(dest_flag, 0u) << bad;
  }
}

TEST(Notify, FocusMakesThePaneCurrent) {
  Drives d({"C", "D", "E"});
  d.file("C", "ON_C.TXT", 1);
  d.file("D", "ON_D.TXT", 1);
  Mivor m;
  m.pick_drive(ID_SRC_DRIVES, 'C');
  m.pick_drive(ID_DEST_DRIVES, 'D');
  EXPECT_EQ(Current_Disk(), 4u);
  m.click_item(ID_SRC_FILES, "ON_C.TXT");
  EXPECT_EQ(Current_Disk(), 3u);
  EXPECT_EQ(m.text(ID_SRC_SELECTED), "1");
  m.click_item(ID_DEST_FILES, "ON_D.TXT");
  EXPECT_EQ(Current_Disk(), 4u);
  EXPECT_EQ(m.text(ID_DEST_SELECTED), "1");
}

TEST(Notify, DoubleClickCountsOnceAndOpensNoFile) {
  Drives d({"C", "E"});
  d.file("C", "FILE.TXT", 42);
  Mivor m;
  m.pick_drive(ID_SRC_DRIVES, 'C');
  // Count every time the counter is written.
  static int writes;
  static PFNWP old_proc;
  writes = 0;
  old_proc = WinSubclassWindow(m.ctl(ID_SRC_SELECTED), [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg == WM_SETWINDOWPARAMS) writes++;
    return old_proc(hwnd, msg, mp1, mp2);
  });
  m.open_item(ID_SRC_FILES, "FILE.TXT");
  EXPECT_EQ(m.text(ID_SRC_SELECTED), "42");
  EXPECT_EQ(writes, 1);  // the double-click's own count; its first click's was skipped
  EXPECT_EQ(m.text(ID_SRC_PATH), "C:\\");
  writes = 0;
  m.click_item(ID_SRC_FILES, "FILE.TXT");
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(m.text(ID_SRC_SELECTED), "0");
}

TEST(Notify, DriveClickChangesThePaneAtOnce) {
  Drives d({"C", "D", "E"});
  d.file("C", "C.TXT", 1);
  d.file("D", "D.TXT", 1);
  Mivor m;
  m.pick_drive(ID_SRC_DRIVES, 'C');
  EXPECT_EQ(m.items(ID_SRC_FILES), (Texts{"C.TXT"}));
  m.pick_drive(ID_SRC_DRIVES, 'D');
  EXPECT_EQ(m.items(ID_SRC_FILES), (Texts{"D.TXT"}));
  EXPECT_EQ(m.text(ID_SRC_PATH), "D:\\");
  EXPECT_EQ(m.selected(ID_SRC_DRIVES), (Texts{"-D-"}));
  EXPECT_TRUE(m.items(ID_DEST_FILES).empty());
}

TEST(Notify, EnterOpensTheDirectoryUnderTheCursorEvenWhenNotSelected) {
  Drives d({"C", "E"});
  d.file("C", "SUB/IN.TXT", 1);
  d.file("C", "TOP.TXT", 1);
  Mivor m;
  m.pick_drive(ID_SRC_DRIVES, 'C');
  ASSERT_EQ(m.items(ID_SRC_FILES), (Texts{"[SUB]", "TOP.TXT"}));
  // A file selected, the cursor moved on to a directory without selecting it: Enter goes in.
  m.click_item(ID_SRC_FILES, "TOP.TXT");
  PlhKey(VK_UP, 0, KC_VIRTUALKEY);
  PlhKey(VK_NEWLINE, 0, KC_VIRTUALKEY);
  m.idle();
  EXPECT_EQ(m.text(ID_SRC_PATH), "C:\\SUB");
  // On a file Enter keeps its meaning: the selected directory is opened, no file.
  m.click_item(ID_SRC_FILES, "[..]");
  m.click_item(ID_SRC_FILES, "IN.TXT");
  PlhKey(VK_NEWLINE, 0, KC_VIRTUALKEY);
  m.idle();
  EXPECT_EQ(m.text(ID_SRC_PATH), "C:\\");
}
