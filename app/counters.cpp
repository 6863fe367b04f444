// The byte counters under each file list: bytes free on the pane's drive and bytes the pane's
// selection occupies, whole directory trees included. Counted and shown in 64 bits.
//
// A selection's trees may be as large as a whole disk, so the dialog never waits for them long:
// the count runs on a thread of its own, a newer selection kills and replaces it, and its figure
// reaches the dialog as a message that is shown only when no newer count has begun. The walks
// use whole paths, never the current directory, which the dialog and the worker share.
#include "mivor.h"

#include <stdlib.h>
#include <string.h>

#define COUNT_STACK 262144
#define COUNT_WAIT_MS 60 /* a small selection's figure is there before the dialog goes on */

/* What a walk takes from the filter, read once so that a count thread needs nothing shared. */
struct walk_filter {
  ULONG attribute;
  ULONG restricted;                /* file_mask */
  char masks[2 * TEXT_SIZE];       /* each mask ended by a 0; an empty one ends them */
};

struct count_job {
  HWND hwndDlg;
  ULONG pane; /* 0 source, 1 destination */
  ULONG generation;
  walk_filter filter;
  char dir[TEXT_SIZE]; /* "X:\DIR" of the pane */
  char *names;         /* the selected entries' texts, each ended by a 0 */
  size_t used;
  ~count_job() { free(names); }
};

static ULONG count_generation[2];
static TID count_tid[2];

static void Show_Count(HWND hwndDlg, ULONG id_ctl, ULONGLONG count)
{
  char text[TEXT_SIZE];
  snprintf(text, sizeof text, "%llu", (unsigned long long)count);
  WinSetDlgItemText(hwndDlg, id_ctl, text);
}

ULONGLONG Get_Free_Mem(HWND hwndDlg, ULONG id_box)
{
  ULONG source = id_box == ID_SRC_FILES || id_box == ID_SRC_FREE;
  ULONGLONG total = 0;
  if (source ? src_flag : dest_flag) {
    if (DosQueryFSInfo(source ? src_disk : dest_disk, FSIL_ALLOC, &fsinfo, sizeof fsinfo) == NO_ERROR)
      total = (ULONGLONG)fsinfo.sectornum * fsinfo.unitavail * fsinfo.bytesnum;
  }
  Show_Count(hwndDlg, source ? ID_SRC_FREE : ID_DEST_FREE, total);
  return total;
}

static void Take_Filter(walk_filter *f)
{
  f->attribute = (ULONG)Use_Attribute(0, 0, 0);
  f->restricted = file_mask;
  size_t used = 0;
  PSZ mask;
  for (ULONG n = 0; (mask = (PSZ)Use_Attribute(0, 1, n)) != NULL; n++) {
    size_t len = strlen(mask);
    if (used + len + 2 > sizeof f->masks) break;
    memcpy(f->masks + used, mask, len + 1);
    used += len + 1;
  }
  f->masks[used] = 0;
}

/* path (a TEXT_SIZE buffer) and "\" and name; false, with path as it was, when it would not fit */
static ULONG Add_Name(PSZ path, PCSZ name)
{
  size_t len = strlen(path);
  if ((len && path[len - 1] != '\\' && !Append_Text(path, "\\", TEXT_SIZE)) || !Append_Text(path, name, TEXT_SIZE)) {
    path[len] = 0;
    return 0;
  }
  return 1;
}

/* A link (also one listed as a directory) is one entry: the walks take it as itself and never
 * go through it, since it may lead back up the tree or out to another. */
ULONG Is_Link(PCSZ name, ULONGLONG *own_size)
{
  FILESTATUS3 status;
  char local[TEXT_SIZE];
  if (DosQueryPathInfo(Local_Name(local, name), FIL_STANDARD, &status, sizeof status) != NO_ERROR ||
      !(status.attrFile & FILE_LINK))
    return 0;
  if (own_size) *own_size = status.cbFile;
  return 1;
}

/* The bytes of the tree at path (a TEXT_SIZE buffer holding a whole directory path, given back
 * as it came): the files the filter takes, and the trees of the directories below, leading-dot
 * ones left out; a link counts its own bytes. */
static ULONGLONG Tree_Bytes(PSZ path, const walk_filter *f);

struct bytes_walk {
  PSZ path;
  const walk_filter *f;
  ULONGLONG total;
};

static APIRET Count_File(const FILEFINDBUF3 *find, void *data)
{
  ((bytes_walk *)data)->total += find->cbFile;
  return NO_ERROR;
}

static APIRET Count_Dir(const FILEFINDBUF3 *find, void *data)
{
  bytes_walk *w = (bytes_walk *)data;
  if (!(find->attrFile & FILE_DIRECTORY) || find->achName[0] == '.') return NO_ERROR;
  size_t len = strlen(w->path);
  if (find->attrFile & FILE_LINK) {
    if (!w->f->restricted) w->total += find->cbFile;
  } else if (Add_Name(w->path, find->achName)) {
    w->total += Tree_Bytes(w->path, w->f);
    w->path[len] = 0;
  }
  return NO_ERROR;
}

static ULONGLONG Tree_Bytes(PSZ path, const walk_filter *f)
{
  size_t len = strlen(path);
  char spec[TEXT_SIZE];
  bytes_walk w = {path, f, 0};

  for (PCSZ mask = f->masks; *mask; mask += strlen(mask) + 1) {
    if (!Add_Name(path, mask)) continue;
    Copy_Text(spec, path, TEXT_SIZE);
    path[len] = 0;
    Find_Each(spec, f->attribute & ~FILE_DIRECTORY, Count_File, &w, NULL);
  }

  if (!Add_Name(path, "*.*")) return w.total;
  Copy_Text(spec, path, TEXT_SIZE);
  path[len] = 0;
  Find_Each(spec, f->attribute | MUST_HAVE_DIRECTORY, Count_Dir, &w, NULL);
  return w.total;
}

/* "X:\DIR" of the drive disk and the directory dir below its root. */
static ULONG Whole_Path(PSZ path, ULONG disk, PCSZ dir)
{
  char drive[4] = "A:\\";
  drive[0] = (char)('A' + disk - 1);
  Copy_Text(path, drive, TEXT_SIZE);
  return Append_Text(path, dir, TEXT_SIZE);
}

ULONGLONG Get_Dir_Mem(PCSZ dirname)
{
  char path[TEXT_SIZE];
  char dir[TEXT_SIZE];
  ULONG disk, logical, len = sizeof dir;
  walk_filter filter;
  if (DosQueryCurrentDisk(&disk, &logical) != NO_ERROR || DosQueryCurrentDir(0, (PBYTE)dir, &len) != NO_ERROR) return 0;
  if (!Whole_Path(path, disk, dir) || !Add_Name(path, dirname)) return 0;
  Take_Filter(&filter);
  return Tree_Bytes(path, &filter);
}

/* The bytes of one selected entry's text in the directory dir ("X:\DIR"). */
static ULONGLONG Entry_Bytes(PCSZ dir, PCSZ text, const walk_filter *f)
{
  char path[TEXT_SIZE];
  FILESTATUS3 status;
  if (!Copy_Text(path, dir, TEXT_SIZE)) return 0;
  if (text[0] == '[') {
    size_t len = strlen(text);
    if (text[1] == '.' || text[1] == '\\' || len <= 2 || len - 2 >= TEXT_SIZE) return 0;
    char name[TEXT_SIZE];
    memcpy(name, text + 1, len - 2);
    name[len - 2] = 0;
    if (!Add_Name(path, name)) return 0;
    if (DosQueryPathInfo(path, FIL_STANDARD, &status, sizeof status) == NO_ERROR && (status.attrFile & FILE_LINK))
      return status.cbFile;
    return Tree_Bytes(path, f);
  }
  if (!text[0] || !Add_Name(path, text[0] == '!' ? text + 1 : text)) return 0;
  return DosQueryPathInfo(path, FIL_STANDARD, &status, sizeof status) == NO_ERROR ? status.cbFile : 0;
}

static ULONG Pane_Dir(ULONG id_box, PSZ dir)
{
  ULONG source = id_box == ID_SRC_FILES;
  if (!(source ? src_flag : dest_flag)) return 0;
  return Whole_Path(dir, source ? src_disk : dest_disk, source ? src_dir : dest_dir);
}

static void Count_Thread(ULONG_PTR para)
{
  count_job *job = (count_job *)para;
  struct owner {
    count_job *job;
    ~owner() { delete job; } /* also when a newer count kills this one */
  } own = {job};
  ULONGLONG total = 0;
  for (size_t at = 0; at < job->used; at += strlen(job->names + at) + 1)
    total += Entry_Bytes(job->dir, job->names + at, &job->filter);
  WinPostMsg(job->hwndDlg, WM_COUNTED, MPFROMLONG((job->generation << 1) | job->pane), (MPARAM)(ULONG_PTR)total);
}

void Show_Counted(HWND hwndDlg, MPARAM mp1, MPARAM mp2)
{
  ULONG tag = LONGFROMMP(mp1);
  ULONG pane = tag & 1;
  if ((tag >> 1) != (count_generation[pane] & 0x7FFFFFFF)) return; /* a newer count has begun */
  Show_Count(hwndDlg, pane ? ID_DEST_SELECTED : ID_SRC_SELECTED, (ULONGLONG)(ULONG_PTR)mp2);
}

void Stop_Counts(void)
{
  for (ULONG pane = 0; pane < 2; pane++) {
    count_generation[pane]++;
    if (count_tid[pane]) DosKillThread(count_tid[pane]);
    count_tid[pane] = 0;
  }
}

/* On the dialog's thread: the count starts on its own thread and the figure follows. */
static void Start_Count(HWND hwndDlg, ULONG id_box)
{
  ULONG pane = id_box == ID_SRC_FILES ? 0 : 1;
  ULONG generation = ++count_generation[pane] & 0x7FFFFFFF;
  if (count_tid[pane]) DosKillThread(count_tid[pane]);
  count_tid[pane] = 0;

  count_job *job = new count_job();
  job->hwndDlg = hwndDlg;
  job->pane = pane;
  job->generation = generation;
  Take_Filter(&job->filter);
  size_t room = 0;
  char text[TEXT_SIZE];
  if (Pane_Dir(id_box, job->dir)) {
    for (LONG num = Next_Selected(hwndDlg, id_box, LIT_FIRST); num >= 0; num = Next_Selected(hwndDlg, id_box, num)) {
      text[0] = 0;
      WinSendDlgItemMsg(hwndDlg, id_box, LM_QUERYITEMTEXT, MPFROM2LONG(num, TEXT_SIZE), MPFROMP(text));
      size_t len = strlen(text) + 1;
      if (job->used + len > room) {
        room = (room + len) * 2;
        char *grown = (char *)realloc(job->names, room);
        if (!grown) break;
        job->names = grown;
      }
      memcpy(job->names + job->used, text, len);
      job->used += len;
    }
  }
  if (!job->used) {
    delete job;
    Show_Count(hwndDlg, pane ? ID_DEST_SELECTED : ID_SRC_SELECTED, 0);
    return;
  }
  if (DosCreateThread(&count_tid[pane], Count_Thread, (ULONG_PTR)job, CREATE_READY, COUNT_STACK) != NO_ERROR) {
    count_tid[pane] = 0;
    Count_Thread((ULONG_PTR)job); /* no thread to be had: counted here, shown by its message */
  }
  /* a small selection's figure is shown before the dialog goes on */
  QMSG qmsg;
  for (ULONG waited = 0; waited < COUNT_WAIT_MS; waited++) {
    if (WinPeekMsg(hab, &qmsg, hwndDlg, WM_COUNTED, WM_COUNTED, PM_REMOVE)) {
      Show_Counted(hwndDlg, qmsg.mp1, qmsg.mp2);
      if ((ULONG)LONGFROMMP(qmsg.mp1) == ((generation << 1) | pane)) return;
      continue;
    }
    DosSleep(1);
  }
}

ULONGLONG Get_Selected_Mem(HWND hwndDlg, ULONG id_box)
{
  ULONG source = id_box == ID_SRC_FILES;
  if (!multi_thread) {
    Start_Count(hwndDlg, id_box);
    return 0;
  }
  /* the worker needs the figure itself, and may wait for it (Stop ends it) */
  ULONG pane = source ? 0 : 1;
  count_generation[pane]++;
  ULONGLONG total = 0;
  char dir[TEXT_SIZE];
  char text[TEXT_SIZE];
  walk_filter filter;
  Take_Filter(&filter);
  if (Pane_Dir(id_box, dir)) {
    for (LONG num = Next_Selected(hwndDlg, id_box, LIT_FIRST); num >= 0; num = Next_Selected(hwndDlg, id_box, num)) {
      text[0] = 0;
      WinSendDlgItemMsg(hwndDlg, id_box, LM_QUERYITEMTEXT, MPFROM2LONG(num, TEXT_SIZE), MPFROMP(text));
      total += Entry_Bytes(dir, text, &filter);
    }
  }
  Show_Count(hwndDlg, source ? ID_SRC_SELECTED : ID_DEST_SELECTED, total);
  return total;
}
