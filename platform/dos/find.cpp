// Directory searches: one entry per call, each search a handle owned by the thread that opened
// it, so that a thread's end (also by a kill) closes its searches.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

// The file system's answers for the names of a large directory, gathered by a helper thread
// ahead of the caller so that a second core shares the statx and attribute reads. The caller
// works ahead too while the entry it needs is still with the helper; entries come out in the
// directory's order. At most kRing names wait, so the memory stays bounded however large the
// directory is.
class Lookahead {
 public:
  static constexpr uint64_t kRing = 1024;

  struct Slot {
    std::atomic<uint32_t> done{0};
    int err = 0;
    uint8_t len = 0;
    char name[CCHMAXPATHCOMP];
    EntryInfo info;
  };

  Lookahead(int fd, const std::string& host_dir, const std::string& root)
      : slots_(new Slot[kRing]), fd_(fd), host_dir_(host_dir), root_(root) {}

  // Throws std::system_error when no thread can be had; the caller then goes on alone.
  void start() { helper_ = std::thread([this] { helper_loop(); }); }

  ~Lookahead() {
    // The helper finishes at most the one entry it holds, so a closing search (also one closed
    // by a killed thread's exit hook) waits no longer than one statx.
    stop_.store(true, std::memory_order_release);
    wake();
    if (helper_.joinable()) helper_.join();
  }

  Lookahead(const Lookahead&) = delete;
  Lookahead& operator=(const Lookahead&) = delete;

  uint64_t waiting() const noexcept { return written_.load(std::memory_order_relaxed) - consumed_; }
  uint64_t waiting_pushed() const noexcept { return pending_ - consumed_; }

  // The caller's side: queues a name (when waiting() < kRing); publish() lets the helper see it.
  void push(std::string_view name) noexcept {
    uint64_t w = pending_;
    Slot& s = slots_[w % kRing];
    s.done.store(0, std::memory_order_relaxed);
    s.len = static_cast<uint8_t>(name.size());
    std::memcpy(s.name, name.data(), name.size());
    s.name[name.size()] = '\0';
    pending_ = w + 1;
  }
  void publish() noexcept {
    written_.store(pending_, std::memory_order_release);
    wake();
  }

  // The oldest queued entry, its answers in place.
  Slot& front(std::string& scratch) {
    Slot& s = slots_[consumed_ % kRing];
    while (s.done.load(std::memory_order_acquire) == 0) {
      if (!work_one(scratch)) s.done.wait(0, std::memory_order_acquire);
    }
    return s;
  }
  void pop() noexcept { ++consumed_; }

 private:
  void wake() noexcept {
    wake_.fetch_add(1, std::memory_order_release);
    wake_.notify_one();
  }

  // Claims the next entry nobody has taken yet and gathers its answers; false when none is left.
  bool work_one(std::string& scratch) noexcept {
    uint64_t c = claimed_.load(std::memory_order_relaxed);
    do {
      if (c >= written_.load(std::memory_order_acquire)) return false;
    } while (!claimed_.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_relaxed));
    Slot& s = slots_[c % kRing];
    s.err = read_listed_entry_info(fd_, std::string_view(s.name, s.len), host_dir_, root_, scratch, s.info);
    s.done.store(1, std::memory_order_release);
    s.done.notify_one();
    return true;
  }

  void helper_loop() noexcept {
    std::string scratch;
    for (;;) {
      uint32_t seen = wake_.load(std::memory_order_acquire);
      if (stop_.load(std::memory_order_acquire)) return;
      if (!work_one(scratch)) wake_.wait(seen, std::memory_order_acquire);
    }
  }

  std::unique_ptr<Slot[]> slots_;
  int fd_;
  const std::string& host_dir_;
  const std::string& root_;
  std::atomic<uint64_t> written_{0};
  std::atomic<uint64_t> claimed_{0};
  uint64_t pending_ = 0;   // the caller's own count of pushed names, published or not
  uint64_t consumed_ = 0;  // the caller's alone
  std::atomic<uint32_t> wake_{0};
  std::atomic<bool> stop_{false};
  std::thread helper_;
};

// Names one search reads before a helper joins in; smaller directories are read as they come.
constexpr uint64_t kHelperAfter = 256;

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
  bool read_all = false;    // the directory is read to its end (or to end_rc)
  APIRET end_rc = ERROR_NO_MORE_FILES;
  uint64_t candidates = 0;  // names read that needed the file system's answers
  FILEFINDBUF3 pending{};  // an entry that did not fit the caller's buffer waits here
  std::string scratch;     // an entry's host path, when a link needs one
  LocalTimes local_times;
  bool ancestors_known = false;
  std::vector<std::pair<dev_t, ino_t>> ancestors;  // the listed directory and those above it in the drive
  std::unique_ptr<Lookahead> ahead;  // last: ends its helper before the strings and directory go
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

// Reads on to the next name that the pattern and the directory entry's type let through; false
// at the directory's end (s.end_rc says which end).
bool next_candidate(Search& s, std::string_view& out) {
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(s.dir.get());
    if (!e) {
      s.read_all = true;
      s.end_rc = errno ? code_from_errno(errno, ErrTarget::directory) : ERROR_NO_MORE_FILES;
      return false;
    }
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
    out = std::string_view(name, len);
    return true;
  }
}

// Keeps the helper's queue well filled, topping it up once it has run half empty.
void fill_ahead(Search& s) {
  Lookahead& a = *s.ahead;
  if (s.read_all || a.waiting() > Lookahead::kRing / 2) return;
  std::string_view name;
  while (a.waiting_pushed() < Lookahead::kRing && next_candidate(s, name)) {
    a.push(name);
    if (a.waiting_pushed() % 64 == 0) a.publish();
  }
  a.publish();
}

// Starts a helper once the directory proves large; without a thread the search goes on alone.
void maybe_start_helper(Search& s) {
  if (s.ahead || ++s.candidates <= kHelperAfter) return;
  auto ahead = std::make_unique<Lookahead>(::dirfd(s.dir.get()), s.host_dir, s.root);
  try {
    ahead->start();
  } catch (const std::system_error&) {
    s.candidates = 0;  // try again after as many names
    return;
  }
  s.ahead = std::move(ahead);
}

// Whether a directory mounted here is the listed directory itself or one above it: a walk into
// it would meet the same directories again and again.
bool meets_ancestor(Search& s, const EntryInfo& info) {
  if (!s.ancestors_known) {
    s.ancestors_known = true;
    std::string path = s.host_dir;
    for (;;) {
      struct stat st;
      if (::stat(path.c_str(), &st) == 0) s.ancestors.emplace_back(st.st_dev, st.st_ino);
      size_t slash = path.find_last_of('/');
      if (path.size() <= s.root.size() || slash == std::string::npos) break;
      size_t parent = slash == 0 ? 1 : slash;
      if (parent < s.root.size()) break;
      path.resize(parent);
    }
  }
  for (const auto& [dev, ino] : s.ancestors)
    if (dev == info.dev && ino == info.ino) return true;
  return false;
}

bool fill_entry(Search& s, const EntryInfo& info, std::string_view name, FILEFINDBUF3& out) {
  if (!attributes_pass(info.attr, s.attributes)) return false;
  ULONG attr = info.attr;
  if ((attr & FILE_DIRECTORY) && info.mount_root && !(attr & FILE_LINK) && meets_ancestor(s, info)) attr |= FILE_LINK;
  out = FILEFINDBUF3{};
  s.local_times.pack(info.created, out.fdateCreation, out.ftimeCreation);
  s.local_times.pack(info.accessed, out.fdateLastAccess, out.ftimeLastAccess);
  s.local_times.pack(info.written, out.fdateLastWrite, out.ftimeLastWrite);
  out.cbFile = info.size;
  out.cbFileAlloc = info.alloc;
  out.attrFile = attr;
  out.cchName = static_cast<UCHAR>(name.size());
  std::memcpy(out.achName, name.data(), name.size());
  out.achName[name.size()] = '\0';
  return true;
}

// Reads on to the next entry that the pattern and the attribute word let through.
APIRET next_entry(Search& s, FILEFINDBUF3& out) {
  for (;;) {
    if (s.ahead) {
      fill_ahead(s);
      if (s.ahead->waiting() == 0) return s.end_rc;
      Lookahead::Slot& slot = s.ahead->front(s.scratch);
      bool found = slot.err == 0 && fill_entry(s, slot.info, std::string_view(slot.name, slot.len), out);
      s.ahead->pop();
      if (found) return NO_ERROR;
      continue;  // vanished meanwhile, or filtered out
    }
    std::string_view name;
    if (s.read_all || !next_candidate(s, name)) return s.end_rc;
    maybe_start_helper(s);
    if (s.ahead) {
      // Handed to the helper's queue as the first of its names, so the order stays.
      s.ahead->push(name);
      s.ahead->publish();
      continue;
    }
    EntryInfo info;
    if (read_listed_entry_info(::dirfd(s.dir.get()), name, s.host_dir, s.root, s.scratch, info) != 0)
      continue;  // vanished meanwhile
    if (fill_entry(s, info, name, out)) return NO_ERROR;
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
  // Opened beneath the drive's root: a directory swapped for a link meanwhile is not listed.
  int fd = open_beneath(where, where.components.size(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return errno == EXDEV ? ERROR_ACCESS_DENIED : code_from_errno(errno, ErrTarget::directory);
  search->dir.reset(::fdopendir(fd));
  if (!search->dir) {
    int err = errno;
    ::close(fd);
    return code_from_errno(err, ErrTarget::directory);
  }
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
