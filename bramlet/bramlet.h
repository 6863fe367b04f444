/* Bramlet's shared declarations: the module state that the disk image engine and the dialog
 * share, and the functions each offers the other. One instance per loaded module. */
#ifndef BRAMLET_BRAMLET_H
#define BRAMLET_BRAMLET_H

#include "pl/disk.h"
#include "pl/dos.h"
#include "pl/win.h"
#include "dialog.h"

#define BRAMLET_WRONG_FORMAT 0xFFBF /* the target's format differs from the source's */
#define BRAMLET_MESSAGE_FILE "oso001.msg"
#define BRAMLET_TEXT_SIZE 1024 /* the buffer of a system message text */

/* Set by the dialog before a pass, read by the pass. */
extern HWND wmain;                /* parent of every message box */
extern HWND wdlg;                 /* the dialog: progress bar and label */
extern volatile LONG stop_thread; /* the stop request; the pass looks after every track */
extern PSZ drive;                 /* "A:" or "B:", a 4-byte buffer */
extern volatile LONG choice;      /* 1 read pass, 2 write pass */
extern volatile LONG verify;      /* verify every written track */

/* The drive and the image. */
extern HFILE dHandle;           /* the open drive, 0 when none */
extern volatile LONG gotSource; /* a complete image is held */
extern BSPBLK sourceParms;
extern BSPBLK targetParms;
extern USHORT sourceTracks; /* tracks in the image */
extern USHORT bytesPerTrack;
extern USHORT sizeofLayoutElement; /* bytes of the track layout packet */
extern PTRACKLAYOUT sourceLayout;
extern PBYTE *sourceBuffer;            /* one buffer per track; track = cylinder * heads + head */
extern volatile LONG targetIncomplete; /* a write pass has changed the target and not finished it */

/* The last result, the lock packet, the format data packet and the declared packet lengths. */
extern USHORT _DosError;
extern BYTE _lockCmd;
extern ULONG _fmtData;
extern ULONG _ParmLengthMax, _ParmLengthInOut, _DataLengthMax, _DataLengthInOut;

/* The worker of a pass: its id while the pass runs, 0 otherwise. */
extern volatile TID multi_thread;

typedef APIRET (*PFNPASS)(void);

/* The disk image engine. */
APIRET dskcpy(void);
HFILE opendrive(PSZ drive);
APIRET readsource(HFILE hf);
APIRET writetarget(HFILE hf);
BYTE fmttbl_bytessec(USHORT bytesPerSec);
LONG bspblkcmp(const BSPBLK *blk1, const BSPBLK *blk2);
PVOID Alloc(ULONG num, ULONG size);
APIRET error(HFILE hf);
VOID Free_Image(void);
VOID Release_Drive(void);
VOID Show_Formating(BOOL show);
VOID Set_Status_Text(PCSZ text);
/* Clears the target's boot sector, so that a half-written disk is never taken for a copy. */
APIRET Spoil_Target(HFILE hf);
/* After a stop, on the dialog thread once the worker has ended, with the drive it left open:
 * marks a target the write had changed, and says how the pass left the disk or the image. */
VOID Pass_Stopped(HFILE hf);

/* The dialog, the worker thread and the entry point. */
MRESULT MyDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
TID Use_DLL_Thread_Funktion(PFNPASS fkt);
VOID Start_DLL_Thread(ULONG_PTR fkt);
VOID Kill_Thread(HWND hwndDlg);
PL_EXPORT APIRET Supp_Copy(HMODULE hmodule, HWND hwndDlg, PSZ para, PVOID *fkt);
PL_EXPORT const PLRESOURCES PlModuleResources;
PL_EXPORT const char PlModuleDescription[];

#endif
