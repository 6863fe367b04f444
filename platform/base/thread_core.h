// Per-thread platform state and the cooperative kill every blocking call of the platform honours.
//
// Each thread that touches the platform has one ThreadState. Every wait of the platform waits on
// the waiting thread's own condition variable ("one waiter per thread"): whoever changes what a
// thread waits for calls wake() on that thread. A kill marks the thread and wakes it; the thread
// then unwinds with KillUnwind from its next checkpoint, which the thread wrapper catches.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "pl/types.h"

namespace pl {

// Thrown through a killed thread's frames. Deliberately not a std::exception, so that no
// catch (const std::exception&) swallows it.
struct KillUnwind {};

class ThreadState {
 public:
  explicit ThreadState(TID tid) : tid_(tid) {}
  TID tid() const noexcept { return tid_; }

  bool killed() const noexcept { return killed_.load(std::memory_order_acquire); }
  void mark_killed() noexcept;  // sticky; wakes the thread
  void wake() noexcept;         // something this thread may wait for has changed

  std::mutex wait_mutex;
  std::condition_variable wait_cv;
  uint64_t wake_seq = 0;        // guarded by wait_mutex
  std::atomic<int> defer_kill{0};
  std::atomic<bool> has_wrapper{false};  // started by start_thread, so a kill has somewhere to unwind to

 private:
  TID tid_;
  std::atomic<bool> killed_{false};
};

// The calling thread's state; a thread the platform did not start (the program's main thread,
// a test's thread) gets one on first use.
ThreadState& self();
std::shared_ptr<ThreadState> find_thread(TID tid);
TID current_tid() noexcept;

// Throws KillUnwind when the calling thread has been killed and no DeferKill is active.
void checkpoint();

// Blocks the calling thread until pred() holds (true), the deadline passes (false) or the thread
// is killed (KillUnwind). pred runs without the thread's wait mutex held and may take other locks.
using Clock = std::chrono::steady_clock;
bool wait_until(const std::function<bool()>& pred, std::optional<Clock::time_point> deadline = std::nullopt);

// Holds back the kill while alive (destructors, noexcept regions, sections holding platform locks).
class DeferKill {
 public:
  DeferKill() noexcept : ts_(self()) { ts_.defer_kill.fetch_add(1); }
  ~DeferKill() { ts_.defer_kill.fetch_sub(1); }
  DeferKill(const DeferKill&) = delete;
  DeferKill& operator=(const DeferKill&) = delete;

 private:
  ThreadState& ts_;
};

// Subsystems that own per-thread resources (searches, queues, windows) register a hook that
// releases them when a thread ends, by return, DosExit or kill.
void add_thread_exit_hook(std::function<void(TID)> hook);
void run_thread_exit_hooks(TID tid) noexcept;

// Starts a platform thread running fn; the wrapper catches KillUnwind and runs the exit hooks.
// Returns the new thread's id, 0 when no thread could be created. before_start receives the id
// before the thread can run (so a caller's copy of it is in place when the thread looks).
TID start_thread(std::function<void()> fn, size_t stack_bytes, const std::function<void(TID)>& before_start = {});

// Ends the calling platform thread (as a kill of itself would); never returns.
[[noreturn]] void exit_current_thread();

}  // namespace pl
