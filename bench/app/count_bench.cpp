// The selected-bytes count of a tree of 50,000 files (Get_Dir_Mem) against du -sb on the same
// tree. Prints both times and the ratio; the goal is a ratio of at most 2.
#include <cstdio>

#include "../bench.h"
#include "mivor.h"

int main(int argc, char** argv) {
  int files = argc > 1 ? atoi(argv[1]) : 50000;
  Bench_Drive drive;
  unsigned long long expected = 0;
  for (int i = 0; i < files; i++) {
    fs::path dir = drive.c("TREE") / ("D" + std::to_string(i / 1000)) / ("S" + std::to_string((i / 100) % 10));
    if (i % 100 == 0) fs::create_directories(dir);
    size_t bytes = static_cast<size_t>(i % 5000);
    Make_File(dir / ("F" + std::to_string(i) + ".DAT"), bytes);
    expected += bytes;
  }
  DosSetDefaultDisk(3);
  DosSetCurrentDir("\\");
  Get_Dir_Mem("TREE");  // both sides start with a warm cache

  Run_Tools({"du", "-sb", drive.c("TREE").string()});
  auto start = std::chrono::steady_clock::now();
  ULONGLONG total = Get_Dir_Mem("TREE");
  double mivor = Seconds_Since(start);
  double du = Run_Tools({"du", "-sb", drive.c("TREE").string()});

  std::printf("selected bytes of %d files: %llu (%s)\n", files, (unsigned long long)total,
              total == expected ? "right" : "WRONG");
  std::printf("Get_Dir_Mem %.3f s, du -sb %.3f s, ratio %.2f (goal <= 2)\n", mivor, du, mivor / du);
  return total == expected ? 0 : 1;
}
