// Program lookup and program types (DosQueryAppType).
#include "dos/programs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "dos/api.h"
#include "dos/drives.h"
#include "dos/modules.h"

namespace pl::dos {
namespace {

bool ends_with_ignoring_case(std::string_view s, std::string_view tail) {
  return s.size() > tail.size() && same_name_ignoring_case(s.substr(s.size() - tail.size()), tail);
}

// The name as written, and without a final ".EXE" or ".COM": what a program of the platform is
// called on a host that marks programs by a permission instead of a suffix.
std::vector<std::string> spellings(std::string_view name) {
  std::vector<std::string> out{std::string(name)};
  if (ends_with_ignoring_case(name, ".EXE") || ends_with_ignoring_case(name, ".COM"))
    out.emplace_back(name.substr(0, name.size() - 4));
  return out;
}

bool executable(const std::string& host) { return ::access(host.c_str(), X_OK) == 0; }

struct Candidate {
  std::string host;
  bool exec = false;
};

// The regular file (a link to one counts) that `name` stands for in the host directory dir.
std::optional<Candidate> look_in(const std::string& dir, std::string_view name) {
  for (const std::string& spelling : spellings(name)) {
    std::string found;
    struct stat st;
    if (!find_in_directory(dir, spelling, found, st)) continue;
    std::string host = dir == "/" ? "/" + found : dir + "/" + found;
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    return Candidate{host, executable(host)};
  }
  return std::nullopt;
}

bool is_bare_name(std::string_view name) { return name.find_first_of("\\/:") == std::string_view::npos; }

}  // namespace

APIRET find_program(std::string_view name, std::string& host) {
  host.clear();
  if (name.empty() || name == "." || name == "..") return ERROR_FILE_NOT_FOUND;
  if (!is_bare_name(name)) {
    std::optional<Candidate> fallback;
    APIRET first_rc = NO_ERROR;
    for (const std::string& spelling : spellings(name)) {
      HostPath p;
      APIRET rc = resolve_path(spelling, p, Follow::yes);
      if (rc == NO_ERROR && (!p.exists || !S_ISREG(p.st.st_mode))) rc = ERROR_FILE_NOT_FOUND;
      if (rc != NO_ERROR) {
        if (first_rc == NO_ERROR) first_rc = rc;
        continue;
      }
      if (executable(p.host)) {
        host = p.host;
        return NO_ERROR;
      }
      if (!fallback) fallback = Candidate{p.host, false};
    }
    if (fallback) {
      host = fallback->host;
      return NO_ERROR;
    }
    return first_rc;
  }

  std::vector<std::string> dirs{program_dir()};
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    for (;;) {
      size_t colon = rest.find(':');
      std::string_view dir = rest.substr(0, colon);
      // Only absolute entries: an empty or relative one would mean the host's working
      // directory, which is not the platform's current directory.
      if (!dir.empty() && dir.front() == '/') dirs.emplace_back(dir);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  HostPath current;
  if (resolve_path(".", current, Follow::yes) == NO_ERROR && current.exists) dirs.push_back(current.host);

  std::optional<Candidate> fallback;
  for (const std::string& dir : dirs) {
    auto c = look_in(dir, name);
    if (!c) continue;
    if (c->exec) {
      host = c->host;
      return NO_ERROR;
    }
    if (!fallback) fallback = std::move(c);
  }
  if (!fallback) return ERROR_FILE_NOT_FOUND;
  host = fallback->host;
  return NO_ERROR;
}

ULONG program_type(const std::string& host) {
  constexpr ULONG kStartable = FAPPTYP_32BIT | FAPPTYP_WINDOWCOMPAT;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !executable(host)) return 0;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == EACCES ? kStartable : 0;  // execute-only: only a binary runs so
  unsigned char magic[4] = {};
  ssize_t n = ::read(fd, magic, sizeof magic);
  ::close(fd);
  if (n == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0) return kStartable;
  // Text without "#!" would need a shell to run it, and no shell runs anything here.
  if (n >= 2 && magic[0] == '#' && magic[1] == '!') return kStartable;
  return 0;
}

}  // namespace pl::dos

using namespace pl::dos;

extern "C" APIRET DosQueryAppType(PCSZ pszName, PULONG pFlags) {
  return api_call([&]() -> APIRET {
    if (!pFlags) return ERROR_INVALID_PARAMETER;
    *pFlags = 0;
    if (!pszName) return ERROR_FILE_NOT_FOUND;
    std::string host;
    if (APIRET rc = find_program(pszName, host)) return rc;
    *pFlags = program_type(host);
    return NO_ERROR;
  });
}
