// The byte counters under each file list: bytes free on the pane's drive and bytes the pane's
// selection occupies, whole directory trees included. Counted and shown in 64 bits.
#include "mivor.h"

#include <string.h>

static void Show_Count(HWND hwndDlg, ULONG id_ctl, ULONGLONG count)
{
  char text[TEXT_SIZE];
  snprintf(text, sizeof text, "%llu", (unsigned long long)count);
  WinSetDlgItemText(hwndDlg, id_ctl, text);
}

ULONGLONG Get_Free_Mem(HWND hwndDlg, ULONG id_box)
{
  ULONG source = id_box == ID_SRC_FILES || id_box == ID_SRC_FREE;
  ULONGLONG total = 0;
  if (source ? src_flag : dest_flag) {
    if (DosQueryFSInfo(source ? src_disk : dest_disk, FSIL_ALLOC, &fsinfo, sizeof fsinfo) == NO_ERROR)
      total = (ULONGLONG)fsinfo.sectornum * fsinfo.unitavail * fsinfo.bytesnum;
  }
  Show_Count(hwndDlg, source ? ID_SRC_FREE : ID_DEST_FREE, total);
  return total;
}

ULONGLONG Get_Dir_Mem(PCSZ dirname)
{
  ULONG attribute = (ULONG)Use_Attribute(0, 0, 0);
  ULONGLONG total = 0;
  FILEFINDBUF3 find;
  HDIR hdir;
  ULONG count;
  APIRET rc;

  if (DosSetCurrentDir(dirname) != NO_ERROR) return 0;

  PSZ mask;
  for (ULONG n = 0; (mask = (PSZ)Use_Attribute(0, 1, n)) != NULL; n++) {
    hdir = HDIR_CREATE;
    count = 1;
    rc = DosFindFirst(mask, &hdir, attribute & ~FILE_DIRECTORY, &find, sizeof find, &count, FIL_STANDARD);
    while (rc == NO_ERROR) {
      total += find.cbFile;
      count = 1;
      rc = DosFindNext(hdir, &find, sizeof find, &count);
    }
    if (hdir != HDIR_CREATE) DosFindClose(hdir);
  }

  hdir = HDIR_CREATE;
  count = 1;
  rc = DosFindFirst("*.*", &hdir, attribute | MUST_HAVE_DIRECTORY, &find, sizeof find, &count, FIL_STANDARD);
  while (rc == NO_ERROR) {
    if ((find.attrFile & FILE_DIRECTORY) && find.achName[0] != '.') total += Get_Dir_Mem(find.achName);
    count = 1;
    rc = DosFindNext(hdir, &find, sizeof find, &count);
  }
  if (hdir != HDIR_CREATE) DosFindClose(hdir);

  if (DosSetCurrentDir("..") != NO_ERROR) return 0;
  return total;
}

ULONGLONG Get_Selected_Mem(HWND hwndDlg, ULONG id_box)
{
  ULONG source = id_box == ID_SRC_FILES;
  ULONGLONG total = 0;
  char text[TEXT_SIZE];
  FILESTATUS3 status;

  LONG num = Next_Selected(hwndDlg, id_box, LIT_FIRST);
  while (num >= 0) {
    text[0] = 0;
    WinSendDlgItemMsg(hwndDlg, id_box, LM_QUERYITEMTEXT, MPFROM2LONG(num, TEXT_SIZE), MPFROMP(text));
    if (text[0] == '[') {
      size_t len = strlen(text);
      if (text[1] != '.' && text[1] != '\\' && len > 2) {
        text[len - 1] = 0;
        total += Get_Dir_Mem(text + 1);
      }
    } else if (text[0]) {
      PCSZ name = text[0] == '!' ? text + 1 : text;
      if (DosQueryPathInfo(name, FIL_STANDARD, &status, sizeof status) == NO_ERROR) total += status.cbFile;
    }
    num = Next_Selected(hwndDlg, id_box, num);
  }
  Show_Count(hwndDlg, source ? ID_SRC_SELECTED : ID_DEST_SELECTED, total);
  return total;
}
