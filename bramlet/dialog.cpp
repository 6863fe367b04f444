/* The disk copy dialog, its worker thread, the stop request and the entry point Supp_Copy. */
#include "bramlet.h"

#define WORKER_STACK 4096

volatile TID multi_thread = 0;

/* The last worker started; kept after multi_thread is cleared, so that it can be waited for. */
static volatile TID worker_tid = 0;

/* Ends a worker and returns once it has: the module may be released, or its state reused, only
 * then. DosKillThread answers an error once the thread is gone. */
static VOID End_DLL_Thread(TID tid)
{
  if (tid == 0) return;
  while (DosKillThread(tid) == NO_ERROR) DosSleep(1);
}

static VOID Enable_Write(BOOL enable)
{
  WinEnableWindow(WinWindowFromID(wdlg, ID_WRITE), enable);
  WinEnableWindow(WinWindowFromID(wdlg, ID_VERIFY), enable);
}

VOID Start_DLL_Thread(ULONG_PTR fkt)
{
  HAB hab;
  HMQ hmq;
  if (multi_thread != 0) worker_tid = multi_thread;
  hab = WinInitialize(0);
  hmq = WinCreateMsgQueue(hab, 0);

  ((PFNPASS)fkt)();

  multi_thread = 0;
  /* Write is offered only while a complete image is held. */
  Enable_Write(gotSource ? TRUE : FALSE);
  if (choice == 2) {
    WinSendDlgItemMsg(wdlg, ID_READ, BM_CLICK, MPVOID, MPVOID);
  } else if (gotSource) {
    WinSendDlgItemMsg(wdlg, ID_WRITE, BM_CLICK, MPVOID, MPVOID);
    WinSendDlgItemMsg(wdlg, ID_VERIFY, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
    verify = 1;
  }
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}

TID Use_DLL_Thread_Funktion(PFNPASS fkt)
{
  APIRET rc;
  /* A worker still finishing its tail must be gone before the next one shares the module state. */
  End_DLL_Thread(worker_tid);
  worker_tid = 0;
  stop_thread = 0;
  /* The id is in multi_thread before the worker runs, so the worker's clearing of it comes after. */
  rc = DosCreateThread((PTID)&multi_thread, Start_DLL_Thread, (ULONG_PTR)fkt, 0, WORKER_STACK);
  if (rc != NO_ERROR) {
    multi_thread = 0;
    _DosError = (USHORT)rc;
    error(0);
    return 0;
  }
  if (multi_thread != 0) worker_tid = multi_thread;
  return multi_thread;
}

VOID Kill_Thread(HWND hwndDlg)
{
  (void)hwndDlg;
  stop_thread = 1;
  if (multi_thread != 0) {
    /* The worker stops after its current track; the drive and a partial image are released
     * after it has, so that nothing it still uses goes away under it and no failure of the
     * stop's making is reported. */
    End_DLL_Thread(worker_tid);
    worker_tid = 0;
    multi_thread = 0;
    Pass_Stopped(dHandle);
    Release_Drive();
    if (!gotSource) {
      Free_Image();
      Enable_Write(FALSE);
    }
  }
  WinSendDlgItemMsg(wdlg, ID_PROGRESS, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_RANGEVALUE),
                    MPFROMLONG(0));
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

static VOID Color_Progress(HWND hwndDlg)
{
  static const ULONG params[] = {PP_FOREGROUNDCOLOR,       PP_BACKGROUNDCOLOR,         PP_HILITEFOREGROUNDCOLOR,
                                 PP_HILITEBACKGROUNDCOLOR, PP_DISABLEDFOREGROUNDCOLOR, PP_DISABLEDBACKGROUNDCOLOR};
  ULONG blue = 0x000000FF;
  ULONG i;
  HWND slider = WinWindowFromID(hwndDlg, ID_PROGRESS);
  for (i = 0; i < sizeof params / sizeof params[0]; i++) WinSetPresParam(slider, params[i], sizeof blue, &blue);
}

MRESULT MyDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
  if (multi_thread != 0) {
    /* Closing the dialog during a pass is a Cancel: the pass stops, the dialog stays. */
    if ((msg == WM_COMMAND && SHORT1FROMMP(mp1) == ID_CANCEL) || msg == WM_CLOSE) {
      Kill_Thread(hwndDlg);
      return (MRESULT)0;
    }
    if (msg == WM_COMMAND || msg == WM_CONTROL) return (MRESULT)0;
    return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
  }

  switch (msg) {
  case WM_INITDLG:
    wdlg = hwndDlg;
    Center_Dialog(hwndDlg);
    Color_Progress(hwndDlg);
    WinSendDlgItemMsg(hwndDlg, ID_DRIVE, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP("A:"));
    WinSendDlgItemMsg(hwndDlg, ID_DRIVE, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP("B:"));
    WinSendDlgItemMsg(hwndDlg, ID_DRIVE, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
    WinSendDlgItemMsg(hwndDlg, ID_READ, BM_CLICK, MPVOID, MPVOID);
    return (MRESULT)0;

  case WM_COMMAND:
    switch (SHORT1FROMMP(mp1)) {
    case ID_OK:
      WinQueryDlgItemText(hwndDlg, ID_DRIVE, 3, drive);
      Use_DLL_Thread_Funktion(dskcpy);
      break;
    case ID_CANCEL:
      WinDismissDlg(hwndDlg, 1);
      break;
    default:
      break;
    }
    return (MRESULT)0;

  case WM_CONTROL:
    if (SHORT2FROMMP(mp1) == BN_CLICKED) {
      switch (SHORT1FROMMP(mp1)) {
      case ID_READ:
        choice = 1;
        break;
      case ID_WRITE:
        choice = 2;
        break;
      case ID_VERIFY:
        verify = SHORT1FROMMR(WinSendDlgItemMsg(hwndDlg, ID_VERIFY, BM_QUERYCHECK, MPVOID, MPVOID));
        break;
      default:
        break;
      }
      return (MRESULT)0;
    }
    /* Enter in the drive box presses the default button, as Enter does elsewhere in the dialog. */
    return WinDefDlgProc(hwndDlg, msg, mp1, mp2);

  case WM_CLOSE:
    Kill_Thread(hwndDlg);
    return (MRESULT)0;

  default:
    return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
  }
}

APIRET Supp_Copy(HMODULE hmodule, HWND hwndDlg, PSZ para, PVOID *fkt)
{
  (void)para;
  (void)fkt;
  wmain = hwndDlg;
  WinDlgBox(hwndDlg, hwndDlg, MyDlgProc, hmodule, DLG_DSKCPY, NULL);
  /* The module is released when this returns: no worker of it may still run, and the image
   * and the drive go with it. */
  End_DLL_Thread(worker_tid);
  worker_tid = 0;
  multi_thread = 0;
  Release_Drive();
  Free_Image();
  wdlg = 0;
  return 0;
}
