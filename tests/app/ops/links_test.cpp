// Links are entries, never doors: every walk over a tree (the selected bytes, copy, move, delete,
// the tree view) takes a symbolic link as itself and never goes through it.
#include <unistd.h>

#include "ops_fixture.h"

static void Link(const fs::path& at, const std::string& target) { fs::create_symlink(target, at); }

TEST(Links, DeleteOfATreeTakesItsLinkAndLeavesWhatItLeadsTo) {
  TrashDrives d({"C", "E"});
  d.file("C", "PROJ/p.txt", 1);
  d.file("C", "SHARED/s1.txt", 1);
  d.file("C", "SHARED/deep/s2.txt", 1);
  Link(d.path("C", "PROJ/shared"), "../SHARED");
  Ops m;
  m.open(ID_SRC_DRIVES, 'C');
  m.pick(ID_SRC_FILES, {"[PROJ]"});
  m.press(ID_SRC_DELETE);
  Ops::confirm();
  Ops::answer("Delete Directory ? ", MBID_OK);
  ASSERT_TRUE(m.finished());
  EXPECT_FALSE(fs::exists(fs::symlink_status(d.path("C", "PROJ"))));
  EXPECT_TRUE(fs::exists(d.path("C", "SHARED/s1.txt")));
  EXPECT_TRUE(fs::exists(d.path("C", "SHARED/deep/s2.txt")));
  EXPECT_EQ(d.trashed(), 2u);  // p.txt and the link itself; the emptied PROJ is removed
  EXPECT_TRUE(fs::is_symlink(d.path("XDG", "Trash/files/shared")));
  EXPECT_EQ(m.index_of(ID_SRC_FILES, "[PROJ]"), -1);
}

TEST(Links, ASelectedLinkToADirectoryIsDeletedAsItself) {
  TrashDrives d({"C", "E"});
  d.file("C", "SHARED/s1.txt", 1);
  Link(d.path("C", "shared"), "SHARED");
  Ops m;
  m.open(ID_SRC_DRIVES, 'C');
  m.pick(ID_SRC_FILES, {"[shared]"});
  m.press(ID_SRC_DELETE);
  Ops::confirm();
  Ops::answer("Delete Directory ? ", MBID_OK);
  ASSERT_TRUE(m.finished());
  EXPECT_FALSE(fs::is_symlink(d.path("C", "shared")));
  EXPECT_TRUE(fs::exists(d.path("C", "SHARED/s1.txt")));
  EXPECT_EQ(m.index_of(ID_SRC_FILES, "[shared]"), -1);
}

// A directory that reaches itself through two links to its parent: its count ends, and holds
// the file and the links' own bytes (".." twice).
TEST(Links, TheCountOfADirectoryThatReachesItselfEnds) {
  Drives d({"C", "E"});
  d.file("C", "T/TWO/f.txt", 3);
  Link(d.path("C", "T/TWO/l1"), "..");
  Link(d.path("C", "T/TWO/l2"), "..");
  Ops m;
  m.open(ID_SRC_DRIVES, 'C', {"T"});
  m.click_item(ID_SRC_FILES, "[TWO]");
  EXPECT_EQ(m.text(ID_SRC_SELECTED), "7");
  // the pane still enters a linked directory
  m.open_item(ID_SRC_FILES, "[TWO]");
  m.open_item(ID_SRC_FILES, "[l1]");
  EXPECT_GE(m.index_of(ID_SRC_FILES, "[TWO]"), 0);
}

TEST(Links, ACopiedTreeHoldsItsLinksAsLinks) {
  Drives d({"C", "D", "E"});
  d.text("C", "T/TWO/f.txt", "f");
  d.text("C", "T/target.txt", "t");
  Link(d.path("C", "T/TWO/up"), "..");
  Link(d.path("C", "T/TWO/file"), "../target.txt");
  Link(d.path("C", "T/TWO/out"), "/etc");
  Ops m;
  m.start(ID_COPY, {'C', {"T"}}, {'D'}, {"[TWO]"});
  Ops::confirm();
  ASSERT_TRUE(m.finished());
  EXPECT_EQ(Read_File(d.path("D", "TWO/f.txt")), "f");
  for (const char* l : {"up", "file", "out"}) EXPECT_TRUE(fs::is_symlink(d.path("D", std::string("TWO/") + l))) << l;
  EXPECT_EQ(fs::read_symlink(d.path("D", "TWO/up")), "..");
  EXPECT_EQ(fs::read_symlink(d.path("D", "TWO/file")), "../target.txt");
  EXPECT_EQ(fs::read_symlink(d.path("D", "TWO/out")), "/etc");
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path("D", "TWO")), fs::directory_iterator()), 4);
}

TEST(Links, TheTreeViewShowsALinkWithoutItsTree) {
  Drives d({"C", "E"});
  d.text("E", "MIVOR.TIC", "0    Ready\n1030 %u files, %u dirs\n");
  d.file("C", "T/TWO/f.txt", 1);
  Link(d.path("C", "T/TWO/l1"), "..");
  Ops m;
  m.open(ID_SRC_DRIVES, 'C', {"T"});
  m.pick(ID_SRC_FILES, {"[TWO]"});
  m.press(ID_SRC_TREE);
  HWND tree = Ops::wait("Tree-View");
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(m.items(ID_TREE_LIST, tree), (Texts{"[TWO]", "    f.txt", "    [l1]"}));
  WinPostMsg(tree, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_MENU, FALSE));
  ASSERT_TRUE(PlhWaitClosed(tree, 5000));
}
