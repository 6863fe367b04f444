// The tree view (dialog 400): the entries selected in a list and the whole directory tree below
// each selected directory, files first, every level indented by four more spaces.
#include "mivor.h"

#include <string.h>

#define INDENT 4

// A monospaced font, so the four-space indents of every level line up in columns; the leading
// number is the point size.
static const char tree_font[] = "10.System Monospaced";

static void Add_Line(HWND hwndDlg, PCSZ text)
{
  WinSendDlgItemMsg(hwndDlg, ID_TREE_LIST, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(text));
}

/* tab times four spaces, then the text; a line past 255 characters is cut, the view goes on */
static void Add_Indented(HWND hwndDlg, ULONG tab, PCSZ before, PCSZ name, PCSZ after)
{
  // Append_Text's result is ignored: a line that does not fit is cut at the buffer's end and still
  // added.
  char line[TEXT_SIZE];
  line[0] = 0;
  for (ULONG i = 0; i < tab; i++) Append_Text(line, "    ", TEXT_SIZE);
  Append_Text(line, before, TEXT_SIZE);
  Append_Text(line, name, TEXT_SIZE);
  Append_Text(line, after, TEXT_SIZE);
  Add_Line(hwndDlg, line);
}

struct tree_walk {
  HWND hwndDlg;
  ULONG tab;
};

// Scan callback for each file of the current directory; it lists the file at the walk's depth and
// raises the shared file count.
static APIRET Tree_File(const FILEFINDBUF3 *find, void *data)
{
  tree_walk *w = (tree_walk *)data;
  Add_Indented(w->hwndDlg, w->tab, "", find->achName, "");
  cnt_file++;
  return NO_ERROR;
}

static APIRET Tree_Dir(const FILEFINDBUF3 *find, void *data)
{
  tree_walk *w = (tree_walk *)data;
  Add_Indented(w->hwndDlg, w->tab, "[", find->achName, "]");
  cnt_dir++;
  // A linked directory is listed but not entered, so the walk never follows a link into another
  // part of the tree.
  if (!(find->attrFile & FILE_LINK)) TreeAll(w->hwndDlg, find->achName, w->tab + 1);
  return NO_ERROR;
}

APIRET TreeAll(HWND hwndDlg, PCSZ dirname, ULONG tab)
{
  APIRET rc = NO_ERROR;
  char local[TEXT_SIZE];

  // The walk goes by the current directory: it enters dirname here and leaves it by ".." below, so
  // every name it finds is relative. Either change failing ends this level with NO_SOURCE_DIR.
  if (DosSetCurrentDir(Local_Name(local, dirname)) != NO_ERROR) return NO_SOURCE_DIR;

  tree_walk w = {hwndDlg, tab};
  // Files are scanned before subdirectories, which puts each directory's files above its subtrees.
  Scan_Files(Tree_File, &w);
  Scan_Dirs(Tree_Dir, &w, &rc);

  // The running counts reach the status line after each directory, not only at the end.
  Show_Status(wmain, 1030, cnt_file, cnt_dir);
  if (DosSetCurrentDir("..") != NO_ERROR) return NO_SOURCE_DIR;
  return rc;
}

static void Fill_Tree(HWND hwndDlg, HWND parent, ULONG id_box)
{
  char text[TEXT_SIZE];
  LONG num = Next_Selected(parent, id_box, LIT_FIRST);
  while (num >= 0) {
    text[0] = 0;
    WinSendDlgItemMsg(parent, id_box, LM_QUERYITEMTEXT, MPFROM2LONG(num, TEXT_SIZE), MPFROMP(text));
    // Entries "[." and "[\" are skipped and never counted; a leading '!' is dropped from the shown
    // text.
    if (!(text[0] == '[' && (text[1] == '.' || text[1] == '\\'))) {
      Add_Line(hwndDlg, text[0] == '!' ? text + 1 : text);
      if (text[0] == '[') {
        cnt_dir++;
        // Cuts the closing bracket, and text+1 passes over the opening one, leaving the bare
        // directory name.
        text[strlen(text) - 1] = 0;
        if (!Is_Link(text + 1, NULL)) TreeAll(hwndDlg, text + 1, 1);
      } else {
        cnt_file++;
      }
    }
    num = Next_Selected(parent, id_box, num);
  }
}

MRESULT MyTreeProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
  static ULONG id_box;
  static HWND parent;
  if (msg != WM_INITDLG) return WinDefDlgProc(hwndDlg, msg, mp1, mp2);

  param *request = (param *)PVOIDFROMMP(mp2);
  id_box = request->id_box;
  parent = request->win_box;
  // Both counts are shared with the walk and start at zero for each view.
  cnt_dir = 0;
  cnt_file = 0;
  WinSetDlgItemText(hwndDlg, ID_TREE_MASK, (PCSZ)Use_Attribute(hwndDlg, 2, 0));
  HWND list = WinWindowFromID(hwndDlg, ID_TREE_LIST);
  // Highlighted lines are drawn as black text on a white background.
  ULONG black = 0x000000, white = 0xFFFFFF;
  WinSetPresParam(list, PP_FONTNAMESIZE, sizeof tree_font, (PVOID)tree_font);
  WinSetPresParam(list, PP_HILITEFOREGROUNDCOLOR, sizeof black, &black);
  WinSetPresParam(list, PP_HILITEBACKGROUNDCOLOR, sizeof white, &white);
  Fill_Tree(hwndDlg, parent, id_box);
  return MRFROMLONG(FALSE);
}

void TreeView(HWND hwndDlg, ULONG id_box)
{
  // With nothing selected no dialog opens.
  LONG first = Next_Selected(hwndDlg, id_box, LIT_FIRST);
  if (first < 0) return;
  param request = {id_box, 0, hwndDlg};
  WinDlgBox(win_parent ? wmain : HWND_DESKTOP, hwndDlg, MyTreeProc, 0, ID_TREE_DLG, &request);
  Show_Status(wmain, 0);
}
