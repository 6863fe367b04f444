// Calls into extension modules: load by name, find the function, call it once under the
// extension contract, release the module.
#include "mivor.h"

#include <string.h>

typedef APIRET (*PFNEXTENSION)(HMODULE hmodule, HWND hwndDlg, PSZ para, PVOID *fkt);

APIRET support_dll_using(HWND hwndDlg, PSZ dllname, PCSZ fktname, PSZ para)
{
  CHAR LoadError[100] = "";
  HMODULE ModuleHandle = 0;
  ULONG Ordinal = 0;
  PFN ProcAddress = NULL;
  APIRET rc;
  (void)hwndDlg;

  /* the caller shows the name as it stands now: upper case and without ".DLL" */
  Upper_Case(dllname);
  PSZ dll = strstr(dllname, ".DLL");
  if (dll) *dll = 0;

  rc = DosLoadModule(LoadError, sizeof LoadError, dllname, &ModuleHandle);
  if (rc != NO_ERROR) return rc;
  rc = DosQueryProcAddr(ModuleHandle, Ordinal, fktname, &ProcAddress);
  if (rc != NO_ERROR) {
    DosFreeModule(ModuleHandle);
    return rc;
  }
  if (ProcAddress)
    rc = ((PFNEXTENSION)(void *)ProcAddress)(ModuleHandle, win_parent ? wmain : HWND_DESKTOP, para, NULL);
  DosFreeModule(ModuleHandle);
  return rc;
}
