// Messages between threads: sends served while waiting, modal dialogs on two threads, a worker
// killed inside its dialog, and the queue look-ahead the selection delay relies on.
#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>

#include "pl/dos.h"
#include "pm_fixture.h"

using namespace pmtest;
using namespace std::chrono_literals;

namespace {

// Control ids shared by the dialog templates, the tests' WinWindowFromID lookups and their clicks.
enum : USHORT { kOk = 1, kList = 10, kApply = 16 };
// kAskBack is sent to the main dialog. kAnswer, kOutOfMemory and kBroken go to WorkerWindowProc:
// the first returns 42 and the other two throw.
constexpr ULONG kAskBack = WM_USER + 1, kAnswer = WM_USER + 2, kOutOfMemory = WM_USER + 3, kBroken = WM_USER + 4;

// The list box takes multiple selections, so clicking a selected item again deselects it, which
// the peek test relies on.
const DLGITEMT kMainItems[] = {
    {WC_LISTBOX, "", kList, 4, 24, 80, 60, WS_VISIBLE | WS_TABSTOP | LS_MULTIPLESEL, nullptr},
    {WC_BUTTON, "~Apply", kApply, 96, 4, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, nullptr},
};
// The only control is a default OK button. Clicking it ends the dialog with DID_OK, which the
// tests expect as WinDlgBox's result.
const DLGITEMT kChildItems[] = {
    {WC_BUTTON, "OK", kOk, 4, 4, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, nullptr},
};
// Ids 200 and 201 are what the tests pass to WinDlgBox. "Main" and "Child" are the titles
// PlhWaitDialog looks for. The item counts 2 and 1 must match the arrays.
const DLGT kMain = {200, "Main", 2, 2, 200, 90, 0, FCF_TITLEBAR | FCF_SYSMENU, 2, kMainItems};
const DLGT kChild = {201, "Child", 100, 40, 60, 30, 0, FCF_TITLEBAR | FCF_SYSMENU, 1, kChildItems};
const DLGT* const kDialogs[] = {&kMain, &kChild};
// Registered under kTestModule in SetUp, so that WinDlgBox finds ids 200 and 201 there.
const PLRESOURCES kResources = {2, kDialogs, 0, nullptr, 0, nullptr};

// Written on the main dialog's thread and read by the test thread, so they are atomic. They are
// reset in SetUp because they outlive each test.
std::atomic<int> g_applied{0};
std::atomic<int> g_enters{0};
std::atomic<int> g_selects{0};
// -1 means the selection delay has not run. 0 means no double-click was queued, and 1 means one
// was.
std::atomic<int> g_pending_dblclk{-1};
// Set by the worker thread before it sends kAskBack, so MainProc knows whom to send back to.
std::atomic<HWND> g_worker_window{0};

MRESULT MainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == kApply) ++g_applied;
      return 0;
    case WM_CONTROL:
      if (SHORT1FROMMP(mp1) == kList && SHORT2FROMMP(mp1) == LN_SELECT) {
        ++g_selects;
        // The selection delay: wait, then look for a double-click already queued for the dialog.
        pl::wait_until([] { return false; }, pl::Clock::now() + 150ms);
        QMSG q;
        // PM_NOREMOVE only looks, so the double-click stays queued and is still dispatched after
        // this handler returns.
        g_pending_dblclk = WinPeekMsg(0, &q, hwnd, WM_BUTTON1DBLCLK, WM_BUTTON1DBLCLK, PM_NOREMOVE) ? 1 : 0;
      }
      if (SHORT1FROMMP(mp1) == kList && SHORT2FROMMP(mp1) == LN_ENTER) ++g_enters;
      return 0;
    // The sender sits blocked in WinSendMsg, so this nested send completes only if the waiting
    // thread serves incoming sends. The 42 that comes back is returned as 43.
    case kAskBack:
      // Answered by sending to the waiting sender's own window.
      return MRFROMLONG(LONGFROMMR(WinSendMsg(g_worker_window, kAnswer, 0, 0)) + 1);
  }
  // Every other message, and every command other than Apply's, falls through to the default dialog
  // procedure.
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// The throwing cases check that a failure inside the window procedure reaches the sender as a null
// result.
MRESULT WorkerWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == kAnswer) return MRFROMLONG(42);
  if (msg == kOutOfMemory) throw std::bad_alloc();
  if (msg == kBroken) throw std::runtime_error("broken");
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Each test starts with the Main dialog running modally on its own thread (main_), with dlg_ as
// its handle.
class ThreadsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    PlRegisterResources(kTestModule, &kResources);
    // Worker threads create windows of this class under HWND_OBJECT.
    WinRegisterClass(hab_, "TestWorker", WorkerWindowProc, 0, 0);
    g_applied = g_enters = g_selects = 0;
    g_pending_dblclk = -1;
    // Id 200 selects kMain, with no creation data and the desktop as owner.
    main_.start(MainProc, 200);
    dlg_ = PlhWaitDialog("Main", 0, kWait);
    ASSERT_NE(dlg_, 0u);
  }
  // The dialog is closed and awaited before the anchor block of WindowTest ends.
  void TearDown() override {
    WinPostMsg(dlg_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(PlhWaitClosed(dlg_, kWait));
    WindowTest::TearDown();
  }
  // Polls in 1 ms steps for up to 5 s. It returns quietly on timeout, so callers check the
  // condition again with EXPECT or ASSERT.
  static void wait_for(const std::function<bool()>& cond) {
    auto end = pl::Clock::now() + 5s;
    while (!cond() && pl::Clock::now() < end) pl::wait_until([] { return false; }, pl::Clock::now() + 1ms);
  }
  DialogThread main_;
  HWND dlg_ = 0;
};

TEST_F(ThreadsTest, WorkerSendsReachTheModalDialogAndItsSendsBackAreServed) {
  std::atomic<LONG> answer{0};
  std::atomic<LONG> count{0};
  std::atomic<bool> done{false};
  HWND list = WinWindowFromID(dlg_, kList);
  run_thread([&] {
    g_worker_window = WinCreateWindow(HWND_OBJECT, "TestWorker", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
    for (int i = 0; i < 500; ++i) {
      char text[16];
      // i = 0 gives "F499" and i = 499 gives "F000". Items arrive in descending order, so
      // LIT_SORTASCENDING must reorder them for "F000" to come first.
      snprintf(text, sizeof text, "F%03d", 499 - i);
      WinSendMsg(list, LM_INSERTITEM, MPFROMLONG(LIT_SORTASCENDING), MPFROMP(text));
    }
    count = LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, 0, 0));
    answer = LONGFROMMR(WinSendMsg(dlg_, kAskBack, 0, 0));
    done = true;
  });
  wait_for([&] { return done.load(); });
  ASSERT_TRUE(done);
  EXPECT_EQ(count.load(), 500);
  EXPECT_EQ(answer.load(), 43);
  char first[8];
  WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2LONG(0, sizeof first), first);
  EXPECT_STREQ(first, "F000");
}

TEST_F(ThreadsTest, WorkersDialogOverTheMainDialogLeavesTheMainDialogUsable) {
  DialogThread worker;
  // A null procedure with id 201 opens kChild owned by the main dialog, but on the worker's own
  // thread.
  worker.start(nullptr, 201, nullptr, dlg_);
  HWND child = PlhWaitDialog("Child", 0, kWait);
  ASSERT_NE(child, 0u);
  EXPECT_EQ(WinQueryWindow(child, QW_OWNER), dlg_);

  // Another thread's modal dialog blocks nothing of this one.
  ASSERT_TRUE(PlhClick(dlg_, kApply));
  EXPECT_EQ(g_applied.load(), 1);
  EXPECT_TRUE(WinIsWindow(0, child));

  ASSERT_TRUE(PlhClick(child, kOk));
  ASSERT_TRUE(PlhWaitClosed(child, kWait));
  wait_for([&] { return worker.ended.load(); });
  EXPECT_EQ(worker.result.load(), DID_OK);
}

TEST_F(ThreadsTest, NestedModalDialogBlocksItsOwnThreadOnly) {
  // A dialog opened on the main dialog's own thread (here from a subclass of it) takes that thread's input.
  std::atomic<ULONG> result{0};
  // A lambda passed as a PFNWP cannot capture, so the result slot and the previous procedure reach
  // it through statics.
  static std::atomic<ULONG>* out = &result;
  static PFNWP previous = nullptr;
  previous = WinSubclassWindow(dlg_, [](HWND h, ULONG m, MPARAM a, MPARAM b) -> MRESULT {
    if (m == WM_USER + 9) {
      *out = WinDlgBox(HWND_DESKTOP, h, nullptr, kTestModule, 201, nullptr);
      return 0;
    }
    return previous(h, m, a, b);
  });
  // Posted, not sent, so the nested WinDlgBox runs on the dialog's own thread from its loop, and
  // the test thread stays free to drive it.
  WinPostMsg(dlg_, WM_USER + 9, 0, 0);
  HWND child = PlhWaitDialog("Child", 0, kWait);
  ASSERT_NE(child, 0u);
  EXPECT_FALSE(PlhClick(dlg_, kApply));  // refused: the main dialog waits for its child
  EXPECT_EQ(g_applied.load(), 0);
  ASSERT_TRUE(PlhClick(child, kOk));
  ASSERT_TRUE(PlhWaitClosed(child, kWait));
  // Waits until the dialog's thread is idle again after the nested WinDlgBox has returned and
  // stored its result.
  ASSERT_TRUE(PlhWaitIdle(dlg_, kWait));
  EXPECT_EQ(result.load(), DID_OK);
  ASSERT_TRUE(PlhClick(dlg_, kApply));
  EXPECT_EQ(g_applied.load(), 1);
}

// The worker as the program starts it: a thread function that makes its own queue and window,
// then opens a dialog owned by the main dialog.
struct Worker {
  // owner is set before the thread starts. The other fields are written by the thread and polled
  // by the test.
  HWND owner = 0;
  std::atomic<HWND> window{0};
  std::atomic<bool> after_dialog{false};
  std::atomic<bool> cleaned_up{false};
};

VOID WorkerThread(ULONG_PTR param) {
  auto* worker = reinterpret_cast<Worker*>(param);
  struct CleanUp {  // runs as the kill unwinds the thread
    Worker* w;
    ~CleanUp() { w->cleaned_up = true; }
  } clean_up{worker};
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  worker->window = WinCreateWindow(HWND_OBJECT, "TestWorker", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
  // Blocks in the child dialog's modal loop until the test kills the thread.
  WinDlgBox(HWND_DESKTOP, worker->owner, nullptr, kTestModule, 201, nullptr);
  worker->after_dialog = true;  // never runs: the kill unwinds the modal loop
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}

TEST_F(ThreadsTest, KilledWorkerLosesItsDialogAndTheMainDialogStaysUsable) {
  Worker worker;
  worker.owner = dlg_;
  TID tid = 0;
  ASSERT_EQ(DosCreateThread(&tid, WorkerThread, reinterpret_cast<ULONG_PTR>(&worker), 0, 65536), NO_ERROR);
  HWND child = PlhWaitDialog("Child", 0, kWait);
  ASSERT_NE(child, 0u);
  // Proves that the thread is inside its modal loop and still serving sends before it is killed.
  EXPECT_EQ(LONGFROMMR(WinSendMsg(worker.window, kAnswer, 0, 0)), 42u);  // alive and serving sends in its loop
  ASSERT_EQ(DosKillThread(tid), NO_ERROR);
  ASSERT_TRUE(PlhWaitClosed(child, kWait));
  wait_for([&] { return !WinIsWindow(0, worker.window) && worker.cleaned_up; });
  EXPECT_FALSE(WinIsWindow(0, worker.window));
  EXPECT_TRUE(worker.cleaned_up);
  EXPECT_FALSE(worker.after_dialog);
  EXPECT_EQ(WinSendMsg(worker.window, kAnswer, 0, 0), nullptr);  // a dead window answers nothing
  // Once the thread has ended, its id is no longer valid, so a kill reports
  // ERROR_INVALID_THREADID.
  wait_for([&] { return DosKillThread(tid) == ERROR_INVALID_THREADID; });
  EXPECT_EQ(DosKillThread(tid), ERROR_INVALID_THREADID);  // the thread has ended

  ASSERT_TRUE(PlhClick(dlg_, kApply));
  EXPECT_EQ(g_applied.load(), 1);
}

TEST_F(ThreadsTest, SenderIsReleasedWhenTheReceiverIsKilled) {
  std::atomic<HWND> window{0};
  TID tid = run_thread([&] {
    window = WinCreateWindow(HWND_OBJECT, "TestWorker", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
    pl::wait_until([] { return false; });  // busy: never reads its queue
  });
  wait_for([&] { return window.load() != 0; });
  std::atomic<bool> returned{false};
  // Non-null start values, so a null afterwards shows that a result was really stored.
  std::atomic<MRESULT> got{MRFROMLONG(7)};
  run_thread([&] {
    got = WinSendMsg(window, kAnswer, 0, 0);
    returned = true;
  });
  // After 30 ms the sender must still be blocked on the receiver that never reads its queue.
  pl::wait_until([] { return false; }, pl::Clock::now() + 30ms);
  EXPECT_FALSE(returned);
  pl::find_thread(tid)->mark_killed();
  wait_for([&] { return returned.load(); });
  EXPECT_TRUE(returned);
  EXPECT_EQ(got.load(), nullptr);
}

TEST_F(ThreadsTest, AFailureInsideACallIsItsFailureResultAndAKillEndsTheCallerAtTheNextCall) {
  std::atomic<HWND> window{0};
  std::atomic<int> stage{0};
  std::atomic<MRESULT> out_of_memory{MRFROMLONG(7)}, broken{MRFROMLONG(7)};
  TID tid = run_thread([&] {
    window = WinCreateWindow(HWND_OBJECT, "TestWorker", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
    out_of_memory = WinSendMsg(window, kOutOfMemory, 0, 0);
    broken = WinSendMsg(window, kBroken, 0, 0);
    stage = 1;
    // The kill takes effect at this thread's next window call, so stage stays 1.
    pl::self().mark_killed();
    WinQueryWindowULong(window, QWL_STYLE);  // unwinds here
    stage = 2;
  });
  // Destroying the window is what shows the thread has ended.
  wait_for([&] { return stage.load() == 1 && !WinIsWindow(0, window); });  // its window goes at its end
  EXPECT_EQ(out_of_memory.load(), nullptr);
  EXPECT_EQ(broken.load(), nullptr);
  EXPECT_EQ(stage.load(), 1);
  wait_for([&] { return DosKillThread(tid) == ERROR_INVALID_THREADID; });
  EXPECT_EQ(stage.load(), 1);
}

TEST_F(ThreadsTest, PeekSeesAQueuedDoubleClickDuringTheSelectionDelay) {
  HWND list = WinWindowFromID(dlg_, kList);
  for (const char* t : {"[SUB]", "FILE.TXT", "ZETA"})
    WinSendMsg(list, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(t));

  // A single click on item 1 selects it. The delay finds no double-click queued (0), and no
  // LN_ENTER follows.
  ASSERT_TRUE(PlhClickItem(list, 1));
  EXPECT_EQ(g_selects.load(), 1);
  EXPECT_EQ(g_pending_dblclk.load(), 0);
  EXPECT_EQ(g_enters.load(), 0);

  ASSERT_TRUE(PlhClickItem(list, 1));  // deselects again (multiple selection)
  // Reset so that the 1 checked below can only come from the double-click's own selection.
  g_pending_dblclk = -1;
  // The first click selects item 0 and runs the delay, during which the second click is already
  // queued as WM_BUTTON1DBLCLK. It is then delivered and gives LN_ENTER.
  ASSERT_TRUE(PlhDoubleClickItem(list, 0));
  EXPECT_EQ(g_pending_dblclk.load(), 1);
  EXPECT_EQ(g_enters.load(), 1);
  EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), 0)), 0u);
}

}  // namespace
