// A dialog whose Run button starts "head -n 1" in the foreground of its own terminal, as a
// session does when there is no window to be had, and waits for it; then its Result field
// shows the code. A test program for the terminal driver's stepping aside, not shipped.
#include <stdlib.h>

#include <string>

#include "pl/dos.h"
#include "pl/win.h"

namespace {

enum : USHORT { kDialog = 1, kRun = 10, kResult = 11 };

const DLGITEMT kItems[] = {
    {WC_BUTTON, "Run", kRun, 8, 40, 40, 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, nullptr},
    {WC_STATIC, "not run", kResult, 8, 10, 120, 8, WS_VISIBLE, nullptr},
};
const DLGT kStepAside = {kDialog, "Step Aside", 0, 0, 160, 80, WS_VISIBLE, FCF_TITLEBAR | FCF_SYSMENU,
                         sizeof kItems / sizeof kItems[0], kItems};
const DLGT* const kDialogs[] = {&kStepAside};
const PLRESOURCES kResources = {1, kDialogs, 0, nullptr, 0, nullptr};

MRESULT proc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == kRun) {
    STARTDATA sd{};
    sd.Length = 60;
    sd.Related = SSF_RELATED_CHILD;
    sd.PgmName = const_cast<PSZ>("HEAD");
    sd.PgmInputs = reinterpret_cast<PBYTE>(const_cast<char*>("-n 1"));
    sd.PgmControl = SSF_CONTROL_SETPOS;
    ULONG sid = 0;
    PID pid = 0;
    APIRET rc = DosStartSession(&sd, &sid, &pid);
    STATUSDATA probe{6, SET_SESSION_UNCHANGED, SET_SESSION_UNCHANGED};
    while (rc == NO_ERROR && DosSetSession(sid, &probe) == NO_ERROR) DosSleep(50);
    WinSetDlgItemText(dlg, kResult, ("came back, start " + std::to_string(rc)).c_str());
    return 0;
  }
  return WinDefDlgProc(dlg, msg, mp1, mp2);
}

}  // namespace

int main() {
  // No tmux window and no emulator: the session has only this terminal.
  for (const char* name : {"TMUX", "DISPLAY", "WAYLAND_DISPLAY"}) ::unsetenv(name);
  PlRegisterResources(0, &kResources);
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  ULONG result = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, proc, 0, kDialog, nullptr);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return static_cast<int>(result);
}
