// The panes: drive lists, making a pane's drive and directory current and reading them back,
// the path displays, listing a directory in the entry encoding, and mirroring entries into
// the other pane when both show the same directory.
#include "mivor.h"

#include <string.h>

struct pane {
  ULONG files, drives, field;
  ULONG *disk;
  PSZ dir;
  ULONG *flag;
  ULONG *dir_len;
};

static pane Pane_Of(ULONG id_box)
{
  if (id_box == ID_SRC_FILES)
    return {ID_SRC_FILES, ID_SRC_DRIVES, ID_SRC_PATH, &src_disk, src_dir, &src_flag, &src_dir_len};
  return {ID_DEST_FILES, ID_DEST_DRIVES, ID_DEST_PATH, &dest_disk, dest_dir, &dest_flag, &dest_dir_len};
}

void Set_Drive_Box(HWND hwndDlg, ULONG id_box)
{
  FSALLOCATE alloc;
  char entry[4] = "-A-";
  WinSendDlgItemMsg(hwndDlg, id_box, LM_DELETEALL, MPVOID, MPVOID);
  DosError(FERR_DISABLEHARDERR);
  for (ULONG disk = 1; disk <= 26; disk++) {
    if (disk > 2 && DosQueryFSInfo(disk, FSIL_ALLOC, &alloc, sizeof alloc) != NO_ERROR) continue;
    entry[1] = (char)('A' + disk - 1);
    WinSendDlgItemMsg(hwndDlg, id_box, LM_INSERTITEM, MPFROMLONG(LIT_SORTASCENDING), MPFROMP(entry));
  }
  DosError(FERR_ENABLEHARDERR);
}

static void Set_Field(HWND hwndDlg, const pane &p)
{
  if (!*p.flag) {
    WinSetDlgItemText(hwndDlg, p.field, "");
    return;
  }
  char drive[4] = "A:\\";
  drive[0] = (char)('A' + *p.disk - 1);
  Copy_Text(buffer, drive, TEXT_SIZE);
  Append_Text(buffer, p.dir, TEXT_SIZE);
  WinSetDlgItemText(hwndDlg, p.field, buffer);
}

void Set_Src_Field(HWND hwndDlg) { Set_Field(hwndDlg, Pane_Of(ID_SRC_FILES)); }

void Set_Dest_Field(HWND hwndDlg) { Set_Field(hwndDlg, Pane_Of(ID_DEST_FILES)); }

static long Set_Path(HWND hwndDlg, const pane &p)
{
  long retc = 1;
  if (!*p.flag) {
    retc = 0;
  } else if (DosSetDefaultDisk(*p.disk) != NO_ERROR) {
    *p.flag = 0;
    retc = 0;
  } else {
    Copy_Text(buffer, "\\", TEXT_SIZE);
    /* a directory cut to fit would be some other directory */
    APIRET rc = Append_Text(buffer, p.dir, TEXT_SIZE) ? DosSetCurrentDir(buffer) : ERROR_FILENAME_EXCED_RANGE;
    *p.flag = rc == NO_ERROR;
    if (rc != NO_ERROR) retc = 0;
  }
  Set_Field(hwndDlg, p);
  if (!retc) WinSendDlgItemMsg(hwndDlg, p.files, LM_DELETEALL, MPVOID, MPVOID);
  return retc;
}

long Set_Src_Path(HWND hwndDlg) { return Set_Path(hwndDlg, Pane_Of(ID_SRC_FILES)); }

long Set_Dest_Path(HWND hwndDlg) { return Set_Path(hwndDlg, Pane_Of(ID_DEST_FILES)); }

static void Get_Path(HWND hwndDlg, const pane &p)
{
  if (*p.flag) {
    ULONG logical;
    char dir[TEXT_SIZE];
    *p.dir_len = TEXT_SIZE;
    DosQueryCurrentDisk(p.disk, &logical);
    /* a directory the pane cannot hold empties the pane rather than show a stale path */
    if (DosQueryCurrentDir(0, (PBYTE)dir, p.dir_len) != NO_ERROR || !Copy_Text(p.dir, dir, TEXT_SIZE)) *p.flag = 0;
  }
  if (!*p.flag) WinSendDlgItemMsg(hwndDlg, p.files, LM_DELETEALL, MPVOID, MPVOID);
  Set_Field(hwndDlg, p);
}

void Get_Src_Path(HWND hwndDlg) { Get_Path(hwndDlg, Pane_Of(ID_SRC_FILES)); }

void Get_Dest_Path(HWND hwndDlg) { Get_Path(hwndDlg, Pane_Of(ID_DEST_FILES)); }

static void Insert_Entry(HWND hwndList, PCSZ text, ULONG search)
{
  /* several masks find a file once each; names differing only in case are different files here */
  if (search) {
    LONG found = (LONG)LONGFROMMR(
        WinSendMsg(hwndList, LM_SEARCHSTRING, MPFROM2LONG(LSS_CASESENSITIVE, LIT_FIRST), MPFROMP(text)));
    if (found >= 0) return;
  }
  WinSendMsg(hwndList, LM_INSERTITEM, MPFROMLONG(LIT_SORTASCENDING), MPFROMP(text));
}

ULONG File_Entry(PSZ entry, const FILEFINDBUF3 *find)
{
  /* a name that itself begins with a marker is marked, so that every reader strips the marker */
  ULONG marked = (find->attrFile & (FILE_HIDDEN | FILE_SYSTEM)) || find->achName[0] == '!' || find->achName[0] == '[';
  Copy_Text(entry, marked ? "!" : "", TEXT_SIZE);
  return Append_Text(entry, find->achName, TEXT_SIZE);
}

static void Insert_File(HWND hwndList, const FILEFINDBUF3 &find, ULONG search)
{
  char entry[TEXT_SIZE];
  if (File_Entry(entry, &find)) Insert_Entry(hwndList, entry, search);
}

static void Insert_Directory(HWND hwndList, const FILEFINDBUF3 &find)
{
  char entry[TEXT_SIZE];
  Copy_Text(entry, "[", TEXT_SIZE);
  ULONG fits = Append_Text(entry, strcmp(find.achName, ".") ? find.achName : "\\", TEXT_SIZE) &&
               Append_Text(entry, "]", TEXT_SIZE);
  /* one search lists each directory once, so no duplicate test is needed */
  if (fits) Insert_Entry(hwndList, entry, 0);
}

/* The one mask finds every name and the directory pass would read the directory again for what
   a single search hands out anyway: files by the file pass's rule, directories by the
   directory pass's, since the directory bit alone tells the two passes' words apart. */
static ULONG One_Pass(ULONG attribute)
{
  PSZ mask = (PSZ)Use_Attribute(0, 1, 0);
  if (!mask || (attribute & MUST_HAVE_DIRECTORY) || (strcmp(mask, "*") && strcmp(mask, "*.*"))) return 0;
  return Use_Attribute(0, 1, 1) == 0; /* asked last: the masks share one buffer */
}

struct list_walk {
  HWND hwndList;
  ULONG files, dirs, search;
};

static APIRET List_Found(const FILEFINDBUF3 *find, void *data)
{
  list_walk *w = (list_walk *)data;
  if (find->attrFile & FILE_DIRECTORY) {
    if (w->dirs) Insert_Directory(w->hwndList, *find);
    else if (w->files) Insert_File(w->hwndList, *find, w->search); /* a must-have directory bit lets them through */
  } else if (w->files) {
    Insert_File(w->hwndList, *find, w->search);
  }
  return NO_ERROR;
}

static void List_All(HWND hwndList, PCSZ spec, ULONG attribute, ULONG files, ULONG dirs, ULONG search)
{
  list_walk w = {hwndList, files, dirs, search};
  Find_Each(spec, attribute, List_Found, &w, NULL);
}

void Set_File_Box(HWND hwndDlg, ULONG id_box, ULONG flag)
{
  pane p = Pane_Of(id_box);
  ULONG attribute = (ULONG)Use_Attribute(0, 0, 0);

  WinSendDlgItemMsg(hwndDlg, id_box, LM_DELETEALL, MPVOID, MPVOID);
  Get_Path(hwndDlg, p);
  Get_Free_Mem(hwndDlg, id_box);
  Get_Selected_Mem(hwndDlg, id_box);
  if (!flag || !*p.flag) return;
  HWND hwndList = WinWindowFromID(hwndDlg, id_box);

  if (One_Pass(attribute)) {
    List_All(hwndList, "*.*", attribute | FILE_DIRECTORY, 1, 1, 0);
    return;
  }
  PSZ mask;
  for (ULONG n = 0; (mask = (PSZ)Use_Attribute(0, 1, n)) != NULL; n++)
    List_All(hwndList, mask, attribute & ~FILE_DIRECTORY, 1, 0, n > 0);
  List_All(hwndList, "*.*", attribute | MUST_HAVE_DIRECTORY, 0, 1, 0);
}

void Select(HWND hwndDlg, ULONG id_box)
{
  LONG count = (LONG)LONGFROMMR(WinSendDlgItemMsg(hwndDlg, id_box, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
  for (LONG i = 0; i < count; i++) {
    WinSendDlgItemMsg(hwndDlg, id_box, LM_QUERYITEMTEXT, MPFROM2LONG(i, TEXT_SIZE), MPFROMP(buffer));
    if (buffer[0] != '[') WinSendDlgItemMsg(hwndDlg, id_box, LM_SELECTITEM, MPFROMLONG(i), MPFROMLONG(TRUE));
  }
}

static ULONG Same_Directory(void) { return src_disk == dest_disk && strcmp(src_dir, dest_dir) == 0; }

static ULONG Other_Box(ULONG id_box) { return id_box == ID_SRC_FILES ? ID_DEST_FILES : ID_SRC_FILES; }

void Sync_Ins_Item(HWND hwndDlg, ULONG id_box, PCSZ text)
{
  WinSendDlgItemMsg(hwndDlg, id_box, LM_INSERTITEM, MPFROMLONG(LIT_SORTASCENDING), MPFROMP(text));
  if (Same_Directory())
    WinSendDlgItemMsg(hwndDlg, Other_Box(id_box), LM_INSERTITEM, MPFROMLONG(LIT_SORTASCENDING), MPFROMP(text));
}

void Sync_Del_Item(HWND hwndDlg, ULONG id_box, LONG num)
{
  WinSendDlgItemMsg(hwndDlg, id_box, LM_DELETEITEM, MPFROMLONG(num), MPVOID);
  if (Same_Directory()) WinSendDlgItemMsg(hwndDlg, Other_Box(id_box), LM_DELETEITEM, MPFROMLONG(num), MPVOID);
}

LONG Next_Selected(HWND hwndDlg, ULONG id_box, LONG after)
{
  return (LONG)LONGFROMMR(WinSendDlgItemMsg(hwndDlg, id_box, LM_QUERYSELECTION, MPFROMLONG(after), MPVOID));
}

void Dir_Name(PSZ name, PCSZ entry)
{
  Copy_Text(name, entry + 1, TEXT_SIZE);
  size_t len = strlen(name);
  if (len && name[len - 1] == ']') name[len - 1] = 0;
}
