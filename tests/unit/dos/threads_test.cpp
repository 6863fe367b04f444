/*
 * Checks the thread calls on real threads: creation, kill, exit, critical sections, sleep and
 * beep. The worker functions report through the atomics at namespace scope, and each test learns
 * that a thread has finished by calling ended(), which polls pl::find_thread until the thread's
 * record is gone. The tests share these globals, so each test that reads g_stage sets it to 0
 * first.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include "base/thread_core.h"
#include "pl/dos.h"
#include "tests/unit/base/kill_time.h"
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

std::atomic<TID> g_seen_tid{0};
std::atomic<TID> g_stored_tid{0};
std::atomic<int> g_stage{0};

// The param points at the variable DosCreateThread filled in, so the stored value shows the id was
// written before this body ran.
void record_tid(ULONG_PTR param) {
  g_seen_tid = pl::current_tid();
  g_stored_tid = *reinterpret_cast<TID*>(param);
}

void sleep_forever(ULONG_PTR) {
  g_stage = 1;
  DosSleep(600000);
  g_stage = 2;  // never reached
}

void exit_early(ULONG_PTR) {
  g_stage = 1;
  DosExit(EXIT_THREAD, 0);
  g_stage = 2;  // never reached
}

// Returns true as soon as find_thread no longer knows tid, polling every 100 microseconds, and
// false once `within` has passed.
bool ended(TID tid, std::chrono::milliseconds within) {
  auto until = std::chrono::steady_clock::now() + within;
  while (pl::find_thread(tid)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(100us);
  }
  return true;
}

}  // namespace

TEST(Threads, TheIdIsInPlaceBeforeTheThreadRuns) {
  // Static, so the address handed to the thread stays valid even when an assertion ends the test
  // early.
  static TID tid = 0;
  ASSERT_EQ(DosCreateThread(&tid, record_tid, reinterpret_cast<ULONG_PTR>(&tid), 0, 4096), NO_ERROR);
  ASSERT_TRUE(ended(tid, 2s));
  EXPECT_EQ(g_seen_tid.load(), tid);
  EXPECT_EQ(g_stored_tid.load(), tid);
  TID other;
  // Suspended creation is refused, and so is a null id pointer.
  EXPECT_EQ(DosCreateThread(&other, record_tid, 0, CREATE_SUSPENDED, 4096), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosCreateThread(nullptr, record_tid, 0, 0, 4096), ERROR_INVALID_PARAMETER);
}

TEST(Threads, AKillEndsASleepWithinMilliseconds) {
  g_stage = 0;
  TID tid;
  ASSERT_EQ(DosCreateThread(&tid, sleep_forever, 0, 0, 32768), NO_ERROR);
  while (g_stage == 0) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(5ms);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(DosKillThread(tid), NO_ERROR);
  ASSERT_TRUE(ended(tid, 2s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, test::kKillEndsWithin);
  // Stage still 1 means the sleep never returned.
  EXPECT_EQ(g_stage.load(), 1);
  EXPECT_EQ(DosKillThread(tid), ERROR_INVALID_THREADID);
}

TEST(Threads, ExitEndsOnlyTheCallingThread) {
  g_stage = 0;
  TID tid;
  ASSERT_EQ(DosCreateThread(&tid, exit_early, 0, 0, 0), NO_ERROR);
  ASSERT_TRUE(ended(tid, 2s));
  // The test itself goes on running, so DosExit ended only the worker, and stage 1 shows the
  // worker's code after DosExit never ran.
  EXPECT_EQ(g_stage.load(), 1);
}

TEST(Threads, KillRefusesThreadsWithoutAWrapper) {
  // Only threads made by DosCreateThread can be killed: this test thread and a std::thread are
  // refused, like an unknown id.
  EXPECT_EQ(DosKillThread(pl::current_tid()), ERROR_INVALID_THREADID);  // itself
  EXPECT_EQ(DosKillThread(999999), ERROR_INVALID_THREADID);
  TID outsider = 0;
  std::thread t([&] { outsider = pl::current_tid(); });
  t.join();
  EXPECT_EQ(DosKillThread(outsider), ERROR_INVALID_THREADID);
}

TEST(Threads, ACriticalSectionHoldsNoNewThreadBack) {
  // Entries nest. Two exits balance two entries, and a third exit underflows, as the end of the
  // test shows.
  ASSERT_EQ(DosEnterCritSec(), NO_ERROR);
  ASSERT_EQ(DosEnterCritSec(), NO_ERROR);
  static std::atomic<bool> ran{false};
  TID tid;
  ASSERT_EQ(DosCreateThread(&tid, [](ULONG_PTR) { ran = true; }, 0, 0, 0), NO_ERROR);
  ASSERT_TRUE(ended(tid, 2s));
  EXPECT_TRUE(ran);
  EXPECT_EQ(DosExitCritSec(), NO_ERROR);
  EXPECT_EQ(DosExitCritSec(), NO_ERROR);
  EXPECT_EQ(DosExitCritSec(), ERROR_CRITSEC_UNDERFLOW);
}

TEST(Threads, SleepAndBeepWaitTheirTime) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DosSleep(30), NO_ERROR);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  EXPECT_EQ(DosSleep(0), NO_ERROR);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(DosBeep(1380, 20), NO_ERROR);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
  // A frequency of 10 is refused, while 1380 is accepted.
  EXPECT_EQ(DosBeep(10, 20), ERROR_INVALID_FREQUENCY);
}
