/* Kestrun's shared declarations: the ids of dialog 200, the module state, and the functions
 * the dialog and the entry point share. One instance per loaded module. */
#ifndef KESTRUN_KESTRUN_H
#define KESTRUN_KESTRUN_H

#include "pl/dos.h"
#include "pl/win.h"

#define DLG_UNDEL 200     /* "Support UnDelete" */
#define ID_FILES 101      /* list box of the deleted files, several selectable */
#define ID_SELECTTEXT 102 /* label "Select File for undelete :" */
#define ID_UNDELETE 103
#define ID_CANCEL 104
#define ID_HELP 105
#define ID_ICON 1 /* pointer resource: the main program's icon image */

#define TEXT_SIZE 512 /* a listing line, the error text, a restore command */
#define LISTING_FILE "C:\\MIVOR.!!!"
#define COMMAND_PROCESSOR "CMD.EXE"

extern HWND wmain;            /* the window Mivor handed in; the dialog is centred over it */
extern CHAR error[TEXT_SIZE]; /* the text of a failed listing, shown after the dialog */

MRESULT MyDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
APIRET undelete(HWND hwndDlg, PSZ pgm, PSZ para);
PL_EXPORT APIRET Supp_Undel(HMODULE hmodule, HWND hwndDlg, PSZ para, PVOID *fkt);
PL_EXPORT const PLRESOURCES PlModuleResources;

#endif
