// A dialog wider and taller than an 80 x 24 terminal, for the end-to-end test of a clipped
// dialog: its far corner holds a button that ends the program with that button's id.
#include <cstdio>

#include "pl/win.h"

namespace {

enum : USHORT { kDialog = 1, kNear = 10, kFar = 11, kEntry = 12 };

const DLGITEMT kItems[] = {
    {WC_BUTTON, "Near", kNear, 4, 224, 40, 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, nullptr},
    {WC_ENTRYFIELD, "", kEntry, 200, 120, 80, 8, WS_VISIBLE | WS_TABSTOP, nullptr},
    {WC_BUTTON, "Far end", kFar, 330, 4, 56, 12, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, nullptr},
};
const DLGT kLarge = {kDialog, "Large Dialog", 0, 0, 393, 240, WS_VISIBLE, FCF_TITLEBAR | FCF_SYSMENU,
                     sizeof kItems / sizeof kItems[0], kItems};
const DLGT* const kDialogs[] = {&kLarge};
const PLRESOURCES kResources = {1, kDialogs, 0, nullptr, 0, nullptr};

}  // namespace

int main() {
  PlRegisterResources(0, &kResources);
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  ULONG result = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, nullptr, 0, kDialog, nullptr);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  std::printf("large dialog closed: %lu\n", static_cast<unsigned long>(result));
  return static_cast<int>(result);  // the test reads which button ended it
}
