#include "dos/name_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace pl::dos {
namespace {

// Watched directories: enough for a tree copy's directories and the ones above its drives'
// roots, as taking a watch off costs the kernel tens of microseconds. Each holds a watch.
constexpr size_t kMaxDirectories = 256;
// Listings, which may be large, are kept for fewer of them; a watch stays without its listing.
constexpr size_t kMaxListings = 64;
constexpr size_t kLargestEvent = sizeof(inotify_event) + NAME_MAX + 1;
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;

std::string key_of(std::string_view name) {
  std::string key(name);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

struct DirId {
  dev_t dev;
  ino_t ino;
  bool operator==(const DirId&) const = default;
};

struct DirIdHash {
  size_t operator()(const DirId& id) const noexcept { return std::hash<uint64_t>()(id.ino * 31 + id.dev); }
};

struct Step {
  std::string typed;    // the name as the walk was given it
  std::string on_disk;  // the directory it led to
  struct stat st;
};

// A watched directory: its listing once one was asked for, and the steps taken from it.
struct Node {
  int wd = -1;
  uint64_t serial = 0;   // tells this watch from an earlier one of the same directory
  uint64_t changes = 0;  // reports applied so far
  uint64_t last_use = 0;
  bool listed = false;
  std::unordered_map<std::string, std::vector<std::string>> by_key;  // upper-cased name -> on-disk names
  std::unordered_map<std::string, std::vector<Step>> steps;          // upper-cased typed name -> steps

  void add(std::string_view name) {
    auto& names = by_key[key_of(name)];
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
  }
  void remove(std::string_view name) {
    auto it = by_key.find(key_of(name));
    if (it == by_key.end()) return;
    std::erase(it->second, name);
    if (it->second.empty()) by_key.erase(it);
  }
};

thread_local int t_scope_depth = 0;
thread_local bool t_scope_synced = false;

// Keyed by the directory's identity rather than its path: a directory renamed, or one of its
// parents renamed, keeps its entries, and a path that now leads elsewhere finds nothing stale.
// A step depends on the entries of its directory equal to its name but for case (the exact one
// and the case-insensitive ones), so any report of such a name drops it.
class NameCache {
 public:
  std::optional<CaseMatch> lookup(const std::string& dir, const struct stat& dir_st, std::string_view name,
                                  std::string& found, bool load) {
    std::lock_guard lock(mutex_);
    if (!ready()) return std::nullopt;
    sync();
    DirId id{dir_st.st_dev, dir_st.st_ino};
    auto it = by_dir_.find(id);
    Node* node = it != by_dir_.end() && it->second.listed ? &it->second : nullptr;
    if (!node && load) node = load_listing(dir, id);
    if (!node) return std::nullopt;
    node->last_use = ++clock_;
    auto match = node->by_key.find(key_of(name));
    if (match == node->by_key.end()) return CaseMatch::none;
    const auto& names = match->second;
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      found = name;
      return CaseMatch::one;
    }
    if (names.size() > 1) return CaseMatch::several;
    found = names.front();
    return CaseMatch::one;
  }

  bool recall(const struct stat& dir_st, std::string_view name, std::string& on_disk, struct stat& st) {
    std::lock_guard lock(mutex_);
    if (!ready() || mounts_fd_ < 0) return false;
    sync();
    auto it = by_dir_.find(DirId{dir_st.st_dev, dir_st.st_ino});
    if (it == by_dir_.end()) return false;
    auto steps = it->second.steps.find(key_of(name));
    if (steps == it->second.steps.end()) return false;
    for (const auto& s : steps->second) {
      if (s.typed != name) continue;
      it->second.last_use = ++clock_;
      on_disk = s.on_disk;
      st = s.st;
      return true;
    }
    return false;
  }

  // A token for remember(): 0 when the directory cannot be watched.
  std::pair<uint64_t, uint64_t> watch(const std::string& dir, const struct stat& dir_st) {
    std::lock_guard lock(mutex_);
    if (!ready() || mounts_fd_ < 0) return {0, 0};
    DirId id{dir_st.st_dev, dir_st.st_ino};
    auto it = by_dir_.find(id);
    Node* node = it != by_dir_.end() ? &it->second : add_node(dir, id);
    if (!node) return {0, 0};
    node->last_use = ++clock_;
    return {node->serial, node->changes};
  }

  bool remember(const struct stat& dir_st, std::string_view name, std::string_view on_disk, const struct stat& st,
                std::pair<uint64_t, uint64_t> token) {
    std::lock_guard lock(mutex_);
    auto it = by_dir_.find(DirId{dir_st.st_dev, dir_st.st_ino});
    // Only when the watch that was on before the lookup is still there and nothing was reported
    // since: a report applied meanwhile may be the very change the lookup missed.
    if (it == by_dir_.end() || it->second.serial != token.first || it->second.changes != token.second) return false;
    auto& steps = it->second.steps[key_of(name)];
    std::erase_if(steps, [&](const Step& s) { return s.typed == name; });
    steps.push_back(Step{std::string(name), std::string(on_disk), st});
    return true;
  }

  uint64_t generation() {
    std::lock_guard lock(mutex_);
    if (!ready() || mounts_fd_ < 0) return 0;
    sync();
    return generation_;
  }

  // Whether steps can be kept at all; without, a walk through the cache would only add work.
  bool keeps_steps() {
    std::lock_guard lock(mutex_);
    return ready() && mounts_fd_ >= 0;
  }

  FileWatch watch_file(int fd) {
    std::lock_guard lock(mutex_);
    if (!ready()) return {};
    char proc_path[48];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
    // A change of the file's content, or of its place: an editor that saves by writing a new file
    // and renaming it over the old one leaves the old one without its name.
    int wd = ::inotify_add_watch(fd_, proc_path, IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF);
    if (wd < 0) return {};
    // A second watch of the same file shares the kernel's (same mask, same number).
    auto [it, added] = files_.try_emplace(wd);
    if (added) it->second.serial = ++serials_;
    ++it->second.users;
    return FileWatch{it->second.serial, wd, it->second.changes};
  }

  bool file_unchanged(FileWatch& watch) {
    std::lock_guard lock(mutex_);
    if (!watch || !ready()) return false;
    // Always read here, also inside a lookup scope: a report queued since the scope's reading may
    // be the very change asked about.
    drain();
    auto it = files_.find(watch.wd);
    if (it == files_.end() || it->second.serial != watch.serial) return false;
    if (it->second.changes == watch.seen) return true;
    watch.seen = it->second.changes;
    return false;
  }

  void unwatch_file(FileWatch& watch) {
    std::lock_guard lock(mutex_);
    auto it = files_.find(watch.wd);
    if (watch && !forked_ && it != files_.end() && it->second.serial == watch.serial && --it->second.users == 0) {
      ::inotify_rm_watch(fd_, watch.wd);
      files_.erase(it);
    }
    watch = FileWatch{};
  }

  void enter_scope() noexcept {
    if (t_scope_depth++ == 0) t_scope_synced = false;
  }
  void leave_scope() noexcept { --t_scope_depth; }

 private:
  bool ready() {
    if (forked_) start_over_in_child();
    if (disabled_) return false;
    if (fd_ >= 0) return true;
    static std::once_flag hooks;
    std::call_once(hooks, [] { ::pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child); });
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    disabled_ = fd_ < 0;
    // A file system mounted over a directory changes where its path leads without a report of
    // inotify; the mount table's change notice covers that, and without it no step is kept.
    if (fd_ >= 0) mounts_fd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    return !disabled_;
  }

  // Applies every change reported so far, once per lookup scope.
  void sync() {
    if (t_scope_depth > 0) {
      if (t_scope_synced) return;
      t_scope_synced = true;
    }
    // One poll tells both whether the mount table changed and whether reports are queued; the
    // reports are read only when there are any. A descriptor of -1 is passed over by poll.
    pollfd p[2] = {{mounts_fd_, POLLPRI, 0}, {fd_, POLLIN, 0}};
    int ready_count = ::poll(p, 2, 0);
    if (ready_count < 0) {
      // A failed poll: trust no step, and read the reports anyway.
      if (mounts_fd_ >= 0) forget_steps();
      drain();
      return;
    }
    if (p[0].revents) forget_steps();  // a change of the mount table
    if (p[1].revents) drain();
  }

  // Applies every report the kernel has queued, so the listings and steps match the directories
  // as they are now, whoever changed them.
  void drain() {
    if (buffer_.empty()) buffer_.resize(64 * 1024);
    for (;;) {
      ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0 && errno != EAGAIN) forget_all();
        return;
      }
      for (ssize_t pos = 0; pos < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer_.data() + pos);
        pos += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        apply(*event);
      }
      // The kernel fills a read with every queued report that fits; one that left room for the
      // largest report proves the queue was empty at that instant, so no second read is needed.
      if (static_cast<size_t>(n) + kLargestEvent <= buffer_.size()) return;
    }
  }

  void apply(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      forget_all();  // reports were lost: nothing kept can be trusted
      return;
    }
    if (auto file = files_.find(event.wd); file != files_.end()) {
      ++file->second.changes;
      if (event.mask & IN_IGNORED) files_.erase(file);  // the file is gone: its watch has ended
      return;
    }
    auto it = by_wd_.find(event.wd);
    if (it == by_wd_.end()) return;
    if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) {
      forget(event.wd, !(event.mask & IN_IGNORED));
      return;
    }
    Node& node = by_dir_[it->second];
    ++node.changes;
    std::string_view name = event.len ? std::string_view(event.name) : std::string_view();
    if (name.empty()) return;
    if (node.steps.erase(key_of(name))) ++generation_;
    if (!node.listed) return;
    if (event.mask & (IN_CREATE | IN_MOVED_TO)) node.add(name);
    if (event.mask & (IN_DELETE | IN_MOVED_FROM)) node.remove(name);
  }

  // The watch is put on the very directory whose identity is id, through an open descriptor;
  // nullptr when the path no longer leads there or no watch can be had.
  Node* add_node(const std::string& dir, DirId id) {
    int dir_fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return nullptr;
    struct stat st;
    int wd = -1;
    if (::fstat(dir_fd, &st) == 0 && DirId{st.st_dev, st.st_ino} == id) {
      char proc_path[48];
      std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", dir_fd);
      wd = ::inotify_add_watch(fd_, proc_path, kWatchMask);
      if (wd < 0 && errno == ENOENT) {
        forget_all();  // no /proc: a watch cannot be tied to a descriptor
        disabled_ = true;
      }
    }
    ::close(dir_fd);
    if (wd < 0) return nullptr;
    if (by_wd_.count(wd)) {
      // Watched already under another identity: that node is out of date, so start afresh.
      forget(wd, false);
    }
    Node node;
    node.wd = wd;
    node.serial = ++serials_;
    node.last_use = ++clock_;
    by_wd_[wd] = id;
    Node& stored = by_dir_[id] = std::move(node);
    evict_beyond_limit(id);
    return &stored;
  }

  // The watch goes on before the directory is read, so no change falls between the two.
  Node* load_listing(const std::string& dir, DirId id) {
    auto it = by_dir_.find(id);
    Node* node = it != by_dir_.end() ? &it->second : add_node(dir, id);
    if (!node) return nullptr;
    int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return nullptr;
    std::unique_ptr<DIR, int (*)(DIR*)> stream(::fdopendir(dir_fd), ::closedir);
    if (!stream) {
      ::close(dir_fd);
      return nullptr;
    }
    struct stat st;
    if (::fstat(dir_fd, &st) != 0 || DirId{st.st_dev, st.st_ino} != id) return nullptr;
    node->by_key.clear();
    errno = 0;
    while (dirent* e = ::readdir(stream.get())) node->add(e->d_name);
    if (errno != 0) {
      node->by_key.clear();
      return nullptr;
    }
    node->listed = true;
    if (++listings_ > kMaxListings) unlist_oldest(id);
    return node;
  }

  void unlist_oldest(DirId keep) {
    auto oldest = by_dir_.end();
    for (auto it = by_dir_.begin(); it != by_dir_.end(); ++it)
      if (it->second.listed && !(it->first == keep) &&
          (oldest == by_dir_.end() || it->second.last_use < oldest->second.last_use))
        oldest = it;
    if (oldest == by_dir_.end()) return;
    oldest->second.listed = false;
    oldest->second.by_key.clear();
    --listings_;
  }

  void evict_beyond_limit(DirId keep) {
    while (by_dir_.size() > kMaxDirectories) {
      auto oldest = by_dir_.end();
      for (auto it = by_dir_.begin(); it != by_dir_.end(); ++it)
        if (!(it->first == keep) && (oldest == by_dir_.end() || it->second.last_use < oldest->second.last_use)) oldest = it;
      if (oldest == by_dir_.end()) return;
      forget(oldest->second.wd, true);
    }
  }

  void forget(int wd, bool remove_watch) {
    auto it = by_wd_.find(wd);
    if (it == by_wd_.end()) return;
    ++generation_;
    if (auto node = by_dir_.find(it->second); node != by_dir_.end() && node->second.listed) --listings_;
    if (remove_watch) ::inotify_rm_watch(fd_, wd);
    by_dir_.erase(it->second);
    by_wd_.erase(it);
  }

  void forget_steps() {
    ++generation_;
    for (auto& [id, node] : by_dir_) {
      node.steps.clear();
      ++node.changes;
    }
  }

  void forget_all() {
    ++generation_;
    for (auto& [wd, file] : files_) ++file.changes;  // a lost report may have been one of a file's
    for (const auto& [wd, id] : by_wd_) ::inotify_rm_watch(fd_, wd);
    by_wd_.clear();
    by_dir_.clear();
    listings_ = 0;
  }

  // A child process shares the inotify instance with its parent: reading it there would take
  // reports the parent needs. The child leaves it to the parent and starts a cache of its own.
  static void before_fork();
  static void after_fork_in_parent();
  static void after_fork_in_child();
  void start_over_in_child() {
    forked_ = false;
    if (fd_ >= 0) ::close(fd_);  // this process's descriptor only; the parent's watches stay
    if (mounts_fd_ >= 0) ::close(mounts_fd_);
    fd_ = mounts_fd_ = -1;
    by_dir_.clear();
    by_wd_.clear();
    files_.clear();  // the watches were the parent's: a file watched there counts as changed here
    listings_ = 0;
    ++generation_;
  }

  bool forked_ = false;
  std::mutex mutex_;
  int fd_ = -1;
  int mounts_fd_ = -1;
  bool disabled_ = false;
  uint64_t clock_ = 0;
  uint64_t serials_ = 0;
  size_t listings_ = 0;  // nodes with a listing
  uint64_t generation_ = 1;  // changes whenever a remembered step is dropped
  std::vector<char> buffer_;
  std::unordered_map<DirId, Node, DirIdHash> by_dir_;
  std::unordered_map<int, DirId> by_wd_;
  struct WatchedFile {
    uint64_t serial = 0;
    uint64_t changes = 0;  // reports applied so far
    int users = 0;
  };
  std::unordered_map<int, WatchedFile> files_;  // by watch descriptor
};

// Never destroyed, so that a stream closed while the program exits can still end its watch.
NameCache& g_cache = *new NameCache;

void NameCache::before_fork() { g_cache.mutex_.lock(); }
void NameCache::after_fork_in_parent() { g_cache.mutex_.unlock(); }
void NameCache::after_fork_in_child() {
  g_cache.forked_ = true;
  g_cache.mutex_.unlock();
}

}  // namespace

std::optional<CaseMatch> cached_case_match(const std::string& dir, const struct stat& dir_st, std::string_view name,
                                           std::string& found, bool load) {
  return g_cache.lookup(dir, dir_st, name, found, load);
}

bool recall_step(const struct stat& dir_st, std::string_view name, std::string& on_disk, struct stat& st) {
  return g_cache.recall(dir_st, name, on_disk, st);
}

WatchToken watch_directory(const std::string& dir, const struct stat& dir_st) {
  auto [serial, changes] = g_cache.watch(dir, dir_st);
  return WatchToken{serial, changes};
}

bool remember_step(const struct stat& dir_st, std::string_view name, std::string_view on_disk, const struct stat& st,
                   WatchToken token) {
  return token && g_cache.remember(dir_st, name, on_disk, st, {token.serial, token.changes});
}

uint64_t steps_generation() { return g_cache.generation(); }

FileWatch watch_file(int fd) { return g_cache.watch_file(fd); }
bool file_unchanged(FileWatch& watch) { return g_cache.file_unchanged(watch); }
void unwatch_file(FileWatch& watch) { g_cache.unwatch_file(watch); }

bool cached_directory(const std::string& dir, struct stat& st, bool& kept) {
  kept = true;
  static const std::optional<struct stat> top = [] {
    struct stat s;
    return ::stat("/", &s) == 0 ? std::optional<struct stat>(s) : std::nullopt;
  }();
  if (!top || dir.empty() || dir.front() != '/' || !g_cache.keeps_steps()) return false;
  struct stat at = *top;
  std::string path = "/";
  std::string on_disk;
  size_t pos = 1;
  while (pos < dir.size()) {
    size_t slash = dir.find('/', pos);
    if (slash == std::string::npos) slash = dir.size();
    std::string_view part(dir.data() + pos, slash - pos);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    std::string next = path;
    if (next.back() != '/') next += '/';
    next += part;
    struct stat child;
    if (!recall_step(at, part, on_disk, child) || on_disk != part) {
      WatchToken token = watch_directory(path, at);
      if (::lstat(next.c_str(), &child) != 0 || !S_ISDIR(child.st_mode)) return false;
      kept = remember_step(at, part, part, child, token) && kept;
    }
    at = child;
    path = std::move(next);
  }
  st = at;
  return true;
}

LookupScope::LookupScope() noexcept { g_cache.enter_scope(); }
LookupScope::~LookupScope() { g_cache.leave_scope(); }

}  // namespace pl::dos
