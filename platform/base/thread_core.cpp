/*
 * Keeps one shared ThreadState per platform thread: a registry maps each TID to its state for
 * lookups by other threads, while a thread_local pointer gives each thread its own state without a
 * lock. start_thread registers the state before the pthread exists; thread_main installs it, runs
 * the body, absorbs KillUnwind, then runs the exit hooks and unregisters. wait_until and wake()
 * work together through wake_seq on the waiter's own mutex and condition variable.
 */
#include "base/thread_core.h"

#include <pthread.h>

#include <map>
#include <thread>
#include <vector>

namespace pl {
namespace {

std::mutex g_registry_mutex;
std::map<TID, std::shared_ptr<ThreadState>> g_threads;
std::atomic<TID> g_next_tid{1};

std::mutex g_hooks_mutex;
std::vector<std::function<void(TID)>> g_exit_hooks;

// The shared_ptr keeps the thread's own state alive even after unregister has dropped the
// registry's copy.
thread_local std::shared_ptr<ThreadState> t_self;

std::shared_ptr<ThreadState> register_new() {
  // Ids come from an atomic counter starting at 1, so start_thread can use 0 for failure.
  auto ts = std::make_shared<ThreadState>(g_next_tid.fetch_add(1));
  std::lock_guard lock(g_registry_mutex);
  g_threads[ts->tid()] = ts;
  return ts;
}

void unregister(TID tid) {
  std::lock_guard lock(g_registry_mutex);
  g_threads.erase(tid);
}

struct StartBlock {
  std::function<void()> fn;
  std::shared_ptr<ThreadState> ts;
};

void* thread_main(void* arg) {
  std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(arg));
  // Set before fn runs, so self() inside fn finds this state instead of registering a second one.
  t_self = start->ts;
  try {
    start->fn();
  } catch (const KillUnwind&) {
    // The thread was killed or called DosExit: its frames are unwound, nothing more to do here.
  }
  TID tid = t_self->tid();
  run_thread_exit_hooks(tid);
  unregister(tid);
  return nullptr;
}

}  // namespace

void ThreadState::mark_killed() noexcept {
  killed_.store(true, std::memory_order_release);
  wake();
}

void ThreadState::wake() noexcept {
  {
    std::lock_guard lock(wait_mutex);
    ++wake_seq;
  }
  wait_cv.notify_all();
}

ThreadState& self() {
  if (!t_self) t_self = register_new();
  return *t_self;
}

TID current_tid() noexcept { return self().tid(); }

std::shared_ptr<ThreadState> find_thread(TID tid) {
  std::lock_guard lock(g_registry_mutex);
  auto it = g_threads.find(tid);
  return it == g_threads.end() ? nullptr : it->second;
}

void checkpoint() {
  ThreadState& ts = self();
  // A nonzero defer_kill means some DeferKill is alive; the kill stays pending until the count
  // drops back to 0.
  if (ts.killed() && ts.defer_kill.load() == 0) throw KillUnwind{};
}

bool wait_until(const std::function<bool()>& pred, std::optional<Clock::time_point> deadline) {
  ThreadState& ts = self();
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard lock(ts.wait_mutex);
      // The sequence is read before pred() is tested: a wake() that lands between a false pred()
      // and the wait bumps wake_seq, so the wait returns at once instead of missing it.
      seen = ts.wake_seq;
    }
    checkpoint();
    if (pred()) return true;
    std::unique_lock lock(ts.wait_mutex);
    auto changed = [&] { return ts.wake_seq != seen || (ts.killed() && ts.defer_kill.load() == 0); };
    if (deadline) {
      // On timeout the predicate gets one last look, so a condition that came true right at the
      // deadline still returns true.
      if (!ts.wait_cv.wait_until(lock, *deadline, changed)) {
        lock.unlock();
        checkpoint();
        return pred();
      }
    } else {
      ts.wait_cv.wait(lock, changed);
    }
  }
}

void add_thread_exit_hook(std::function<void(TID)> hook) {
  std::lock_guard lock(g_hooks_mutex);
  g_exit_hooks.push_back(std::move(hook));
}

void run_thread_exit_hooks(TID tid) noexcept {
  std::vector<std::function<void(TID)>> hooks;
  {
    std::lock_guard lock(g_hooks_mutex);
    // Copied so the hooks run without g_hooks_mutex held; a hook that calls add_thread_exit_hook
    // does not deadlock.
    hooks = g_exit_hooks;
  }
  // Keeps a killed thread's checkpoints inside the hooks from throwing, so each hook finishes its
  // release.
  DeferKill defer;
  for (auto& hook : hooks) {
    try {
      hook(tid);
    } catch (...) {
      // A failing release must not keep the others from running.
    }
  }
}

TID start_thread(std::function<void()> fn, size_t stack_bytes, const std::function<void(TID)>& before_start) {
  auto start = std::make_unique<StartBlock>();
  start->fn = std::move(fn);
  start->ts = register_new();
  start->ts->has_wrapper = true;
  TID tid = start->ts->tid();
  // Runs before pthread_create, so the caller has stored the id before the new thread can read it.
  if (before_start) before_start(tid);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The platform's own frames (modal loops, copies) need more than the small stacks callers ask for.
  constexpr size_t kMinimumStack = 1u << 20;
  // For example, a request for 64 KiB gets 1 MiB, while 4 MiB stays 4 MiB.
  pthread_attr_setstacksize(&attr, stack_bytes < kMinimumStack ? kMinimumStack : stack_bytes);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t handle;
  int rc = pthread_create(&handle, &attr, thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // Without a thread nothing would unregister this state; the StartBlock is still owned here and
    // freed on return.
    unregister(tid);
    return 0;
  }
  // Ownership of the block passes to thread_main only once the thread exists.
  start.release();
  return tid;
}

void exit_current_thread() {
  ThreadState& ts = self();
  ts.mark_killed();
  throw KillUnwind{};
}

}  // namespace pl
