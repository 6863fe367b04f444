// The program launcher: decides from the program text what kind of program an entry names,
// starts it in a child session of its own (command and batch files under their command
// processor) or calls an extension module, and waits for the session's end when asked to.
#include "mivor.h"

#include <string.h>

#define TYPE_BATCH 0x2020   /* the launcher's own marks for names it recognises */
#define TYPE_COMMAND 0x2000
#define TYPE_MODULE 0x2010
#define TYPE_STARTABLE 0x7023

#define FLAG_FULLSCREEN 1
#define FLAG_MAXIMIZE 2
#define FLAG_WAIT 4
#define FLAG_NOAUTOCLOSE 8

/* "/k PROGRAM PARAMETERS" for a command processor; the program is one argument of its own
 * whatever its name holds. 0 when it does not fit: a cut text would run something else. */
static ULONG Processor_Inputs(PSZ inputs, PCSZ prefix, PCSZ program, PCSZ para)
{
  char quoted[TEXT_SIZE];
  ULONG fits = PlQuoteArgument(program, quoted, sizeof quoted) && Copy_Text(inputs, prefix, TEXT_SIZE) &&
               Append_Text(inputs, quoted, TEXT_SIZE);
  if (fits && para) fits = Append_Text(inputs, " ", TEXT_SIZE) && Append_Text(inputs, para, TEXT_SIZE);
  return fits;
}

/* An extension entry: the first word of the parameters is the function, the rest its argument. */
static APIRET Call_Extension(HWND hwndDlg, PSZ pgm, PSZ para)
{
  char function[TEXT_SIZE];
  if (!para) return NO_ERROR;
  while (*para == ' ') para++;
  size_t len = strcspn(para, " ");
  if (!len) return NO_ERROR;
  memcpy(function, para, len);
  function[len] = 0;
  PSZ argument = para[len] && para[len + 1] ? para + len + 1 : NULL;
  DosEnterCritSec();
  APIRET rc = support_dll_using(hwndDlg, pgm, function, argument);
  DosExitCritSec();
  return rc;
}

APIRET execute(HWND hwndDlg, PSZ pgm, PSZ para, USHORT flag)
{
  char title[TEXT_SIZE], inputs[TEXT_SIZE], program[TEXT_SIZE], object[100];
  ULONG AppType = 0;
  ULONG session = 0;
  PID pid = 0;
  STARTDATA sd;

  /* The host's names keep their case: the session starts the very file the entry named, even
   * beside another whose name differs only in case; the caller sees pgm in upper case. */
  Copy_Text(program, pgm, TEXT_SIZE);
  APIRET query = DosQueryAppType(program, &AppType);
  if (query != NO_ERROR) AppType = 0;
  Upper_Case(pgm);
  if (strstr(pgm, ".BAT")) AppType = TYPE_BATCH;
  if (strstr(pgm, ".CMD")) AppType = TYPE_COMMAND;
  if (strstr(pgm, ".DLL")) AppType = TYPE_MODULE;
  /* a program found nowhere says so, rather than that its kind cannot be started */
  if (!(AppType & TYPE_STARTABLE)) return query != NO_ERROR ? query : 1100;

  memset(&sd, 0, sizeof sd);
  sd.Length = sizeof sd;
  sd.Related = SSF_RELATED_CHILD;
  sd.FgBg = SSF_FGBG_FORE;
  sd.TraceOpt = SSF_TRACEOPT_NONE;
  if (!Copy_Text(title, "MIVOR-Session ", TEXT_SIZE) || !Append_Text(title, pgm, TEXT_SIZE)) return ERROR_BUFFER_OVERFLOW;
  sd.PgmTitle = title;
  sd.InheritOpt = SSF_INHERTOPT_PARENT;
  sd.PgmControl = SSF_CONTROL_SETPOS;
  if (flag & FLAG_MAXIMIZE) sd.PgmControl |= SSF_CONTROL_MAXIMIZE;
  if (flag & FLAG_NOAUTOCLOSE) sd.PgmControl |= SSF_CONTROL_NOAUTOCLOSE;
  sd.InitXPos = 30;
  sd.InitYPos = 40;
  sd.InitXSize = 400;
  sd.InitYSize = 300;
  sd.ObjectBuffer = object;
  sd.ObjectBuffLen = sizeof object;

  if (AppType == TYPE_BATCH) {
    sd.PgmName = (PSZ) "COMMAND.COM";
    sd.SessionType = SSF_TYPE_WINDOWEDVDM;
    if (!Processor_Inputs(inputs, "/k ", program, para)) return ERROR_BUFFER_OVERFLOW;
    sd.PgmInputs = (PBYTE)inputs;
  } else if (AppType == TYPE_COMMAND) {
    sd.PgmName = (PSZ) "CMD.EXE";
    sd.SessionType = (flag & FLAG_FULLSCREEN) ? SSF_TYPE_FULLSCREEN : SSF_TYPE_WINDOWABLEVIO;
    if (!Processor_Inputs(inputs, "/k ", program, para)) return ERROR_BUFFER_OVERFLOW;
    sd.PgmInputs = (PBYTE)inputs;
  } else if (AppType == TYPE_MODULE) {
    return Call_Extension(hwndDlg, pgm, para);
  } else if (AppType & FAPPTYP_DOS) {
    sd.PgmName = program;
    sd.SessionType = SSF_TYPE_WINDOWEDVDM;
    sd.PgmInputs = (PBYTE)para;
  } else if (AppType & FAPPTYP_WINDOWSPROT31) {
    sd.PgmName = (PSZ) "CMD.EXE";
    sd.SessionType = SSF_TYPE_DEFAULT;
    sd.PgmControl = SSF_CONTROL_INVISIBLE;
    if (!Processor_Inputs(inputs, "/c start /win ", program, para)) return ERROR_BUFFER_OVERFLOW;
    sd.PgmInputs = (PBYTE)inputs;
  } else {
    sd.PgmName = program;
    sd.SessionType = (flag & FLAG_FULLSCREEN) ? SSF_TYPE_FULLSCREEN : SSF_TYPE_DEFAULT;
    sd.PgmInputs = (PBYTE)para;
  }

  APIRET rc = DosStartSession(&sd, &session, &pid);
  if (rc != NO_ERROR) return rc;
  if (!(flag & FLAG_WAIT)) return NO_ERROR;
  STATUSDATA probe = {6, SET_SESSION_UNCHANGED, SET_SESSION_UNCHANGED};
  while (DosSetSession(session, &probe) == NO_ERROR) DosSleep(500);
  return NO_ERROR;
}
