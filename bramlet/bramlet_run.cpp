/* A developer's way into Bramlet until Mivor's popup menu offers it: loads the module by name,
 * finds Supp_Copy and calls it the way Mivor calls an extension, with the desktop as parent. */
#include <stdio.h>

#include "pl/platform.h"

typedef APIRET (*PFNEXTENSION)(HMODULE, HWND, PSZ, PVOID *);

int main(void)
{
  CHAR LoadError[100] = "";
  HMODULE ModuleHandle = 0;
  PFN ProcAddress = NULL;
  APIRET rc;
  HAB hab = WinInitialize(0);
  HMQ hmq;
  if (!hab) {
    fprintf(stderr, "bramlet-run: no screen to run on: start it in a terminal\n");
    return 1;
  }
  hmq = WinCreateMsgQueue(hab, 0);

  rc = DosLoadModule(LoadError, sizeof LoadError, "BRAMLET", &ModuleHandle);
  if (rc == NO_ERROR) {
    rc = DosQueryProcAddr(ModuleHandle, 0, "Supp_Copy", &ProcAddress);
    if (rc == NO_ERROR && ProcAddress) rc = ((PFNEXTENSION)(void *)ProcAddress)(ModuleHandle, HWND_DESKTOP, NULL, NULL);
    DosFreeModule(ModuleHandle);
  }
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  if (rc != NO_ERROR) fprintf(stderr, "bramlet-run: BRAMLET answered %lu\n", (unsigned long)rc);
  return rc == NO_ERROR ? 0 : 1;
}
