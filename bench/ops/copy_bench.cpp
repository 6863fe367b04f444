// Mivor's copy against the system's own tools on the same data: a tree of 10,000 small files
// against cp -r (bar 1.5 x), one 1 GiB file against cp (bar 1.2 x), and the tree copy with the
// terminal driver attached under tmux against the headless run (bar 1.05 x), both counting the
// progress of every file as the Copy command does. Each Mivor run is a
// process of its own: the real main dialog with its status line, and CopyAll on the worker.
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <thread>

#include "../bench.h"
#include "mivor.h"
#include "pl/headless.h"
#include "tmux_harness.h"

namespace {

constexpr int kFiles = 10000;
// Each figure is the best of its runs. A tree copy lasts a fifth of a second, and on a shared
// two-core virtual machine single runs of either tool vary by up to twice that, so the tree is
// copied more often than the big file.
constexpr int kTreeRuns = 5;
constexpr int kRuns = 3;
constexpr size_t kBigFile = 1ull << 30;

double g_seconds = -1;
double g_cpu_seconds = -1;
APIRET g_rc = 0;
// The copy's end, waited for without polling: a waiter waking every millisecond would take the
// worker's core from it a thousand times a second on a busy machine.
std::mutex g_done_mutex;
std::condition_variable g_done;

double Thread_Cpu_Seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void Map_Drives(const fs::path& root) {
  std::string map = "C=" + (root / "C").string() + ";D=" + (root / "D").string() + ";E=" + (root / "E").string();
  setenv("MIVOR_DRIVES", map.c_str(), 1);
}

// The work function: what Copy runs for one selected directory entry.
void Bench_Copy(HWND hwndDlg, ULONG which)
{
  DosSetDefaultDisk(3);
  DosSetCurrentDir("\\");
  PCSZ dir = which ? "BIG" : "TREE";
  double cpu = Thread_Cpu_Seconds();
  auto start = std::chrono::steady_clock::now();
  // As the Copy command does: every file counted for the progress title.
  Progress_Begin(hwndDlg, ID_SRC_FILES);
  g_rc = CopyAll(hwndDlg, dir, dir, "D:\\", 1);
  Progress_End(hwndDlg);
  double seconds = Seconds_Since(start);
  std::lock_guard lock(g_done_mutex);
  g_cpu_seconds = Thread_Cpu_Seconds() - cpu;
  g_seconds = seconds;
  g_done.notify_all();
}

void Clear(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
}

// One Mivor run in this process, with the driver the process gets; the seconds go to `out`.
// The destination is emptied here, just before the copy starts, as it is just before cp starts:
// on this virtual machine memory freed by a deletion goes back to the host within seconds, and a
// copy that starts later finds its page cache costlier to fill (the kernel's memset and memcpy
// then take several times as long). Both tools start equally soon after the deletion.
int Run_Once(const fs::path& root, ULONG which, const std::string& out) {
  Map_Drives(root);
  PlRegisterResources(0, &PlModuleResources);
  std::thread program([] {
    char name[] = "E:\\MIVOR";
    char* argv[] = {name, nullptr};
    Mivor_Main(1, argv);
  });
  while (!wmain) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Clear(root / "D");
  Use_Thread_Funktion(Bench_Copy, wmain, which);
  {
    std::unique_lock lock(g_done_mutex);
    g_done.wait(lock, [] { return g_seconds >= 0; });
  }
  while (multi_thread) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  WinPostMsg(wmain, WM_CLOSE, MPVOID, MPVOID);
  program.join();
  std::ofstream(out + ".cpu") << g_cpu_seconds << "\n";
  Write_Result(out, g_rc ? -1.0 : g_seconds);
  return g_rc ? 1 : 0;
}

double Headless_Run(const std::string& self, const fs::path& root, const char* which, const std::string& out) {
  // Output to /dev/null: the child gets the headless driver.
  if (Run_Tools({self, "--run", root.string(), which, out}) < 0) return -1;
  return Read_Result(out, std::chrono::seconds(5));
}

double Tty_Run(const std::string& self, const fs::path& root, const std::string& out) {
  e2e::TmuxSession session({self, "--run", root.string(), "tree", out}, e2e::sized(132, 50));
  if (!session.started()) return -1;
  return Read_Result(out, std::chrono::seconds(600));
}

void Make_Tree(const fs::path& tree) {
  std::mt19937 rng(7);
  std::string data(8192, 'x');
  for (auto& c : data) c = static_cast<char>(rng());
  for (int i = 0; i < kFiles; i++) {
    fs::path dir = tree / ("D" + std::to_string(i / 100));
    if (i % 100 == 0) fs::create_directories(dir);
    std::ofstream(dir / ("F" + std::to_string(i) + ".DAT"), std::ios::binary).write(data.data(), rng() % 8192);
  }
}

void Make_Big(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::mt19937_64 rng(11);
  std::vector<uint64_t> block((8u << 20) / sizeof(uint64_t));
  std::ofstream out(file, std::ios::binary);
  for (size_t done = 0; done < kBigFile; done += block.size() * sizeof(uint64_t)) {
    for (auto& w : block) w = rng();
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * sizeof(uint64_t)));
  }
}

// The worker's CPU time in the run just read: beside the wall clock it tells work from waiting.
double Worker_Cpu(const std::string& out) {
  double cpu = -1;
  std::ifstream(out + ".cpu") >> cpu;
  std::remove((out + ".cpu").c_str());
  return cpu;
}

struct Best {
  double tool = 1e9, mivor = 1e9;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--run") == 0)
    return Run_Once(argv[2], std::strcmp(argv[3], "big") == 0, argv[4]);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  bool with_tty = !(argc > 1 && std::strcmp(argv[1], "--no-tty") == 0);

  Bench_Drive drive;  // a temporary folder under /tmp, removed at the end
  fs::path root = drive.root;
  fs::path dest = root / "D";
  fs::create_directories(dest);
  fs::copy_file(fs::path(self).parent_path() / "mivor.tic", root / "E" / "MIVOR.TIC");
  std::string out = (root / "result").string();
  Make_Tree(root / "C" / "TREE");

  Best tree, tty;
  Run_Tools({"cp", "-r", (root / "C" / "TREE").string(), (dest / "WARM").string()});  // a warm cache for both
  for (int i = 0; i < kTreeRuns; i++) {
    Clear(dest);
    double cp = Run_Tools({"cp", "-r", (root / "C" / "TREE").string(), (dest / "TREE").string()});
    double mivor = Headless_Run(self, root, "tree", out);
    if (mivor < 0 || fs::recursive_directory_iterator(dest / "TREE") == fs::recursive_directory_iterator()) {
      std::fprintf(stderr, "the Mivor copy of the tree failed\n");
      return 1;
    }
    std::printf("tree run %d: cp -r %.3f s, Mivor headless %.3f s (worker CPU %.3f s)\n", i + 1, cp, mivor,
                Worker_Cpu(out));
    std::fflush(stdout);
    tree.tool = std::min(tree.tool, cp);
    tree.mivor = std::min(tree.mivor, mivor);
    if (with_tty) {
      double t = Tty_Run(self, root, out);
      if (t < 0) {
        std::fprintf(stderr, "the Mivor copy under tmux failed\n");
        return 1;
      }
      std::printf("tree run %d: Mivor with the terminal driver under tmux %.3f s (worker CPU %.3f s)\n", i + 1, t,
                  Worker_Cpu(out));
      tty.mivor = std::min(tty.mivor, t);
    }
  }
  Clear(dest);
  std::error_code ec;
  fs::remove_all(root / "C" / "TREE", ec);

  Best big;
  Make_Big(root / "C" / "BIG" / "BIG.DAT");
  Run_Tools({"cp", (root / "C" / "BIG" / "BIG.DAT").string(), (dest / "WARM.DAT").string()});
  for (int i = 0; i < kRuns; i++) {
    Clear(dest);
    double cp = Run_Tools({"cp", (root / "C" / "BIG" / "BIG.DAT").string(), (dest / "BIG.DAT").string()});
    double mivor = Headless_Run(self, root, "big", out);
    if (mivor < 0 || fs::file_size(dest / "BIG" / "BIG.DAT") != kBigFile) {
      std::fprintf(stderr, "the Mivor copy of the big file failed\n");
      return 1;
    }
    std::printf("1 GiB run %d: cp %.3f s, Mivor headless %.3f s\n", i + 1, cp, mivor);
    std::fflush(stdout);
    big.tool = std::min(big.tool, cp);
    big.mivor = std::min(big.mivor, mivor);
  }

  std::printf("tree of %d small files: cp -r %.3f s, Mivor %.3f s, ratio %.2f (bar 1.50)\n", kFiles, tree.tool,
              tree.mivor, tree.mivor / tree.tool);
  std::printf("one 1 GiB file: cp %.3f s, Mivor %.3f s, ratio %.2f (bar 1.20)\n", big.tool, big.mivor,
              big.mivor / big.tool);
  if (with_tty)
    std::printf("tree with the terminal driver: %.3f s against headless %.3f s, ratio %.2f (bar 1.05)\n", tty.mivor,
                tree.mivor, tty.mivor / tree.mivor);
  return 0;
}
