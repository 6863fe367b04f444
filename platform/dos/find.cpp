// Directory searches: one entry per call, each search a handle owned by the thread that opened
// it, so that a thread's end (also by a kill) closes its searches.
#include <dirent.h>
#include <fcntl.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "dos/api.h"
#include "dos/drives.h"
#include "dos/errors.h"
#include "dos/fileinfo.h"
#include "dos/wildcard.h"

namespace pl::dos {
namespace {

constexpr ULONG kIncludeMask = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;
constexpr ULONG kAttributeBits = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;
constexpr size_t kMaxSearches = 1024;  // each holds a host directory open
constexpr size_t kNameOffset = offsetof(FILEFINDBUF3, achName);

struct DirCloser {
  void operator()(DIR* d) const noexcept { ::closedir(d); }
};

struct Search {
  std::mutex mutex;
  TID owner = 0;
  std::unique_ptr<DIR, DirCloser> dir;
  std::string host_dir;
  std::string root;
  std::string pattern;
  ULONG attributes = 0;
  bool at_root = false;
  bool has_pending = false;
  FILEFINDBUF3 pending{};  // an entry that did not fit the caller's buffer waits here
  std::string scratch;     // an entry's host path, when a link needs one
  LocalTimes local_times;
};

std::mutex g_table_mutex;
std::map<HDIR, std::shared_ptr<Search>> g_searches;
HDIR g_next_handle = 2;

// An entry is found when it has no hidden, system or directory bit outside the include byte
// (a must-have bit includes its attribute too) and has every must-have bit.
bool attributes_pass(ULONG entry, ULONG word) noexcept {
  ULONG must = (word >> 8) & kAttributeBits;
  ULONG include = (word & kAttributeBits) | must;
  return (entry & kIncludeMask & ~include) == 0 && (entry & must) == must;
}

bool lets_directories_through(ULONG word) noexcept {
  return ((word | (word >> 8)) & FILE_DIRECTORY) != 0;
}

void close_searches_of(TID tid) {
  std::vector<std::shared_ptr<Search>> closing;  // destroyed outside the table lock
  std::lock_guard lock(g_table_mutex);
  for (auto it = g_searches.begin(); it != g_searches.end();) {
    if (it->second->owner == tid) {
      closing.push_back(std::move(it->second));
      it = g_searches.erase(it);
    } else {
      ++it;
    }
  }
}

void register_exit_hook() {
  static std::once_flag once;
  std::call_once(once, [] { pl::add_thread_exit_hook(close_searches_of); });
}

std::shared_ptr<Search> find_search(HDIR h) {
  std::lock_guard lock(g_table_mutex);
  auto it = g_searches.find(h);
  return it == g_searches.end() ? nullptr : it->second;
}

// Reads on to the next entry that the pattern and the attribute word let through.
APIRET next_entry(Search& s, FILEFINDBUF3& out) {
  int fd = ::dirfd(s.dir.get());
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(s.dir.get());
    if (!e) return errno ? code_from_errno(errno, ErrTarget::directory) : ERROR_NO_MORE_FILES;
    const char* name = e->d_name;
    bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
    if (dots && s.at_root) continue;
    size_t len = std::strlen(name);
    if (len >= CCHMAXPATHCOMP || std::memchr(name, '\\', len)) continue;  // no platform name for it
    if (!wildcard_match(s.pattern, std::string_view(name, len))) continue;
    // A directory-only search passes over plain files without asking the file system about
    // them, and a search that lets no directory through passes over directories likewise.
    if ((s.attributes & MUST_HAVE_DIRECTORY) && e->d_type != DT_UNKNOWN && e->d_type != DT_DIR && e->d_type != DT_LNK)
      continue;
    if (e->d_type == DT_DIR && !lets_directories_through(s.attributes)) continue;
    EntryInfo info;
    if (read_listed_entry_info(fd, std::string_view(name, len), s.host_dir, s.root, s.scratch, info) != 0)
      continue;  // vanished meanwhile
    if (!attributes_pass(info.attr, s.attributes)) continue;
    out = FILEFINDBUF3{};
    s.local_times.pack(info.created, out.fdateCreation, out.ftimeCreation);
    s.local_times.pack(info.accessed, out.fdateLastAccess, out.ftimeLastAccess);
    s.local_times.pack(info.written, out.fdateLastWrite, out.ftimeLastWrite);
    out.cbFile = info.size;
    out.cbFileAlloc = info.alloc;
    out.attrFile = info.attr;
    out.cchName = static_cast<UCHAR>(len);
    std::memcpy(out.achName, name, len + 1);
    return NO_ERROR;
  }
}

// Hands the next entry to the caller's buffer, which needs room only for the name it gets.
APIRET deliver(Search& s, PVOID buf, ULONG cb, PULONG count) {
  if (!s.has_pending) {
    if (APIRET rc = next_entry(s, s.pending)) {
      *count = 0;
      return rc;
    }
    s.has_pending = true;
  }
  size_t need = kNameOffset + s.pending.cchName + 1;
  if (cb < need) {
    *count = 0;
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memcpy(buf, &s.pending, need);
  s.has_pending = false;
  *count = 1;
  return NO_ERROR;
}

APIRET find_first(PCSZ spec, PHDIR phdir, ULONG attributes, PVOID buf, ULONG cb, PULONG count, ULONG level) {
  // A count of 0 (left so by an earlier search's end) asks for one entry like any other count.
  if (!spec || !phdir || !buf || !count) return ERROR_INVALID_PARAMETER;
  if (level != FIL_STANDARD) return ERROR_INVALID_LEVEL;
  if (cb < kNameOffset + 1) return ERROR_BUFFER_OVERFLOW;
  std::string_view text(spec);
  size_t sep = text.find_last_of("\\/");
  std::string dir_part;
  std::string_view pattern;
  if (sep != std::string_view::npos) {
    dir_part = std::string(text.substr(0, sep + 1));
    pattern = text.substr(sep + 1);
  } else if (text.size() >= 2 && text[1] == ':') {
    dir_part = std::string(text.substr(0, 2));
    pattern = text.substr(2);
  } else {
    dir_part = ".";
    pattern = text;
  }
  if (pattern.size() >= CCHMAXPATHCOMP) return ERROR_FILENAME_EXCED_RANGE;
  HostPath where;
  if (APIRET rc = resolve_path(dir_part, where, Follow::yes)) return rc;
  if (!where.exists) return ERROR_PATH_NOT_FOUND;

  auto search = std::make_shared<Search>();
  search->owner = pl::current_tid();
  search->dir.reset(::opendir(where.host.c_str()));
  if (!search->dir) return code_from_errno(errno, ErrTarget::directory);
  search->host_dir = where.host;
  search->root = where.root;
  search->pattern = std::string(pattern);
  search->attributes = attributes;
  search->at_root = where.components.empty();

  APIRET rc = deliver(*search, buf, cb, count);
  if (rc != NO_ERROR && rc != ERROR_BUFFER_OVERFLOW) return rc;

  register_exit_hook();
  std::shared_ptr<Search> replaced;  // a reused handle's old search ends outside the lock
  std::lock_guard lock(g_table_mutex);
  HDIR handle = *phdir;
  if (handle == HDIR_CREATE) {
    if (g_searches.size() >= kMaxSearches) return ERROR_NO_MORE_SEARCH_HANDLES;
    do {
      handle = g_next_handle++;
      if (g_next_handle == HDIR_CREATE) g_next_handle = 2;
    } while (handle == HDIR_SYSTEM || g_searches.count(handle));
  } else if (handle != HDIR_SYSTEM && !g_searches.count(handle)) {
    return ERROR_INVALID_HANDLE;
  }
  auto& slot = g_searches[handle];
  replaced = std::move(slot);
  slot = std::move(search);
  *phdir = handle;
  return rc;
}

}  // namespace
}  // namespace pl::dos

using namespace pl::dos;

extern "C" APIRET DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, ULONG flAttribute, PVOID pfindbuf, ULONG cbBuf,
                               PULONG pcFileNames, ULONG ulInfoLevel) {
  return api_call([&] { return find_first(pszFileSpec, phdir, flAttribute, pfindbuf, cbBuf, pcFileNames, ulInfoLevel); });
}

extern "C" APIRET DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbfindbuf, PULONG pcFilenames) {
  return api_call([&]() -> APIRET {
    if (!pfindbuf || !pcFilenames) return ERROR_INVALID_PARAMETER;
    auto search = find_search(hDir);
    if (!search) return ERROR_INVALID_HANDLE;
    std::lock_guard lock(search->mutex);
    return deliver(*search, pfindbuf, cbfindbuf, pcFilenames);
  });
}

extern "C" APIRET DosFindClose(HDIR hDir) {
  return api_call([&]() -> APIRET {
    std::shared_ptr<Search> closing;
    std::lock_guard lock(g_table_mutex);
    auto it = g_searches.find(hDir);
    if (it == g_searches.end()) return ERROR_INVALID_HANDLE;
    closing = std::move(it->second);
    g_searches.erase(it);
    return NO_ERROR;
  });
}
