// Input as a person gives it: keys typed ahead meet the focus the keys before them made, a
// mnemonic acts on the pane in use, Esc and the system menu leave a dialog, frames move.
#include <mutex>
#include <string>
#include <vector>

#include "pm/driver.h"
#include "pm_fixture.h"

using namespace pmtest;

namespace {

enum : USHORT {
  kLeftList = 10, kRightList = 11, kRightDelete = 12, kCopy = 13, kLeftDelete = 14, kOpen = 15, kPanesCancel = 77,
  kName = 20, kNameOk = 21, kNameCancel = 78, kLeftHistory = 30, kRightHistory = 31
};

#define TAB (WS_VISIBLE | WS_TABSTOP)
#define PUSH (TAB | BS_PUSHBUTTON)
// Two panes with a Delete each; the right pane's button comes first in the dialog's order, so that
// only the pane in use can tell Alt+D which Delete it means.
const DLGITEMT kPanesItems[] = {
    {WC_LISTBOX, "", kLeftList, 50, 20, 60, 60, TAB, nullptr},
    {WC_LISTBOX, "", kRightList, 200, 20, 60, 60, TAB | LS_HORZSCROLL, nullptr},
    {WC_BUTTON, "~Delete", kRightDelete, 270, 60, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "~Copy", kCopy, 120, 60, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "~Delete", kLeftDelete, 4, 60, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "~Open", kOpen, 120, 40, 40, 14, PUSH, nullptr},
    {WC_BUTTON, "Cancel", kPanesCancel, 120, 4, 40, 14, PUSH, nullptr},
    {WC_COMBOBOX, "", kLeftHistory, 50, 40, 60, 40, WS_VISIBLE | CBS_DROPDOWNLIST, nullptr},
    {WC_COMBOBOX, "", kRightHistory, 200, 40, 60, 40, WS_VISIBLE | CBS_DROPDOWNLIST, nullptr},
};
const DLGT kPanes = {200, "Panes", 10, 10, 315, 90, 0, FCF_TITLEBAR | FCF_SYSMENU, 9, kPanesItems};
const DLGITEMT kNameItems[] = {
    {WC_ENTRYFIELD, "", kName, 4, 30, 100, 8, TAB, nullptr},
    {WC_BUTTON, "OK", kNameOk, 4, 4, 40, 14, PUSH | BS_DEFAULT, nullptr},
    {WC_BUTTON, "Cancel", kNameCancel, 50, 4, 40, 14, PUSH, nullptr},
};
const DLGT kNameDialog = {201, "Name", 30, 30, 110, 50, 0, FCF_TITLEBAR | FCF_SYSMENU, 3, kNameItems};
const DLGT* const kDialogs[] = {&kPanes, &kNameDialog};
const PLRESOURCES kResources = {2, kDialogs, 0, nullptr, 0, nullptr};

std::mutex g_mutex;
std::vector<ULONG> g_commands;
std::string g_name;
ULONG g_name_result = 0;

ULONG last_command() {
  std::lock_guard lock(g_mutex);
  return g_commands.empty() ? 0 : g_commands.back();
}

MRESULT NameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND) {
    USHORT id = SHORT1FROMMP(mp1);
    if (id == kNameOk) {
      char text[64] = "";
      WinQueryDlgItemText(hwnd, kName, sizeof text, text);
      std::lock_guard lock(g_mutex);
      g_name = text;
    }
    if (id == kNameOk || id == kNameCancel) WinDismissDlg(hwnd, id);
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT PanesProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      for (ULONG list : {kLeftList, kRightList, kLeftHistory, kRightHistory})
        for (const char* item : {"a", "b", "c"})
          WinSendDlgItemMsg(hwnd, list, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(item));
      return 0;
    case WM_COMMAND: {
      USHORT id = SHORT1FROMMP(mp1);
      {
        std::lock_guard lock(g_mutex);
        g_commands.push_back(id);
      }
      if (id == kOpen) {
        ULONG result = WinDlgBox(HWND_DESKTOP, hwnd, NameProc, kTestModule, 201, nullptr);
        std::lock_guard lock(g_mutex);
        g_name_result = result;
      }
      return 0;
    }
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

LONG selected(HWND dlg, ULONG list) {
  return LONGFROMMR(WinSendDlgItemMsg(dlg, list, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), 0));
}

class InputTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    PlRegisterResources(kTestModule, &kResources);
    std::lock_guard lock(g_mutex);
    g_commands.clear();
    g_name.clear();
    g_name_result = 0;
  }
  HWND open_panes() {
    dialog_.start(PanesProc, 200);
    HWND dlg = PlhWaitDialog("Panes", 0, kWait);
    EXPECT_NE(dlg, 0u);
    return dlg;
  }
  void finish(HWND dlg) {
    if (!dialog_.ended) WinPostMsg(dlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PlhWaitClosed(dlg, kWait));
  }
  void focus(HWND dlg, ULONG id) {
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, id));
    PlhWaitIdle(dlg, kWait);
  }
  // The frame's cells: its title bar row is the one above.
  static pm::CellRect client_cells(HWND hwnd) {
    RECTL r{};
    WinQueryWindowRect(hwnd, &r);
    POINTL corners[2] = {{r.xLeft, r.yBottom}, {r.xRight, r.yTop}};
    WinMapWindowPoints(hwnd, HWND_DESKTOP, corners, 2);
    return pm::to_cells(RECTL{corners[0].x, corners[0].y, corners[1].x, corners[1].y}, pm::screen_size());
  }
  DialogThread dialog_;
};

TEST_F(InputTest, KeysTypedAheadMeetTheFocusAndTheDialogsTheKeysBeforeThemMade) {
  HWND dlg = open_panes();
  focus(dlg, kLeftList);
  // One burst, as a paste or a slow link delivers it: Tab moves on, Down acts where Tab went.
  pm::input_key(VK_TAB, 0, 0);
  pm::input_key(VK_DOWN, 0, 0);
  ASSERT_TRUE(PlhWaitIdle(dlg, kWait));
  EXPECT_EQ(selected(dlg, kRightList), 1);
  EXPECT_EQ(selected(dlg, kLeftList), LIT_NONE);

  // Alt+O opens a dialog; the letters after it are its entry field's, Enter its OK.
  pm::input_key(0, 'o', KC_ALT);
  for (char c : std::string("xy")) pm::input_key(0, static_cast<uint32_t>(c), 0);
  pm::input_key(VK_NEWLINE, 0, 0);
  ASSERT_TRUE(PlhWaitIdle(dlg, kWait));
  std::lock_guard lock(g_mutex);
  EXPECT_EQ(g_name, "xy");
  EXPECT_EQ(g_name_result, kNameOk);
  EXPECT_EQ(g_commands, std::vector<ULONG>{kOpen});
  finish(dlg);
}

TEST_F(InputTest, AMnemonicActsOnThePaneInUse) {
  HWND dlg = open_panes();
  struct Case {
    ULONG focus;
    char key;
    ULONG pressed;
  } cases[] = {
      {kLeftList, 'd', kLeftDelete},     // the right Delete comes first onward, the left is nearer
      {kRightList, 'd', kRightDelete},
      {kRightDelete, 'd', kRightDelete},  // the focused control itself is where the search starts
      {kLeftDelete, 'D', kLeftDelete},
      {kRightList, 'c', kCopy},           // one control with the letter: that one, from anywhere
  };
  for (const Case& c : cases) {
    focus(dlg, c.focus);
    ASSERT_TRUE(PlhKey(0, static_cast<ULONG>(c.key), KC_ALT));
    EXPECT_EQ(last_command(), c.pressed) << "focus " << c.focus << ", Alt+" << c.key;
  }
  finish(dlg);
}

TEST_F(InputTest, AltDownOpensTheHistoryOfThePaneInUse) {
  HWND dlg = open_panes();
  focus(dlg, kRightList);
  ASSERT_TRUE(PlhKey(VK_DOWN, 0, KC_ALT));
  HWND right = WinWindowFromID(dlg, kRightHistory);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), right);
  EXPECT_TRUE(LONGFROMMR(WinSendMsg(right, CBM_ISLISTSHOWING, 0, 0)));
  EXPECT_EQ(selected(dlg, kRightList), LIT_NONE);  // the list under the focus did not move
  ASSERT_TRUE(PlhKey(VK_DOWN, 0, 0));
  ASSERT_TRUE(PlhKey(VK_DOWN, 0, 0));
  ASSERT_TRUE(PlhKey(VK_NEWLINE, 0, 0));
  char text[8] = "";
  WinQueryWindowText(right, sizeof text, text);
  EXPECT_STREQ(text, "c");  // two down from the first
  finish(dlg);
}

int32_t hscroll_of(HWND list) {
  for (const auto& top : pm::snapshot().tops)
    for (const auto& c : top.children)
      if (c.hwnd == list) return c.hscroll;
  return -1;
}

TEST_F(InputTest, TheHorizontalScrollBarOfAListScrollsItSideways) {
  HWND dlg = open_panes();
  HWND list = WinWindowFromID(dlg, kRightList);
  pm::CellRect cells = client_cells(list);
  int bar = cells.row + cells.height - 1;
  auto click = [&](int col) {
    pm::input_mouse(pm::MouseEvent::Button1Down, col, bar, 0, 0);
    pm::input_mouse(pm::MouseEvent::Button1Up, col, bar, 0, 0);
    ASSERT_TRUE(PlhWaitIdle(dlg, kWait));
  };
  // The bar is the list's last row: its right half scrolls right, its left half back.
  click(cells.col + cells.width - 1);
  EXPECT_GT(hscroll_of(list), 0);
  EXPECT_EQ(selected(dlg, kRightList), LIT_NONE);  // no item is under the bar
  click(cells.col);
  EXPECT_EQ(hscroll_of(list), 0);
  finish(dlg);
}

TEST_F(InputTest, EscPressesTheCancelButtonWhateverItsId) {
  HWND dlg = open_panes();
  ASSERT_TRUE(PlhKey(VK_ESC, 0, 0));
  EXPECT_EQ(last_command(), kPanesCancel);
  EXPECT_FALSE(dialog_.ended.load());  // the procedure decides what its Cancel does

  // The name prompt: Esc is its Cancel, and the panes dialog gets the keyboard back.
  ASSERT_TRUE(PlhKey(0, 'o', KC_ALT));
  HWND name = PlhWaitDialog("Name", 0, kWait);
  ASSERT_NE(name, 0u);
  ASSERT_TRUE(PlhKey(VK_ESC, 0, 0));
  ASSERT_TRUE(PlhWaitClosed(name, kWait));
  {
    std::lock_guard lock(g_mutex);
    EXPECT_EQ(g_name_result, kNameCancel);
  }
  // F10 closes, as Alt+F4 does where the desktop leaves it to the program.
  ASSERT_TRUE(PlhKey(VK_F10, 0, 0));
  ASSERT_TRUE(PlhWaitClosed(dlg, kWait));
  EXPECT_EQ(dialog_.result.load(), DID_CANCEL);
}

TEST_F(InputTest, TheSystemMenuMovesAndClosesAndADoubleClickOnItsMarkCloses) {
  HWND dlg = open_panes();
  RECTL r{};
  WinQueryWindowRect(dlg, &r);
  const LONG mark_x = -pm::kCellWidth / 2, title_y = r.yTop + pm::kCellHeight / 2;

  // A click on the mark opens the menu; Move, then the arrows move the frame by cells.
  pm::CellRect before = client_cells(dlg);
  ASSERT_TRUE(PlhClickAt(dlg, mark_x, title_y));
  ASSERT_TRUE(PlhChooseMenuItem(SC_MOVE));
  for (ULONG vk : {VK_RIGHT, VK_RIGHT, VK_DOWN}) ASSERT_TRUE(PlhKey(vk, 0, 0));
  ASSERT_TRUE(PlhKey(VK_NEWLINE, 0, 0));
  pm::CellRect moved = client_cells(dlg);
  EXPECT_EQ(moved.col, before.col + 2);
  EXPECT_EQ(moved.row, before.row + 1);
  // Enter ended the move: the arrows are the dialog's again.
  focus(dlg, kLeftList);
  ASSERT_TRUE(PlhKey(VK_RIGHT, 0, 0));
  EXPECT_EQ(client_cells(dlg).col, moved.col);

  // The title bar drags the frame: the cell held follows the pointer.
  pm::CellRect title{moved.col + 10, moved.row - 1, 1, 1};
  pm::input_mouse(pm::MouseEvent::Button1Down, title.col, title.row, 0, 0);
  pm::input_mouse(pm::MouseEvent::Move, title.col - 3, title.row + 2, 0, 0);
  pm::input_mouse(pm::MouseEvent::Button1Up, title.col - 5, title.row + 4, 0, 0);
  ASSERT_TRUE(PlhWaitIdle(dlg, kWait));
  pm::CellRect dragged = client_cells(dlg);
  EXPECT_EQ(dragged.col, moved.col - 5);
  EXPECT_EQ(dragged.row, moved.row + 4);

  // Alt+Space opens the menu from the keyboard; its Close ends the dialog.
  ASSERT_TRUE(PlhKey(VK_SPACE, ' ', KC_ALT));  // as a terminal gives it, with a list that takes Space focused
  ASSERT_TRUE(PlhChooseMenuItem(SC_CLOSE));
  ASSERT_TRUE(PlhWaitClosed(dlg, kWait));

  // A double-click on the mark closes at once.
  DialogThread second;
  second.start(PanesProc, 200);
  HWND again = PlhWaitDialog("Panes", 0, kWait);
  ASSERT_NE(again, 0u);
  WinQueryWindowRect(again, &r);
  ASSERT_TRUE(PlhDoubleClickAt(again, mark_x, r.yTop + pm::kCellHeight / 2));
  ASSERT_TRUE(PlhWaitClosed(again, kWait));
}

}  // namespace
