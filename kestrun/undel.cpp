/* The undelete front end: the entry point Supp_Undel, the dialog that lists the deleted files the
 * undelete utility reports, and the runs of the command processor that list, restore and help. */
#include <string.h>

#include "kestrun.h"

HWND wmain = 0;
CHAR error[TEXT_SIZE] = "";

/* The module's own handle, for its icon. */
static HMODULE kestrun_module = 0;

static const CHAR list_command[] = "/c UNDELETE.COM /l /s \\* >" LISTING_FILE;
static const CHAR restore_command[] = "/c DETACH UNDELETE.COM ";
static const CHAR restore_switch[] = " /A";
static const CHAR help_command[] = "/c help undelete";
static const CHAR listing_unreadable[] = "The list of deleted files could not be read (" LISTING_FILE ")";

/* Bounded copy and append: the result always ends within size bytes; FALSE when cut. */
static BOOL Copy_Text(PSZ dst, PCSZ src, ULONG size)
{
  if (size == 0) return FALSE;
  dst[0] = '\0';
  size_t len = strlen(src);
  if (len >= size) {
    memcpy(dst, src, size - 1);
    dst[size - 1] = '\0';
    return FALSE;
  }
  memcpy(dst, src, len + 1);
  return TRUE;
}

static BOOL Append_Text(PSZ dst, PCSZ src, ULONG size)
{
  size_t used = strnlen(dst, size);
  if (used >= size) return FALSE;
  return Copy_Text(dst + used, src, (ULONG)(size - used));
}

APIRET undelete(HWND hwndDlg, PSZ pgm, PSZ para)
{
  (void)hwndDlg;
  CHAR object[100] = "";
  STARTDATA sd;
  STATUSDATA probe;
  ULONG session = 0;
  PID pid = 0;
  APIRET rc;

  memset(&sd, 0, sizeof sd);
  sd.Length = 60;
  sd.Related = SSF_RELATED_CHILD;
  sd.FgBg = SSF_FGBG_FORE;
  sd.TraceOpt = SSF_TRACEOPT_NONE;
  sd.PgmTitle = NULL;
  sd.PgmName = pgm;
  sd.PgmInputs = (PBYTE)para;
  sd.TermQ = NULL;
  sd.Environment = NULL;
  sd.InheritOpt = SSF_INHERTOPT_PARENT;
  sd.SessionType = SSF_TYPE_DEFAULT;
  sd.IconFile = NULL;
  sd.PgmHandle = 0;
  sd.PgmControl = SSF_CONTROL_INVISIBLE;
  sd.InitXPos = sd.InitYPos = sd.InitXSize = sd.InitYSize = 0;
  sd.Reserved = 0;
  sd.ObjectBuffer = object;
  sd.ObjectBuffLen = sizeof object;

  rc = DosStartSession(&sd, &session, &pid);

  probe.Length = 6;
  probe.SelectInd = SET_SESSION_UNCHANGED;
  probe.BondInd = SET_SESSION_UNCHANGED;
  DosSleep(1000);
  while (DosSetSession(session, &probe) == NO_ERROR) DosSleep(500);
  return rc;
}

static VOID Center_Dialog(HWND hwndDlg)
{
  RECTL parent, dialog;
  LONG x, y;
  WinQueryWindowRect(wmain, &parent);
  WinQueryWindowRect(hwndDlg, &dialog);
  x = ((parent.xRight - parent.xLeft) - (dialog.xRight - dialog.xLeft)) / 2;
  y = ((parent.yTop - parent.yBottom) - (dialog.yTop - dialog.yBottom)) / 2;
  WinSetWindowPos(hwndDlg, HWND_TOP, x, y, 0, 0, SWP_MOVE);
}

/* Drops the line end of a line read whole; FALSE for a piece of a longer line, whose line end
 * is still to come. */
static BOOL End_Of_Line(PSZ line, FILE *file)
{
  size_t len = strlen(line);
  if (len > 0 && line[len - 1] == '\n') {
    line[len - 1] = '\0';
    return TRUE;
  }
  return feof(file) ? TRUE : FALSE;
}

/* Reads the listing into the list box; FALSE when it reports an error, which is then in error.
 * A name longer than a line buffer is left out whole: a piece of it names no deleted file. A
 * listing without its second line is not the utility's answer and counts as unreadable. */
static BOOL Read_Listing(HWND hwndDlg, FILE *file)
{
  CHAR line[TEXT_SIZE];
  ULONG number = 0;
  BOOL whole = TRUE; /* the piece before this one ended its line */
  BOOL failed = FALSE;

  while (fgets(line, sizeof line, file) != NULL) {
    BOOL starts = whole;
    whole = End_Of_Line(line, file);
    if (starts) number++;
    if (number == 1) continue;
    if (number == 2 && starts) {
      if (line[0] == '\0' && whole) continue;
      failed = TRUE;
      Copy_Text(error, line, sizeof error);
      continue;
    }
    if (failed) {
      if (starts) Append_Text(error, " ", sizeof error);
      Append_Text(error, line, sizeof error);
      continue;
    }
    if (!starts) continue;
    if (!whole) {
      /* skip the rest of an over-long name */
      while (!whole && fgets(line, sizeof line, file) != NULL) whole = End_Of_Line(line, file);
      whole = TRUE;
      continue;
    }
    if (line[0] == '\0') continue;
    if ((LONG)LONGFROMMR(WinSendDlgItemMsg(hwndDlg, ID_FILES, LM_SEARCHSTRING, MPFROM2LONG(0, LIT_FIRST),
                                           MPFROMP(line))) == LIT_NONE)
      WinSendDlgItemMsg(hwndDlg, ID_FILES, LM_INSERTITEM, MPFROMLONG(LIT_SORTASCENDING), MPFROMP(line));
  }
  if (number < 2) {
    Copy_Text(error, listing_unreadable, sizeof error);
    return FALSE;
  }
  return failed ? FALSE : TRUE;
}

static VOID List_Deleted_Files(HWND hwndDlg)
{
  FILE *file;
  BOOL listed;

  /* A listing left by a run that ended early would otherwise pass for this one's, should the
   * list command not run. */
  DosForceDelete(LISTING_FILE);
  undelete(hwndDlg, (PSZ)COMMAND_PROCESSOR, (PSZ)list_command);
  /* The text stream opens regular files only; without the listing there is nothing to show, and
   * an empty list would claim that nothing was deleted. */
  file = PlOpenText(LISTING_FILE, "r");
  if (file == NULL) {
    Copy_Text(error, listing_unreadable, sizeof error);
    WinDismissDlg(hwndDlg, 0);
    return;
  }
  listed = Read_Listing(hwndDlg, file);
  fclose(file);
  /* The listing is this module's own scratch file: it goes for good, not into the trash, where
   * it would turn up in the next listing. */
  DosForceDelete(LISTING_FILE);
  if (!listed) WinDismissDlg(hwndDlg, 0);
}

/* True when a file of that name can be opened for reading: it is there, and is not restored over. */
static BOOL File_Exists(PCSZ name)
{
  FILE *file = PlOpenText(name, "r");
  if (file == NULL) return FALSE;
  fclose(file);
  return TRUE;
}

static VOID Undelete_Selected(HWND hwndDlg)
{
  CHAR name[TEXT_SIZE];
  CHAR quoted[TEXT_SIZE];
  CHAR command[TEXT_SIZE];
  LONG index = LIT_FIRST;

  for (;;) {
    index = (LONG)LONGFROMMR(WinSendDlgItemMsg(hwndDlg, ID_FILES, LM_QUERYSELECTION, MPFROMLONG(index), MPVOID));
    if (index == LIT_NONE) break;
    name[0] = '\0';
    WinSendDlgItemMsg(hwndDlg, ID_FILES, LM_QUERYITEMTEXT, MPFROM2LONG(index, sizeof name), MPFROMP(name));
    if (File_Exists(name)) continue;
    /* The name is one argument of the utility however it is spelled. */
    BOOL fits = PlQuoteArgument(name, quoted, sizeof quoted);
    fits = fits && Copy_Text(command, restore_command, sizeof command);
    fits = fits && Append_Text(command, quoted, sizeof command);
    fits = fits && Append_Text(command, restore_switch, sizeof command);
    if (!fits || undelete(hwndDlg, (PSZ)COMMAND_PROCESSOR, command) != NO_ERROR)
      WinMessageBox(hwndDlg, 0, name, "Error while undeleting:", 1, MB_OK | MB_WARNING | MB_SYSTEMMODAL);
  }
  WinDismissDlg(hwndDlg, 1);
}

MRESULT MyDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
  switch (msg) {
  case WM_INITDLG:
    Center_Dialog(hwndDlg);
    WinSendMsg(hwndDlg, WM_SETICON, MPFROMP(WinLoadPointer(HWND_DESKTOP, kestrun_module, ID_ICON)), MPVOID);
    List_Deleted_Files(hwndDlg);
    return (MRESULT)0;

  case WM_COMMAND:
    switch (SHORT1FROMMP(mp1)) {
    case ID_UNDELETE:
      Undelete_Selected(hwndDlg);
      break;
    case ID_CANCEL:
      WinDismissDlg(hwndDlg, 1);
      break;
    case ID_HELP:
      undelete(hwndDlg, (PSZ)COMMAND_PROCESSOR, (PSZ)help_command);
      break;
    default:
      break;
    }
    return (MRESULT)0;

  default:
    return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
  }
}

APIRET Supp_Undel(HMODULE hmodule, HWND hwndDlg, PSZ para, PVOID *fkt)
{
  (void)para;
  (void)fkt;
  wmain = hwndDlg;
  kestrun_module = hmodule;
  error[0] = '\0';
  if (WinDlgBox(hwndDlg, hwndDlg, MyDlgProc, hmodule, DLG_UNDEL, NULL) == 0)
    WinMessageBox(hwndDlg, 0, error, NULL, 1, MB_OK | MB_WARNING | MB_SYSTEMMODAL);
  return 0;
}
