// The user popup menu: built once from the configuration file's popup section, and the runner
// that reads a chosen entry's line again, expands its placeholders from the pane under the menu
// and hands program and parameter text to the launcher.
#include "mivor.h"

#include <string.h>

#define POPUP_LINES 51 /* lines 0 to 50 of the section, commands 513 to 563 */

#define FLAG_FULLSCREEN 1
#define FLAG_MAXIMIZE 2
#define FLAG_WAIT 4
#define FLAG_NOAUTOCLOSE 8
#define REFRESH_POPUP 1
#define REFRESH_OTHER 2

/* The text part of an entry line: up to the first comma, leading commas skipped. Answers where
 * the command part starts, or null when the line has no comma after its text. */
static PCSZ Text_Part(PCSZ line, PSZ text)
{
  while (*line == ',') line++;
  PCSZ comma = strchr(line, ',');
  size_t len = comma ? (size_t)(comma - line) : strlen(line);
  memcpy(text, line, len);
  text[len] = 0;
  return comma ? comma + 1 : NULL;
}

static void Insert_Item(HWND menu, USHORT style, USHORT id, HWND submenu, PCSZ text)
{
  MENUITEM item;
  item.iPosition = MIT_END;
  item.afStyle = style;
  item.afAttribute = 0;
  item.id = id;
  item.hwndSubMenu = submenu;
  item.hItem = 0;
  WinSendMsg(menu, MM_INSERTITEM, MPFROMP(&item), MPFROMP(text));
}

void SetPopupMenu(HWND hwndmenu)
{
  char line[TEXT_SIZE], text[TEXT_SIZE];
  HWND submenu = 0;
  if (!Find_Config_Section(CNF_POPUP_MENU, line)) return;
  for (ULONG pos = 0; pos < POPUP_LINES && Read_Config_Line(line); pos++) {
    Text_Part(line, text);
    USHORT id = (USHORT)(ID_POPUP_FIRST + pos);
    switch (text[0]) {
    case '#':
      return;
    case 0:
      /* an empty line (or commas only) keeps its position and shows nothing */
      break;
    case '!':
      Insert_Item(hwndmenu, MIS_SEPARATOR, 0, 0, "");
      break;
    case '>':
      submenu = WinLoadMenu(hwndmenu, 0, ID_POPUP_MENU);
      Insert_Item(hwndmenu, MIS_SUBMENU | MIS_TEXT, id, submenu, text + 1);
      break;
    case '<':
      /* before any submenu title the entry stands in the popup menu itself */
      Insert_Item(submenu ? submenu : hwndmenu, MIS_TEXT, id, 0, text + 1);
      break;
    default:
      Insert_Item(hwndmenu, MIS_TEXT, id, 0, text);
      break;
    }
  }
}

/* What one chosen entry asks for, built anew for each choice. */
struct command {
  char pgm[TEXT_SIZE];
  char para[TEXT_SIZE];
  char sel[TEXT_SIZE];
  LONG num;
  ULONG selected;      /* the pane had a selection when the entry was chosen */
  USHORT flag;
  USHORT refresh;
  ULONG too_long;      /* a text did not fit: running the cut command would mean something else */
  PCSZ refusal;        /* why the entry cannot run as written, shown instead of running it */
};

static const char kNoSelection[] = "No entry is selected in the pane under the menu.";

static void Refuse(command &c, PCSZ why)
{
  if (!c.refusal) c.refusal = why;
}

/* The file-system name of a listed entry: null for the entries that stand for the parent and
 * the root. A directory's closing bracket is cut in the entry text itself. */
static PCSZ Entry_Name(PSZ sel)
{
  if (!strcmp(sel, "[..]") || !strcmp(sel, "[\\]")) return NULL;
  if (sel[0] == '[') {
    size_t len = strlen(sel);
    if (len > 1 && sel[len - 1] == ']') sel[len - 1] = 0;
    return sel + 1;
  }
  return sel[0] == '!' ? sel + 1 : sel;
}

/* Appends a name as one argument of the program, quoted when it holds a blank or a quote. */
static void Append_Name(command &c, PCSZ name, PCSZ after)
{
  char quoted[TEXT_SIZE];
  if (!PlQuoteArgument(name, quoted, sizeof quoted) || !Append_Text(c.para, quoted, TEXT_SIZE) ||
      !Append_Text(c.para, after, TEXT_SIZE))
    c.too_long = 1;
}

static void Read_Selected(HWND hwndDlg, command &c)
{
  c.sel[0] = 0;
  if (c.num >= 0)
    WinSendDlgItemMsg(hwndDlg, POPUP, LM_QUERYITEMTEXT, MPFROM2LONG(c.num, TEXT_SIZE), MPFROMP(c.sel));
}

static void All_Names(HWND hwndDlg, command &c)
{
  char quoted[TEXT_SIZE];
  if (!c.selected) Refuse(c, kNoSelection);
  while (c.num >= 0) {
    Read_Selected(hwndDlg, c);
    PCSZ name = Entry_Name(c.sel);
    /* a name that does not fit is left out; a shorter one after it may still find room */
    if (name && PlQuoteArgument(name, quoted, sizeof quoted) && strlen(quoted) + strlen(c.para) + 1 < TEXT_SIZE) {
      Append_Text(c.para, quoted, TEXT_SIZE);
      Append_Text(c.para, " ", TEXT_SIZE);
    }
    c.num = Next_Selected(hwndDlg, POPUP, c.num);
  }
}

static void First_Name(command &c)
{
  if (!c.selected) {
    Refuse(c, kNoSelection);
    return;
  }
  PCSZ name = Entry_Name(c.sel);
  if (name) Append_Name(c, name, " ");
}

/* The program is the selected entry itself, by its full path in the pane's directory. */
static void Program_From_Pane(command &c)
{
  if (!c.selected) {
    Refuse(c, kNoSelection);
    return;
  }
  PCSZ name = Entry_Name(c.sel);
  if (!name) return;
  char drive[4] = "A:\\";
  ULONG source = POPUP == ID_SRC_FILES;
  drive[0] = (char)('A' + (source ? src_disk : dest_disk) - 1);
  PCSZ dir = source ? src_dir : dest_dir;
  ULONG fits = Copy_Text(c.pgm, drive, TEXT_SIZE) && Append_Text(c.pgm, dir, TEXT_SIZE);
  size_t len = strlen(c.pgm);
  if (fits && len && c.pgm[len - 1] != '\\') fits = Append_Text(c.pgm, "\\", TEXT_SIZE);
  if (!fits || !Append_Text(c.pgm, name, TEXT_SIZE)) c.too_long = 1;
}

static void Pane_Dir(command &c, ULONG flag, ULONG disk, PCSZ dir)
{
  char path[TEXT_SIZE] = "A:\\";
  if (!flag) {
    Refuse(c, "A pane that the entry names shows no directory.");
    return;
  }
  path[0] = (char)('A' + disk - 1);
  if (!Append_Text(path, dir, TEXT_SIZE)) c.too_long = 1;
  Append_Name(c, path, "");
}

/* Applies one word of the command part; answers 0 when the user cancelled a prompt. */
static ULONG Apply_Word(HWND hwndDlg, command &c, PCSZ word)
{
  if (word[0] != '%') {
    if (!c.pgm[0]) {
      if (!Copy_Text(c.pgm, word, TEXT_SIZE)) c.too_long = 1;
    } else if (!Append_Text(c.para, word, TEXT_SIZE)) {
      c.too_long = 1;
    }
    return 1;
  }
  switch (word[1]) {
  case 'A': case 'a':
    All_Names(hwndDlg, c);
    break;
  case 'F': case 'f':
    First_Name(c);
    break;
  case 'P': case 'p':
    Program_From_Pane(c);
    break;
  case 'S': case 's':
    Pane_Dir(c, src_flag, src_disk, src_dir);
    break;
  case 'D': case 'd':
    Pane_Dir(c, dest_flag, dest_disk, dest_dir);
    break;
  case 'Q': case 'q': {
    param ask = {0, 5, 0};
    if (!WinDlgBox(hwndDlg, hwndDlg, MyAskProc, 0, ID_ASK_DLG, &ask)) return 0;
    if (!c.pgm[0]) {
      if (!Copy_Text(c.pgm, askbuffer, TEXT_SIZE)) c.too_long = 1;
    } else if (!Append_Text(c.para, askbuffer, TEXT_SIZE) || !Append_Text(c.para, " ", TEXT_SIZE)) {
      c.too_long = 1;
    }
    break;
  }
  case '-':
    if (!Append_Text(c.para, " ", TEXT_SIZE)) c.too_long = 1;
    break;
  case 'C': case 'c': c.flag |= FLAG_FULLSCREEN; break;
  case 'B': case 'b': c.flag |= FLAG_MAXIMIZE; break;
  case 'W': case 'w': c.flag |= FLAG_WAIT; break;
  case 'N': case 'n': c.flag |= FLAG_NOAUTOCLOSE; break;
  case 'R': case 'r': c.refresh |= REFRESH_POPUP; break;
  case 'O': case 'o': c.refresh |= REFRESH_OTHER; break;
  }
  return 1;
}

/* Words are separated by any run of commas and spaces. */
static ULONG Apply_Command_Part(HWND hwndDlg, command &c, PCSZ part)
{
  char word[TEXT_SIZE];
  while (*part) {
    while (*part == ',' || *part == ' ') part++;
    size_t len = strcspn(part, ", ");
    if (!len) break;
    memcpy(word, part, len);
    word[len] = 0;
    part += len;
    if (!Apply_Word(hwndDlg, c, word)) return 0;
  }
  return 1;
}

static void Report(HWND hwndDlg, APIRET rc, PCSZ text)
{
  Show_Status(hwndDlg, rc);
  Message_Box(text, "Error executing Program: ", MB_OK | MB_ICONEXCLAMATION);
  Show_Status(hwndDlg, 0);
}

static long Make_Pane_Current(HWND hwndDlg, ULONG id_box)
{
  return id_box == ID_SRC_FILES ? Set_Src_Path(hwndDlg) : Set_Dest_Path(hwndDlg);
}

void Popitup(HWND hwndDlg, ULONG item)
{
  command c;
  char line[TEXT_SIZE] = "", piece[TEXT_SIZE], text[TEXT_SIZE];
  memset(&c, 0, sizeof c);
  c.num = Next_Selected(hwndDlg, POPUP, LIT_FIRST);
  c.selected = c.num >= 0;
  Read_Selected(hwndDlg, c);
  if (!cnf_file || item < ID_POPUP_FIRST || item > ID_POPUP_LAST) return;
  if (!Find_Config_Section(CNF_POPUP_MENU, line)) return;
  /* the entry is found by its position alone; at the end of the file the last line read stays */
  for (ULONG i = 0; i <= item - ID_POPUP_FIRST && Read_Config_Line(piece); i++) Copy_Text(line, piece, TEXT_SIZE);
  PCSZ part = Text_Part(line, text);
  if (part && !Apply_Command_Part(hwndDlg, c, part)) return;
  if (!Make_Pane_Current(hwndDlg, POPUP)) return;
  if (c.too_long) {
    Report(hwndDlg, ERROR_BUFFER_OVERFLOW, c.pgm);
  } else if (c.refusal) {
    Message_Box(c.refusal, "Error executing Program: ", MB_OK | MB_ICONEXCLAMATION);
  } else if (c.pgm[0]) {
    APIRET rc = execute(hwndDlg, c.pgm, c.para[0] ? c.para : NULL, c.flag);
    if (rc != NO_ERROR) Report(hwndDlg, rc, c.pgm);
  }
  ULONG other = POPUP == ID_SRC_FILES ? ID_DEST_FILES : ID_SRC_FILES;
  if (c.refresh & REFRESH_POPUP) Set_File_Box(hwndDlg, POPUP, 1);
  if (c.refresh & REFRESH_OTHER) {
    if (!Make_Pane_Current(hwndDlg, other)) return;
    Set_File_Box(hwndDlg, other, 1);
    Make_Pane_Current(hwndDlg, POPUP);
  }
}
