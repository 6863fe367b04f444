// The file filter: the attribute word and mask text every directory scan uses, the accessor
// Use_Attribute, and the attribute-mask dialog through which the user changes them.
#include "mivor.h"

#include <string.h>

struct param2 {
  ULONG attribute;          /* DosFindFirst's attribute word: include bits, must-have bits */
  char filemask[TEXT_SIZE]; /* one or more patterns separated by ";" */
};

static param2 param = {FILE_DIRECTORY, "*.*"};
static char one_mask[TEXT_SIZE]; /* the mask modus 1 hands out */

static PULONG pattr;
static PSZ pmask;

/* Each check box with its attribute bit, in the order the marks are set. */
static const struct {
  ULONG id;
  ULONG bit;
  ULONG include_bit; /* for a must-have box: its include box's bit */
} boxes[] = {
    {ID_INC_ARCHIVED, FILE_ARCHIVED, 0},
    {ID_INC_DIRECTORY, FILE_DIRECTORY, 0},
    {ID_INC_SYSTEM, FILE_SYSTEM, 0},
    {ID_INC_HIDDEN, FILE_HIDDEN, 0},
    {ID_INC_READONLY, FILE_READONLY, 0},
    {ID_MUST_ARCHIVED, MUST_HAVE_ARCHIVED, FILE_ARCHIVED},
    {ID_MUST_DIRECTORY, MUST_HAVE_DIRECTORY, FILE_DIRECTORY},
    {ID_MUST_SYSTEM, MUST_HAVE_SYSTEM, FILE_SYSTEM},
    {ID_MUST_HIDDEN, MUST_HAVE_HIDDEN, FILE_HIDDEN},
    {ID_MUST_READONLY, MUST_HAVE_READONLY, FILE_READONLY},
};

#define MUST_HAVE_BITS (MUST_HAVE_ARCHIVED | MUST_HAVE_DIRECTORY | MUST_HAVE_SYSTEM | MUST_HAVE_HIDDEN | MUST_HAVE_READONLY)

/* The count-th pattern of the mask text; an empty pattern ends the list. */
static PSZ Nth_Mask(ULONG count)
{
  PCSZ p = param.filemask;
  for (ULONG i = 0; i <= count; i++) {
    ULONG len = 0;
    while (*p && *p != ';' && len < TEXT_SIZE - 1) one_mask[len++] = *p++;
    one_mask[len] = 0;
    if (!len) return NULL;
    if (*p == ';') p++;
  }
  return one_mask;
}

static void Set_Checks(HWND hwndDlg)
{
  for (const auto &box : boxes)
    WinSendDlgItemMsg(hwndDlg, box.id, BM_SETCHECK, MPFROMSHORT((*pattr & box.bit) ? 1 : 0), MPVOID);
}

static void Box_Clicked(HWND hwndDlg, ULONG id)
{
  for (const auto &box : boxes) {
    if (box.id != id) continue;
    if (!box.include_bit) {
      if (!(*pattr & (box.bit << 8))) *pattr ^= box.bit; /* a must-have bit holds its include bit */
    } else {
      *pattr ^= box.bit;
      if (*pattr) *pattr |= box.include_bit;
    }
    Set_Checks(hwndDlg);
    return;
  }
}

/* Reads the mask field into the mask text; a mask the list lacks joins fmlist (and the list). */
static void Take_Mask(HWND hwndDlg, ULONG into_list)
{
  WinQueryDlgItemText(hwndDlg, ID_ATTR_MASK, TEXT_SIZE, pmask);
  LONG found = (LONG)LONGFROMMR(
      WinSendDlgItemMsg(hwndDlg, ID_ATTR_MASK, LM_SEARCHSTRING, MPFROM2LONG(0, LIT_FIRST), MPFROMP(pmask)));
  if (found >= 0) return;
  InsertNode(fmlist, pmask, NULL, 0);
  if (into_list)
    WinSendDlgItemMsg(hwndDlg, ID_ATTR_MASK, LM_INSERTITEM, MPFROMLONG(LIT_SORTASCENDING), MPFROMP(pmask));
}

MRESULT MyAttrProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
  switch (msg) {
  case WM_INITDLG: {
    param2 *record = (param2 *)PVOIDFROMMP(mp2);
    pattr = &record->attribute;
    pmask = record->filemask;
    WinSendDlgItemMsg(hwndDlg, ID_ATTR_MASK, EM_SETTEXTLIMIT, MPFROMSHORT(TEXT_SIZE), MPVOID);
    WinSetDlgItemText(hwndDlg, ID_ATTR_MASK, pmask);
    for (NODE *node = NextNode(fmlist, NULL); node; node = NextNode(fmlist, node))
      if (node->n_name)
        WinSendDlgItemMsg(hwndDlg, ID_ATTR_MASK, LM_INSERTITEM, MPFROMLONG(LIT_SORTASCENDING),
                          MPFROMP(node->n_name));
    Set_Checks(hwndDlg);
    return 0;
  }
  case WM_CONTROL:
    if (SHORT2FROMMP(mp1) == BN_CLICKED) Box_Clicked(hwndDlg, SHORT1FROMMP(mp1));
    else if (SHORT1FROMMP(mp1) == ID_ATTR_MASK && SHORT2FROMMP(mp1) == CBN_ENTER) Take_Mask(hwndDlg, 1);
    return 0;
  case WM_COMMAND:
    if (SHORT1FROMMP(mp1) == ID_ATTR_OK) {
      Take_Mask(hwndDlg, 0);
      file_mask = strcmp(pmask, "*.*") != 0;
      file_mask |= *pattr & MUST_HAVE_BITS;
      WinDismissDlg(hwndDlg, 1);
    } else if (SHORT1FROMMP(mp1) == ID_ATTR_CANCEL) {
      WinDismissDlg(hwndDlg, 0);
    }
    return 0;
  }
  return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}

ULONG_PTR Use_Attribute(HWND hwndDlg, ULONG modus, ULONG count)
{
  switch (modus) {
  case 0:
    return param.attribute;
  case 1:
    return (ULONG_PTR)Nth_Mask(count);
  case 2:
    return (ULONG_PTR)param.filemask;
  case 3: {
    ULONG attribute = param.attribute;
    char filemask[TEXT_SIZE];
    Copy_Text(filemask, param.filemask, TEXT_SIZE);
    if (WinDlgBox(HWND_DESKTOP, hwndDlg, MyAttrProc, 0, ID_ATTR_DLG, &param) != 1) {
      /* Cancel undoes the whole dialog, a mask taken with Enter included */
      param.attribute = attribute;
      Copy_Text(param.filemask, filemask, TEXT_SIZE);
      return 0;
    }
    WinSetDlgItemText(hwndDlg, ID_MASK, file_mask ? ">~Mask<" : "~Mask");
    Set_File_Box(hwndDlg, ID_SRC_FILES, Set_Src_Path(hwndDlg));
    Set_File_Box(hwndDlg, ID_DEST_FILES, Set_Dest_Path(hwndDlg));
    return 0;
  }
  }
  return 0;
}

APIRET Find_Each(PCSZ spec, ULONG attribute, FOUND_FN visit, void *data, APIRET *opened)
{
  FILEFINDBUF3 find;
  HDIR hdir = HDIR_CREATE;
  ULONG count = 1;
  APIRET rc = NO_ERROR;
  APIRET found = DosFindFirst(spec, &hdir, attribute, &find, sizeof find, &count, FIL_STANDARD);
  if (opened) *opened = found;
  while (found == NO_ERROR && rc == NO_ERROR) {
    rc = visit(&find, data);
    count = 1;
    if (rc == NO_ERROR) found = DosFindNext(hdir, &find, sizeof find, &count);
  }
  /* a handle still HDIR_CREATE was never opened */
  if (hdir != HDIR_CREATE) DosFindClose(hdir);
  return rc;
}

APIRET Scan_Files(FOUND_FN visit, void *data)
{
  ULONG attribute = (ULONG)Use_Attribute(0, 0, 0);
  APIRET rc = NO_ERROR;
  PSZ mask;
  for (ULONG n = 0; rc == NO_ERROR && (mask = (PSZ)Use_Attribute(0, 1, n)) != NULL; n++)
    rc = Find_Each(mask, attribute & ~FILE_DIRECTORY, visit, data, NULL);
  return rc;
}

struct dir_visit {
  FOUND_FN visit;
  void *data;
};

/* the directory pass's search also hands out ".", ".." and files the must-have bits let through */
static APIRET Visit_Dir(const FILEFINDBUF3 *find, void *data)
{
  dir_visit *d = (dir_visit *)data;
  if (!(find->attrFile & FILE_DIRECTORY) || find->achName[0] == '.') return NO_ERROR;
  return d->visit(find, d->data);
}

APIRET Scan_Dirs(FOUND_FN visit, void *data, APIRET *opened)
{
  dir_visit d = {visit, data};
  return Find_Each("*.*", (ULONG)Use_Attribute(0, 0, 0) | MUST_HAVE_DIRECTORY, Visit_Dir, &d, opened);
}
