/* The headless driver and the test API: no screen; tests find dialogs, press buttons, type,
 * pick list items and read every control's state. Each call acts through the same input path
 * a person's keys and clicks take, and waits (up to the timeout) for the target thread to
 * process what it caused. Timeouts are in milliseconds. */
#ifndef PL_HEADLESS_H
#define PL_HEADLESS_H

#include "pl/dos.h"
#include "pl/win.h"

PL_BEGIN_DECLS

/* Selects the headless driver for this process; call before WinInitialize. The screen is
 * cols x rows cells. (Programs otherwise choose the terminal driver when they run in one.) */
void PlhUseHeadless(int cols, int rows);

/* Waits until a top-level window with this title (or, with a null title, this dialog id) is
 * shown and ready for input; its handle, or 0 after the timeout. */
HWND PlhWaitDialog(PCSZ pszTitle, ULONG idDlg, ULONG timeoutMs);
/* Waits until the window no longer exists. */
BOOL PlhWaitClosed(HWND hwnd, ULONG timeoutMs);
/* Waits until the thread owning hwnd has handled everything queued for it and waits for input. */
BOOL PlhWaitIdle(HWND hwnd, ULONG timeoutMs);

/* Input, each as a person would give it; FALSE when it reached no window (hidden, covered by a
 * modal window, or no such control). */
BOOL PlhClick(HWND hwndDlg, ULONG idCtl);                  /* button 1 press and release on the control */
BOOL PlhClickAt(HWND hwnd, LONG x, LONG y);                /* window coordinates, pixels */
BOOL PlhRightClickAt(HWND hwnd, LONG x, LONG y);
BOOL PlhDoubleClickAt(HWND hwnd, LONG x, LONG y);
BOOL PlhClickItem(HWND hwndList, LONG index);              /* scrolls the item into view first */
BOOL PlhDoubleClickItem(HWND hwndList, LONG index);
BOOL PlhKey(ULONG vk, ULONG ch, ULONG kcFlags);            /* to the focus window */
BOOL PlhType(PCSZ pszText);                                /* UTF-8 characters to the focus window */
BOOL PlhChooseMenuItem(ULONG idItem);                      /* in the open popup menu */

/* Sessions. With a recorder set, DosStartSession starts nothing: it hands the request to the
 * recorder, which answers as DosStartSession would (a code, the session and process ids). A
 * recorded session has ended when the recorder returns, so DosSetSession fails for it at once.
 * Null restores the real session backends. For tests of what a program asks to start. */
typedef APIRET (*PLHSESSIONRECORDER)(const STARTDATA *psd, PULONG pidSession, PPID ppid);
void PlhRecordSessions(PLHSESSIONRECORDER recorder);

/* The window's picture as the terminal would show it: rows of UTF-8 text joined by "\n".
 * Answer: the length of the whole text (it is cut to fit the buffer). */
LONG PlhRender(HWND hwnd, PSZ pszBuf, ULONG cbBuf);

PL_END_DECLS

#endif
