// How long DosKillThread takes to end a thread: one asleep in DosSleep, and one inside DosCopy of a
// large file (which must also remove its unfinished target). The time runs from the kill until
// the thread is gone; the goal is a few milliseconds. Prints the median, the 90th percentile and
// the worst of many kills, and fails when the median of either case passes 5 ms.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "../bench.h"
#include "base/thread_core.h"
#include "dos/drives.h"
#include "pl/dos.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::atomic<bool> g_started{false};

void sleep_long(ULONG_PTR) {
  g_started = true;
  DosSleep(600000);
}

void copy_large(ULONG_PTR) {
  g_started = true;
  DosCopy("C:\\HUGE.BIN", "C:\\OUT", DCPY_EXISTING);
}

// Starts body, lets it run for `after`, kills it and answers how long the thread took to go, in
// milliseconds; a negative answer when the thread could not be started or outlived 5 seconds.
double kill_after(void (*body)(ULONG_PTR), std::chrono::milliseconds after) {
  g_started = false;
  TID tid = 0;
  if (DosCreateThread(&tid, body, 0, 0, 65536) != NO_ERROR) return -1;
  while (!g_started) std::this_thread::sleep_for(100us);
  std::this_thread::sleep_for(after);
  auto start = Clock::now();
  if (DosKillThread(tid) != NO_ERROR) return -1;
  while (pl::find_thread(tid)) {
    if (Clock::now() - start > 5s) return -1;
    std::this_thread::sleep_for(20us);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Spread {
  double median, p90, worst;
};

Spread spread(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return Spread{ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back()};
}

}  // namespace

int main() {
  Scratch_Dir scratch(Bench_Base());
  // A sparse 4 GiB source: reading it costs no disk, and no copy of it ends within the wait below.
  int fd = ::open((scratch.path / "huge.bin").c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd < 0 || ::ftruncate(fd, 4ll << 30) != 0) return 2;
  ::close(fd);
  fs::create_directory(scratch.path / "out");
  ::setenv("MIVOR_DRIVES", ("C=" + scratch.path.string()).c_str(), 1);
  pl::dos::load_drive_map();

  bool ok = true;
  auto measure = [&](const char* what, void (*body)(ULONG_PTR), int runs) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      double t = kill_after(body, 30ms);
      if (t < 0) {
        std::printf("%s: the thread could not be started or did not end\n", what);
        ok = false;
        return;
      }
      ms.push_back(t);
    }
    Spread s = spread(ms);
    std::printf("kill %-26s median %6.2f ms, 90%% %6.2f ms, worst %6.2f ms over %d (goal: median <= 5 ms)\n", what,
                s.median, s.p90, s.worst, runs);
    ok = ok && s.median <= 5;
  };
  measure("during DosSleep:", sleep_long, 40);
  measure("during DosCopy of 4 GiB:", copy_large, 20);
  if (!fs::is_empty(scratch.path / "out")) {
    std::printf("a killed copy left a file in the target directory\n");
    ok = false;
  }
  return ok ? 0 : 1;
}
