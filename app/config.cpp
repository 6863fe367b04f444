// The configuration file beside the program: its name, opening and closing, the section
// headers and line pieces every reader shares, and the readers of the path histories and masks.
#include "mivor.h"

#include <string.h>

struct section_header {
  PCSZ name;       /* the header after its section mark */
  ULONG compared;  /* characters compared after the mark */
  ULONG first_word; /* compared from the first word, leading spaces skipped */
};

static const section_header headers[] = {
    {"Popup-Menu", 10, 1},
    {"Source-Dir", 10, 0},
    {"Dest-Dir", 8, 0},
    {"File-Mask", 9, 0},
};

void Config_Name(PCSZ name, PCSZ ext, PSZ result)
{
  ULONG fits = Copy_Text(result, name, TEXT_SIZE);
  size_t len = strlen(result);
  if (fits && len >= 4 && result[len - 4] == '.') {
    result[len - 3] = 0;
    fits = Append_Text(result, ext, TEXT_SIZE);
  } else if (fits) {
    fits = Append_Text(result, ".", TEXT_SIZE) && Append_Text(result, ext, TEXT_SIZE);
  }
  if (!fits) result[0] = 0; /* a cut name would open some other file */
}

void Open_Config(PCSZ name)
{
  char file[TEXT_SIZE];
  Close_Config();
  Config_Name(name, "CNF", file);
  cnf_file = file[0] ? PlOpenText(file, "r") : NULL;
}

void Close_Config(void)
{
  if (cnf_file) fclose(cnf_file);
  cnf_file = NULL;
}

ULONG Read_Config_Line(PSZ line)
{
  ULONG len = 0;
  int c = EOF;
  line[0] = 0;
  if (!cnf_file) return 0;
  while (len < TEXT_SIZE - 1 && (c = getc(cnf_file)) != EOF && c != '\n') line[len++] = (char)c;
  line[len] = 0;
  if (len == TEXT_SIZE - 1) {
    /* a line of exactly 255 characters is one line, not one and an empty one */
    c = getc(cnf_file);
    if (c != '\n' && c != EOF) ungetc(c, cnf_file);
    return 1;
  }
  return c != EOF || len > 0;
}

/* The section mark is the byte 0xF5, or "§" as an editor writes it in UTF-8. */
static const UCHAR *Skip_Mark(const UCHAR *p)
{
  if (p[0] == 0xF5) return p + 1;
  if (p[0] == 0xC2 && p[1] == 0xA7) return p + 2;
  return NULL;
}

static ULONG Is_Header(PCSZ line, const section_header &header)
{
  const UCHAR *p = (const UCHAR *)line;
  if (header.first_word)
    while (*p == ' ') p++;
  p = Skip_Mark(p);
  if (!p) return 0;
  for (ULONG i = 0; i < header.compared; i++) {
    int c = p[i];
    if (header.first_word && c == ' ') c = 0; /* the first word ends at a space */
    if (Upper_Char(c) != Upper_Char((UCHAR)header.name[i])) return 0;
    if (!c) return 0;
  }
  return 1;
}

ULONG Find_Config_Section(ULONG section, PSZ line)
{
  if (!cnf_file || section >= sizeof headers / sizeof headers[0]) return 0;
  rewind(cnf_file);
  while (Read_Config_Line(line))
    if (Is_Header(line, headers[section])) return 1;
  return 0;
}

ULONG Is_List_Section_End(PCSZ line) { return line[0] == 0 || line[0] == '#'; }

void InsertDefaultNodes(LIST *list)
{
  if (!Find_Config_Section(CNF_FILE_MASK, buffer)) return;
  while (Read_Config_Line(buffer) && !Is_List_Section_End(buffer)) InsertNode(list, buffer, NULL, 0);
}

static void Read_History(HWND hwndDlg, ULONG section, ULONG id_combo)
{
  if (!Find_Config_Section(section, buffer)) return;
  while (Read_Config_Line(buffer) && !Is_List_Section_End(buffer)) {
    LONG found = (LONG)LONGFROMMR(
        WinSendDlgItemMsg(hwndDlg, id_combo, LM_SEARCHSTRING, MPFROM2LONG(0, LIT_FIRST), MPFROMP(buffer)));
    if (found < 0)
      WinSendDlgItemMsg(hwndDlg, id_combo, LM_INSERTITEM, MPFROMLONG(LIT_SORTASCENDING), MPFROMP(buffer));
  }
}

void InsertDefaultCombo(HWND hwndDlg)
{
  Read_History(hwndDlg, CNF_SOURCE_DIR, ID_SRC_HISTORY);
  Read_History(hwndDlg, CNF_DEST_DIR, ID_DEST_HISTORY);
}
