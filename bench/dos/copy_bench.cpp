// DosCopy of a 1 GiB file against cp on the same file system (MIVOR_BENCH_DIR or /tmp).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../bench.h"
#include "dos/drives.h"
#include "pl/dos.h"

// Times copying a file of mib MiB (1024 by default) with DosCopy against cp, both inside one
// scratch directory that is mapped as drive C:. The source is filled with seeded pseudo-random
// data. Five rounds then alternate one cp run and one DosCopy run, with a sync after each, and
// each tool keeps its fastest time. The run passes only when every DosCopy returned NO_ERROR and
// the copy has the source's size.
int main(int argc, char** argv) {
  long long mib = argc > 1 ? std::atoll(argv[1]) : 1024;
  Scratch_Dir scratch(Bench_Base());
  auto src = scratch.path / "source.bin";
  {
    std::vector<char> block(1 << 20);
    std::mt19937_64 rng(42);
    for (size_t i = 0; i < block.size(); i += 8) *reinterpret_cast<uint64_t*>(&block[i]) = rng();
    int fd = ::open(src.c_str(), O_WRONLY | O_CREAT, 0644);
    for (long long i = 0; i < mib; ++i) {
      // Stamps each 1 MiB block with its own index, so neighbouring blocks of the file differ.
      block[0] = static_cast<char>(i);
      if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) return 2;
    }
    ::close(fd);
  }
  ::setenv("MIVOR_DRIVES", ("C=" + scratch.path.string()).c_str(), 1);
  pl::dos::load_drive_map();

  auto dst_ours = scratch.path / "ours.bin";
  auto dst_cp = scratch.path / "cp.bin";
  APIRET rc = NO_ERROR;
  auto ours = [&] {
    fs::remove(dst_ours);
    // OR-ing the codes keeps any round's failure, so a single failed copy marks the whole result
    // as failed.
    rc |= DosCopy("C:\\SOURCE.BIN", "C:\\ours.bin", 0);
  };
  auto reference = [&] {
    fs::remove(dst_cp);
    Run_Tool({"cp", src.string(), dst_cp.string()});
  };
  ::sync();
  double t_ours = 1e9, t_cp = 1e9;
  for (int round = 0; round < 5; ++round) {  // interleaved, so both meet the same disk state
    t_cp = std::min(t_cp, Best_Of(1, reference));
    ::sync();
    t_ours = std::min(t_ours, Best_Of(1, ours));
    ::sync();
  }
  bool same = fs::file_size(dst_ours) == fs::file_size(src);
  std::printf("copy of %lld MiB: DosCopy %.3f s, cp %.3f s, ratio %.2f (goal <= 1.2)%s\n", mib, t_ours, t_cp,
              t_ours / t_cp, rc == NO_ERROR && same ? "" : "  COPY FAILED");
  return rc == NO_ERROR && same ? 0 : 1;
}
