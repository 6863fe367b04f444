/* The control program: drives and directories, searches, file operations, threads, modules,
 * program types and sessions, and the runtime services the deliverables need.
 * Paths are the platform's: "C:\WORK\FILE.TXT", "\" as separator, drive letters A to Z. */
#ifndef PL_DOS_H
#define PL_DOS_H

#include <stdio.h>
#include "pl/types.h"

PL_BEGIN_DECLS

/* Result codes. */
#define NO_ERROR 0
#define ERROR_INVALID_FUNCTION 1
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5         /* also: a directory that exists already, or is not empty */
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_BAD_FORMAT 11
#define ERROR_INVALID_DRIVE 15
#define ERROR_CURRENT_DIRECTORY 16
#define ERROR_NOT_SAME_DEVICE 17
#define ERROR_NO_MORE_FILES 18
#define ERROR_WRITE_PROTECT 19
#define ERROR_NOT_READY 21
#define ERROR_NOT_DOS_DISK 26
#define ERROR_GEN_FAILURE 31
#define ERROR_SHARING_VIOLATION 32
#define ERROR_NOT_SUPPORTED 50        /* a recoverable delete with no usable trash: nothing deleted */
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INTERRUPT 95
#define ERROR_BUFFER_OVERFLOW 111
#define ERROR_DISK_FULL 112
#define ERROR_NO_MORE_SEARCH_HANDLES 113
#define ERROR_INVALID_NAME 123
#define ERROR_INVALID_LEVEL 124
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_INVALID_THREADID 309
#define ERROR_CRITSEC_UNDERFLOW 312
#define ERROR_INVALID_FREQUENCY 395
#define ERROR_SMG_SESSION_NOT_FOUND 369
#define ERROR_SMG_START_FAILED 370

/* File attributes, as found in attrFile and in the low byte of a search's attribute word. */
#define FILE_NORMAL 0x0000
#define FILE_READONLY 0x0001
#define FILE_HIDDEN 0x0002
#define FILE_SYSTEM 0x0004
#define FILE_DIRECTORY 0x0010
#define FILE_ARCHIVED 0x0020
/* Reported, never searched for: the entry is a symbolic link (or a directory met again below
 * itself, as through a bind mount). The other bits describe what it leads to when that lies inside
 * the drive, so that a pane can enter it; its sizes are its own. A walk over a tree takes such an
 * entry as one thing and never descends into it. */
#define FILE_LINK 0x0040
/* The second byte of a search's attribute word: bits an entry must have. */
#define MUST_HAVE_READONLY 0x0100
#define MUST_HAVE_HIDDEN 0x0200
#define MUST_HAVE_SYSTEM 0x0400
#define MUST_HAVE_DIRECTORY 0x1000
#define MUST_HAVE_ARCHIVED 0x2000

#define HDIR_SYSTEM ((HDIR)1)
#define HDIR_CREATE ((HDIR)0xFFFFFFFFu) /* ask DosFindFirst for a new handle */

#define FIL_STANDARD 1  /* information level of searches and path queries */
#define FSIL_ALLOC 1    /* information level of DosQueryFSInfo */

#define CCHMAXPATH 260
#define CCHMAXPATHCOMP 256

/* Packed dates and times of directory entries. */
typedef struct _FDATE {
  USHORT day : 5;   /* 1..31 */
  USHORT month : 4; /* 1..12 */
  USHORT year : 7;  /* years since 1980 */
} FDATE;
typedef struct _FTIME {
  USHORT twosecs : 5; /* seconds / 2 */
  USHORT minutes : 6;
  USHORT hours : 5;
} FTIME;

/* One search result (FIL_STANDARD). Sizes are 64-bit so that large files are not wrapped. */
typedef struct _FILEFINDBUF3 {
  ULONG oNextEntryOffset;     /* 0: one entry per buffer */
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  ULONGLONG cbFile;           /* size in bytes */
  ULONGLONG cbFileAlloc;      /* bytes allocated */
  ULONG attrFile;             /* FILE_ bits */
  UCHAR cchName;              /* length of achName */
  CHAR achName[CCHMAXPATHCOMP]; /* the entry's name, zero-terminated */
} FILEFINDBUF3, *PFILEFINDBUF3;

/* Path information (FIL_STANDARD). */
typedef struct _FILESTATUS3 {
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  ULONGLONG cbFile;
  ULONGLONG cbFileAlloc;
  ULONG attrFile;
} FILESTATUS3, *PFILESTATUS3;

/* File-system allocation (FSIL_ALLOC): five 32-bit fields, 20 bytes. Free bytes are
 * cSectorUnit * cUnitAvail * cbSector, to be multiplied in 64 bits (or use PlQueryDiskSpace). */
typedef struct _FSALLOCATE {
  ULONG idFileSystem;
  ULONG cSectorUnit;  /* sectors per allocation unit */
  ULONG cUnit;        /* allocation units in all */
  ULONG cUnitAvail;   /* free allocation units */
  ULONG cbSector;     /* bytes per sector */
} FSALLOCATE, *PFSALLOCATE;

typedef struct _EAOP2 *PEAOP2; /* extended attributes: always passed as null here */

/* Drives and current directories: one current drive per process, one current directory per drive. */
APIRET DosSetDefaultDisk(ULONG disknum);                         /* 1 = A: */
APIRET DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical);    /* plogical: bit 0 = A: exists */
APIRET DosSetCurrentDir(PCSZ pszDir);
APIRET DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, PULONG pcbBuf); /* 0 = current drive; no drive, no leading "\" */
#define FERR_DISABLEHARDERR 0x0000
#define FERR_ENABLEHARDERR 0x0001
APIRET DosError(ULONG error);

/* Searches: one entry per call, a new handle per HDIR_CREATE search. */
APIRET DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, ULONG flAttribute, PVOID pfindbuf, ULONG cbBuf,
                    PULONG pcFileNames, ULONG ulInfoLevel);
APIRET DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbfindbuf, PULONG pcFilenames);
APIRET DosFindClose(HDIR hDir);

/* File operations. */
APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf);
APIRET DosQueryFSInfo(ULONG disknum, ULONG infolevel, PVOID pBuf, ULONG cbBuf); /* 0 = current drive */
#define DCPY_EXISTING 0x0001 /* replace an existing target */
#define DCPY_APPEND 0x0002
#define DCPY_FAILEAS 0x0004
#define DCPY_FLUSH 0x0008   /* the copy is on disk (data and name) before the call returns */
#define DCPY_AS_ENTRY 0x0010 /* as a listing shows it: a link is copied as a link with the same target
                              * text, and the target replaces only an entry of exactly its name */
APIRET DosCopy(PCSZ pszOld, PCSZ pszNew, ULONG option); /* a directory as target: copy into it by name */
/* How far the calling thread's copies have come: DosCopy calls pfn now and then from inside a
 * copy with the bytes of the file copied so far and the file's size. Null ends the reports. */
typedef VOID (*PFNCOPYPROGRESS)(ULONGLONG cbDone, ULONGLONG cbFile);
APIRET PlSetCopyProgress(PFNCOPYPROGRESS pfn);
APIRET DosMove(PCSZ pszOld, PCSZ pszNew);
/* DosMove that also renames from one drive to another where both lie on one file system;
 * ERROR_NOT_SAME_DEVICE where they do not, and the caller copies. */
APIRET PlMoveAcross(PCSZ pszOld, PCSZ pszNew);
APIRET DosDelete(PCSZ pszFile);      /* recoverable: into the trash where one can be used */
APIRET DosForceDelete(PCSZ pszFile); /* removed for good */
APIRET DosCreateDir(PCSZ pszDirName, PEAOP2 peaop2);
APIRET DosDeleteDir(PCSZ pszDir);
APIRET DosEditName(ULONG metalevel, PCSZ pszSource, PCSZ pszEdit, PBYTE pszTarget, ULONG cbTarget);

APIRET DosBeep(ULONG frequency, ULONG duration);
APIRET DosSleep(ULONG msec);
/* System values: only QSV_MS_COUNT, milliseconds since an arbitrary start, wrapping at 2^32. */
#define QSV_MS_COUNT 14
APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf);

/* Threads. A killed thread unwinds at its next platform call; code after that call never runs. */
typedef VOID (*PFNTHREAD)(ULONG_PTR);
#define CREATE_READY 0
#define CREATE_SUSPENDED 1
#define STACK_SPARSE 2
#define EXIT_THREAD 0
#define EXIT_PROCESS 1
APIRET DosCreateThread(PTID ptid, PFNTHREAD pfn, ULONG_PTR param, ULONG flag, ULONG cbStack);
APIRET DosKillThread(TID tid);
VOID DosExit(ULONG action, ULONG result);
APIRET DosEnterCritSec(void);
APIRET DosExitCritSec(void);

/* Modules: "NAME" (with or without ".DLL") is name.so beside the program or on MIVOR_LIBPATH. */
APIRET DosLoadModule(PSZ pszName, ULONG cbName, PCSZ pszModname, PHMODULE phmod);
APIRET DosQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ pszName, PFN *ppfn);
APIRET DosFreeModule(HMODULE hmod);

/* Program types. */
#define FAPPTYP_NOTSPEC 0x0000
#define FAPPTYP_NOTWINDOWCOMPAT 0x0001
#define FAPPTYP_WINDOWCOMPAT 0x0002
#define FAPPTYP_WINDOWAPI 0x0003
#define FAPPTYP_DOS 0x0020
#define FAPPTYP_WINDOWSPROT31 0x1000
#define FAPPTYP_32BIT 0x4000
/* A program is found by its path ("C:\BIN\TOOL.EXE", relative to the current directory) or by
 * its bare name: beside the running program, then on PATH, then in the current directory; names
 * match ignoring case, with or without ".EXE"/".COM". An executable ELF file or "#!" script is
 * FAPPTYP_32BIT | FAPPTYP_WINDOWCOMPAT, anything else found 0 (rc 0); nothing found: 2, type 0. */
APIRET DosQueryAppType(PCSZ pszName, PULONG pFlags);

/* Sessions. */
#define SSF_RELATED_INDEPENDENT 0
#define SSF_RELATED_CHILD 1
#define SSF_FGBG_FORE 0
#define SSF_FGBG_BACK 1
#define SSF_TRACEOPT_NONE 0
#define SSF_INHERTOPT_SHELL 0
#define SSF_INHERTOPT_PARENT 1
#define SSF_TYPE_DEFAULT 0
#define SSF_TYPE_FULLSCREEN 1
#define SSF_TYPE_WINDOWABLEVIO 2
#define SSF_TYPE_PM 3
#define SSF_TYPE_WINDOWEDVDM 7
#define SSF_CONTROL_VISIBLE 0x0000
#define SSF_CONTROL_INVISIBLE 0x0001
#define SSF_CONTROL_MAXIMIZE 0x0002
#define SSF_CONTROL_MINIMIZE 0x0004
#define SSF_CONTROL_NOAUTOCLOSE 0x0008
#define SSF_CONTROL_SETPOS 0x8000
#define SET_SESSION_UNCHANGED 0

typedef struct _STARTDATA {
  USHORT Length;        /* bytes of the record that are valid */
  USHORT Related;       /* SSF_RELATED_ */
  USHORT FgBg;          /* SSF_FGBG_ */
  USHORT TraceOpt;      /* SSF_TRACEOPT_ */
  PSZ PgmTitle;         /* the session's title */
  PSZ PgmName;          /* the program */
  PBYTE PgmInputs;      /* its parameter text */
  PBYTE TermQ;
  PBYTE Environment;
  USHORT InheritOpt;    /* SSF_INHERTOPT_ */
  USHORT SessionType;   /* SSF_TYPE_ */
  PSZ IconFile;
  ULONG PgmHandle;
  USHORT PgmControl;    /* SSF_CONTROL_ */
  USHORT InitXPos;
  USHORT InitYPos;
  USHORT InitXSize;
  USHORT InitYSize;
  USHORT Reserved;
  PSZ ObjectBuffer;     /* receives the name of what failed */
  ULONG ObjectBuffLen;
} STARTDATA, *PSTARTDATA;

typedef struct _STATUSDATA {
  USHORT Length;
  USHORT SelectInd;
  USHORT BondInd;
} STATUSDATA, *PSTATUSDATA;

/* A session's PgmInputs is split into arguments as the platform's C runtime splits a command line:
 * blanks and tabs separate, double quotes group (and are removed), a backslash escapes a quote
 * (2n backslashes before a quote give n and a grouping quote, 2n+1 give n and a literal quote),
 * other backslashes are literal. Each argument that is a path on a mapped drive ("C:\WORK", "D:\")
 * reaches the program as its host path. No shell sees the text. */
/* The program (PgmName, found as DosQueryAppType finds it; null: "CMD.EXE") starts in the host
 * directory of the current directory with the process's environment (or Environment's). Where:
 * SSF_CONTROL_INVISIBLE detached with no terminal; SSF_TYPE_FULLSCREEN the process's own
 * terminal when a driver can lend it; else inside tmux a new window titled PgmTitle (null: the
 * program's name), under a display a terminal emulator window ($TERMINAL, else
 * x-terminal-emulator), else the lent terminal, else detached. SSF_CONTROL_NOAUTOCLOSE keeps a
 * window open after the end. The session ends when its program ends. */
APIRET DosStartSession(PSTARTDATA psd, PULONG pidSession, PPID ppid);
APIRET DosSetSession(ULONG idSession, PSTATUSDATA psd); /* 0 while the program runs, then 369 */

/* Runtime services. */
/* The program's own path in the platform's form ("C:\...\MIVOR"); falls back to the host path
 * when no mapped drive contains it. */
APIRET PlQueryProgramPath(PSZ pszBuf, ULONG cbBuf);
/* Opens a file by its platform name as a text stream: CR LF reads as LF, a final Ctrl-Z is
 * dropped, rewind() sees the file's current content. Mode "r" only. Null on failure. */
FILE *PlOpenText(PCSZ pszName, PCSZ pszMode);
/* Quotes one argument for a session's inputs so that the splitter gives it back as exactly one
 * argument, unchanged: a text with no blank, tab or quote (and not empty) is copied as it is.
 * FALSE when the result does not fit cbBuf; the buffer then holds an empty text. */
BOOL PlQuoteArgument(PCSZ pszArg, PSZ pszBuf, ULONG cbBuf);
/* Free and total bytes of a drive, counted in 64 bits. */
APIRET PlQueryDiskSpace(ULONG disknum, ULONGLONG *pcbFree, ULONGLONG *pcbTotal);

PL_END_DECLS

#endif
