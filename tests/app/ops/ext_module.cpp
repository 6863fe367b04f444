// An extension module for the popup tests: each call appends what it was given to the file
// named by MIVEXT_LOG, and answers the number its argument text starts with.
#include <stdio.h>
#include <stdlib.h>

#include "pl/platform.h"

static int calls = 0; /* starts from 0 at every load */

PL_EXPORT APIRET Ext_Log(HMODULE hmodule, HWND hwndDlg, PSZ para, PVOID *fkt)
{
  calls++;
  const char *log = getenv("MIVEXT_LOG");
  FILE *f = log ? fopen(log, "a") : NULL;
  if (f) {
    fprintf(f, "calls=%d module=%d parent=%lu para=%s fkt=%s\n", calls, hmodule != 0, (unsigned long)hwndDlg,
            para ? para : "(null)", fkt ? "set" : "null");
    fclose(f);
  }
  return para ? (APIRET)strtoul(para, NULL, 10) : 0;
}
