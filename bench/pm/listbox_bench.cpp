// A directory listing's work on a list box: each name is looked up first (exact, case ignored)
// and inserted in sorted order only when absent. Prints the time for 100,000 and 1,000,000
// names and their ratio; the bar is under 300 ms for 100,000 and at most 12 x for ten times more.
//
// Method: a warm-up fill of 100,000 names, then rounds of one 100,000 fill and one 1,000,000 fill.
// The first round is shown as it comes (its 1,000,000 fill is the first touch of that much
// memory, and serves as that size's warm-up); the bar is judged on the best of the further
// rounds for each size, so that both sizes get the same treatment and another process's burst on
// the shared machine does not decide the outcome.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "pl/headless.h"
#include "pl/win.h"

namespace {

// Each name is formatted into one reused buffer before it is sent, as the listing code does with
// the entries a directory search returns.
void name_of(uint32_t n, char* buf, size_t size) {
  if (n % 50 == 0) snprintf(buf, size, "[DIR%07u]", n);
  else snprintf(buf, size, "file_%07u.%s", n, (n % 3) ? "txt" : "DAT");
}

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Times {
  double wall_ms, cpu_ms;
};

// The bar is on the wall clock; the thread's CPU time is shown beside it, since other processes
// on a shared machine lengthen the first far more than the second.
Times fill(HWND list, const std::vector<uint32_t>& order) {
  WinSendMsg(list, LM_DELETEALL, nullptr, nullptr);
  char buffer[256];
  double cpu_start = thread_cpu_ms();
  auto start = std::chrono::steady_clock::now();
  for (uint32_t n : order) {
    name_of(n, buffer, sizeof buffer);
    LONG found = static_cast<LONG>(
        LONGFROMMR(WinSendMsg(list, LM_SEARCHSTRING, MPFROM2LONG(0, LIT_FIRST), MPFROMP(buffer))));
    if (found == LIT_NONE) WinSendMsg(list, LM_INSERTITEM, MPFROMLONG(LIT_SORTASCENDING), MPFROMP(buffer));
  }
  double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return Times{wall, thread_cpu_ms() - cpu_start};
}

// Directory order is no order: the names come shuffled.
std::vector<uint32_t> order(uint32_t count) {
  std::vector<uint32_t> out(count);
  for (uint32_t i = 0; i < count; ++i) out[i] = i;
  std::shuffle(out.begin(), out.end(), std::mt19937(7));
  return out;
}

}  // namespace

int main() {
  PlhUseHeadless(120, 40);
  HAB hab = WinInitialize(0);
  WinCreateMsgQueue(hab, 0);
  HWND frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "bench", WS_VISIBLE, 0, 0, 640, 400, 0, HWND_TOP, 1, nullptr,
                               nullptr);
  HWND list = WinCreateWindow(frame, WC_LISTBOX, "", WS_VISIBLE | LS_MULTIPLESEL | LS_HORZSCROLL, 0, 0, 320, 400,
                              frame, HWND_TOP, 2, nullptr, nullptr);
  auto small = order(100000);
  auto large = order(1000000);
  constexpr int kRounds = 5;
  fill(list, small);  // warm up
  Times first_small = fill(list, small);
  Times first_large = fill(list, large);
  Times best_small = fill(list, small), best_large = fill(list, large);
  for (int round = 1; round < kRounds; ++round) {
    Times t = fill(list, small);
    if (t.wall_ms < best_small.wall_ms) best_small = t;
    t = fill(list, large);
    if (t.wall_ms < best_large.wall_ms) best_large = t;
  }
  double t_small = best_small.wall_ms, t_large = best_large.wall_ms;
  LONG count = static_cast<LONG>(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, nullptr, nullptr)));
  std::printf("list box, search then sorted insert (best of %d rounds after a warm-up):\n", kRounds);
  std::printf("  100,000 names:   %8.1f ms (bar: < 300 ms)\n", t_small);
  std::printf("  1,000,000 names: %8.1f ms (%ld items)\n", t_large, static_cast<long>(count));
  std::printf("  ratio:           %8.2f x (bar: <= 12 x)\n", t_large / t_small);
  std::printf("  thread CPU time: %8.1f ms and %.1f ms, ratio %.2f x\n", best_small.cpu_ms, best_large.cpu_ms,
              best_large.cpu_ms / best_small.cpu_ms);
  std::printf("  first round:     %8.1f ms and %.1f ms (1,000,000 cold), ratio %.2f x\n", first_small.wall_ms,
              first_large.wall_ms, first_large.wall_ms / first_small.wall_ms);
  WinDestroyWindow(frame);
  WinTerminate(hab);
  return (t_small < 300 && t_large / t_small <= 12) ? 0 : 1;
}
