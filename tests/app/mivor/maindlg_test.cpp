// The main dialog as a user meets it: start-up from the configuration file, the histories, the
// pane exchange commands, "S", the about box and closing.
#include <gtest/gtest.h>

#include "fixture.h"

using Texts = std::vector<std::string>;

// The source history holds "C:\WORK" twice in different case and a blank line, and the test below
// expects neither the duplicate nor the blank. Where a hex digit follows an escape, as F after
// "\xF5" or d after "\xA7", the literal is split so the escape ends there.
static const char kExample[] =
    "Mivor settings, edited by hand\n"
    "\xF5Popup-Menu\n"
    "Edit,EDITOR.EXE %F\n"
    "#end of menu\n"
    "\xF5Source-Dir\n"
    "C:\\WORK\n"
    "C:\\\n"
    "c:\\work\n"
    "\n"
    "\xC2\xA7" "dest-dir\n"
    "D:\\BACKUP\n"
    "#\n"
    "\xF5" "File-Mask\n"
    "*.C;*.H\n"
    "*.EXE;*.COM;*.CMD\n"
    "#\n";

TEST(MainDialog, StartsWithEmptyPanesAndTheConfiguredHistoriesAndMasks) {
  Drives d({"C", "D", "E"});
  d.text("E", "MIVOR.CNF", kExample);
  Mivor m;
  ASSERT_NE(m.dlg, 0u);
  // -A- and -B- are listed even though only C, D and E are mapped here.
  EXPECT_EQ(m.items(ID_SRC_DRIVES), (Texts{"-A-", "-B-", "-C-", "-D-", "-E-"}));
  EXPECT_EQ(m.items(ID_DEST_DRIVES), (Texts{"-A-", "-B-", "-C-", "-D-", "-E-"}));
  EXPECT_TRUE(m.selected(ID_SRC_DRIVES).empty());
  EXPECT_TRUE(m.items(ID_SRC_FILES).empty());
  EXPECT_TRUE(m.items(ID_DEST_FILES).empty());
  EXPECT_EQ(m.text(ID_SRC_PATH), "");
  // An empty pane shows 0 for its free space and its selection.
  EXPECT_EQ(m.text(ID_SRC_FREE), "0");
  EXPECT_EQ(m.text(ID_DEST_SELECTED), "0");
  // sorted, and free of a duplicate in another letter case
  EXPECT_EQ(m.items(ID_SRC_HISTORY), (Texts{"C:\\", "C:\\WORK"}));
  EXPECT_EQ(m.items(ID_DEST_HISTORY), (Texts{"D:\\BACKUP"}));

  m.click(ID_MASK);
  HWND attr = PlhWaitDialog("Attribute-Mask", 0, 5000);
  ASSERT_NE(attr, 0u);
  // The program's own "*.*" comes first, then the file's masks in file order.
  EXPECT_EQ(m.items(ID_ATTR_MASK, attr), (Texts{"*.*", "*.C;*.H", "*.EXE;*.COM;*.CMD"}));
  PlhClick(attr, ID_ATTR_CANCEL);
  EXPECT_TRUE(PlhWaitClosed(attr, 5000));
}

TEST(MainDialog, AnUnclosedSectionSwallowsTheNextHeader) {
  Drives d({"C", "D", "E"});
  d.text("E", "MIVOR.CNF", "\xF5Source-Dir\nC:\\A\n\xF5" "Dest-Dir\nD:\\B\n#\n");
  Mivor m;
  // Without a "#" the source section runs on: its list takes the Dest-Dir header line as an entry,
  // three in all, while the destination history still gets D:\B.
  EXPECT_EQ(m.items(ID_SRC_HISTORY).size(), 3u);
  EXPECT_EQ(m.index_of(ID_SRC_HISTORY, "\xF5" "Dest-Dir") >= 0, true);
  EXPECT_EQ(m.items(ID_DEST_HISTORY), (Texts{"D:\\B"}));
}

TEST(MainDialog, StartsWithoutAConfigurationFile) {
  Drives d({"C", "E"});
  Mivor m;
  ASSERT_NE(m.dlg, 0u);
  EXPECT_TRUE(m.items(ID_SRC_HISTORY).empty());
  EXPECT_EQ(m.items(ID_SRC_DRIVES), (Texts{"-A-", "-B-", "-C-", "-E-"}));
}

TEST(MainDialog, ExchangesPanePlaces) {
  Drives d({"C", "D", "E"});
  d.file("C", "ONE.TXT", 1);
  d.file("D", "TWO.TXT", 2);
  Mivor m;
  m.pick_drive(ID_SRC_DRIVES, 'C');
  EXPECT_EQ(m.text(ID_SRC_PATH), "C:\\");
  EXPECT_EQ(m.items(ID_SRC_FILES), (Texts{"ONE.TXT"}));

  m.click(ID_TO_DEST);  // "~>"
  EXPECT_EQ(m.text(ID_DEST_PATH), "C:\\");
  EXPECT_EQ(m.items(ID_DEST_FILES), (Texts{"ONE.TXT"}));
  // The copy carries the drive selection along with path and listing.
  EXPECT_EQ(m.selected(ID_DEST_DRIVES), (Texts{"-C-"}));

  m.pick_drive(ID_DEST_DRIVES, 'D');
  m.click(ID_SWAP);  // "><"
  EXPECT_EQ(m.text(ID_SRC_PATH), "D:\\");
  EXPECT_EQ(m.items(ID_SRC_FILES), (Texts{"TWO.TXT"}));
  EXPECT_EQ(m.text(ID_DEST_PATH), "C:\\");
  EXPECT_EQ(m.items(ID_DEST_FILES), (Texts{"ONE.TXT"}));
  EXPECT_EQ(m.selected(ID_SRC_DRIVES), (Texts{"-D-"}));
  EXPECT_EQ(m.selected(ID_DEST_DRIVES), (Texts{"-C-"}));

  m.click(ID_TO_SRC);  // "~<"
  EXPECT_EQ(m.text(ID_SRC_PATH), "C:\\");
  EXPECT_EQ(m.items(ID_SRC_FILES), (Texts{"ONE.TXT"}));
}

TEST(MainDialog, CopyingAnEmptySourcePaneEmptiesTheDestination) {
  Drives d({"C", "E"});
  d.file("C", "ONE.TXT", 1);
  Mivor m;
  m.pick_drive(ID_DEST_DRIVES, 'C');
  ASSERT_EQ(m.items(ID_DEST_FILES), (Texts{"ONE.TXT"}));
  m.click(ID_TO_DEST);
  // An empty source copied over clears the destination's listing, path and drive selection.
  EXPECT_TRUE(m.items(ID_DEST_FILES).empty());
  EXPECT_EQ(m.text(ID_DEST_PATH), "");
  EXPECT_TRUE(m.selected(ID_DEST_DRIVES).empty());
}

TEST(MainDialog, StoresThePathInTheHistoryOnce) {
  Drives d({"C", "E"});
  d.dir("C", "Work");
  d.text("E", "MIVOR.CNF", "\xF5Source-Dir\nC:\\WORK\n#\n");
  Mivor m;
  m.click(ID_SRC_STORE);  // an empty pane stores nothing
  EXPECT_EQ(m.items(ID_SRC_HISTORY), (Texts{"C:\\WORK"}));
  m.pick_drive(ID_SRC_DRIVES, 'C');
  m.open_item(ID_SRC_FILES, "[Work]");
  EXPECT_EQ(m.text(ID_SRC_PATH), "C:\\Work");
  m.click(ID_SRC_STORE);  // held already, in another case
  // Comparison ignores case, so C:\Work is not added beside C:\WORK.
  EXPECT_EQ(m.items(ID_SRC_HISTORY), (Texts{"C:\\WORK"}));
  m.click(ID_SRC_PARENT);
  m.click(ID_SRC_STORE);
  EXPECT_EQ(m.items(ID_SRC_HISTORY), (Texts{"C:\\", "C:\\WORK"}));
}

TEST(MainDialog, AboutBoxOpensAndCloses) {
  Drives d({"C", "E"});
  Mivor m;
  m.click(ID_ABOUT);
  HWND info = PlhWaitDialog("Mivor-Info", 0, 5000);
  ASSERT_NE(info, 0u);
  EXPECT_EQ(m.text(ID_STATUS), "");
  PlhClick(info, ID_INFO_OK);
  EXPECT_TRUE(PlhWaitClosed(info, 5000));
}

TEST(MainDialog, CommandLineChoosesTheParentOfMessageBoxes) {
  struct Case {
    std::vector<std::string> args;
    ULONG parent;
  } cases[] = {{{}, 1}, {{"D"}, 0}, {{"Desktop"}, 0}, {{"d"}, 1}, {{"D", "x"}, 1}, {{"x"}, 1}};
  Drives d({"C", "E"});
  for (const auto& c : cases) {
    // Each case starts and, at the end of its iteration, closes a program of its own, all on one
    // drive map.
    Mivor m(c.args);
    EXPECT_EQ(win_parent, c.parent) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

TEST(MainDialog, RightButtonChoosesThePaneUnderThePointer) {
  Drives d({"C", "E"});
  Mivor m;
  RECTL rect;
  WinQueryWindowRect(m.dlg, &rect);
  // The pane is chosen from the pointer's x position: half + 2 lands in the destination pane, half
  // itself still in the source pane, and POPUP holds the chosen list's id.
  LONG half = rect.xRight / 2;
  PlhRightClickAt(m.dlg, half + 2, 4);  // one dialog unit further right
  m.idle();
  EXPECT_EQ(POPUP, (ULONG)ID_DEST_FILES);
  PlhRightClickAt(m.dlg, half, 4);  // below the controls
  m.idle();
  EXPECT_EQ(POPUP, (ULONG)ID_SRC_FILES);
}
