// The pane commands that change one pane's directory: Delete of the selection (with DeleteAll
// for whole trees, into the trash), Rename by name or wildcard pattern, and Makedir.
#include "mivor.h"

#include <string.h>

// Scan_Files calls this for each file in the walked directory, with data pointing at the dialog
// handle; it shows the name under status 1010 and hands DosDelete's code back to the walk.
static APIRET Delete_Found(const FILEFINDBUF3 *find, void *data)
{
  HWND hwndDlg = *(HWND *)data;
  char local[TEXT_SIZE];
  Show_Status(hwndDlg, 1010, find->achName);
  return DosDelete(Local_Name(local, find->achName));
}

// A real directory is emptied and removed by a nested DeleteAll. A link is deleted as an entry of
// its own only when no filter restricts the selection (file_mask is zero); under a filter it is
// left alone.
static APIRET Delete_Found_Dir(const FILEFINDBUF3 *find, void *data)
{
  if (!(find->attrFile & FILE_LINK)) return DeleteAll(*(HWND *)data, find->achName);
  /* the link goes, never what it leads to */
  if (!file_mask) return Delete_Found(find, data);
  return NO_ERROR;
}

// Makes dirname the current directory, deletes its files and then its subdirectories, steps back
// to the parent and removes dirname itself. The walks use the current directory, so each nested
// call must end with its own "..", or the caller's next names would resolve one level too deep.
APIRET DeleteAll(HWND hwndDlg, PCSZ dirname)
{
  char local[TEXT_SIZE];

  if (DosSetCurrentDir(Local_Name(local, dirname)) != NO_ERROR) return NO_DELETE_DIR;

  APIRET rc = Scan_Files(Delete_Found, &hwndDlg);
  if (rc == NO_ERROR) {
    APIRET opened;
    // opened reports the walk's own failure apart from the callbacks' codes; when it is set, it
    // replaces rc.
    rc = Scan_Dirs(Delete_Found_Dir, &hwndDlg, &opened);
    if (opened != NO_ERROR) rc = opened;
  }

  // When the way back up fails, the walk's result is dropped and no directory is removed.
  if (DosSetCurrentDir("..") != NO_ERROR) return NO_DELETE_DIR;
  /* under a restricting filter the tree's directories stay, with what the filter left in them */
  if (rc == NO_ERROR && !file_mask) rc = DosDeleteDir(Local_Name(local, dirname));
  return rc;
}

// A leading '!' is a mark in the list text, not part of the file name. After a removal, num drops
// by one, so the search after num reaches the item that moved up. Example: deleting item 5 leaves
// num at 4, and the old item 6 now sits at 5.
static void Delete_File(HWND hwndDlg, ULONG id_box, PCSZ entry, LONG *num)
{
  PCSZ name = entry[0] == '!' ? entry + 1 : entry;
  char local[TEXT_SIZE];
  Show_Status(hwndDlg, 1010, name);
  APIRET rc = DosDelete(Local_Name(local, name));
  if (rc == NO_ERROR) {
    Sync_Del_Item(hwndDlg, id_box, *num);
    (*num)--;
    return;
  }
  Show_Status(hwndDlg, rc);
  Message_Box(entry, "Can't delete File ! ", MB_OK | MB_ICONEXCLAMATION);
}

// The two confirmation captions tell a whole-tree delete from a filtered one. A link is removed as
// itself with DosDelete; any other directory goes to DeleteAll.
static void Delete_Directory(HWND hwndDlg, ULONG id_box, PCSZ entry, LONG *num)
{
  char name[TEXT_SIZE];
  char local[TEXT_SIZE];
  PCSZ caption = file_mask ? "Delete masked in Directory" : "Delete Directory ? ";
  if (Message_Box(entry, caption, MB_OKCANCEL | MB_ICONQUESTION) != MBID_OK) return;
  Dir_Name(name, entry);
  /* the parent and the directory itself are never deleted; no call ran, so no code to show */
  ULONG link = name[0] != '.' && name[0] != '\\' && Is_Link(name, NULL);
  APIRET rc = (name[0] == '.' || name[0] == '\\') ? ERROR_ACCESS_DENIED
               : link                                ? DosDelete(Local_Name(local, name))
                                                     : DeleteAll(hwndDlg, name);
  if (rc != NO_ERROR) {
    if (name[0] != '.' && name[0] != '\\') Show_Status(hwndDlg, rc);
    Message_Box(name, "Error while deleting Directory ! ", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // Under a filter the directory stays with whatever the filter left in it, so it is only
  // deselected and its pane's free bytes are shown again.
  if (!file_mask || link) {
    Sync_Del_Item(hwndDlg, id_box, *num);
    (*num)--;
  } else {
    WinSendDlgItemMsg(hwndDlg, id_box, LM_SELECTITEM, MPFROMLONG(*num), MPFROMLONG(FALSE));
    Get_Free_Mem(hwndDlg, id_box);
  }
}

// Work starts only when the confirmation dialog returns 1. A leading '[' marks a directory entry;
// every other entry is taken as a file.
void Delete(HWND hwndDlg, ULONG id_box)
{
  char entry[TEXT_SIZE];
  if (Next_Selected(hwndDlg, id_box, LIT_FIRST) < 0) return;
  Disable_Controls(hwndDlg);
  param request = {id_box, MODUS_DELETE, 0};
  if (WinDlgBox(hwndDlg, hwndDlg, MySelProc, 0, ID_CONFIRM_DLG, &request) != 1) return;

  LONG num = Next_Selected(hwndDlg, id_box, LIT_FIRST);
  while (num >= 0) {
    entry[0] = 0;
    WinSendDlgItemMsg(hwndDlg, id_box, LM_QUERYITEMTEXT, MPFROM2LONG(num, TEXT_SIZE), MPFROMP(entry));
    if (entry[0] == '[') Delete_Directory(hwndDlg, id_box, entry, &num);
    else Delete_File(hwndDlg, id_box, entry, &num);
    Show_Status(hwndDlg, 0);
    // The selected-bytes figure is recounted after each entry, as the selection shrinks.
    Get_Selected_Mem(hwndDlg, id_box);
    num = Next_Selected(hwndDlg, id_box, num);
  }
  Get_Free_Mem(hwndDlg, ID_SRC_FILES);
  Get_Free_Mem(hwndDlg, ID_DEST_FILES);
  Get_Selected_Mem(hwndDlg, id_box);
}

// Zero means the dialog was cancelled; in Rename, an ASK_ALL answer keeps the pattern for all the
// remaining entries.
static ULONG Ask_Name(HWND hwndDlg, ULONG id_box, ULONG modus)
{
  param request = {id_box, modus, 0};
  return WinDlgBox(hwndDlg, hwndDlg, MyAskProc, 0, ID_ASK_DLG, &request);
}

/* Puts the renamed entry back, unselected at its sorted place, and keeps num just before the
 * next entry not yet visited, wherever the new text landed. */
static void Replace_Entry(HWND hwndDlg, ULONG id_box, PCSZ text, LONG *num)
{
  Sync_Del_Item(hwndDlg, id_box, *num);
  Sync_Ins_Item(hwndDlg, id_box, text);
  LONG landed = (LONG)LONGFROMMR(
      WinSendDlgItemMsg(hwndDlg, id_box, LM_SEARCHSTRING, MPFROM2LONG(LSS_CASESENSITIVE, LIT_FIRST), MPFROMP(text)));
  // Example: with num 3, a text landing at 7 makes num 2, so the search resumes at the old item 4,
  // now at 3; a text landing at 1 keeps num at 3.
  if (landed < 0 || landed >= *num) (*num)--;
}

static void Rename_Entry(HWND hwndDlg, ULONG id_box, PCSZ entry, LONG *num)
{
  char name[TEXT_SIZE];
  char text[TEXT_SIZE];
  ULONG directory = entry[0] == '[';
  ULONG marked = entry[0] == '!';

  if (directory) Dir_Name(name, entry);
  else Copy_Text(name, entry + marked, TEXT_SIZE);
  // askbuffer is applied as a wildcard pattern to the old name, so "*.bak" turns "report.txt" into
  // "report.bak".
  APIRET rc = DosEditName(1, name, askbuffer, (PBYTE)newbuffer, TEXT_SIZE);
  if (rc == NO_ERROR) {
    // The list text is rebuilt in its own form: "[name]" for a directory, and a '!' kept in front
    // of a marked file.
    Copy_Text(text, directory ? "[" : marked ? "!" : "", TEXT_SIZE);
    if (!Append_Text(text, newbuffer, TEXT_SIZE) || (directory && !Append_Text(text, "]", TEXT_SIZE)))
      rc = ERROR_FILENAME_EXCED_RANGE;
  }
  char from[TEXT_SIZE], to[TEXT_SIZE];
  if (rc == NO_ERROR) rc = DosMove(Local_Name(from, name), Local_Name(to, newbuffer));
  if (rc == NO_ERROR) {
    Replace_Entry(hwndDlg, id_box, text, num);
    return;
  }
  Show_Status(hwndDlg, rc);
  if (directory) Message_Box(name, "Can't rename Directory ! ", MB_OK | MB_ICONEXCLAMATION);
  else Message_Box(entry, "Can't rename File ! ", MB_OK | MB_ICONEXCLAMATION);
}

void Rename(HWND hwndDlg, ULONG id_box)
{
  char entry[TEXT_SIZE];
  ULONG ask = 0;
  LONG num = Next_Selected(hwndDlg, id_box, LIT_FIRST);
  while (num >= 0) {
    entry[0] = 0;
    WinSendDlgItemMsg(hwndDlg, id_box, LM_QUERYITEMTEXT, MPFROM2LONG(num, TEXT_SIZE), MPFROMP(entry));
    if (ask != ASK_ALL) ask = Ask_Name(hwndDlg, id_box, ASK_RENAME);
    if (ask) {
      Rename_Entry(hwndDlg, id_box, entry, &num);
      Show_Status(hwndDlg, 0);
    }
    num = Next_Selected(hwndDlg, id_box, num);
  }
}

// The name typed into askbuffer is created relative to the current directory; on success it is
// listed as "[name]".
void Makedir(HWND hwndDlg, ULONG id_box)
{
  char entry[TEXT_SIZE];
  if (!Ask_Name(hwndDlg, id_box, ASK_ONE_ANSWER)) return;
  APIRET rc = DosCreateDir(askbuffer, NULL);
  if (rc == NO_ERROR) {
    Copy_Text(entry, "[", TEXT_SIZE);
    Append_Text(entry, askbuffer, TEXT_SIZE);
    Append_Text(entry, "]", TEXT_SIZE);
    Sync_Ins_Item(hwndDlg, id_box, entry);
  } else {
    Show_Status(hwndDlg, rc);
    Message_Box(askbuffer, "Can't create Directory ! ", MB_OK | MB_ICONEXCLAMATION);
  }
  Show_Status(hwndDlg, 0);
}
