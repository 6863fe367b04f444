// The worker and Stop: the dialog is idle at once, nothing half-made is left behind, and
// commands arriving while busy are dropped.
#include <functional>
#include <set>

#include "ops_fixture.h"

static const ULONG kLocked[] = {ID_SRC_ALL, ID_SRC_DELETE, ID_SRC_TREE, ID_ABOUT, ID_DEST_RENAME,
                                ID_COPY,    ID_MOVE,       ID_MASK,     ID_DUP,   ID_DEST_HISTORY};

static void Expect_Idle(const Ops& m) {
  EXPECT_EQ(multi_thread, 0u);
  for (ULONG id : kLocked) EXPECT_TRUE(m.enabled(id)) << id;
  EXPECT_FALSE(m.enabled(ID_STOP));
  EXPECT_FALSE(m.enabled(ID_SRC_INFO));
  EXPECT_FALSE(m.enabled(ID_DEST_INFO));
}

static bool Eventually(const std::function<bool()>& done, int ms = 5000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(Stop, InTheMiddleOfALargeFileLeavesTheOldDestination) {
  Drives d({"C", "D", "E"});
  d.text("E", "MIVOR.TIC", "0    Ready\n1000 Copying %s to %s\n");
  d.file("C", "BIG.DAT", 0);
  fs::resize_file(d.path("C", "BIG.DAT"), 4ull << 30);  // sparse: four gigabytes to copy, none to make
  d.text("D", "BIG.DAT", "old");
  Ops m;
  m.start(ID_COPY, {'C'}, {'D'}, {"BIG.DAT"});
  Ops::confirm();
  ASSERT_TRUE(Eventually([&] { return m.text(ID_STATUS).rfind("Copying BIG.DAT", 0) == 0; }));
  // the copy is under way: its unfinished file stands beside the old one
  ASSERT_TRUE(Eventually([&] {
    return std::distance(fs::directory_iterator(d.path("D")), fs::directory_iterator()) == 2;
  }));
  ASSERT_NE(multi_thread, 0u);
  m.press(ID_STOP);
  m.idle();
  Expect_Idle(m);
  EXPECT_EQ(m.text(ID_STATUS), "Ready");
  EXPECT_EQ(m.selected(ID_SRC_FILES), (Texts{"BIG.DAT"}));
  // the stopped copy removes its unfinished file as it unwinds
  EXPECT_TRUE(Eventually([&] {
    return std::distance(fs::directory_iterator(d.path("D")), fs::directory_iterator()) == 1;
  }));
  EXPECT_EQ(Read_File(d.path("D", "BIG.DAT")), "old");
}

TEST(Stop, WhileTheConfirmationIsOpenClosesItAndUnlocks) {
  Drives d({"C", "D", "E"});
  d.file("C", "A.TXT", 1);
  Ops m;
  m.start(ID_COPY, {'C'}, {'D'}, {"A.TXT"});
  HWND sel = Ops::wait("Confirm with Selection ?");
  ASSERT_NE(sel, 0u);
  // busy: commands by any route are dropped
  WinPostMsg(m.dlg, WM_COMMAND, MPFROMSHORT(ID_TO_DEST), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
  m.idle();
  EXPECT_EQ(m.text(ID_DEST_PATH), "D:\\");
  // the confirmation lies over the Stop button; its command reaches the dialog all the same
  WinPostMsg(m.ctl(ID_STOP), BM_CLICK, MPFROMSHORT(FALSE), MPVOID);
  m.idle();
  Expect_Idle(m);
  EXPECT_TRUE(PlhWaitClosed(sel, 5000));
  EXPECT_FALSE(fs::exists(d.path("D", "A.TXT")));
  // and the dialog works again
  m.press(ID_TO_DEST);
  m.idle();
  EXPECT_EQ(m.text(ID_DEST_PATH), "C:\\");
}

TEST(Stop, DuringAMoveLosesNoFile) {
  Drives d({"C", "D", "E"});
  for (int i = 0; i < 2000; i++) d.file("C", "T/F" + std::to_string(i) + ".DAT", 16 * 1024);
  Ops m;
  m.start(ID_MOVE, {'C'}, {'D'}, {"[T]"});
  Ops::confirm();
  ASSERT_TRUE(Eventually([&] { return fs::exists(d.path("D", "T")) && !fs::is_empty(d.path("D", "T")); }));
  m.press(ID_STOP);
  m.idle();
  Expect_Idle(m);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // every file is whole in one place or the other (or both), and no unfinished copy is left
  std::set<std::string> names;
  for (const char* drive : {"C", "D"}) {
    if (!fs::exists(d.path(drive, "T"))) continue;
    for (const auto& e : fs::directory_iterator(d.path(drive, "T"))) {
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
      EXPECT_EQ(fs::file_size(e.path()), 16u * 1024);
      names.insert(e.path().filename().string());
    }
  }
  EXPECT_EQ(names.size(), 2000u);
}
