// Bramlet in the terminal as bramlet-run starts it, on drives that take their time over each
// track as real diskette drives do, so that a test can stop a pass in its middle. A test program.
#include <stdio.h>

#include "pl/disk.h"
#include "pl/platform.h"

typedef APIRET (*PFNEXTENSION)(HMODULE, HWND, PSZ, PVOID *);

static VOID Pace(const PLDISKEVENT *event, PVOID) {
  if (event->function == DSK_READTRACK || event->function == DSK_WRITETRACK || event->function == DSK_VERIFYTRACK ||
      event->function == DSK_FORMATVERIFY)
    DosSleep(25);
}

int main(void) {
  CHAR LoadError[100] = "";
  HMODULE ModuleHandle = 0;
  PFN ProcAddress = NULL;
  APIRET rc;
  HAB hab = WinInitialize(0);
  HMQ hmq;
  if (!hab) return 2;
  hmq = WinCreateMsgQueue(hab, 0);
  PlDiskSetTrace(Pace, NULL);
  rc = DosLoadModule(LoadError, sizeof LoadError, "BRAMLET", &ModuleHandle);
  if (rc == NO_ERROR) {
    rc = DosQueryProcAddr(ModuleHandle, 0, "Supp_Copy", &ProcAddress);
    if (rc == NO_ERROR && ProcAddress)
      rc = ((PFNEXTENSION)(void *)ProcAddress)(ModuleHandle, HWND_DESKTOP, NULL, NULL);
    DosFreeModule(ModuleHandle);
  }
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return rc == NO_ERROR ? 0 : 1;
}
