// A program for the session tests: writes what it received (its pid, working directory, the
// test's environment mark and every argument, each ended by a NUL byte) to the file named by
// ARGV_DUMP, then, when ARGV_DUMP_WAIT names a file, lives until that file exists.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* dump = std::getenv("ARGV_DUMP");
  if (!dump) return 2;
  std::string out;
  auto put = [&](const std::string& s) {
    out += s;
    out += '\0';
  };
  put(std::to_string(::getpid()));
  char cwd[4096];
  put(::getcwd(cwd, sizeof cwd) ? cwd : "<none>");
  const char* mark = std::getenv("MIVOR_TEST_MARK");
  put(mark ? mark : "<unset>");
  for (int i = 1; i < argc; ++i) put(argv[i]);
  std::string tmp = std::string(dump) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return 3;
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
  std::rename(tmp.c_str(), dump);
  if (const char* wait = std::getenv("ARGV_DUMP_WAIT")) {
    for (int i = 0; i < 3000 && ::access(wait, F_OK) != 0; ++i) ::usleep(10000);
  }
  return 0;
}
