// Dialogs from templates: the modal loop, results, default processing and the dialog keyboard.
#include <string>
#include <vector>

#include "pm/driver.h"
#include "pm_fixture.h"

using namespace pmtest;

namespace {

// Control ids of the "Keys" template. focus_id() reads them back through QWS_ID, so each must be
// unique within the template. Pressing kOk is expected to end the loop with DID_OK, and kCancel
// with DID_CANCEL.
enum : USHORT { kOk = 1, kCancel = 2, kList = 10, kEntry = 11, kCheck = 12, kRadioA = 13, kRadioB = 14, kLabel = 15,
                kApply = 16 };

// Dialog order matters here. Tab and Shift+Tab walk the WS_TABSTOP items in this order. WS_GROUP
// opens the radio group at kRadioA and closes it at kOk. The label has no tab stop, so its
// mnemonic moves the focus to the entry field that follows it.
const DLGITEMT kItems[] = {
    {WC_STATIC, "~Name:", kLabel, 4, 80, 30, 8, WS_VISIBLE | SS_TEXT, nullptr},
    {WC_ENTRYFIELD, "", kEntry, 40, 80, 80, 8, WS_VISIBLE | WS_TABSTOP, nullptr},
    {WC_LISTBOX, "", kList, 4, 30, 80, 40, WS_VISIBLE | WS_TABSTOP | LS_MULTIPLESEL, nullptr},
    {WC_BUTTON, "~Check", kCheck, 100, 60, 50, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, nullptr},
    {WC_BUTTON, "~Red", kRadioA, 100, 48, 50, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, nullptr},
    {WC_BUTTON, "~Blue", kRadioB, 100, 38, 50, 10, WS_VISIBLE | BS_AUTORADIOBUTTON, nullptr},
    {WC_BUTTON, "OK", kOk, 4, 4, 40, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT, nullptr},
    {WC_BUTTON, "Cancel", kCancel, 50, 4, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, nullptr},
    {WC_BUTTON, "~Apply", kApply, 96, 4, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, nullptr},
};
// Template 100 is titled "Keys" and shows all nine items; the item count must match the length of
// kItems.
const DLGT kDialog = {100, "Keys", 20, 20, 180, 100, 0, FCF_TITLEBAR | FCF_SYSMENU, 9, kItems};
// Template 101 starts at kItems + 6 with a count of one, so it holds only the OK button.
const DLGT kQuick = {101, "Quick", 20, 20, 100, 40, 0, FCF_TITLEBAR, 1, kItems + 6};
// Wider and taller than an 80 x 24 terminal (320 x 192 dialog units), by more than its frame.
enum : USHORT { kNear = 20, kFarTop = 21, kFarBottom = 22, kLowLeft = 23 };
// These controls reach x 388 and y 234 inside a 393 x 240 template. Tab order is Near, top right,
// Far, Low, which moves the focus between opposite corners of an oversized dialog.
const DLGITEMT kLargeItems[] = {
    {WC_BUTTON, "Near", kNear, 4, 224, 40, 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, nullptr},
    {WC_ENTRYFIELD, "top right", kFarTop, 300, 226, 88, 8, WS_VISIBLE | WS_TABSTOP, nullptr},
    {WC_BUTTON, "Far", kFarBottom, 340, 4, 48, 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, nullptr},
    {WC_BUTTON, "Low", kLowLeft, 4, 4, 40, 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, nullptr},
};
// The origin is 0,0 and the size is 393 x 240 dialog units, more than the 320 x 192 that an 80 x
// 24 terminal holds.
const DLGT kLarge = {102, "Large", 0, 0, 393, 240, 0, FCF_TITLEBAR | FCF_SYSMENU, 4, kLargeItems};
// start() and WinDlgBox find templates by id in this table, which SetUp registers for kTestModule.
const DLGT* const kDialogs[] = {&kDialog, &kQuick, &kLarge};
// Three dialogs; the zero counts with null pointers leave the other two tables empty.
const PLRESOURCES kResources = {3, kDialogs, 0, nullptr, 0, nullptr};

// These are written on the dialog thread and read on the test thread. SetUp resets the first two;
// the large-dialog test resets g_command itself.
std::atomic<int> g_applied{0};
std::atomic<int> g_checks{0};
std::atomic<ULONG> g_command{0};

// kApply and every WM_CONTROL are answered here and never reach WinDefDlgProc. OK, Cancel, Esc and
// WM_CLOSE fall through to the default processing, which ends the loop.
MRESULT KeysProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == kApply) {
        ++g_applied;
        return 0;
      }
      break;
    case WM_CONTROL:
      // Every WM_CONTROL returns 0, including list notifications, and only BN_CLICKED is counted.
      // Because the notification is answered here, Enter in the list does not press the default
      // button.
      if (SHORT2FROMMP(mp1) == BN_CLICKED) ++g_checks;
      return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT LargeProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Every command except DID_CANCEL is recorded and swallowed, so clicking a button leaves the
  // dialog open. A DID_CANCEL still reaches the default processing, which lets finish() end the
  // dialog.
  if (msg == WM_COMMAND && SHORT1FROMMP(mp1) != DID_CANCEL) {
    g_command = SHORT1FROMMP(mp1);
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// A window's cells on the screen, from the core's rectangle as a program sees it.
pm::CellRect cells_of(HWND hwnd) {
  // Both corners are mapped to desktop coordinates in one call. The screen size in cells is the
  // desktop rectangle divided by the cell size: a desktop 80 cell widths wide gives 80 columns.
  RECTL r{}, screen{};
  WinQueryWindowRect(hwnd, &r);
  WinQueryWindowRect(HWND_DESKTOP, &screen);
  POINTL corners[2] = {{r.xLeft, r.yBottom}, {r.xRight, r.yTop}};
  WinMapWindowPoints(hwnd, HWND_DESKTOP, corners, 2);
  pm::ScreenSize size{static_cast<int>(screen.xRight / pm::kCellWidth),
                      static_cast<int>(screen.yTop / pm::kCellHeight)};
  return pm::to_cells(RECTL{corners[0].x, corners[0].y, corners[1].x, corners[1].y}, size);
}

bool on_screen(const pm::CellRect& c, int cols, int rows) {
  // The cell's top-left must not be negative, and its far edges must stay within cols and rows.
  // With 80 columns, col 70 and width 10 fit; width 11 does not.
  return c.col >= 0 && c.row >= 0 && c.col + c.width <= cols && c.row + c.height <= rows;
}

std::string rendered(HWND hwnd) {
  // The returned string is read up to the first NUL that PlhRender leaves in the 4096-byte buffer.
  char text[4096];
  PlhRender(hwnd, text, sizeof text);
  return text;
}

MRESULT EndAtOnceProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // The dialog is dismissed with 7 before it is ever shown, so the loop returns 7 and no "Quick"
  // window can be found.
  if (msg == WM_INITDLG) {
    WinDismissDlg(hwnd, 7);
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

class DialogTest : public WindowTest {
 protected:
  // Resources are registered before any dialog starts. The counters are reset so that one test's
  // presses do not carry into the next.
  void SetUp() override {
    WindowTest::SetUp();
    PlRegisterResources(kTestModule, &kResources);
    g_applied = 0;
    g_checks = 0;
  }
  HWND open_keys() {
    // The loop runs on dialog_'s thread, and the test waits for a window titled "Keys". EXPECT is
    // used because a helper that returns a value cannot use ASSERT.
    dialog_.start(KeysProc, 100);
    HWND dlg = PlhWaitDialog("Keys", 0, kWait);
    EXPECT_NE(dlg, 0u);
    return dlg;
  }
  void finish(HWND dlg) {
    // WM_CLOSE is posted only while the loop still runs. Waiting for the window to close keeps the
    // dialog thread from outliving the test.
    if (!dialog_.ended) WinPostMsg(dlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PlhWaitClosed(dlg, kWait));
  }
  // This is the id of whichever window holds the keyboard focus.
  ULONG focus_id() { return WinQueryWindowUShort(WinQueryFocus(HWND_DESKTOP), QWS_ID); }
  DialogThread dialog_;
};

TEST_F(DialogTest, ButtonsEndTheModalLoopWithTheirResult) {
  struct Case {
    ULONG button;
    ULONG expected;
  } cases[] = {{kOk, DID_OK}, {kCancel, DID_CANCEL}};
  for (const Case& c : cases) {
    // Each case gets a fresh DialogThread, because one thread runs only one loop.
    DialogThread dialog;
    dialog.start(KeysProc, 100);
    HWND dlg = PlhWaitDialog("Keys", 0, kWait);
    ASSERT_NE(dlg, 0u);
    EXPECT_TRUE(PlhClick(dlg, c.button));
    ASSERT_TRUE(PlhWaitClosed(dlg, kWait));
    while (!dialog.ended) pl::wait_until([] { return false; }, pl::Clock::now() + std::chrono::milliseconds(1));
    EXPECT_EQ(dialog.result.load(), c.expected);
  }
}

TEST_F(DialogTest, CloseAndEscapeEndTheDialogThroughDefaultProcessing) {
  HWND dlg = open_keys();
  // KeysProc does not handle Esc, so the default processing ends the dialog with DID_CANCEL.
  EXPECT_TRUE(PlhKey(VK_ESC, 0, 0));
  ASSERT_TRUE(PlhWaitClosed(dlg, kWait));
  EXPECT_EQ(dialog_.result.load(), DID_CANCEL);

  // dialog_ has already finished its loop, so a second thread opens the dialog again.
  DialogThread second;
  second.start(KeysProc, 100);
  dlg = PlhWaitDialog("Keys", 0, kWait);
  ASSERT_NE(dlg, 0u);
  WinPostMsg(dlg, WM_CLOSE, 0, 0);
  ASSERT_TRUE(PlhWaitClosed(dlg, kWait));
}

TEST_F(DialogTest, DismissedDuringInitialisationNeverShows) {
  DialogThread dialog;
  dialog.start(EndAtOnceProc, 101);
  // The test waits up to 2000 times 1 ms for the loop to return without any window being shown.
  for (int i = 0; i < 2000 && !dialog.ended; ++i)
    pl::wait_until([] { return false; }, pl::Clock::now() + std::chrono::milliseconds(1));
  ASSERT_TRUE(dialog.ended);
  EXPECT_EQ(dialog.result.load(), 7u);
  // A 50 ms search that finds no "Quick" window confirms the dialog never appeared.
  EXPECT_EQ(PlhWaitDialog("Quick", 0, 50), 0u);
}

TEST_F(DialogTest, KeyboardMovesFocusAndPressesButtons) {
  HWND dlg = open_keys();
  EXPECT_EQ(focus_id(), kEntry);  // the first tab stop

  struct Step {
    ULONG vk, ch, kc;
    ULONG focus_after;
  } steps[] = {
      {VK_TAB, 0, 0, kList},
      {VK_TAB, 0, 0, kCheck},
      {VK_BACKTAB, 0, KC_SHIFT, kList},
      {VK_TAB, 0, 0, kCheck},
      {VK_TAB, 0, 0, kRadioA},
      {VK_DOWN, 0, 0, kRadioB},   // arrows stay inside the group, and pick the radio button
      {VK_DOWN, 0, 0, kRadioA},
      {0, 'n', KC_ALT, kEntry},   // a label's mnemonic goes to the control after it
      {VK_TAB, 0, 0, kList},
  };
  // Each key moves the focus to the next tab stop in item order. For example, Tab from kEntry
  // lands on kList, and Shift+Tab from kCheck goes back to kList.
  for (const Step& s : steps) {
    ASSERT_TRUE(PlhKey(s.vk, s.ch, s.kc));
    EXPECT_EQ(focus_id(), s.focus_after) << "after key " << s.vk << "/" << s.ch;
  }
  // Down twice from kRadioA wraps back within the group. The auto radio buttons follow the focus,
  // so A ends up checked and B does not.
  EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dlg, kRadioA, BM_QUERYCHECK, 0, 0)), 1u);
  EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dlg, kRadioB, BM_QUERYCHECK, 0, 0)), 0u);

  // Alt and a button's mnemonic clicks it; a letter alone does not while typing into the field.
  ASSERT_TRUE(PlhKey(0, 'a', KC_ALT));
  // Alt+A presses the Apply button once.
  EXPECT_EQ(g_applied.load(), 1);
  ASSERT_TRUE(PlhKey(0, 'n', KC_ALT));
  ASSERT_TRUE(PlhType("ac"));
  // With the focus in the entry field, the plain 'a' becomes text and Apply is not pressed again.
  EXPECT_EQ(g_applied.load(), 1);
  char text[16];
  WinQueryDlgItemText(dlg, kEntry, sizeof text, text);
  EXPECT_STREQ(text, "ac");

  // Space toggles the focused check box; Enter presses the default button.
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, kCheck));
  // Space toggles the focused auto check box on.
  ASSERT_TRUE(PlhKey(VK_SPACE, ' ', 0));
  EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dlg, kCheck, BM_QUERYCHECK, 0, 0)), 1u);
  // Enter presses the BS_DEFAULT button, OK, which the default processing turns into DID_OK.
  ASSERT_TRUE(PlhKey(VK_NEWLINE, 0, 0));
  ASSERT_TRUE(PlhWaitClosed(dlg, kWait));
  EXPECT_EQ(dialog_.result.load(), DID_OK);
}

TEST_F(DialogTest, EnterInAListPressesTheDefaultButtonOnlyWhereTheProcedureLeavesItsNotification) {
  // KeysProc answers every notification itself: Enter in its list stays a list's Enter.
  HWND dlg = open_keys();
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, kList));
  ASSERT_TRUE(PlhKey(VK_NEWLINE, 0, 0));
  // Waiting for idle makes sure Enter has been handled before the test checks that the loop has
  // not ended.
  ASSERT_TRUE(PlhWaitIdle(dlg, kWait));
  EXPECT_FALSE(dialog_.ended.load());
  finish(dlg);

  // Left to the default processing, it chooses: the default button is pressed.
  DialogThread plain;
  // With WinDefDlgProc as the procedure itself, the list's Enter notification is left to the
  // default processing.
  plain.start(WinDefDlgProc, 100);
  dlg = PlhWaitDialog("Keys", 0, kWait);
  ASSERT_NE(dlg, 0u);
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, kList));
  ASSERT_TRUE(PlhKey(VK_NEWLINE, 0, 0));
  ASSERT_TRUE(PlhWaitClosed(dlg, kWait));
  EXPECT_EQ(plain.result.load(), DID_OK);
}

TEST_F(DialogTest, TooLargeDialogIsLaidOutToFitTheScreen) {
  // This switches to an 80 x 24 screen before the dialog is created, so the first layout already
  // has to shrink it.
  PlhUseHeadless(80, 24);
  g_command = 0;
  dialog_.start(LargeProc, 102);
  HWND dlg = PlhWaitDialog("Large", 0, kWait);
  ASSERT_NE(dlg, 0u);

  // 393 x 240 dialog units want 99 x 30 cells: mapped to fewer, the whole frame stays in view
  // wherever the focus goes, and every control shows its label.
  struct Step {
    ULONG vk, kc;
    ULONG focus_after;
    const char* label;
  } steps[] = {
      {0, 0, kNear, "Near"},
      {VK_TAB, 0, kFarTop, "top right"},
      {VK_TAB, 0, kFarBottom, "Far"},
      {VK_TAB, 0, kLowLeft, "Low"},
      {VK_BACKTAB, KC_SHIFT, kFarBottom, "Far"},
  };
  for (const Step& s : steps) {
    // The first step sends no key and checks the initial focus on kNear.
    if (s.vk) {
      ASSERT_TRUE(PlhKey(s.vk, 0, s.kc));
    }
    ASSERT_EQ(focus_id(), s.focus_after) << s.label;
    HWND ctl = WinWindowFromID(dlg, s.focus_after);
    pm::CellRect c = cells_of(ctl);
    EXPECT_TRUE(on_screen(c, 80, 24)) << s.label << " at " << c.col << "," << c.row;
    EXPECT_NE(rendered(ctl).find(s.label), std::string::npos) << s.label << " is not painted";
    // The check covers the whole frame around the dialog's cells, not only its client area.
    pm::CellRect outer = pm::frame_layout(cells_of(dlg), 0).outer;
    EXPECT_TRUE(on_screen(outer, 80, 24)) << s.label << ": frame at " << outer.col << "," << outer.row;
  }

  // The pointer finds the control where it is painted.
  ASSERT_TRUE(PlhClick(dlg, kFarBottom));
  EXPECT_EQ(g_command.load(), kFarBottom);

  // A larger screen shows the frame at its own size; shrinking it again lays it out again.
  PlhUseHeadless(120, 40);
  pm::CellRect outer = pm::frame_layout(cells_of(dlg), 0).outer;
  EXPECT_TRUE(on_screen(outer, 120, 40)) << outer.col << "," << outer.row;
  // Shrinking back to 80 x 24 must lay the dialog out again, so kFarBottom is both visible and
  // clickable once more.
  PlhUseHeadless(80, 24);
  EXPECT_TRUE(on_screen(cells_of(WinWindowFromID(dlg, kFarBottom)), 80, 24));
  g_command = 0;
  ASSERT_TRUE(PlhClick(dlg, kFarBottom));
  EXPECT_EQ(g_command.load(), kFarBottom);
  finish(dlg);
}

}  // namespace
