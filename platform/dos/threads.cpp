// Threads as the control program offers them, over the per-thread kill core; also the calls
// that only wait (DosSleep) or sound (DosBeep).
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "dos/api.h"

namespace pl::dos {
namespace {

// The critical section holds no thread back: every platform structure has its own lock, and an
// extension called inside one must be free to start threads that run. Only the nesting is kept.
std::atomic<long> g_critsec_depth{0};

// The tone is the bell character, to a terminal on standard error.
void beep() {
  if (::isatty(STDERR_FILENO)) {
    ssize_t ignored = ::write(STDERR_FILENO, "\a", 1);
    (void)ignored;
  }
}

APIRET sleep_for(ULONG msec) {
  if (msec == 0) {
    ::sched_yield();
    pl::checkpoint();
    return NO_ERROR;
  }
  pl::wait_until([] { return false; }, pl::Clock::now() + std::chrono::milliseconds(msec));
  return NO_ERROR;
}

}  // namespace

}  // namespace pl::dos

using namespace pl::dos;

extern "C" APIRET DosCreateThread(PTID ptid, PFNTHREAD pfn, ULONG_PTR param, ULONG flag, ULONG cbStack) {
  return api_call([&]() -> APIRET {
    if (!ptid || !pfn) return ERROR_INVALID_PARAMETER;
    // No call resumes a suspended thread on this platform, so none is created suspended.
    if (flag & ~ULONG{STACK_SPARSE}) return ERROR_INVALID_PARAMETER;
    TID tid = pl::start_thread([pfn, param] { pfn(param); }, cbStack, [ptid](TID id) { *ptid = id; });
    if (tid == 0) {
      *ptid = 0;
      return ERROR_NOT_ENOUGH_MEMORY;
    }
    return NO_ERROR;
  });
}

extern "C" APIRET DosKillThread(TID tid) {
  return api_call([&]() -> APIRET {
    if (tid == pl::current_tid()) return ERROR_INVALID_THREADID;
    auto target = pl::find_thread(tid);
    // A thread the platform did not start has no wrapper to unwind to.
    if (!target || !target->has_wrapper) return ERROR_INVALID_THREADID;
    target->mark_killed();
    return NO_ERROR;
  });
}

extern "C" VOID DosExit(ULONG action, ULONG result) {
  pl::ThreadState& self = pl::self();
  if (action == EXIT_THREAD && self.has_wrapper) pl::exit_current_thread();
  // The process ends, as it does when its first thread leaves.
  std::fflush(nullptr);
  std::exit(static_cast<int>(result));
}

extern "C" APIRET DosEnterCritSec(void) {
  return api_call([&]() -> APIRET {
    ++g_critsec_depth;
    return NO_ERROR;
  });
}

extern "C" APIRET DosExitCritSec(void) {
  return api_call([&]() -> APIRET {
    long depth = g_critsec_depth.load();
    do {
      if (depth <= 0) return ERROR_CRITSEC_UNDERFLOW;
    } while (!g_critsec_depth.compare_exchange_weak(depth, depth - 1));
    return NO_ERROR;
  });
}

extern "C" APIRET DosSleep(ULONG msec) {
  return api_call([&] { return sleep_for(msec); });
}

extern "C" APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf) {
  if (iStart != QSV_MS_COUNT || iLast != QSV_MS_COUNT || !pBuf || cbBuf < sizeof(ULONG))
    return ERROR_INVALID_PARAMETER;
  using namespace std::chrono;
  *static_cast<ULONG*>(pBuf) =
      static_cast<ULONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  return NO_ERROR;
}

extern "C" APIRET DosBeep(ULONG frequency, ULONG duration) {
  return api_call([&]() -> APIRET {
    if (frequency < 0x25 || frequency > 0x7FFF) return ERROR_INVALID_FREQUENCY;
    beep();
    // The tone lasts its duration, and the caller waits for it.
    return sleep_for(duration);
  });
}
