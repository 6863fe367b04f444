#include "dos/name_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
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

// Enough for the directories a copy works in at once; each one holds an inotify watch.
constexpr size_t kMaxDirectories = 64;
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

struct Listing {
  int wd = -1;
  uint64_t last_use = 0;
  std::unordered_map<std::string, std::vector<std::string>> by_key;  // upper-cased name -> on-disk names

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

// Keyed by the directory's identity rather than its path: a directory renamed, or one of its
// parents renamed, keeps its entries, and a path that now leads elsewhere finds nothing stale.
class NameCache {
 public:
  std::optional<CaseMatch> lookup(const std::string& dir, const struct stat& dir_st, std::string_view name,
                                  std::string& found) {
    std::lock_guard lock(mutex_);
    if (!ready()) return std::nullopt;
    drain();
    DirId id{dir_st.st_dev, dir_st.st_ino};
    auto it = by_dir_.find(id);
    Listing* listing = it != by_dir_.end() ? &it->second : load(dir, id);
    if (!listing) return std::nullopt;
    listing->last_use = ++clock_;
    auto match = listing->by_key.find(key_of(name));
    if (match == listing->by_key.end()) return CaseMatch::none;
    if (match->second.size() > 1) return CaseMatch::several;
    found = match->second.front();
    return CaseMatch::one;
  }

 private:
  bool ready() {
    if (fd_ >= 0) return true;
    if (disabled_) return false;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    disabled_ = fd_ < 0;
    return !disabled_;
  }

  // Applies every report the kernel has queued, so the listings match the directories as they
  // are now, whoever changed them.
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
      forget_all();  // reports were lost: no listing can be trusted
      return;
    }
    auto it = by_wd_.find(event.wd);
    if (it == by_wd_.end()) return;
    if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) {
      forget(event.wd, !(event.mask & IN_IGNORED));
      return;
    }
    Listing& listing = by_dir_[it->second];
    std::string_view name = event.len ? std::string_view(event.name) : std::string_view();
    if (name.empty()) return;
    if (event.mask & (IN_CREATE | IN_MOVED_TO)) listing.add(name);
    if (event.mask & (IN_DELETE | IN_MOVED_FROM)) listing.remove(name);
  }

  // The watch goes on before the directory is read, so no change falls between the two.
  Listing* load(const std::string& dir, DirId id) {
    int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return nullptr;
    std::unique_ptr<DIR, int (*)(DIR*)> stream(::fdopendir(dir_fd), ::closedir);
    if (!stream) {
      ::close(dir_fd);
      return nullptr;
    }
    struct stat st;
    if (::fstat(dir_fd, &st) != 0 || DirId{st.st_dev, st.st_ino} != id) return nullptr;
    // Through the open descriptor, so that the watch is on the very directory that is read.
    char proc_path[48];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", dir_fd);
    int wd = ::inotify_add_watch(fd_, proc_path, kWatchMask);
    if (wd < 0) {
      if (errno == ENOENT) disabled_ = true;  // no /proc: a watch cannot be tied to a descriptor
      return nullptr;
    }
    if (by_wd_.count(wd)) return nullptr;  // already watched for another listing: leave that one be
    Listing listing;
    listing.wd = wd;
    errno = 0;
    while (dirent* e = ::readdir(stream.get())) listing.add(e->d_name);
    if (errno != 0) {
      ::inotify_rm_watch(fd_, wd);
      return nullptr;
    }
    listing.last_use = ++clock_;
    by_wd_[wd] = id;
    Listing& stored = by_dir_[id] = std::move(listing);
    while (by_dir_.size() > kMaxDirectories) {
      auto oldest = std::min_element(by_dir_.begin(), by_dir_.end(),
                                     [](const auto& a, const auto& b) { return a.second.last_use < b.second.last_use; });
      forget(oldest->second.wd, true);
    }
    return &stored;
  }

  void forget(int wd, bool remove_watch) {
    auto it = by_wd_.find(wd);
    if (it == by_wd_.end()) return;
    if (remove_watch) ::inotify_rm_watch(fd_, wd);
    by_dir_.erase(it->second);
    by_wd_.erase(it);
  }

  void forget_all() {
    for (const auto& [wd, id] : by_wd_) ::inotify_rm_watch(fd_, wd);
    by_wd_.clear();
    by_dir_.clear();
  }

  std::mutex mutex_;
  int fd_ = -1;
  bool disabled_ = false;
  uint64_t clock_ = 0;
  std::vector<char> buffer_;
  std::unordered_map<DirId, Listing, DirIdHash> by_dir_;
  std::unordered_map<int, DirId> by_wd_;
};

NameCache g_cache;

}  // namespace

std::optional<CaseMatch> cached_case_match(const std::string& dir, const struct stat& dir_st, std::string_view name,
                                           std::string& found) {
  return g_cache.lookup(dir, dir_st, name, found);
}

}  // namespace pl::dos
