// The tree view from a pane's Tree button and from the confirmation dialog.
#include <algorithm>

#include "ops_fixture.h"

// A catalogue giving code 0 and the count format 1030, so the status line can be compared as text.
static const char kCounts[] = "0    Ready\n1030 %u files, %u dirs\n";

static Texts Tree_Lines(const Ops& m, HWND tree) { return m.items(ID_TREE_LIST, tree); }

// Closes the view as its system menu would, and waits up to five seconds for the window to go.
static void Close_Tree(HWND tree) {
  WinPostMsg(tree, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_MENU, FALSE));
  ASSERT_TRUE(PlhWaitClosed(tree, 5000));
}

TEST(Tree, TheWorkedExample) {
  Drives d({"C", "E"});
  d.text("E", "MIVOR.TIC", kCounts);
  // Four files are picked up through the selection: README, A.C, B.C and X.C. OTHER.TXT is left
  // unselected, so it is never counted.
  d.file("C", "README", 1);
  d.file("C", "SRC/A.C", 1);
  d.file("C", "SRC/B.C", 1);
  d.file("C", "SRC/LIB/X.C", 1);
  d.file("C", "OTHER.TXT", 1);
  Ops m;
  m.open(ID_SRC_DRIVES, 'C');
  m.pick(ID_SRC_FILES, {"README", "[SRC]"});
  m.press(ID_SRC_TREE);
  HWND tree = Ops::wait("Tree-View");
  ASSERT_NE(tree, 0u);
  // While the view is open, its Tree button is locked and Stop is enabled.
  EXPECT_FALSE(m.enabled(ID_SRC_TREE));
  EXPECT_TRUE(m.enabled(ID_STOP));
  Texts lines = Tree_Lines(m, tree);
  ASSERT_EQ(lines.size(), 6u);
  // the selected entries come in the pane's order, each directory followed by its tree
  bool readme_first = m.index_of(ID_SRC_FILES, "README") < m.index_of(ID_SRC_FILES, "[SRC]");
  // Moves README to the end, so the checks below hold whichever order the pane lists the two
  // entries in.
  if (readme_first) std::rotate(lines.begin(), lines.begin() + 1, lines.end());
  EXPECT_EQ(lines[0], "[SRC]");
  Texts files(lines.begin() + 1, lines.begin() + 3);  // in the order the file system gives them
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (Texts{"    A.C", "    B.C"}));
  EXPECT_EQ(lines[3], "    [LIB]");
  EXPECT_EQ(lines[4], "        X.C");
  EXPECT_EQ(lines[5], "README");
  EXPECT_EQ(cnt_file, 4u);
  EXPECT_EQ(cnt_dir, 2u);
  // the counts as they stood when SRC was done
  EXPECT_EQ(m.text(ID_STATUS), readme_first ? "4 files, 2 dirs" : "3 files, 2 dirs");
  char mask[TEXT_SIZE] = "";
  WinQueryDlgItemText(tree, ID_TREE_MASK, sizeof mask, mask);
  EXPECT_STREQ(mask, "*.*");
  Close_Tree(tree);
  ASSERT_TRUE(m.finished());
  EXPECT_EQ(m.text(ID_STATUS), "Ready");
  EXPECT_TRUE(m.enabled(ID_SRC_TREE));
  EXPECT_FALSE(m.enabled(ID_STOP));
}

TEST(Tree, OnlyTheParentEntryGivesAnEmptyView) {
  Drives d({"C", "E"});
  // The nested file exists only to show that the parent entry is not walked: nothing is listed and
  // nothing is counted.
  d.file("C", "SUB/.CACHE/X", 1);
  Ops m;
  m.open(ID_SRC_DRIVES, 'C', {"SUB"});
  m.pick(ID_SRC_FILES, {"[..]"});
  m.press(ID_SRC_TREE);
  HWND tree = Ops::wait("Tree-View");
  ASSERT_NE(tree, 0u);
  EXPECT_TRUE(Tree_Lines(m, tree).empty());
  EXPECT_EQ(cnt_file + cnt_dir, 0u);
  Close_Tree(tree);
  ASSERT_TRUE(m.finished());
}

TEST(Tree, NothingSelectedOpensNothingAndLeavesTheStatus) {
  Drives d({"C", "E"});
  d.text("E", "MIVOR.TIC", kCounts);
  d.file("C", "A.TXT", 1);
  Ops m;
  m.open(ID_SRC_DRIVES, 'C');
  WinSetDlgItemText(m.dlg, ID_STATUS, "as it was");
  m.press(ID_DEST_TREE);  // the destination pane is empty: nothing is made current, nothing starts
  m.idle();
  m.press(ID_SRC_TREE);
  ASSERT_TRUE(m.finished());
  // A short 200 ms wait, since no view is expected to appear.
  EXPECT_EQ(Ops::wait("Tree-View", 200), 0u);
  EXPECT_EQ(m.text(ID_STATUS), "as it was");
}

TEST(Tree, FromTheConfirmationDialogForItsSelection) {
  Drives d({"C", "D", "E"});
  d.file("C", "A.TXT", 1);
  d.file("C", "T/IN.TXT", 1);
  Ops m;
  m.start(ID_COPY, {'C'}, {'D'}, {"A.TXT", "[T]"});
  HWND sel = Ops::wait("Confirm with Selection ?");
  ASSERT_NE(sel, 0u);
  // Clicks the A.TXT row, whichever position it holds, leaving only [T] for the tree below.
  PlhClickItem(WinWindowFromID(sel, ID_SEL_LIST), m.items(ID_SEL_LIST, sel)[0] == "A.TXT" ? 0 : 1);
  PlhWaitIdle(sel, 5000);
  PlhClick(sel, ID_SEL_TREE);
  HWND tree = Ops::wait("Tree-View");
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(Tree_Lines(m, tree), (Texts{"[T]", "    IN.TXT"}));
  Close_Tree(tree);
  EXPECT_TRUE(WinIsWindow(0, sel));  // the confirmation stays open
  // Cancelling closes the confirmation, so nothing is copied.
  Ops::confirm(ID_SEL_CANCEL);
  ASSERT_TRUE(m.finished());
}
