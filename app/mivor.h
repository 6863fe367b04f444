/* Mivor's shared declarations: the application state every module reads and writes, the
 * pane operations, the file filter, the counters, the configuration file and the bounded text
 * helpers. The variables are defined once, beside the main dialog procedure. */
#ifndef MIVOR_MIVOR_H
#define MIVOR_MIVOR_H

#include <stdio.h>

#include "pl/platform.h"
#include "dialog.h"
#include "node.h"

#define TEXT_SIZE 256 /* every path, name, entry text and configuration line: 255 characters */

/* The drive allocation record of DosQueryFSInfo (FSIL_ALLOC). */
struct fsinfo {
  ULONG filesysid;
  ULONG sectornum; /* sectors per allocation unit */
  ULONG unitnum;   /* allocation units in all */
  ULONG unitavail; /* free allocation units */
  ULONG bytesnum;  /* bytes per sector */
};

/* The panes: 18 is the source, 17 the destination. */
extern ULONG src_disk, dest_disk;       /* 1 = A: */
extern char src_dir[TEXT_SIZE], dest_dir[TEXT_SIZE]; /* below the root, no leading "\" */
extern ULONG src_flag, dest_flag;       /* the pane holds a directory that could be made current */
extern ULONG src_dir_len, dest_dir_len;

/* Scratch texts; nothing survives a call into another module. */
extern char buffer[TEXT_SIZE];
extern char askbuffer[TEXT_SIZE];
extern char newbuffer[TEXT_SIZE];

extern HAB hab;
extern HMQ hmq;
extern HWND wmain;
extern ULONG win_parent;    /* 1: message boxes have wmain as parent, 0: the desktop */
extern TID multi_thread;    /* the running worker, 0 when idle */
extern PSZ proc_name;
extern FILE *cnf_file;
extern LIST *fmlist;
extern UCHAR nonewsel;      /* the program itself is changing many selections */
extern ULONG file_mask;     /* the filter restricts listings */
extern ULONG POPUP;         /* the pane the popup menu acts on */
extern ULONG cnt_dir, cnt_file;
extern struct fsinfo fsinfo;

/* Bounded text: both copy what fits, always terminate, and answer 1 only when all of src fit. */
ULONG Copy_Text(PSZ dst, PCSZ src, ULONG size);
ULONG Append_Text(PSZ dst, PCSZ src, ULONG size);
PCSZ Local_Name(PSZ buf, PCSZ name); /* buf: TEXT_SIZE */
/* ASCII case folding, as the system's names compare: other bytes stay as they are. */
int Upper_Char(int c);
void Upper_Case(PSZ text);

/* Start-up, main dialog and about box. */
int Mivor_Main(int argc, char **argv);
MRESULT MyDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT MyInfoProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
PL_EXPORT const PLRESOURCES PlModuleResources; /* the resources of the program's own module */

/* Panes. */
void Set_Drive_Box(HWND hwndDlg, ULONG id_box);
void Set_Src_Field(HWND hwndDlg);
void Set_Dest_Field(HWND hwndDlg);
long Set_Src_Path(HWND hwndDlg);
long Set_Dest_Path(HWND hwndDlg);
void Get_Src_Path(HWND hwndDlg);
void Get_Dest_Path(HWND hwndDlg);
void Set_File_Box(HWND hwndDlg, ULONG id_box, ULONG flag);
void Select(HWND hwndDlg, ULONG id_box);
void Sync_Ins_Item(HWND hwndDlg, ULONG id_box, PCSZ text);
void Sync_Del_Item(HWND hwndDlg, ULONG id_box, LONG num);
/* The selection walk: LIT_FIRST gives the first selected entry, an index the next one after it;
 * LIT_NONE when none is left. */
LONG Next_Selected(HWND hwndDlg, ULONG id_box, LONG after);
/* The list text of a file a search found, into TEXT_SIZE bytes: hidden and system files, and names
 * that begin with a marker, get a leading "!". 1 when the whole name fit. */
ULONG File_Entry(PSZ entry, const FILEFINDBUF3 *find);
/* The name between the brackets of a directory entry, into TEXT_SIZE bytes. */
void Dir_Name(PSZ name, PCSZ entry);

/* File filter. modus 0: the attribute word; 1: the count-th mask or null; 2: the whole mask
 * text; 3: runs the filter dialog and relists both panes. */
ULONG_PTR Use_Attribute(HWND hwndDlg, ULONG modus, ULONG count);
/* A scan's visitor: NO_ERROR goes on, any other code ends the scan with it. */
typedef APIRET (*FOUND_FN)(const FILEFINDBUF3 *find, void *data);
/* One search: each entry of spec that attribute takes goes to visit. Answers the visitor's last
 * code (NO_ERROR when the search ran out); opened, when given, gets DosFindFirst's own code. */
APIRET Find_Each(PCSZ spec, ULONG attribute, FOUND_FN visit, void *data, APIRET *opened);
/* The two passes of a tree walk in the current directory: the files each mask of the filter
 * takes, then the directories below, leading-dot ones left out and links among them. */
APIRET Scan_Files(FOUND_FN visit, void *data);
APIRET Scan_Dirs(FOUND_FN visit, void *data, APIRET *opened);
MRESULT MyAttrProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);

/* Counters, in 64 bits. */
ULONGLONG Get_Free_Mem(HWND hwndDlg, ULONG id_box);
ULONGLONG Get_Selected_Mem(HWND hwndDlg, ULONG id_box);
ULONGLONG Get_Dir_Mem(PCSZ dirname);
ULONG Is_Link(PCSZ name, ULONGLONG *own_size);
#define WM_COUNTED (WM_USER + 64) /* a count thread's figure: mp1 its generation and pane, mp2 the bytes */
void Show_Counted(HWND hwndDlg, MPARAM mp1, MPARAM mp2);
void Stop_Counts(void);

/* Pane notifications and subclassed controls. */
MRESULT Pane_Notify(HWND hwndDlg, MPARAM mp1, MPARAM mp2);
void Subclass_Controls(HWND hwndDlg);
MRESULT SrcListSubclassProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT DestListSubclassProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT SrcDownSubclassProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT DestDownSubclassProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT ListSubclassProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/* Status line. Codes below 1000 are shown as the catalogue holds them; 1000 (source, destination),
 * 1010 (name), 1030 (files, directories) and 1100 (nothing) are formats filled with the rest. */
void Enable_Status(PCSZ name);
void Show_Status(HWND hwndDlg, ULONG code, ...);
/* The box that names a failed entry: system modal, parent wmain or the desktop by win_parent, no owner. */
ULONG Message_Box(PCSZ text, PCSZ caption, ULONG style);
void Disable_Status(void);

/* Progress of the worker's copy, move or delete, in the title of the status group box. */
void Progress_Begin(HWND hwndDlg, ULONG id_box); /* the pane whose selection is the work */
void Progress_File(PCSZ name);                   /* before each file: the file before it is done */
void Progress_End(HWND hwndDlg);
void Progress_Text(char *out, size_t size, ULONGLONG done, ULONGLONG total, ULONG elapsed_ms);

/* Worker thread and control locking. */
struct thread_para {
  HWND DlgWin;
  ULONG DlgLong;                 /* a list id (17, 18) or a command mode (1 to 4) */
  void (*fkt)(HWND, ULONG);
};
void Use_Thread_Funktion(void (*fkt)(HWND, ULONG), HWND DlgWin, ULONG DlgLong);
void Start_Thread(ULONG_PTR para);
void Kill_Thread(HWND hwndDlg);
void Disable_Controls(HWND hwndDlg);
void Enable_Controls(HWND hwndDlg);

/* The modus of a command and of the dialogs it asks through: the copy family and the delete
 * confirmation; a name prompt that takes one answer only, or one per entry of a rename. */
#define MODUS_DELETE 0
#define MODUS_COPY 1
#define MODUS_MOVE 2
#define MODUS_AIO 3
#define MODUS_DUP 4
#define ASK_ONE_ANSWER 5
#define ASK_RENAME 6
#define ASK_ALL 2 /* a name prompt's answer: this name for all that follow */

/* The program's own failure codes, beside the platform's. */
#define NOT_CREATED 16    /* a destination directory, or the next disk, could not be had */
#define NO_SOURCE_DIR 998 /* a directory of the tree being copied or shown could not be entered or left */
#define NO_DELETE_DIR 999 /* a directory of the tree being deleted could not be entered or left */
#define END_COMMAND 1     /* the user ended the command in a prompt */

/* Prompts and the tree view: the request they are created with. */
struct param {
  ULONG id_box;  /* the list the dialog works on: 18, 17, 387; 0 for none */
  ULONG modus;   /* confirmation: MODUS_*; prompt: ASK_ONE_ANSWER or ASK_RENAME */
  HWND win_box;  /* the window holding id_box (tree view) */
};
MRESULT MyAskProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT MySelProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);

/* Copy family. modus: MODUS_COPY, MODUS_MOVE, MODUS_AIO, MODUS_DUP. */
void Advanced_Copy(HWND hwndDlg, ULONG modus);
APIRET CopyAll(HWND hwndDlg, PCSZ dirname, PCSZ newdir, PCSZ destpath, ULONG modus);
APIRET CreateWholeDir(PCSZ newdestpath);

/* Delete, rename, make-directory. */
void Delete(HWND hwndDlg, ULONG id_box);
APIRET DeleteAll(HWND hwndDlg, PCSZ dirname);
void Rename(HWND hwndDlg, ULONG id_box);
void Makedir(HWND hwndDlg, ULONG id_box);

/* Tree view. */
void TreeView(HWND hwndDlg, ULONG id_box);
MRESULT MyTreeProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
APIRET TreeAll(HWND hwndDlg, PCSZ dirname, ULONG tab);

/* Configuration file. The sections, for Find_Config_Section: */
#define CNF_POPUP_MENU 0
#define CNF_SOURCE_DIR 1
#define CNF_DEST_DIR 2
#define CNF_FILE_MASK 3
void Open_Config(PCSZ name);
void Close_Config(void);
void Config_Name(PCSZ name, PCSZ ext, PSZ result); /* result: TEXT_SIZE bytes */
void InsertDefaultNodes(LIST *list);
void InsertDefaultCombo(HWND hwndDlg);
/* The readers' protocol: rewind and find a section's header, then read its body line by line.
 * A line is at most 255 characters without its line end; a longer one arrives in pieces. */
ULONG Find_Config_Section(ULONG section, PSZ line);
ULONG Read_Config_Line(PSZ line);
ULONG Is_List_Section_End(PCSZ line);

/* User popup menu, program launcher and extension calls. flag: 1 full screen, 2 maximised,
 * 4 wait for the end, 8 the window stays open. */
void SetPopupMenu(HWND hwndmenu);
void Popitup(HWND hwndDlg, ULONG item);
APIRET execute(HWND hwndDlg, PSZ pgm, PSZ para, USHORT flag);
APIRET support_dll_using(HWND hwndDlg, PSZ dllname, PCSZ fktname, PSZ para);

#endif
