// The panes' reactions: the WM_CONTROL branch of the main dialog (focus rule, selection delay,
// drive change, opening entries, history choices, drag-over answer) and the five subclass
// procedures that feed it.
#include "mivor.h"

#include <string.h>

static PFNWP pfnwpList;
static PFNWP pfnwpSrcDown, pfnwpDestDown;
static PFNWP pfnwpSrcList, pfnwpDestList;

struct pane_ids {
  ULONG files, drives, history;
  ULONG *disk;
  PSZ dir;
  ULONG *flag;
  long (*set_path)(HWND);
};

static pane_ids Pane_For(ULONG id)
{
  if (id == ID_SRC_FILES || id == ID_SRC_DRIVES || id == ID_SRC_HISTORY)
    return {ID_SRC_FILES, ID_SRC_DRIVES, ID_SRC_HISTORY, &src_disk, src_dir, &src_flag, Set_Src_Path};
  return {ID_DEST_FILES, ID_DEST_DRIVES, ID_DEST_HISTORY, &dest_disk, dest_dir, &dest_flag, Set_Dest_Path};
}

/* Counts the selection once it has settled, but not for the first click of a double-click. */
static void Selection_Delay(HWND hwndDlg, ULONG id)
{
  QMSG qmsg;
  if (nonewsel) return;
  DosSleep(300);
  if (WinPeekMsg(hab, &qmsg, hwndDlg, WM_BUTTON1DBLCLK, WM_BUTTON1DBLCLK, PM_NOREMOVE)) return;
  Get_Selected_Mem(hwndDlg, id);
}

static void Change_Drive(HWND hwndDlg, const pane_ids &p)
{
  LONG index = Next_Selected(hwndDlg, p.drives, LIT_FIRST);
  if (index < 0) return;
  buffer[0] = 0;
  WinSendDlgItemMsg(hwndDlg, p.drives, LM_QUERYITEMTEXT, MPFROM2LONG(index, TEXT_SIZE), MPFROMP(buffer));
  ULONG letter = (UCHAR)buffer[1];
  if (DosSetDefaultDisk(letter - 'A' + 1) != NO_ERROR) {
    *p.flag = 0;
    Set_File_Box(hwndDlg, p.files, 0);
    return;
  }
  *p.flag = DosSetCurrentDir("\\") == NO_ERROR;
  Set_File_Box(hwndDlg, p.files, *p.flag);
}

static void Open_Entry(HWND hwndDlg, const pane_ids &p)
{
  /* a directory under the cursor is entered whether or not it is selected */
  LONG index = (LONG)LONGFROMMR(
      WinSendDlgItemMsg(hwndDlg, p.files, LM_QUERYSELECTION, MPFROMLONG(LIT_CURSOR), MPVOID));
  buffer[0] = 0;
  if (index >= 0)
    WinSendDlgItemMsg(hwndDlg, p.files, LM_QUERYITEMTEXT, MPFROM2LONG(index, TEXT_SIZE), MPFROMP(buffer));
  if (buffer[0] != '[') {
    index = Next_Selected(hwndDlg, p.files, LIT_FIRST);
    if (index < 0) return; /* Enter with nothing selected opens nothing */
    buffer[0] = 0;
    WinSendDlgItemMsg(hwndDlg, p.files, LM_QUERYITEMTEXT, MPFROM2LONG(index, TEXT_SIZE), MPFROMP(buffer));
  }
  if (buffer[0] == '[') {
    size_t len = strlen(buffer);
    if (len > 1) buffer[len - 1] = 0;
    PCSZ name = buffer + 1;
    char local[TEXT_SIZE];
    APIRET rc = DosSetCurrentDir(Local_Name(local, name));
    *p.flag = rc == NO_ERROR || name[0] == '.' || name[0] == '\\';
    Set_File_Box(hwndDlg, p.files, *p.flag);
  } else {
    DosBeep(1380, p.files == ID_SRC_FILES ? 300 : 400);
    Get_Selected_Mem(hwndDlg, p.files);
  }
}

static void Take_History(HWND hwndDlg, const pane_ids &p)
{
  WinQueryDlgItemText(hwndDlg, p.history, TEXT_SIZE, buffer);
  /* the combo box's own field peeks out beside the path display, so it is emptied */
  WinSetDlgItemText(hwndDlg, p.history, "");
  if (!buffer[0]) {
    p.set_path(hwndDlg);
    return;
  }
  /* only "L:\dir" names a place; anything else (a bare name, "Q:") leaves the pane empty */
  ULONG letter = (UCHAR)buffer[0];
  letter = (ULONG)Upper_Char((int)letter);
  if (letter >= 'A' && letter <= 'Z' && buffer[1] == ':' && buffer[2] == '\\') {
    *p.disk = letter - 'A' + 1;
    Copy_Text(p.dir, buffer + 3, TEXT_SIZE);
    *p.flag = 1;
  } else {
    *p.flag = 0;
  }
  Set_File_Box(hwndDlg, p.files, p.set_path(hwndDlg));
  if (!*p.flag) return;
  /* the drive list holds only the drives that answered, so its entry is found by text */
  char entry[4] = "-A-";
  entry[1] = (char)('A' + *p.disk - 1);
  LONG index = (LONG)LONGFROMMR(
      WinSendDlgItemMsg(hwndDlg, p.drives, LM_SEARCHSTRING, MPFROM2LONG(0, LIT_FIRST), MPFROMP(entry)));
  if (index >= 0) WinSendDlgItemMsg(hwndDlg, p.drives, LM_SELECTITEM, MPFROMLONG(index), MPFROMLONG(TRUE));
}

MRESULT Pane_Notify(HWND hwndDlg, MPARAM mp1, MPARAM mp2)
{
  ULONG id = SHORT1FROMMP(mp1);
  ULONG code = SHORT2FROMMP(mp1);
  (void)mp2;
  switch (code) {
  case LN_SELECT:
    if (id == ID_SRC_FILES || id == ID_DEST_FILES) Selection_Delay(hwndDlg, id);
    break;
  case LN_SETFOCUS:
    if (id == ID_SRC_FILES || id == ID_SRC_DRIVES) Set_Src_Path(hwndDlg);
    else if (id == ID_DEST_FILES || id == ID_DEST_DRIVES) Set_Dest_Path(hwndDlg);
    break;
  case LN_ENTER:
    if (id == ID_SRC_DRIVES || id == ID_DEST_DRIVES) Change_Drive(hwndDlg, Pane_For(id));
    else if (id == ID_SRC_FILES || id == ID_DEST_FILES) Open_Entry(hwndDlg, Pane_For(id));
    break;
  case CBN_ENTER:
    if (id == ID_SRC_HISTORY || id == ID_DEST_HISTORY) Take_History(hwndDlg, Pane_For(id));
    break;
  case SN_SHOWLIST:
    if (id == ID_SRC_HISTORY) Set_Src_Path(hwndDlg);
    else if (id == ID_DEST_HISTORY) Set_Dest_Path(hwndDlg);
    break;
  case SN_DRAGOVER:
    if (id == ID_SRC_FILES || id == ID_DEST_FILES) return MRFROM2SHORT(DOR_DROP, DO_COPY);
    break;
  }
  return 0;
}

void Subclass_Controls(HWND hwndDlg)
{
  HWND ahwnd = WinWindowFromID(hwndDlg, ID_SRC_FILES);
  pfnwpList = WinSubclassWindow(ahwnd, ListSubclassProc);
  ahwnd = WinWindowFromID(hwndDlg, ID_SRC_HISTORY);
  pfnwpSrcDown = WinSubclassWindow(ahwnd, SrcDownSubclassProc);
  ahwnd = WinWindowFromID(hwndDlg, ID_DEST_HISTORY);
  pfnwpDestDown = WinSubclassWindow(ahwnd, DestDownSubclassProc);
  ahwnd = WinWindowFromID(hwndDlg, ID_SRC_DRIVES);
  pfnwpSrcList = WinSubclassWindow(ahwnd, SrcListSubclassProc);
  ahwnd = WinWindowFromID(hwndDlg, ID_DEST_DRIVES);
  pfnwpDestList = WinSubclassWindow(ahwnd, DestListSubclassProc);
}

static HWND Owner(HWND hwnd) { return WinQueryWindow(hwnd, QW_OWNER); }

/* The source drive list takes the arrow keys itself and follows the program's selections like
 * the destination list, so both show the drive their pane is on. */
MRESULT SrcListSubclassProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
  if (msg == WM_QUERYDLGCODE) return MRFROMLONG(DLGC_SCROLLBAR);
  if (msg == WM_SINGLESELECT)
    WinPostMsg(Owner(hwnd), WM_CONTROL, MPFROM2SHORT(ID_SRC_DRIVES, LN_ENTER), MPVOID);
  return pfnwpSrcList(hwnd, msg, mp1, mp2);
}

MRESULT DestListSubclassProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
  if (msg == WM_SINGLESELECT)
    WinPostMsg(Owner(hwnd), WM_CONTROL, MPFROM2SHORT(ID_DEST_DRIVES, LN_ENTER), MPVOID);
  return pfnwpDestList(hwnd, msg, mp1, mp2);
}

static void Show_List(HWND hwnd, ULONG id, MPARAM mp1, MPARAM mp2)
{
  WinPostMsg(hwnd, EM_CLEAR, MPVOID, MPVOID);
  if (mp1 || mp2) {
    WinPostMsg(hwnd, LM_SELECTITEM, MPFROMLONG(0), MPFROMLONG(FALSE));
    WinPostMsg(Owner(hwnd), WM_CONTROL, MPFROM2SHORT(id, SN_SHOWLIST), mp1);
  } else {
    WinPostMsg(Owner(hwnd), WM_CONTROL, MPFROM2SHORT(id, SN_SHOWLIST), MPVOID);
  }
}

MRESULT SrcDownSubclassProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
  if (msg == CBM_SHOWLIST) Show_List(hwnd, ID_SRC_HISTORY, mp1, mp2);
  return pfnwpSrcDown(hwnd, msg, mp1, mp2);
}

MRESULT DestDownSubclassProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
  if (msg == CBM_SHOWLIST) Show_List(hwnd, ID_DEST_HISTORY, mp1, mp2);
  return pfnwpDestDown(hwnd, msg, mp1, mp2);
}

MRESULT ListSubclassProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
  ULONG code;
  switch (msg) {
  case DM_DRAGOVER: code = SN_DRAGOVER; break;
  case DM_DRAGLEAVE: code = SN_DRAGLEAVE; break;
  case DM_DROPHELP: code = SN_DROPHELP; break;
  case DM_DROP: code = SN_DROP; break;
  default: return pfnwpList(hwnd, msg, mp1, mp2);
  }
  return WinSendMsg(Owner(hwnd), WM_CONTROL, MPFROM2SHORT(ID_SRC_FILES, code), mp1);
}
