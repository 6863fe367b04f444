// How far a long copy, move or delete has come: bytes done of the selection's bytes, the rate and
// the time left, shown in the title of the status group box once the work has run a second. The
// status line itself keeps the catalogue's texts.
#include "mivor.h"

#define PROGRESS_AFTER_MS 1000  /* quick work shows no progress */
#define PROGRESS_EVERY_MS 250   /* the title changes at most this often */

static HWND progress_dlg;
static ULONG progress_box;
static ULONG progress_on;      /* 1 armed by the worker's start, 2 counting from the first file */
static ULONGLONG progress_total;
static ULONGLONG progress_done;
static ULONGLONG progress_pending; /* the file announced last, done when the next is announced */
static ULONG progress_start;
static ULONG progress_shown;
static ULONG progress_titled;

static VOID Progress_Within(ULONGLONG done, ULONGLONG size);

static ULONG Now_Ms(void)
{
  ULONG ms = 0;
  DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms, sizeof ms);
  return ms;
}

/* 1536 reads "1.5 KB": one decimal below ten units, none above. */
static void Bytes_Text(char *out, size_t size, ULONGLONG bytes)
{
  static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
  ULONG unit = 0;
  ULONGLONG scale = 1;
  while (unit < 4 && bytes >= scale * 1024) {
    scale *= 1024;
    unit++;
  }
  ULONGLONG tenths = bytes * 10 / scale;
  if (unit == 0 || tenths >= 100)
    snprintf(out, size, "%llu %s", (unsigned long long)((bytes + scale / 2) / scale), units[unit]);
  else
    snprintf(out, size, "%llu.%llu %s", (unsigned long long)(tenths / 10), (unsigned long long)(tenths % 10),
             units[unit]);
}

void Progress_Text(char *out, size_t size, ULONGLONG done, ULONGLONG total, ULONG elapsed_ms)
{
  char done_text[32], total_text[32], rate_text[32];
  if (done > total) total = done;
  Bytes_Text(done_text, sizeof done_text, done);
  Bytes_Text(total_text, sizeof total_text, total);
  ULONGLONG rate = elapsed_ms ? done * 1000 / elapsed_ms : 0;
  Bytes_Text(rate_text, sizeof rate_text, rate);
  if (rate == 0) {
    snprintf(out, size, "Status: %s of %s", done_text, total_text);
    return;
  }
  ULONGLONG left = (total - done + rate - 1) / rate;
  snprintf(out, size, "Status: %s of %s, %s/s, %llu:%02llu left", done_text, total_text, rate_text,
           (unsigned long long)(left / 60), (unsigned long long)(left % 60));
}

static void Show_Progress(ULONGLONG done)
{
  ULONG now = Now_Ms();
  if (now - progress_start < PROGRESS_AFTER_MS || now - progress_shown < PROGRESS_EVERY_MS) return;
  progress_shown = now;
  char text[TEXT_SIZE];
  Progress_Text(text, sizeof text, done, progress_total, now - progress_start);
  WinSetDlgItemText(progress_dlg, ID_STATUS_BOX, text);
  progress_titled = 1;
}

void Progress_Begin(HWND hwndDlg, ULONG id_box)
{
  progress_dlg = hwndDlg;
  progress_box = id_box;
  progress_titled = 0;
  progress_on = 1;
  PlSetCopyProgress(Progress_Within);
}

void Progress_File(PCSZ name)
{
  if (!progress_on) return;
  if (progress_on == 1) {
    /* the total is the selection as confirmed, and the time runs from the first file on */
    char text[32] = "";
    unsigned long long total = 0;
    WinQueryDlgItemText(progress_dlg, progress_box == ID_DEST_FILES ? ID_DEST_SELECTED : ID_SRC_SELECTED,
                        sizeof text, text);
    sscanf(text, "%llu", &total);
    progress_total = total;
    progress_done = progress_pending = 0;
    progress_start = progress_shown = Now_Ms();
    progress_on = 2;
  }
  progress_done += progress_pending;
  FILESTATUS3 info;
  progress_pending = DosQueryPathInfo(name, FIL_STANDARD, &info, sizeof info) == NO_ERROR ? info.cbFile : 0;
  Show_Progress(progress_done);
}

/* Inside one large file: the platform reports its copy's bytes now and then. */
static VOID Progress_Within(ULONGLONG done, ULONGLONG size)
{
  (void)size;
  if (progress_on == 2) Show_Progress(progress_done + (done < progress_pending ? done : progress_pending));
}

void Progress_End(HWND hwndDlg)
{
  PlSetCopyProgress(NULL);
  progress_on = 0;
  if (progress_titled) WinSetDlgItemText(hwndDlg, ID_STATUS_BOX, "Status");
  progress_titled = 0;
}
