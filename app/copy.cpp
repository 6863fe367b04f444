// The copy family: Advanced_Copy for Copy, Move, Aio and Dup of the source pane's selection,
// CopyAll for a directory tree (with the change to the next floppy disk when one fills up),
// and CreateWholeDir, which builds a destination path level by level.
#include "mivor.h"

#include <string.h>

/* a listed entry replaces its namesake: a link as the link, a name only of exactly its letters */
#define COPY_ENTRY (DCPY_EXISTING | DCPY_AS_ENTRY)

static LONG Find_Entry(HWND hwndDlg, ULONG id, PCSZ text)
{
  return (LONG)LONGFROMMR(
      WinSendDlgItemMsg(hwndDlg, id, LM_SEARCHSTRING, MPFROM2LONG(LSS_CASESENSITIVE, LIT_FIRST), MPFROMP(text)));
}

/* "\" (unless path ends in one) and name; a path that would not fit is refused, never cut. */
static APIRET Append_Name(PSZ path, PCSZ name)
{
  size_t len = strlen(path);
  if (!(len && path[len - 1] == '\\') && !Append_Text(path, "\\", TEXT_SIZE)) return ERROR_FILENAME_EXCED_RANGE;
  if (!Append_Text(path, name, TEXT_SIZE)) {
    path[len] = 0;
    return ERROR_FILENAME_EXCED_RANGE;
  }
  return NO_ERROR;
}

/* "X:\" and the directory below the root of drive disk. */
static ULONG Drive_Path(PSZ path, ULONG disk, PCSZ dir)
{
  char drive[4] = "A:\\";
  drive[0] = (char)('A' + disk - 1);
  Copy_Text(path, drive, TEXT_SIZE);
  return Append_Text(path, dir, TEXT_SIZE);
}

/* dest is dir itself or lies below it, letter case ignored. */
static ULONG Is_Inside(PCSZ dest, PCSZ dir)
{
  size_t i = 0;
  for (; dir[i]; i++)
    if (Upper_Char((UCHAR)dest[i]) != Upper_Char((UCHAR)dir[i])) return 0;
  return dest[i] == 0 || dest[i] == '\\';
}

/* A directory that could not be made because the name is taken counts only if it is a directory:
 * copying into a file of that name would replace the file. */
static APIRET Made_Or_There(PCSZ path, APIRET made)
{
  FILESTATUS3 status;
  if (made != ERROR_ACCESS_DENIED) return made;
  if (DosQueryPathInfo(path, FIL_STANDARD, &status, sizeof status) == NO_ERROR && (status.attrFile & FILE_DIRECTORY))
    return NO_ERROR;
  return ERROR_ACCESS_DENIED;
}

APIRET CreateWholeDir(PCSZ newdestpath)
{
  char pieces[TEXT_SIZE];
  char path[TEXT_SIZE];
  char *rest = NULL;
  if (!Copy_Text(pieces, newdestpath, TEXT_SIZE)) return ERROR_FILENAME_EXCED_RANGE;
  PSZ piece = strtok_r(pieces, "\\", &rest);
  if (!piece) return ERROR_PATH_NOT_FOUND;
  Copy_Text(path, piece, TEXT_SIZE);
  while ((piece = strtok_r(NULL, "\\", &rest)) != NULL) {
    Append_Text(path, "\\", TEXT_SIZE);
    Append_Text(path, piece, TEXT_SIZE);
    APIRET rc = Made_Or_There(path, DosCreateDir(path, NULL));
    if (rc != NO_ERROR) return rc;
  }
  return NO_ERROR;
}

/* A floppy disk is full: the user puts in the next one, and the level goes on there. */
static APIRET Next_Disk(HWND hwndDlg, PCSZ newdestpath)
{
  char akt_dir[TEXT_SIZE] = "\\";
  ULONG len = TEXT_SIZE - 1;
  if (dest_disk > 2) return ERROR_DISK_FULL;
  if (Message_Box("Use next disk ?", "Disk is full ! ", MB_OKCANCEL | MB_ICONEXCLAMATION) != MBID_OK) return NOT_CREATED;
  if (CreateWholeDir(newdestpath) != NO_ERROR) return NOT_CREATED;
  APIRET rc = DosQueryCurrentDir(src_disk, (PBYTE)akt_dir + 1, &len);
  if (rc != NO_ERROR) return rc;
  Set_Dest_Path(hwndDlg);
  Set_File_Box(hwndDlg, ID_DEST_FILES, 1);
  rc = DosSetDefaultDisk(src_disk);
  if (rc == NO_ERROR) rc = DosSetCurrentDir(akt_dir);
  return rc;
}

/* Moves the entry local (a file, a link, or a whole directory) to name inside dir. On one file
 * system that is a rename: instant, and no second copy of the data. Elsewhere (or where a file
 * of that name is replaced) it is copied; the source then goes for good once its copy is on disk,
 * or into the trash when the copy lies on the same file system. A directory that cannot simply
 * be renamed is left for the caller's walk: NOT_SAME_DEVICE. */
static APIRET Move_Entry(PCSZ local, PCSZ dir, PCSZ name, ULONG directory)
{
  char target[TEXT_SIZE];
  char source[TEXT_SIZE];
  /* into the directory it is in: a rename onto itself would report a move that never happened */
  if (Drive_Path(source, src_disk, src_dir) && Is_Inside(dir, source) && Is_Inside(source, dir)) return ERROR_ACCESS_DENIED;
  if (!Copy_Text(target, dir, TEXT_SIZE)) return ERROR_FILENAME_EXCED_RANGE;
  APIRET rc = Append_Name(target, name);
  if (rc == NO_ERROR) rc = PlMoveAcross(local, target);
  if (rc != ERROR_NOT_SAME_DEVICE && rc != ERROR_FILE_EXISTS && rc != ERROR_ACCESS_DENIED) return rc;
  if (directory) return ERROR_NOT_SAME_DEVICE;
  ULONG same_fs = rc != ERROR_NOT_SAME_DEVICE;
  rc = DosCopy(local, target, COPY_ENTRY | (same_fs ? 0 : DCPY_FLUSH));
  if (rc != NO_ERROR) return rc;
  return same_fs ? DosDelete(local) : DosForceDelete(local);
}

static APIRET Copy_Found_File(HWND hwndDlg, const FILEFINDBUF3 &find, PCSZ newdestpath, ULONG modus)
{
  char local[TEXT_SIZE];
  APIRET rc;
  for (;;) {
    Show_Status(hwndDlg, 1000, find.achName, newdestpath);
    if (modus == MODUS_MOVE) rc = Move_Entry(Local_Name(local, find.achName), newdestpath, find.achName, 0);
    else rc = DosCopy(Local_Name(local, find.achName), newdestpath, COPY_ENTRY);
    if (rc != ERROR_DISK_FULL) break;
    rc = Next_Disk(hwndDlg, newdestpath);
    if (rc != NO_ERROR) return rc;
  }
  if (rc != NO_ERROR) return rc;
  if (modus == MODUS_AIO && dest_flag) {
    char entry[TEXT_SIZE];
    File_Entry(entry, &find);
    if (Find_Entry(hwndDlg, ID_DEST_FILES, entry) < 0) Sync_Ins_Item(hwndDlg, ID_DEST_FILES, entry);
  }
  return NO_ERROR;
}

struct copy_walk {
  HWND hwndDlg;
  PCSZ newdestpath;
  ULONG modus;
};

static APIRET Copy_Found(const FILEFINDBUF3 *find, void *data)
{
  copy_walk *w = (copy_walk *)data;
  return Copy_Found_File(w->hwndDlg, *find, w->newdestpath, w->modus);
}

static APIRET Copy_Found_Dir(const FILEFINDBUF3 *find, void *data)
{
  copy_walk *w = (copy_walk *)data;
  if (!(find->attrFile & FILE_LINK)) return CopyAll(w->hwndDlg, find->achName, find->achName, w->newdestpath, w->modus);
  if (!file_mask) return Copy_Found_File(w->hwndDlg, *find, w->newdestpath, w->modus);
  return NO_ERROR;
}

APIRET CopyAll(HWND hwndDlg, PCSZ dirname, PCSZ newdir, PCSZ destpath, ULONG modus)
{
  char newdestpath[TEXT_SIZE];
  char local[TEXT_SIZE];

  if (DosSetCurrentDir(Local_Name(local, dirname)) != NO_ERROR) return NO_SOURCE_DIR;
  APIRET rc = Copy_Text(newdestpath, destpath, TEXT_SIZE) ? NO_ERROR : ERROR_FILENAME_EXCED_RANGE;
  if (rc == NO_ERROR && modus != MODUS_AIO) {
    rc = Append_Name(newdestpath, newdir);
    if (rc == NO_ERROR) {
      if (Made_Or_There(newdestpath, DosCreateDir(newdestpath, NULL)) != NO_ERROR) rc = NOT_CREATED;
    }
  }

  copy_walk w = {hwndDlg, newdestpath, modus};
  if (rc == NO_ERROR) rc = Scan_Dirs(Copy_Found_Dir, &w, NULL);
  if (rc == NO_ERROR) rc = Scan_Files(Copy_Found, &w);

  if (DosSetCurrentDir("..") != NO_ERROR) rc = NO_SOURCE_DIR;
  /* a filter that leaves files behind leaves their directories too */
  if (modus == MODUS_MOVE && rc == NO_ERROR && !file_mask) rc = DosDeleteDir(Local_Name(local, dirname));
  return rc;
}

/* A selected link listed as a directory is copied (moved) as the link itself. */
static APIRET Copy_Link(PCSZ name, PCSZ newname, PCSZ dest, ULONG modus)
{
  char target[TEXT_SIZE];
  char local[TEXT_SIZE];
  if (!Copy_Text(target, dest, TEXT_SIZE)) return ERROR_FILENAME_EXCED_RANGE;
  if (modus == MODUS_MOVE) return Move_Entry(Local_Name(local, name), dest, newname, 0);
  APIRET rc = Append_Name(target, newname);
  if (rc == NO_ERROR) rc = DosCopy(Local_Name(local, name), target, COPY_ENTRY);
  return rc;
}

static ULONG Ask_Name(HWND hwndDlg)
{
  param request = {0, MODUS_DUP, 0};
  return WinDlgBox(hwndDlg, hwndDlg, MyAskProc, 0, ID_ASK_DLG, &request);
}

/* The destination list gains the entry, or only its free bytes change when it lists it already. */
static void Show_In_Dest(HWND hwndDlg, PCSZ entry)
{
  if (Find_Entry(hwndDlg, ID_DEST_FILES, entry) < 0) Sync_Ins_Item(hwndDlg, ID_DEST_FILES, entry);
  else Get_Free_Mem(hwndDlg, ID_DEST_FILES);
}

static void Deselect(HWND hwndDlg, LONG num)
{
  WinSendDlgItemMsg(hwndDlg, ID_SRC_FILES, LM_SELECTITEM, MPFROMLONG(num), MPFROMLONG(FALSE));
}

/* The entry's index again, since an insert into both lists of one directory may have moved it. */
static void Locate(HWND hwndDlg, PCSZ entry, LONG *num)
{
  LONG found = Find_Entry(hwndDlg, ID_SRC_FILES, entry);
  if (found >= 0) *num = found;
}

static ULONG Copy_File(HWND hwndDlg, ULONG modus, PCSZ entry, PSZ dest, LONG *num, ULONG *ask)
{
  char name[TEXT_SIZE];
  char shown[TEXT_SIZE];
  char newname[TEXT_SIZE];
  char local[TEXT_SIZE];
  ULONG marked = entry[0] == '!';
  APIRET rc = NO_ERROR;

  Copy_Text(name, entry + marked, TEXT_SIZE);
  Copy_Text(shown, entry, TEXT_SIZE);
  if (modus == MODUS_DUP) {
    if (*ask != ASK_ALL) {
      *ask = Ask_Name(hwndDlg);
      if (!*ask) return END_COMMAND;
    }
    rc = DosEditName(1, name, askbuffer, (PBYTE)newname, TEXT_SIZE);
    if (rc == NO_ERROR) rc = Append_Name(dest, newname);
    if (rc == NO_ERROR) {
      Copy_Text(shown, marked ? "!" : "", TEXT_SIZE);
      if (!Append_Text(shown, newname, TEXT_SIZE)) rc = ERROR_FILENAME_EXCED_RANGE;
    }
  }
  if (rc == NO_ERROR) {
    Show_Status(hwndDlg, 1000, name, dest);
    if (modus == MODUS_MOVE) rc = Move_Entry(Local_Name(local, name), dest, name, 0);
    else rc = DosCopy(Local_Name(local, name), dest, COPY_ENTRY);
  }
  if (rc != NO_ERROR) {
    Show_Status(hwndDlg, rc);
    Message_Box(shown, "Error copying File : ", MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  Show_In_Dest(hwndDlg, shown);
  Locate(hwndDlg, entry, num);
  if (modus == MODUS_MOVE) {
    Sync_Del_Item(hwndDlg, ID_SRC_FILES, *num);
    (*num)--;
  } else {
    Deselect(hwndDlg, *num);
  }
  return 0;
}

static ULONG Copy_Directory(HWND hwndDlg, ULONG modus, PCSZ entry, PCSZ dest, LONG *num, ULONG *ask)
{
  char source[TEXT_SIZE];
  char name[TEXT_SIZE];
  char newname[TEXT_SIZE];
  char shown[TEXT_SIZE];
  APIRET rc = NO_ERROR;

  Dir_Name(name, entry);

  Drive_Path(source, src_disk, src_dir);
  if (src_dir[0]) Append_Text(source, "\\", TEXT_SIZE);
  Append_Text(source, name, TEXT_SIZE);
  if (Is_Inside(dest, source)) {
    Message_Box(entry, "Error rekursiv Directory : ", MB_CANCEL | MB_ICONEXCLAMATION);
    return END_COMMAND;
  }

  Copy_Text(newname, name, TEXT_SIZE);
  Copy_Text(shown, entry, TEXT_SIZE);
  if (modus == MODUS_DUP) {
    if (*ask != ASK_ALL) {
      *ask = Ask_Name(hwndDlg);
      if (!*ask) return END_COMMAND;
    }
    rc = DosEditName(1, name, askbuffer, (PBYTE)newname, TEXT_SIZE);
    if (rc == NO_ERROR) {
      Copy_Text(shown, "[", TEXT_SIZE);
      if (!Append_Text(shown, newname, TEXT_SIZE) || !Append_Text(shown, "]", TEXT_SIZE))
        rc = ERROR_FILENAME_EXCED_RANGE;
    }
  }

  if (rc == NO_ERROR && (name[0] == '.' || name[0] == '\\')) {
    /* the parent and the directory itself are never copied; no call ran, so no code to show */
    if (Message_Box(shown, "Error copying Directory : ", MB_OKCANCEL | MB_ICONEXCLAMATION) != MBID_OK) return END_COMMAND;
    Deselect(hwndDlg, *num);
    return 0;
  }

  ULONG link = rc == NO_ERROR && Is_Link(name, NULL);
  if (rc == NO_ERROR && !link && modus == MODUS_MOVE && !file_mask) {
    /* a whole tree on one file system is renamed; otherwise walked */
    char local[TEXT_SIZE];
    rc = Move_Entry(Local_Name(local, name), dest, newname, 1);
    if (rc == ERROR_NOT_SAME_DEVICE) rc = CopyAll(hwndDlg, name, newname, dest, modus);
  } else if (rc == NO_ERROR) {
    rc = link ? Copy_Link(name, newname, dest, modus) : CopyAll(hwndDlg, name, newname, dest, modus);
  }
  if (rc != NO_ERROR) {
    Show_Status(hwndDlg, rc);
    if (Message_Box(shown, "Error copying Directory : ", MB_OKCANCEL | MB_ICONEXCLAMATION) != MBID_OK) return END_COMMAND;
    if (rc == NOT_CREATED) return 0;
  }
  Locate(hwndDlg, entry, num);
  if (modus == MODUS_MOVE && rc == NO_ERROR && (!file_mask || link)) {
    Sync_Del_Item(hwndDlg, ID_SRC_FILES, *num);
    (*num)--;
  } else {
    Deselect(hwndDlg, *num);
  }
  if (modus != MODUS_AIO && dest_flag) Show_In_Dest(hwndDlg, shown);
  else Get_Free_Mem(hwndDlg, ID_DEST_FILES);
  return 0;
}

void Advanced_Copy(HWND hwndDlg, ULONG modus)
{
  char entry[TEXT_SIZE];
  char dest[TEXT_SIZE];
  ULONG ask = 0;

  if (!src_flag || !dest_flag) {
    Message_Box("First select both drives !", "Error ! ", MB_OK | MB_ICONHAND);
    return;
  }
  ULONGLONG free_bytes = Get_Free_Mem(hwndDlg, ID_DEST_FILES);
  ULONGLONG selected = Get_Selected_Mem(hwndDlg, ID_SRC_FILES);
  if (selected > free_bytes &&
      Message_Box("Files do not fit ! Continue anyway ?", "Warning ! ", MB_OKCANCEL | MB_ICONQUESTION) != MBID_OK)
    return;
  if (Next_Selected(hwndDlg, ID_SRC_FILES, LIT_FIRST) < 0) return;
  Disable_Controls(hwndDlg);
  param request = {ID_SRC_FILES, modus, 0};
  if (WinDlgBox(hwndDlg, hwndDlg, MySelProc, 0, ID_CONFIRM_DLG, &request) != 1) return;

  LONG num = Next_Selected(hwndDlg, ID_SRC_FILES, LIT_FIRST);
  while (num >= 0) {
    entry[0] = 0;
    WinSendDlgItemMsg(hwndDlg, ID_SRC_FILES, LM_QUERYITEMTEXT, MPFROM2LONG(num, TEXT_SIZE), MPFROMP(entry));
    ULONG end;
    if (!Drive_Path(dest, dest_disk, dest_dir)) {
      Show_Status(hwndDlg, ERROR_FILENAME_EXCED_RANGE);
      end = Message_Box(entry, entry[0] == '[' ? "Error copying Directory : " : "Error copying File : ",
                MB_OKCANCEL | MB_ICONEXCLAMATION) != MBID_OK;
    } else if (entry[0] == '[') {
      end = Copy_Directory(hwndDlg, modus, entry, dest, &num, &ask);
    } else {
      end = Copy_File(hwndDlg, modus, entry, dest, &num, &ask);
    }
    if (end) return;
    Show_Status(hwndDlg, 0);
    Get_Selected_Mem(hwndDlg, ID_SRC_FILES);
    num = Next_Selected(hwndDlg, ID_SRC_FILES, num);
  }
  Get_Free_Mem(hwndDlg, ID_SRC_FILES);
  Get_Free_Mem(hwndDlg, ID_DEST_FILES);
  Get_Selected_Mem(hwndDlg, ID_SRC_FILES);
}
