// A dialog with every control class, a popup menu and a message box, for the end-to-end tests
// of the terminal driver. A status line tells the tests what the dialog received.
#include <cstdio>
#include <string>

#include "pl/win.h"

namespace {

// kDialog names the dialog resource and kMenu the popup menu resource; kFirst to kThird come back
// as WM_COMMAND ids, the rest are control ids.
enum : USHORT {
  kDialog = 1,
  kName = 10, kVerify = 11, kRead = 12, kWrite = 13, kFiles = 14, kDrive = 15, kProgress = 16, kGroup = 17,
  kStatus = 30, kCount = 31, kLabel = 32, kMessage = 20, kDisabled = 21,
  kMenu = 500, kFirst = 501, kSecond = 502, kThird = 503,
};

// Gives the slider's first scale 100 increments, so the arm position of 40 set in WM_INITDLG
// stands at 40 of them.
const SLDCDATA kSlider = {sizeof(SLDCDATA), 100, 0, 0, 0};

// WS_GROUP starts a new group: Write has none, so the two radio buttons form one group and
// checking one clears the other.
const DLGITEMT kItems[] = {
    {WC_STATIC, "Name:", kLabel, 8, 140, 30, 8, WS_VISIBLE | SS_TEXT, nullptr},
    {WC_ENTRYFIELD, "", kName, 40, 140, 100, 8, WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_AUTOSCROLL | ES_MARGIN, nullptr},
    {WC_BUTTON, "~Verify", kVerify, 150, 140, 60, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, nullptr},
    {WC_BUTTON, " Read", kRead, 150, 128, 50, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, nullptr},
    {WC_BUTTON, " Write", kWrite, 210, 128, 50, 10, WS_VISIBLE | BS_AUTORADIOBUTTON, nullptr},
    {WC_LISTBOX, "", kFiles, 8, 40, 120, 88, WS_VISIBLE | WS_TABSTOP | WS_GROUP | LS_MULTIPLESEL | LS_HORZSCROLL, nullptr},
    {WC_STATIC, "Progress", kGroup, 150, 20, 140, 30, WS_VISIBLE | SS_GROUPBOX, nullptr},
    {WC_SLIDER, "", kProgress, 160, 26, 120, 12,
     WS_VISIBLE | WS_DISABLED | SLS_HORIZONTAL | SLS_READONLY | SLS_RIBBONSTRIP | SLS_SNAPTOINCREMENT, &kSlider},
    {WC_STATIC, "Ready", kStatus, 8, 24, 70, 8, WS_VISIBLE | SS_TEXT | DT_LEFT, nullptr},
    {WC_STATIC, "0", kCount, 80, 24, 60, 8, WS_VISIBLE | SS_TEXT | DT_RIGHT, nullptr},
    {WC_BUTTON, "OK", DID_OK, 8, 2, 50, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT, nullptr},
    {WC_BUTTON, "~Message", kMessage, 64, 2, 60, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, nullptr},
    {WC_BUTTON, "~Disabled", kDisabled, 130, 2, 60, 14, WS_VISIBLE | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, nullptr},
    {WC_BUTTON, "Cancel", DID_CANCEL, 196, 2, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, nullptr},
    // Last, so its list lies over the controls below it when it drops.
    {WC_COMBOBOX, "", kDrive, 150, 60, 60, 60, WS_VISIBLE | WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST, nullptr},
};
const DLGT kDemo = {kDialog, "Demo Dialog", 8, 8, 300, 160, WS_VISIBLE, FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_DLGBORDER,
                    sizeof kItems / sizeof kItems[0], kItems};
const DLGT* const kDialogs[] = {&kDemo};

const MENUITEM kMenuItems[] = {
    {MIT_END, MIS_TEXT, 0, kFirst, 0, 0},
    {MIT_END, MIS_TEXT, 0, kSecond, 0, 0},
    {MIT_END, MIS_SEPARATOR, 0, 0, 0, 0},
    {MIT_END, MIS_TEXT, 0, kThird, 0, 0},
};
const PCSZ kMenuTexts[] = {"~First", "~Second", "", "~Third"};
const MENUT kPopup = {kMenu, 4, kMenuItems, kMenuTexts};
const MENUT* const kMenus[] = {&kPopup};

// One dialog table and one menu table, nothing of the third kind; main registers it under module
// 0, which WinDlgBox and WinLoadMenu then pass.
const PLRESOURCES kResources = {1, kDialogs, 1, kMenus, 0, nullptr};

// The status line is the only way the tests learn what the dialog received.
void status(HWND dlg, const std::string& text) { WinSetDlgItemText(dlg, kStatus, text.c_str()); }

// LM_QUERYSELECTION gives the next selected index after i, or LIT_NONE; with items 0 and 1
// selected the loop sees 0, then 1, then LIT_NONE, giving 2.
int selected_count(HWND dlg) {
  int n = 0;
  LONG i = LIT_FIRST;
  while ((i = (LONG)LONGFROMMR(WinSendDlgItemMsg(dlg, kFiles, LM_QUERYSELECTION, MPFROMLONG(i), 0))) != LIT_NONE) ++n;
  return n;
}

MRESULT demo_proc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Loaded on the first right click and reused for every later popup.
  static HWND menu = 0;
  switch (msg) {
    case WM_INITDLG: {
      // A wide-character name and an overlong one test cell counting and horizontal scrolling;
      // with items 5 to 29 the list holds 29 entries, more than it shows, so the wheel test can
      // wait for item 29.
      const char* names[] = {"alpha.txt", "beta.txt", "日本語.txt", "a_very_long_file_name_that_needs_scrolling.txt"};
      for (const char* n : names) WinSendDlgItemMsg(dlg, kFiles, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(n));
      for (int i = 5; i < 30; ++i) {
        std::string n = "item " + std::to_string(i);
        WinSendDlgItemMsg(dlg, kFiles, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(n.c_str()));
      }
      for (const char* d : {"A:", "B:", "C:"})
        WinSendDlgItemMsg(dlg, kDrive, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(d));
      // Index 2 is C:, so the box starts showing C:, where the drop-down test clicks.
      WinSendDlgItemMsg(dlg, kDrive, LM_SELECTITEM, MPFROMLONG(2), MPFROMLONG(TRUE));
      ULONG blue = 0x0000FF;
      HWND bar = WinWindowFromID(dlg, kProgress);
      // One blue for every colour, so the bar looks the same while disabled.
      for (ULONG pp : {PP_FOREGROUNDCOLOR, PP_BACKGROUNDCOLOR, PP_HILITEFOREGROUNDCOLOR, PP_HILITEBACKGROUNDCOLOR,
                       PP_DISABLEDFOREGROUNDCOLOR, PP_DISABLEDBACKGROUNDCOLOR})
        WinSetPresParam(bar, pp, sizeof blue, &blue);
      WinSendMsg(bar, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_RANGEVALUE), MPFROMLONG(40));
      WinSendDlgItemMsg(dlg, kRead, BM_SETCHECK, MPFROMSHORT(1), 0);
      return 0;
    }
    case WM_CONTROL: {
      USHORT id = SHORT1FROMMP(mp1), code = SHORT2FROMMP(mp1);
      // The 64-byte buffer caps what the status line shows of the entry field.
      char text[64] = "";
      if (id == kName && code == EN_CHANGE) {
        WinQueryDlgItemText(dlg, kName, sizeof text, text);
        status(dlg, std::string("Name: ") + text);
      } else if (id == kFiles && code == LN_SELECT) {
        status(dlg, "Selected: " + std::to_string(selected_count(dlg)));
      } else if (id == kDrive && (code == CBN_LBSELECT || code == CBN_ENTER)) {
        WinQueryDlgItemText(dlg, kDrive, sizeof text, text);
        status(dlg, std::string("Drive: ") + text);
      } else if ((id == kVerify || id == kRead || id == kWrite) && code == BN_CLICKED) {
        // Auto buttons have already toggled when BN_CLICKED arrives, so the queried state is the
        // new one.
        bool on = (LONG)LONGFROMMR(WinSendDlgItemMsg(dlg, id, BM_QUERYCHECK, 0, 0)) != 0;
        status(dlg, std::string(id == kVerify ? "Verify" : id == kRead ? "Read" : "Write") + (on ? ": on" : ": off"));
      }
      return 0;
    }
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case kMessage: {
          // With MB_OKCANCEL, Enter on the default OK button makes r 1, the value the test
          // expects.
          ULONG r = WinMessageBox(HWND_DESKTOP, dlg, "Something to say", "Demo Message", 1, MB_OKCANCEL | MB_INFORMATION);
          status(dlg, "Message: " + std::to_string(r));
          return 0;
        }
        case kFirst: status(dlg, "Menu: First"); return 0;
        case kSecond: status(dlg, "Menu: Second"); return 0;
        case kThird: status(dlg, "Menu: Third"); return 0;
        case DID_OK:
        case DID_CANCEL:
          // The button id becomes WinDlgBox's result, which main turns into the exit status.
          WinDismissDlg(dlg, SHORT1FROMMP(mp1));
          return 0;
      }
      // Other commands are dropped rather than passed to WinDefDlgProc.
      return 0;
    case WM_BUTTON2DOWN:
      if (!menu) menu = WinLoadMenu(dlg, 0, kMenu);
      // mp1 carries the pointer position, so the menu opens where the right button was pressed,
      // with kFirst preselected and kept inside the screen.
      WinPopupMenu(dlg, dlg, menu, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), kFirst,
                   PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_KEYBOARD);
      // TRUE marks the click as handled.
      return MRFROMLONG(TRUE);
  }
  return WinDefDlgProc(dlg, msg, mp1, mp2);
}

}  // namespace

int main() {
  // Registered before the dialog is created, so WinDlgBox can find kDialog.
  PlRegisterResources(0, &kResources);
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  ULONG result = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, demo_proc, 0, kDialog, nullptr);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  // Printed after the dialog is gone and the message queue destroyed.
  std::printf("demo closed: %lu\n", static_cast<unsigned long>(result));
  return static_cast<int>(result);  // the tests read how the dialog ended
}
