// The two small dialogs every file operation asks through: the name prompt (352), which fills
// askbuffer, and the selection confirmation (384), which narrows a pane's selection.
#include "mivor.h"

MRESULT MyAskProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
  static ULONG modus;
  switch (msg) {
  case WM_INITDLG:
    modus = ((param *)PVOIDFROMMP(mp2))->modus;
    if (modus == ASK_ONE_ANSWER) WinEnableWindow(WinWindowFromID(hwndDlg, ID_ASK_ALL), FALSE);
    return MRFROMLONG(FALSE);
  case WM_COMMAND:
    switch (SHORT1FROMMP(mp1)) {
    case ID_ASK_ENTER:
      WinQueryDlgItemText(hwndDlg, ID_ASK_NAME, TEXT_SIZE, askbuffer);
      WinDismissDlg(hwndDlg, 1);
      break;
    case ID_ASK_CANCEL:
      WinDismissDlg(hwndDlg, 0);
      break;
    case ID_ASK_ALL:
      WinQueryDlgItemText(hwndDlg, ID_ASK_NAME, TEXT_SIZE, askbuffer);
      WinDismissDlg(hwndDlg, 2);
      break;
    }
    return 0;
  case WM_CLOSE:
    /* closed from the system menu: a Cancel, never the All that the default result would mean */
    WinDismissDlg(hwndDlg, 0);
    return 0;
  }
  return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}

/* Carries the entries selected in the confirmation list back into the pane. */
static void Take_Selection(HWND hwndDlg, HWND parent, ULONG id_box)
{
  nonewsel = 1;
  LONG num = Next_Selected(hwndDlg, ID_SEL_LIST, LIT_FIRST);
  while (num >= 0) {
    WinSendDlgItemMsg(hwndDlg, ID_SEL_LIST, LM_QUERYITEMTEXT, MPFROM2LONG(num, TEXT_SIZE), MPFROMP(buffer));
    /* two names differing only in case are two files here: the one confirmed is the one taken */
    LONG found = (LONG)LONGFROMMR(WinSendDlgItemMsg(
        parent, id_box, LM_SEARCHSTRING, MPFROM2LONG(LSS_CASESENSITIVE, LIT_FIRST), MPFROMP(buffer)));
    if (found < 0) break;
    WinSendDlgItemMsg(parent, id_box, LM_SELECTITEM, MPFROMLONG(found), MPFROMLONG(TRUE));
    num = Next_Selected(hwndDlg, ID_SEL_LIST, num);
  }
  nonewsel = 0;
  Get_Selected_Mem(parent, id_box);
}

MRESULT MySelProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
  static ULONG id_box;
  static ULONG modus;
  static HWND parent;
  switch (msg) {
  case WM_INITDLG: {
    param *request = (param *)PVOIDFROMMP(mp2);
    id_box = request->id_box;
    modus = request->modus;
    parent = WinQueryWindow(hwndDlg, QW_PARENT);
    WinSetDlgItemText(hwndDlg, ID_SEL_MASK, (PCSZ)Use_Attribute(hwndDlg, 2, 0));
    PCSZ command = modus == MODUS_COPY ? "Copy" : modus == MODUS_AIO ? "Aio" : modus == MODUS_MOVE ? "Move" : modus == MODUS_DUP ? "Dup" : "Delete";
    WinSetDlgItemText(hwndDlg, ID_SEL_DO, command);
    LONG num = Next_Selected(parent, id_box, LIT_FIRST);
    while (num >= 0) {
      WinSendDlgItemMsg(parent, id_box, LM_QUERYITEMTEXT, MPFROM2LONG(num, TEXT_SIZE), MPFROMP(buffer));
      LONG index = (LONG)LONGFROMMR(
          WinSendDlgItemMsg(hwndDlg, ID_SEL_LIST, LM_INSERTITEM, MPFROMLONG(LIT_SORTASCENDING), MPFROMP(buffer)));
      WinSendDlgItemMsg(hwndDlg, ID_SEL_LIST, LM_SELECTITEM, MPFROMLONG(index), MPFROMLONG(TRUE));
      num = Next_Selected(parent, id_box, num);
    }
    return MRFROMLONG(FALSE);
  }
  case WM_COMMAND:
    switch (SHORT1FROMMP(mp1)) {
    case ID_SEL_DO:
      /* with nothing confirmed there is nothing to do: an answer of Cancel, the pane untouched */
      if (Next_Selected(hwndDlg, ID_SEL_LIST, LIT_FIRST) < 0) {
        WinDismissDlg(hwndDlg, 0);
        break;
      }
      WinShowWindow(hwndDlg, FALSE);
      WinSendDlgItemMsg(parent, id_box, LM_SELECTITEM, MPFROMLONG(LIT_NONE), MPFROMLONG(FALSE));
      Take_Selection(hwndDlg, parent, id_box);
      WinDismissDlg(hwndDlg, 1);
      break;
    case ID_SEL_TREE:
      TreeView(hwndDlg, ID_SEL_LIST);
      break;
    case ID_SEL_CANCEL:
      WinDismissDlg(hwndDlg, 0);
      break;
    }
    return 0;
  case WM_CLOSE:
    WinDismissDlg(hwndDlg, 0);
    return 0;
  }
  return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}
