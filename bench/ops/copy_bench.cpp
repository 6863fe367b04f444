// Mivor's copy against the system's own tools on the same data: a tree of 10,000 small files
// against cp -r (bar 1.5 x), one 1 GiB file against cp (bar 1.2 x), and the tree copy with the
// terminal driver attached under tmux against the headless run (bar 1.1 x). Each Mivor run is a
// process of its own: the real main dialog with its status line, and CopyAll on the worker.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

#include "../app/bench_util.h"
#include "mivor.h"
#include "pl/headless.h"
#include "tmux_harness.h"

extern char** environ;

namespace {

constexpr int kFiles = 10000;
constexpr int kRuns = 3;
constexpr size_t kBigFile = 1ull << 30;

double g_seconds = -1;
APIRET g_rc = 0;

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
  auto start = std::chrono::steady_clock::now();
  g_rc = CopyAll(hwndDlg, dir, dir, "D:\\", 1);
  g_seconds = Seconds_Since(start);
}

// One Mivor run in this process, with the driver the process gets; the seconds go to `out`.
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
  Use_Thread_Funktion(Bench_Copy, wmain, which);
  while (g_seconds < 0 || multi_thread) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  WinPostMsg(wmain, WM_CLOSE, MPVOID, MPVOID);
  program.join();
  std::ofstream(out + ".tmp") << (g_rc ? -1.0 : g_seconds) << "\n";
  std::rename((out + ".tmp").c_str(), out.c_str());
  return g_rc ? 1 : 0;
}

double Headless_Run(const std::string& self, const fs::path& root, const char* which, const std::string& out) {
  std::vector<std::string> args = {self, "--run", root.string(), which, out};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawn(&pid, self.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status;
  waitpid(pid, &status, 0);
  return Read_Result(out, std::chrono::seconds(5));
}

double Tty_Run(const std::string& self, const fs::path& root, const std::string& out) {
  e2e::TmuxSession session({self, "--run", root.string(), "tree", out}, e2e::sized(132, 50));
  if (!session.started()) return -1;
  return Read_Result(out, std::chrono::seconds(600));
}

void Clear(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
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
  for (int i = 0; i < kRuns; i++) {
    Clear(dest);
    double cp = Run_Tools({"cp", "-r", (root / "C" / "TREE").string(), (dest / "TREE").string()});
    Clear(dest);
    double mivor = Headless_Run(self, root, "tree", out);
    if (mivor < 0 || fs::recursive_directory_iterator(dest / "TREE") == fs::recursive_directory_iterator()) {
      std::fprintf(stderr, "the Mivor copy of the tree failed\n");
      return 1;
    }
    std::printf("tree run %d: cp -r %.3f s, Mivor headless %.3f s\n", i + 1, cp, mivor);
    std::fflush(stdout);
    tree.tool = std::min(tree.tool, cp);
    tree.mivor = std::min(tree.mivor, mivor);
    if (with_tty) {
      Clear(dest);
      double t = Tty_Run(self, root, out);
      if (t < 0) {
        std::fprintf(stderr, "the Mivor copy under tmux failed\n");
        return 1;
      }
      std::printf("tree run %d: Mivor with the terminal driver under tmux %.3f s\n", i + 1, t);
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
    Clear(dest);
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
    std::printf("tree with the terminal driver: %.3f s against headless %.3f s, ratio %.2f (bar 1.10)\n", tty.mivor,
                tree.mivor, tty.mivor / tree.mivor);
  return 0;
}
