// Start-up and shut-down, the main dialog's procedure with its busy filter and command table,
// the about box, and the program-wide variables every module shares.
#include "mivor.h"

#include <string.h>

// Holds the program-wide state every module shares and runs the program around one modal main
// dialog. Mivor_Main sets up the window system, status catalogue, configuration and mask list,
// then blocks in WinDlgBox; once the dialog is dismissed it releases them in reverse order.
// MyDlgProc first checks multi_thread: while a worker runs, it lets only Stop and closing through.
// When idle, it sends commands to Command, control notifications to Pane_Notify, and the right
// mouse button, Shift+F10 or the Menu key to the popup menu. Command uses the pane globals
// (src_disk, src_flag, src_dir and their dest twins) and the scratch buffer.
ULONG src_disk, dest_disk;
char src_dir[TEXT_SIZE], dest_dir[TEXT_SIZE];
ULONG src_flag, dest_flag;
ULONG src_dir_len, dest_dir_len;
char buffer[TEXT_SIZE];
char askbuffer[TEXT_SIZE];
char newbuffer[TEXT_SIZE];
HAB hab;
HMQ hmq;
HWND wmain;
ULONG win_parent;
TID multi_thread;
PSZ proc_name;
FILE *cnf_file;
LIST *fmlist;
UCHAR nonewsel;
ULONG file_mask;
// The source pane until Show_Popup first picks a pane by pointer position.
ULONG POPUP = ID_SRC_FILES;
ULONG cnt_dir, cnt_file;
struct fsinfo fsinfo;

int Mivor_Main(int argc, char **argv)
{
  proc_name = argv[0];
  // Only a single argument starting with 'D' (e.g. "mivor D") gives 0, which makes message boxes
  // and extension calls use the desktop instead of wmain.
  win_parent = !(argc == 2 && argv[1][0] == 'D');
  hab = WinInitialize(0);
  if (!hab) {
    /* Without a screen the dialog would wait unseen for input that never comes. */
    fprintf(stderr, "mivor: no screen to run on: start it in a terminal\n");
    return 1;
  }
  hmq = WinCreateMsgQueue(hab, 0);
  Enable_Status(proc_name);
  Open_Config(proc_name);
  fmlist = CreateList(1, "MASK_LIST");
  // "*.*", the filter's starting mask, is always the list's first entry, ahead of whatever
  // InsertDefaultNodes adds.
  InsertNode(fmlist, "*.*", NULL, 0);
  InsertDefaultNodes(fmlist);
  // Returns only after the dialog is dismissed, so everything below runs once, at shut-down.
  WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, MyDlgProc, 0, ID_MAIN_DLG, NULL);
  DeleteList(fmlist);
  // Cleared so that code running after shut-down finds no list rather than a released one.
  fmlist = NULL;
  Disable_Status();
  Close_Config();
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return 0;
}

MRESULT MyInfoProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
  if (msg == WM_COMMAND) {
    if (SHORT1FROMMP(mp1) == ID_INFO_OK) WinDismissDlg(hwndDlg, 1);
    return 0;
  }
  return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}

/* A drive list takes the other's selection; no selection there deselects here. */
static void Select_Drive(HWND hwndDlg, ULONG id, LONG index)
{
  // A negative index (LIT_NONE from Next_Selected) clears this list's selection instead of
  // selecting an entry.
  if (index >= 0) WinSendDlgItemMsg(hwndDlg, id, LM_SELECTITEM, MPFROMLONG(index), MPFROMLONG(TRUE));
  else WinSendDlgItemMsg(hwndDlg, id, LM_SELECTITEM, MPFROMLONG(LIT_NONE), MPFROMLONG(FALSE));
}

static void Store_Path(HWND hwndDlg, ULONG id_field, ULONG id_combo)
{
  WinQueryDlgItemText(hwndDlg, id_field, TEXT_SIZE, buffer);
  // An empty path field is not stored.
  if (!buffer[0]) return;
  LONG found = (LONG)LONGFROMMR(
      WinSendDlgItemMsg(hwndDlg, id_combo, LM_SEARCHSTRING, MPFROM2LONG(0, LIT_FIRST), MPFROMP(buffer)));
  // Only a path the history lacks is inserted, so the combo box holds no duplicates; it is kept in
  // sorted order.
  if (found < 0)
    WinSendDlgItemMsg(hwndDlg, id_combo, LM_INSERTITEM, MPFROMLONG(LIT_SORTASCENDING), MPFROMP(buffer));
}

static void Select_All(HWND hwndDlg, ULONG id_box)
{
  // Raised for the length of Select so the selection handlers can tell the program's own bulk
  // change apart from the user's; the selected size is recounted once afterwards.
  nonewsel = 1;
  Select(hwndDlg, id_box);
  Get_Selected_Mem(hwndDlg, id_box);
  nonewsel = 0;
}

static void Select_None(HWND hwndDlg, ULONG id_box)
{
  WinSendDlgItemMsg(hwndDlg, id_box, LM_SELECTITEM, MPFROMLONG(LIT_NONE), MPFROMLONG(FALSE));
  Get_Selected_Mem(hwndDlg, id_box);
}

static long Make_Current(HWND hwndDlg, ULONG id_box)
{
  return id_box == ID_SRC_FILES ? Set_Src_Path(hwndDlg) : Set_Dest_Path(hwndDlg);
}

/* Delete, Rename, MkDir and Tree of the pane id_box, once it could be made current. */
static void Pane_Command(HWND hwndDlg, ULONG id_box, ULONG command)
{
  // Make_Current answers 0 when the pane's directory could not be made current; then the command
  // does nothing.
  if (!Make_Current(hwndDlg, id_box)) return;
  switch (command) {
  case ID_SRC_DELETE:
    // Delete and Tree run on the worker thread; Rename and MkDir run here and refresh the counters
    // at once.
    Use_Thread_Funktion(Delete, hwndDlg, id_box);
    break;
  case ID_SRC_RENAME:
    Rename(hwndDlg, id_box);
    Get_Selected_Mem(hwndDlg, id_box);
    break;
  case ID_SRC_MKDIR:
    Makedir(hwndDlg, id_box);
    Get_Free_Mem(hwndDlg, ID_SRC_FILES);
    Get_Free_Mem(hwndDlg, ID_DEST_FILES);
    Get_Selected_Mem(hwndDlg, id_box);
    break;
  case ID_SRC_TREE:
    // The controls are disabled before the tree worker starts.
    Disable_Controls(hwndDlg);
    Use_Thread_Funktion(TreeView, hwndDlg, id_box);
    break;
  }
}

static UCHAR first = 1; /* the popup menu is built at its first use */
static HWND hwndmenu;

/* The popup menu over the pane in whose half of the window (x, y) lies. */
static void Show_Popup(HWND hwndDlg, LONG x, LONG y)
{
  RECTL rect;
  WinQueryWindowRect(hwndDlg, &rect);
  // A window narrower than 100 units gets no popup.
  if (rect.xRight < 100) return;
  if (first) {
    hwndmenu = WinLoadMenu(hwndDlg, 0, ID_POPUP_MENU);
    SetPopupMenu(hwndmenu);
    first = 0;
  }
  // The left half and its midpoint go to the source pane: with xRight 600, x 300 gives the source
  // and x 301 the destination.
  POPUP = x <= rect.xRight / 2 ? ID_SRC_FILES : ID_DEST_FILES;
  // The menu opens 100 units below the point, with ID_POPUP_FIRST + 2 as its first highlighted
  // item.
  WinPopupMenu(hwndDlg, hwndDlg, hwndmenu, x, y - 100, ID_POPUP_FIRST + 2,
               PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1);
}

static void Popup_At_Focus(HWND hwndDlg)
{
  RECTL rect;
  POINTL centre;
  HWND focus = WinQueryFocus(HWND_DESKTOP);
  if (!focus || !WinQueryWindowRect(focus, &rect)) return;
  // The focus window's centre in its own coordinates, e.g. a 200 by 100 rectangle gives (100, 50),
  // is mapped into the dialog's coordinates before use.
  centre.x = (rect.xLeft + rect.xRight) / 2;
  centre.y = (rect.yBottom + rect.yTop) / 2;
  WinMapWindowPoints(focus, hwndDlg, &centre, 1);
  Show_Popup(hwndDlg, centre.x, centre.y);
}

static void Copy_Command(HWND hwndDlg, ULONG modus)
{
  if (Set_Src_Path(hwndDlg)) Use_Thread_Funktion(Advanced_Copy, hwndDlg, modus);
}

static void Command(HWND hwndDlg, ULONG id)
{
  switch (id) {
  case ID_SRC_DELETE:
  case ID_SRC_RENAME:
  case ID_SRC_MKDIR:
  case ID_SRC_TREE:
    Pane_Command(hwndDlg, ID_SRC_FILES, id);
    break;
  case ID_DEST_DELETE:
  case ID_DEST_RENAME:
  case ID_DEST_MKDIR:
  case ID_DEST_TREE:
    // Turns a destination id into its source twin, e.g. 274 - 270 + 258 = 262 (ID_SRC_MKDIR); this
    // needs both id groups to keep the same order and spacing.
    Pane_Command(hwndDlg, ID_DEST_FILES, id - ID_DEST_DELETE + ID_SRC_DELETE);
    break;
  case ID_COPY:
    Copy_Command(hwndDlg, MODUS_COPY);
    break;
  case ID_MOVE:
    Copy_Command(hwndDlg, MODUS_MOVE);
    break;
  case ID_AIO:
    Copy_Command(hwndDlg, MODUS_AIO);
    break;
  case ID_DUP:
    Copy_Command(hwndDlg, MODUS_DUP);
    break;
  case ID_SRC_ALL:
    if (Set_Src_Path(hwndDlg)) Select_All(hwndDlg, ID_SRC_FILES);
    break;
  case ID_SRC_NONE:
    Select_None(hwndDlg, ID_SRC_FILES);
    break;
  case ID_SRC_REFRESH:
    Set_File_Box(hwndDlg, ID_SRC_FILES, Set_Src_Path(hwndDlg));
    break;
  case ID_SRC_PARENT:
    if (!Set_Src_Path(hwndDlg)) break;
    // ".." is taken relative to the directory Set_Dest_Path or Set_Src_Path just made current, and
    // the list is then rebuilt with flag 1.
    DosSetCurrentDir("..");
    Set_File_Box(hwndDlg, ID_SRC_FILES, 1);
    break;
  case ID_SRC_STORE:
    Store_Path(hwndDlg, ID_SRC_PATH, ID_SRC_HISTORY);
    break;
  case ID_ABOUT:
    WinDlgBox(HWND_DESKTOP, hwndDlg, MyInfoProc, 0, ID_INFO_DLG, NULL);
    break;
  case ID_DEST_ALL:
    if (Set_Dest_Path(hwndDlg)) Select_All(hwndDlg, ID_DEST_FILES);
    break;
  case ID_DEST_NONE:
    Select_None(hwndDlg, ID_DEST_FILES);
    break;
  case ID_DEST_REFRESH:
    Set_File_Box(hwndDlg, ID_DEST_FILES, Set_Dest_Path(hwndDlg));
    break;
  case ID_DEST_PARENT:
    if (!Set_Dest_Path(hwndDlg)) break;
    DosSetCurrentDir("..");
    Set_File_Box(hwndDlg, ID_DEST_FILES, 1);
    break;
  case ID_DEST_STORE:
    Store_Path(hwndDlg, ID_DEST_PATH, ID_DEST_HISTORY);
    break;
  case ID_TO_DEST:
    Select_Drive(hwndDlg, ID_DEST_DRIVES, Next_Selected(hwndDlg, ID_SRC_DRIVES, LIT_FIRST));
    // The destination pane takes the source's drive selection, disk, flag and directory, then is
    // made current and relisted.
    dest_disk = src_disk;
    dest_flag = src_flag;
    Copy_Text(dest_dir, src_dir, TEXT_SIZE);
    Set_File_Box(hwndDlg, ID_DEST_FILES, Set_Dest_Path(hwndDlg));
    break;
  case ID_SWAP: {
    LONG src_drive = Next_Selected(hwndDlg, ID_SRC_DRIVES, LIT_FIRST);
    LONG dest_drive = Next_Selected(hwndDlg, ID_DEST_DRIVES, LIT_FIRST);
    Select_Drive(hwndDlg, ID_SRC_DRIVES, dest_drive);
    Select_Drive(hwndDlg, ID_DEST_DRIVES, src_drive);
    ULONG disk = src_disk;
    src_disk = dest_disk;
    dest_disk = disk;
    ULONG flag = src_flag;
    src_flag = dest_flag;
    dest_flag = flag;
    // The swap goes through the shared scratch buffer, so it overwrites whatever the buffer held.
    Copy_Text(buffer, src_dir, TEXT_SIZE);
    Copy_Text(src_dir, dest_dir, TEXT_SIZE);
    Copy_Text(dest_dir, buffer, TEXT_SIZE);
    Set_File_Box(hwndDlg, ID_SRC_FILES, Set_Src_Path(hwndDlg));
    Set_File_Box(hwndDlg, ID_DEST_FILES, Set_Dest_Path(hwndDlg));
    break;
  }
  case ID_TO_SRC:
    Select_Drive(hwndDlg, ID_SRC_DRIVES, Next_Selected(hwndDlg, ID_DEST_DRIVES, LIT_FIRST));
    src_disk = dest_disk;
    src_flag = dest_flag;
    Copy_Text(src_dir, dest_dir, TEXT_SIZE);
    Set_File_Box(hwndDlg, ID_SRC_FILES, Set_Src_Path(hwndDlg));
    break;
  case ID_MASK:
    Use_Attribute(hwndDlg, 3, 0);
    break;
  default:
    // Ids 513 to 563 are the user menu's entries; Popitup handles them.
    if (id >= ID_POPUP_FIRST && id <= ID_POPUP_LAST) Popitup(hwndDlg, id);
    break;
  }
}

MRESULT MyDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
  /* while a worker runs, the dialog keeps away from the panes and the scratch buffers */
  if (multi_thread) {
    // Stop is the only command taken while busy; it ends the worker and clears the status line.
    if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == ID_STOP) {
      Kill_Thread(hwndDlg);
      Show_Status(hwndDlg, 0);
      return 0;
    }
    // Every other command and control notification is dropped while the worker runs.
    if (msg == WM_COMMAND || msg == WM_CONTROL) return 0;
    /* the worker must not outlive the dialog and the state that start-up releases after it */
    if (msg == WM_CLOSE) {
      Kill_Thread(hwndDlg);
      Stop_Counts();
    }
    // With the worker ended, the close continues in the default processing.
    return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
  }
  switch (msg) {
  case WM_INITDLG:
    wmain = hwndDlg;
    // Reset so the popup menu is loaded afresh, owned by this dialog window.
    first = 1;
    WinSendMsg(hwndDlg, WM_SETICON, MPFROMP(WinLoadPointer(HWND_DESKTOP, 0, ID_MAIN_DLG)), MPVOID);
    WinSendDlgItemMsg(hwndDlg, ID_SRC_PATH, EM_SETTEXTLIMIT, MPFROMSHORT(TEXT_SIZE), MPVOID);
    WinSendDlgItemMsg(hwndDlg, ID_DEST_PATH, EM_SETTEXTLIMIT, MPFROMSHORT(TEXT_SIZE), MPVOID);
    Set_Drive_Box(hwndDlg, ID_SRC_DRIVES);
    Set_Drive_Box(hwndDlg, ID_DEST_DRIVES);
    Show_Status(hwndDlg, 0);
    InsertDefaultCombo(hwndDlg);
    Subclass_Controls(hwndDlg);
    return 0;
  case WM_COMMAND:
    Command(hwndDlg, SHORT1FROMMP(mp1));
    return 0;
  case WM_CONTROL:
    return Pane_Notify(hwndDlg, mp1, mp2);
  case WM_BUTTON2DOWN:
    Show_Popup(hwndDlg, (SHORT)SHORT1FROMMP(mp1), (SHORT)SHORT2FROMMP(mp1));
    return 0;
  case WM_CHAR:
    /* Shift+F10 and the Menu key open the popup menu over the control that has the focus */
    if ((SHORT1FROMMP(mp1) & (KC_VIRTUALKEY | KC_KEYUP)) == KC_VIRTUALKEY &&
        ((SHORT2FROMMP(mp2) == VK_F10 && (SHORT1FROMMP(mp1) & KC_SHIFT)) || SHORT2FROMMP(mp2) == VK_MENU)) {
      Popup_At_Focus(hwndDlg);
      return MRFROMLONG(TRUE);
    }
    break;
  case WM_COUNTED:
    // A count thread's result, tagged with generation and pane, is shown by Show_Counted.
    Show_Counted(hwndDlg, mp1, mp2);
    return 0;
  case WM_CLOSE:
    /* closing ends the program whatever the default processing makes of a close */
    Stop_Counts();
    WinDismissDlg(hwndDlg, DID_CANCEL);
    return 0;
  }
  return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}
