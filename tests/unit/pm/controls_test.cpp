// Entry fields, combo boxes, popup menus, message boxes and the right button, driven as a person would.
#include <atomic>
#include <chrono>
#include <string>

#include "pm_fixture.h"

using namespace pmtest;
using namespace std::chrono_literals;

namespace {

// kMenu is the menu template's id, which the dialog procedure loads by.
enum : USHORT { kEntry = 30, kCombo = 31, kList = 32, kMenu = 600 };

// Positions are in dialog units; the right-button test expects the list's origin of (4, 10) to
// land at twice that in the dialog's pixels.
const DLGITEMT kItems[] = {
    {WC_LISTBOX, "", kList, 4, 10, 80, 50, WS_VISIBLE | WS_TABSTOP, nullptr},
    {WC_ENTRYFIELD, "", kEntry, 4, 70, 100, 8, WS_VISIBLE | WS_TABSTOP, nullptr},
    {WC_COMBOBOX, "", kCombo, 110, 20, 60, 60, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, nullptr},
};
// PlhWaitDialog finds the dialog by the title "Controls", and dialog_.start creates it by id 300;
// 3 is the item count.
const DLGT kDialog = {300, "Controls", 4, 4, 200, 90, 0, FCF_TITLEBAR | FCF_SYSMENU, 3, kItems};
const DLGT* const kDialogs[] = {&kDialog};
// A text item with id 513 and a separator, their texts paired by position, with nullptr for the
// separator.
const MENUITEM kMenuItems[] = {{MIT_END, MIS_TEXT, 0, 513, 0, 0}, {MIT_END, MIS_SEPARATOR, 0, 0, 0, 0}};
const PCSZ kMenuTexts[] = {"~First", nullptr};
const MENUT kMenuTemplate = {kMenu, 2, kMenuItems, kMenuTexts};
const MENUT* const kMenus[] = {&kMenuTemplate};
const PLRESOURCES kResources = {1, kDialogs, 1, kMenus, 0, nullptr};

std::atomic<int> g_command{0};
std::atomic<int> g_combo_enter{0};
// -1 until the first right press arrives.
std::atomic<LONG> g_right_x{-1}, g_right_y{-1};
std::atomic<ULONG> g_box_answer{0};
// Built on the first right press and reused afterwards; SetUp clears it because each test makes a
// new dialog.
HWND g_menu = 0;

MRESULT ControlsProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_COMMAND:
      g_command = SHORT1FROMMP(mp1);
      return 0;
    case WM_CONTROL:
      // Only CBN_ENTER from the combo box counts, so the combo test can check that exactly one was
      // sent.
      if (SHORT1FROMMP(mp1) == kCombo && SHORT2FROMMP(mp1) == CBN_ENTER) ++g_combo_enter;
      return 0;
    case WM_BUTTON2DOWN: {
      // The cast to SHORT keeps the sign of each packed coordinate.
      g_right_x = static_cast<SHORT>(SHORT1FROMMP(mp1));
      g_right_y = static_cast<SHORT>(SHORT2FROMMP(mp1));
      if (!g_menu) {
        // The template is loaded twice: once as the popup and once as a submenu under item 514,
        // which gets item 515 so a test can choose an item inside a submenu.
        g_menu = WinLoadMenu(hwnd, kTestModule, kMenu);
        HWND sub = WinLoadMenu(g_menu, kTestModule, kMenu);
        MENUITEM mi = {MIT_END, MIS_SUBMENU | MIS_TEXT, 0, 514, sub, 0};
        WinSendMsg(g_menu, MM_INSERTITEM, MPFROMP(&mi), MPFROMP("~More"));
        MENUITEM inner = {MIT_END, MIS_TEXT, 0, 515, 0, 0};
        WinSendMsg(sub, MM_INSERTITEM, MPFROMP(&inner), MPFROMP("~Deep"));
      }
      WinPopupMenu(hwnd, hwnd, g_menu, g_right_x, g_right_y - 100, 515, PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1);
      return MRFROMLONG(TRUE);
    }
    case WM_USER:
      // Reached through the WM_USER that the system-modal test posts, so the box runs in the
      // dialog's thread while the test drives it.
      g_box_answer = WinMessageBox(hwnd, 0, "Use next disk ?", "Disk is full ! ", 1,
                                   MB_OKCANCEL | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
      return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

class ControlsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    PlRegisterResources(kTestModule, &kResources);
    // These globals outlive each test, so they are cleared before the new dialog can report
    // anything.
    g_command = g_combo_enter = 0;
    g_menu = 0;
    dialog_.start(ControlsProc, 300);
    dlg_ = PlhWaitDialog("Controls", 0, kWait);
    ASSERT_NE(dlg_, 0u);
  }
  void TearDown() override {
    // Posted, then waited on, so no dialog from this test is still open when the next one looks
    // for "Controls".
    WinPostMsg(dlg_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(PlhWaitClosed(dlg_, kWait));
    WindowTest::TearDown();
  }
  std::string text(ULONG id) {
    char buf[300];
    WinQueryDlgItemText(dlg_, id, sizeof buf, buf);
    return buf;
  }
  DialogThread dialog_;
  HWND dlg_ = 0;
};

TEST_F(ControlsTest, EntryFieldKeepsItsLimitAndClearsItsSelection) {
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg_, kEntry));
  ASSERT_TRUE(PlhType("0123456789012345678901234567890123456789"));
  // 40 characters are typed and 32 are kept.
  EXPECT_EQ(text(kEntry), "01234567890123456789012345678901");  // the default limit: 32 characters
  WinSendDlgItemMsg(dlg_, kEntry, EM_SETSEL, MPFROM2SHORT(2, 30), 0);
  WinSendDlgItemMsg(dlg_, kEntry, EM_CLEAR, 0, 0);
  // Clearing positions 2 to 30 of the 32 characters leaves "01" from the front and "01" from the
  // end.
  EXPECT_EQ(text(kEntry), "0101");
  WinSendDlgItemMsg(dlg_, kEntry, EM_SETTEXTLIMIT, MPFROMSHORT(256), 0);
  std::string long_path(300, 'x');
  WinSetDlgItemText(dlg_, kEntry, long_path.c_str());
  char small[8];
  // The field holds 256 of the 300 characters, and an 8-byte buffer receives 7 of them plus the
  // terminator.
  EXPECT_EQ(WinQueryDlgItemText(dlg_, kEntry, sizeof small, small), 7u);
  EXPECT_STREQ(small, "xxxxxxx");
  WinSendDlgItemMsg(dlg_, kEntry, EM_SETREADONLY, MPFROMSHORT(TRUE), 0);
  WinSetDlgItemText(dlg_, kEntry, "C:\\WORK");
  ASSERT_TRUE(PlhType("zz"));
  EXPECT_EQ(text(kEntry), "C:\\WORK");
}

TEST_F(ControlsTest, ComboBoxListChoiceSetsTheTextAndTellsTheOwner) {
  HWND combo = WinWindowFromID(dlg_, kCombo);
  // Sorted insertion puts "A:" at index 0 and "B:" at index 1, whatever the order of insertion.
  for (const char* t : {"B:", "A:"}) WinSendMsg(combo, LM_INSERTITEM, MPFROMLONG(LIT_SORTASCENDING), MPFROMP(t));
  WinSendMsg(combo, LM_SELECTITEM, MPFROMLONG(0), MPFROMLONG(TRUE));
  // Room for a drive's two characters and the terminator.
  char drive[3];
  WinQueryDlgItemText(dlg_, kCombo, sizeof drive, drive);
  EXPECT_STREQ(drive, "A:");
  // Clicking item 1 must set the text to "B:", send one CBN_ENTER and close the list.
  ASSERT_TRUE(PlhClickItem(combo, 1));
  EXPECT_EQ(text(kCombo), "B:");
  EXPECT_EQ(g_combo_enter.load(), 1);
  EXPECT_EQ(LONGFROMMR(WinSendMsg(combo, CBM_ISLISTSHOWING, 0, 0)), 0u);
}

TEST_F(ControlsTest, RightButtonReachesTheDialogAndThePopupMenuSendsTheChoice) {
  HWND list = WinWindowFromID(dlg_, kList);
  // A press over the list box arrives at the dialog in the dialog's own coordinates.
  ASSERT_TRUE(PlhRightClickAt(list, 20, 30));
  // The list's origin (4, 10) doubled, plus the press at (20, 30), gives (28, 50) in the dialog's
  // coordinates.
  EXPECT_EQ(g_right_x.load(), 4 * 2 + 20);
  EXPECT_EQ(g_right_y.load(), 10 * 2 + 30);
  ASSERT_TRUE(PlhChooseMenuItem(513));
  ASSERT_TRUE(PlhWaitIdle(dlg_, kWait));
  EXPECT_EQ(g_command.load(), 513);

  ASSERT_TRUE(PlhRightClickAt(dlg_, 300, 100));
  ASSERT_TRUE(PlhChooseMenuItem(515));  // inside the submenu
  ASSERT_TRUE(PlhWaitIdle(dlg_, kWait));
  EXPECT_EQ(g_command.load(), 515);

  // A press outside an open menu closes it and chooses nothing.
  ASSERT_TRUE(PlhRightClickAt(dlg_, 300, 100));
  // Cleared only after the menu has opened, so a value other than 0 could come only from the click
  // outside it.
  g_command = 0;
  PlhClickAt(dlg_, 10, 170);
  EXPECT_FALSE(PlhChooseMenuItem(513));
  EXPECT_EQ(g_command.load(), 0);
}

// A window's centre in screen pixels.
POINTL centre_of(HWND hwnd) {
  // The centre is taken in the window's own coordinates and then mapped to the desktop.
  RECTL r{};
  WinQueryWindowRect(hwnd, &r);
  POINTL c{(r.xLeft + r.xRight) / 2, (r.yBottom + r.yTop) / 2};
  WinMapWindowPoints(hwnd, HWND_DESKTOP, &c, 1);
  return c;
}

TEST_F(ControlsTest, SystemModalMessageBoxHoldsEveryOtherWindowUntilAnswered) {
  // Put aside in the lower left corner: the box is centred over it, not over the screen.
  WinSetWindowPos(dlg_, 0, 8, 16, 0, 0, SWP_MOVE);
  // Posted rather than sent: WinMessageBox does not return until the box is answered, and the test
  // has to answer it.
  WinPostMsg(dlg_, WM_USER, 0, 0);
  HWND box = PlhWaitDialog("Disk is full ! ", 0, kWait);
  ASSERT_NE(box, 0u);
  EXPECT_EQ(WinQueryWindow(box, QW_PARENT), dlg_);
  POINTL parent = centre_of(dlg_), own = centre_of(box);
  // The allowance is 8 pixels across and 16 up, the same as the dialog's move.
  EXPECT_NEAR(own.x, parent.x, 8);
  EXPECT_NEAR(own.y, parent.y, 16);
  // Both clicks fail while the system-modal box holds input; the list is also still empty.
  EXPECT_FALSE(PlhClickItem(WinWindowFromID(dlg_, kList), 0));  // no list item yet, and held anyway
  EXPECT_FALSE(PlhClickAt(dlg_, 10, 170));
  ASSERT_TRUE(PlhClick(box, MBID_CANCEL));
  ASSERT_TRUE(PlhWaitClosed(box, kWait));
  ASSERT_TRUE(PlhWaitIdle(dlg_, kWait));
  // The Cancel click reaches WinMessageBox's caller as its return value.
  EXPECT_EQ(g_box_answer.load(), MBID_CANCEL);
}

}  // namespace
