// A search over a directory of 100,000 files (name, size and attributes of each) against
// find DIR -maxdepth 1 -printf '%s %y %f\n' on the same directory.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "../bench.h"
#include "dos/drives.h"
#include "pl/dos.h"

// Times listing a directory of files (100,000 by default) with DosFindFirst and DosFindNext
// against find on the same directory, which is mapped under drive C:. Every seventh file gets its
// own path as content, so the listing shows a mix of sizes. Each entry is formatted like find's
// -printf line and written to /dev/null. Both sides run once to warm the cache and then keep the
// best of five runs. The run passes only when the count equals the number of files plus two.
int main(int argc, char** argv) {
  int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  Scratch_Dir scratch(Bench_Base());
  auto dir = scratch.path / "many";
  fs::create_directories(dir);
  for (int i = 0; i < files; ++i) {
    std::string name = (dir / ("file" + std::to_string(i) + ".dat")).string();
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT, 0644);
    if (i % 7 == 0) (void)::write(fd, name.data(), name.size());
    ::close(fd);
  }
  ::setenv("MIVOR_DRIVES", ("C=" + scratch.path.string()).c_str(), 1);
  pl::dos::load_drive_map();

  int out = ::open("/dev/null", O_WRONLY);
  size_t listed = 0;
  auto ours = [&] {
    std::string text;
    HDIR h = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    APIRET rc = DosFindFirst("C:\\MANY\\*.*", &h, 0x37, &buf, sizeof buf, &count, FIL_STANDARD);
    listed = 0;
    while (rc == NO_ERROR) {
      char line[300];
      int n = std::snprintf(line, sizeof line, "%llu %c %s\n", static_cast<unsigned long long>(buf.cbFile),
                            (buf.attrFile & FILE_DIRECTORY) ? 'd' : 'f', buf.achName);
      text.append(line, static_cast<size_t>(n));
      // Flushes once the buffer passes 64 KiB, so write calls stay few and the string stays small.
      if (text.size() > 65536) {
        (void)::write(out, text.data(), text.size());
        text.clear();
      }
      // Counts every entry the search returns, "." and ".." included, which is why the pass check
      // at the end expects files + 2.
      ++listed;
      rc = DosFindNext(h, &buf, sizeof buf, &count);
    }
    (void)::write(out, text.data(), text.size());
    DosFindClose(h);
  };
  auto reference = [&] { Run_Tool({"find", dir.string(), "-maxdepth", "1", "-printf", "%s %y %f\n"}); };

  ours();
  reference();  // both with a warm cache
  double t_ours = Best_Of(5, ours);
  double t_find = Best_Of(5, reference);
  std::printf("find over %d files: DosFindFirst/Next %.3f s (%zu entries), find %.3f s, ratio %.2f (goal <= 1.5)\n",
              files, t_ours, listed, t_find, t_ours / t_find);
  ::close(out);
  return listed == static_cast<size_t>(files) + 2 ? 0 : 1;  // with "." and ".."
}
