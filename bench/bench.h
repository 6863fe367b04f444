// What the benchmarks share: a scratch directory and a temporary drive map, the reference tools
// run without a shell, wall-clock timing and the resident memory of this process.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

inline double Seconds_Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs argv1 | argv2 (argv2 may be empty) with the output thrown away; the wall time in seconds.
inline double Run_Tools(std::vector<std::string> first, std::vector<std::string> second = {}) {
  auto exec = [](std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  };
  auto start = std::chrono::steady_clock::now();
  int pipefd[2];
  if (pipe(pipefd) != 0) return -1;
  int devnull = open("/dev/null", O_WRONLY);
  pid_t a = fork();
  if (a == 0) {
    dup2(second.empty() ? devnull : pipefd[1], 1);
    close(pipefd[0]);
    close(pipefd[1]);
    exec(first);
  }
  pid_t b = -1;
  if (!second.empty()) {
    b = fork();
    if (b == 0) {
      dup2(pipefd[0], 0);
      dup2(devnull, 1);
      close(pipefd[0]);
      close(pipefd[1]);
      exec(second);
    }
  }
  close(pipefd[0]);
  close(pipefd[1]);
  close(devnull);
  waitpid(a, nullptr, 0);
  if (b > 0) waitpid(b, nullptr, 0);
  return Seconds_Since(start);
}

inline long Resident_KiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A fresh directory under base, removed again at the end.
struct Scratch_Dir {
  fs::path path;
  explicit Scratch_Dir(const fs::path& base) {
    std::string pattern = (base / "mivor-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::exit(2);
    path = pattern;
  }
  ~Scratch_Dir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The control-program benchmarks' scratch place: under MIVOR_BENCH_DIR, or /tmp.
inline fs::path Bench_Base() {
  const char* where = std::getenv("MIVOR_BENCH_DIR");
  return where ? where : "/tmp";
}

// A temporary directory mapped as drive C: (and E: for the program), removed at the end.
struct Bench_Drive {
  Scratch_Dir scratch{fs::temp_directory_path()};
  fs::path root = scratch.path;
  Bench_Drive() {
    fs::create_directories(root / "C");
    fs::create_directories(root / "E");
    std::string map = "C=" + (root / "C").string() + ";E=" + (root / "E").string();
    setenv("MIVOR_DRIVES", map.c_str(), 1);
  }
  fs::path c(const std::string& rel = "") const { return root / "C" / rel; }
};

inline void Make_File(const fs::path& path, size_t bytes) {
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0) return;
  if (bytes && ftruncate(fd, static_cast<off_t>(bytes)) != 0) perror("ftruncate");
  close(fd);
}

// Writes a child run's number for Read_Result: whole or not at all, so the reader never sees half.
inline void Write_Result(const std::string& path, double value) {
  std::ofstream(path + ".tmp") << value << "\n";
  std::rename((path + ".tmp").c_str(), path.c_str());
}

// A number that another process of the benchmark writes into a file when it is done; the file
// is removed once read. -1 after the timeout.
inline double Read_Result(const std::string& path, std::chrono::seconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path);
    double s = 0;
    if (in >> s) {
      std::remove(path.c_str());
      return s;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

// The best of runs timings, in seconds.
inline double Best_Of(int runs, const std::function<void()>& body) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    body();
    best = std::min(best, Seconds_Since(start));
  }
  return best;
}

// Runs argv[0] found on PATH with its output to /dev/null; exits when it fails.
inline void Run_Tool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::exit(2);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(2);
}
