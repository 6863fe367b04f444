/*
 * Tests the thread core's waits. A kill marked from another thread unwinds a wait whose predicate
 * never holds and runs the exit hooks within test::kKillEndsWithin. A wake releases a wait whose
 * predicate has become true, and a deadline ends a wait on its own.
 */
#include "base/thread_core.h"
#include "kill_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace std::chrono_literals;

TEST(ThreadCore, KillUnwindsABlockedWaitAndRunsExitHooks) {
  // These are static so that the hook, a lambda without captures, can reach them.
  static std::atomic<TID> released{0};
  static std::atomic<bool> after_wait{false};
  pl::add_thread_exit_hook([](TID tid) { released = tid; });

  std::atomic<bool> waiting{false};
  TID tid = pl::start_thread(
      [&] {
        waiting = true;
        pl::wait_until([] { return false; });
        after_wait = true;  // never reached: the kill unwinds the wait
      },
      0);
  ASSERT_NE(tid, 0u);
  while (!waiting) std::this_thread::sleep_for(1ms);
  // waiting is set just before wait_until, so this extra pause lets the thread get inside the wait
  // before the kill.
  std::this_thread::sleep_for(5ms);

  auto start = std::chrono::steady_clock::now();
  pl::find_thread(tid)->mark_killed();
  while (released != tid && std::chrono::steady_clock::now() - start < 2s) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(released.load(), tid);
  EXPECT_LT(std::chrono::steady_clock::now() - start, test::kKillEndsWithin);
  EXPECT_FALSE(after_wait);
}

TEST(ThreadCore, WakeReleasesAWaitWhosePredicateBecameTrue) {
  std::atomic<bool> flag{false};
  std::atomic<bool> done{false};
  TID tid = pl::start_thread(
      [&] {
        pl::wait_until([&] { return flag.load(); });
        done = true;
      },
      0);
  std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(done);
  // The flag is set before the wake, so the woken wait sees its predicate true.
  flag = true;
  pl::find_thread(tid)->wake();
  for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(done);
}

TEST(ThreadCore, DeadlinePassesWithoutWake) {
  auto start = std::chrono::steady_clock::now();
  bool met = pl::wait_until([] { return false; }, pl::Clock::now() + 20ms);
  EXPECT_FALSE(met);
  // The wait must last at least until its deadline.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}
