// DosCopy file by file over a tree of 10,000 small files against cp -r on the same tree: the
// per-file cost of the control program before any of Mivor's own work. The loop walks the tree
// as Mivor's copy does: into each source directory, a search, one DosCopy per file found into
// the destination directory, which is made first.
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "../bench.h"
#include "dos/drives.h"
#include "pl/dos.h"

namespace {

constexpr int kFiles = 10000;
constexpr int kPerDir = 100;

void make_tree(const fs::path& tree) {
  std::mt19937 rng(7);
  std::string data(8192, 'x');
  for (auto& c : data) c = static_cast<char>(rng());
  for (int i = 0; i < kFiles; i++) {
    fs::path dir = tree / ("D" + std::to_string(i / kPerDir));
    if (i % kPerDir == 0) fs::create_directories(dir);
    std::ofstream(dir / ("F" + std::to_string(i) + ".DAT"), std::ios::binary).write(data.data(), rng() % 8192);
  }
}

// One directory level as Mivor's copy walks it; returns the number of files copied, -1 on failure.
long copy_dir(const std::string& name, const std::string& dest) {
  if (DosSetCurrentDir(name.c_str()) != NO_ERROR) return -1;
  std::string target = dest + "\\" + name;
  if (DosCreateDir(target.c_str(), nullptr) != NO_ERROR) return -1;
  long copied = 0;
  for (int pass = 0; pass < 2 && copied >= 0; ++pass) {
    FILEFINDBUF3 find;
    HDIR hdir = HDIR_CREATE;
    ULONG count = 1;
    ULONG attributes = pass == 0 ? MUST_HAVE_DIRECTORY | FILE_DIRECTORY : FILE_NORMAL;
    APIRET found = DosFindFirst("*.*", &hdir, attributes, &find, sizeof find, &count, FIL_STANDARD);
    while (found == NO_ERROR && copied >= 0) {
      if (pass == 0 && find.achName[0] != '.') {
        long below = copy_dir(find.achName, target);
        copied = below < 0 ? -1 : copied + below;
      } else if (pass == 1) {
        if (DosCopy(find.achName, target.c_str(), DCPY_EXISTING) != NO_ERROR) copied = -1;
        else ++copied;
      }
      count = 1;
      found = DosFindNext(hdir, &find, sizeof find, &count);
    }
    if (hdir != HDIR_CREATE) DosFindClose(hdir);
  }
  if (DosSetCurrentDir("..") != NO_ERROR) return -1;
  return copied;
}

}  // namespace

int main() {
  Scratch_Dir scratch(Bench_Base());
  auto src = scratch.path / "C";
  auto dst = scratch.path / "D";
  make_tree(src / "TREE");
  ::setenv("MIVOR_DRIVES", ("C=" + src.string() + ";D=" + dst.string()).c_str(), 1);
  pl::dos::load_drive_map();

  auto clear = [&] {
    std::error_code ec;
    fs::remove_all(dst, ec);
    fs::create_directories(dst);
  };
  long copied = 0;
  auto ours = [&] {
    DosSetDefaultDisk(3);
    DosSetCurrentDir("\\");
    copied = copy_dir("TREE", "D:");
  };
  auto reference = [&] { Run_Tool({"cp", "-r", (src / "TREE").string(), (dst / "TREE").string()}); };
  clear();
  reference();  // a warm cache for both
  double t_ours = 1e9, t_cp = 1e9;
  for (int round = 0; round < 3; ++round) {  // interleaved, so both meet the same disk state
    clear();
    ::sync();
    t_cp = std::min(t_cp, Best_Of(1, reference));
    clear();
    ::sync();
    t_ours = std::min(t_ours, Best_Of(1, ours));
  }
  bool ok = copied == kFiles;
  std::printf("copy of a tree of %d small files: DosCopy loop %.3f s, cp -r %.3f s, ratio %.2f%s\n", kFiles, t_ours,
              t_cp, t_ours / t_cp, ok ? "" : "  COPY FAILED");
  return ok ? 0 : 1;
}
