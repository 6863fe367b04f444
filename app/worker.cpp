// The one worker thread that runs the long commands, its start and its end by Stop, and the
// locking of the main dialog's commands while it runs.
#include "mivor.h"

#define FIRST_LOCKED 256
#define LAST_LOCKED 289
#define WORKER_STACK 32768

void Use_Thread_Funktion(void (*fkt)(HWND, ULONG), HWND DlgWin, ULONG DlgLong)
{
  static thread_para para;
  para.DlgWin = DlgWin;
  para.DlgLong = DlgLong;
  para.fkt = fkt;
  /* a worker that cannot start leaves the dialog usable rather than locked with no one to unlock it */
  if (DosCreateThread(&multi_thread, Start_Thread, (ULONG_PTR)&para, CREATE_READY, WORKER_STACK) != NO_ERROR) {
    multi_thread = 0;
    Enable_Controls(DlgWin);
  }
}

void Start_Thread(ULONG_PTR para)
{
  WinCreateMsgQueue(hab, 0);
  thread_para *start = (thread_para *)para;
  HWND DlgWin = start->DlgWin;
  ULONG DlgLong = start->DlgLong;
  void (*fkt)(HWND, ULONG) = start->fkt;
  if (fkt == Advanced_Copy) Progress_Begin(DlgWin, ID_SRC_FILES);
  else if (fkt == Delete) Progress_Begin(DlgWin, DlgLong);
  fkt(DlgWin, DlgLong);
  Progress_End(DlgWin);
  /* unlocked before the dialog may start the next worker, which could lock them again */
  Enable_Controls(DlgWin);
  multi_thread = 0;
  DosExit(EXIT_THREAD, 0);
}

void Kill_Thread(HWND hwndDlg)
{
  DosKillThread(multi_thread);
  Progress_End(hwndDlg);
  /* a worker stopped inside the confirmation dialog leaves the selection count held back */
  nonewsel = 0;
  Enable_Controls(hwndDlg);
  multi_thread = 0;
}

void Disable_Controls(HWND hwndDlg)
{
  for (ULONG id = FIRST_LOCKED; id <= LAST_LOCKED; id++) WinEnableWindow(WinWindowFromID(hwndDlg, id), FALSE);
  WinEnableWindow(WinWindowFromID(hwndDlg, ID_STOP), TRUE);
  Set_Src_Field(hwndDlg);
  Set_Dest_Field(hwndDlg);
}

void Enable_Controls(HWND hwndDlg)
{
  for (ULONG id = FIRST_LOCKED; id <= LAST_LOCKED; id++) WinEnableWindow(WinWindowFromID(hwndDlg, id), TRUE);
  WinEnableWindow(WinWindowFromID(hwndDlg, ID_STOP), FALSE);
  WinEnableWindow(WinWindowFromID(hwndDlg, ID_SRC_INFO), FALSE);
  WinEnableWindow(WinWindowFromID(hwndDlg, ID_DEST_INFO), FALSE);
  Set_Src_Field(hwndDlg);
  Set_Dest_Field(hwndDlg);
}
