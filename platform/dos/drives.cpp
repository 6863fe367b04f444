#include "dos/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "dos/errors.h"
#include "dos/name_cache.h"
#include "pl/dos.h"

namespace pl::dos {
namespace {

struct State {
  bool loaded = false;
  DriveMap map;
  int current = 3;
  std::array<std::vector<std::string>, kDriveCount> dirs;
};

std::mutex g_mutex;
State g_state;
// Changes (under g_mutex) whenever the drive map, the current drive or a current directory does,
// so that a thread's memo of resolved paths can tell that a relative path still means the same.
std::atomic<uint64_t> g_state_version{1};

void state_changed_locked() { g_state_version.fetch_add(1, std::memory_order_release); }

char ascii_upper(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string clean_root(std::string_view dir) {
  std::string root(dir);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

bool is_directory(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Splits a host path into its components; "." and empty ones vanish.
std::vector<std::string_view> host_components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(pos, slash - pos);
    if (!part.empty() && part != ".") parts.push_back(part);
    pos = slash + 1;
  }
  return parts;
}

// Where the drive containing host_path most closely is, and the components below its root.
std::optional<std::pair<int, std::vector<std::string>>> locate(const DriveMap& map, std::string_view host_path) {
  auto path = host_components(host_path);
  std::optional<std::pair<int, std::vector<std::string>>> best;
  size_t best_depth = 0;
  for (int i = 0; i < kDriveCount; ++i) {
    const auto& d = map.drives[i];
    if (!d || d->root.empty()) continue;
    auto root = host_components(d->root);
    if (root.size() > path.size()) continue;
    bool inside = true;
    for (size_t k = 0; k < root.size() && inside; ++k) inside = root[k] == path[k];
    if (!inside) continue;
    if (best && root.size() <= best_depth) continue;
    std::vector<std::string> rest;
    for (size_t k = root.size(); k < path.size(); ++k) {
      if (path[k] == "..") return std::nullopt;
      rest.emplace_back(path[k]);
    }
    best = std::make_pair(i + 1, std::move(rest));
    best_depth = root.size();
  }
  return best;
}

void load_locked(State& s) {
  const char* text = std::getenv("MIVOR_DRIVES");
  const char* home = std::getenv("HOME");
  s.map = parse_drive_map(text ? std::optional<std::string_view>(text) : std::nullopt, home ? home : "/");
  for (const auto& p : s.map.problems) std::fprintf(stderr, "MIVOR_DRIVES: %s\n", p.c_str());
  for (auto& d : s.dirs) d.clear();
  s.current = 0;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd)) {
    if (auto where = locate(s.map, cwd)) {
      s.current = where->first;
      s.dirs[where->first - 1] = std::move(where->second);
    }
  }
  for (int n = 3; n <= kDriveCount && s.current == 0; ++n)
    if (s.map.drives[n - 1] && !s.map.drives[n - 1]->root.empty()) s.current = n;
  if (s.current == 0) s.current = 3;
  s.loaded = true;
  state_changed_locked();
}

State& state_locked() {
  if (!g_state.loaded) load_locked(g_state);
  return g_state;
}

// What the map says about the drive; whether its directory is there is for the caller to see.
APIRET mapped_locked(const State& s, int n) {
  if (n < 1 || n > kDriveCount) return ERROR_INVALID_DRIVE;
  const auto& d = s.map.drives[n - 1];
  if (!d) return n <= 2 ? ERROR_NOT_READY : ERROR_INVALID_DRIVE;
  if (d->root.empty()) return ERROR_NOT_READY;
  return NO_ERROR;
}

APIRET ready_locked(const State& s, int n) {
  if (APIRET rc = mapped_locked(s, n)) return rc;
  return is_directory(s.map.drives[n - 1]->root) ? NO_ERROR : ERROR_NOT_READY;
}

}  // namespace

bool inside_drive(const std::string& root, const std::string& host) {
  char real_root[PATH_MAX];
  char real_host[PATH_MAX];
  if (!::realpath(root.c_str(), real_root) || !::realpath(host.c_str(), real_host)) return false;
  std::string_view r(real_root), h(real_host);
  if (r == "/") return true;
  return h == r || (h.size() > r.size() && h.compare(0, r.size(), r) == 0 && h[r.size()] == '/');
}

namespace {

std::string join_name(const std::string& dir, std::string_view name) {
  std::string host;
  host.reserve(dir.size() + 1 + name.size());
  host = dir;
  if (host.empty() || host.back() != '/') host += '/';
  host += name;
  return host;
}

// The entry of dir whose name is name, exactly or else as the one entry equal but for case.
// Returns false when there is none (or more than one that differ only in case). dir_st, when
// known, is dir's status; it names the directory for the listing cache.
bool find_entry(const std::string& dir, const struct stat* dir_st, const std::string& name, std::string& found,
                struct stat& st) {
  // A listing kept current answers at once, also that there is no such entry.
  if (dir_st) {
    if (auto match = cached_case_match(dir, *dir_st, name, found, false)) {
      if (*match != CaseMatch::one) return false;
      if (::lstat(join_name(dir, found).c_str(), &st) == 0) return true;
    }
  }
  if (::lstat(join_name(dir, name).c_str(), &st) == 0) {
    found = name;
    return true;
  }
  struct stat own;
  if (!dir_st && ::stat(dir.c_str(), &own) == 0) dir_st = &own;
  if (dir_st) {
    if (auto match = cached_case_match(dir, *dir_st, name, found)) {
      if (*match != CaseMatch::one) return false;
      if (::lstat(join_name(dir, found).c_str(), &st) == 0) return true;
    }
  }
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) return false;
  int matches = 0;
  while (dirent* e = ::readdir(d.get())) {
    if (same_name_ignoring_case(e->d_name, name)) {
      if (++matches > 1) return false;
      found = e->d_name;
    }
  }
  return matches == 1 && ::lstat(join_name(dir, found).c_str(), &st) == 0;
}

// A walk down from a drive's root: where it has got to, and the status of what it stands on.
struct Walk {
  std::string host;
  bool exists = true;
  bool have_st = false;
  bool kept = false;  // the last step is a remembered one (a directory reached without a link)
  struct stat st {};
};

// Takes the walk one component further; on success the component is spelt as on disk. A last
// component that does not exist ends the walk with exists false.
APIRET step(const std::string& root, Walk& w, std::string& component, bool last, Follow follow) {
  std::string found;
  struct stat st;
  WatchToken token;
  struct stat parent {};
  w.kept = false;
  if (w.have_st) {
    // A directory this name led to before, while no change to the name has been reported since.
    if (recall_step(w.st, component, found, st)) {
      component = std::move(found);
      w.host = join_name(w.host, component);
      w.st = st;
      w.kept = true;
      return NO_ERROR;
    }
    token = watch_directory(w.host, w.st);
    parent = w.st;
  }
  if (!find_entry(w.host, w.have_st ? &w.st : nullptr, component, found, st)) {
    if (!last) return ERROR_PATH_NOT_FOUND;
    w.exists = false;
    w.have_st = false;
    w.host = join_name(w.host, component);
    return NO_ERROR;
  }
  if (S_ISDIR(st.st_mode)) w.kept = remember_step(parent, component, found, st, token);
  component = found;
  w.host = join_name(w.host, found);
  if (S_ISLNK(st.st_mode) && (!last || follow == Follow::yes)) {
    if (!inside_drive(root, w.host)) {
      // A dangling last link is still a name that can be acted on, but not followed.
      if (::stat(w.host.c_str(), &st) != 0 && last) {
        w.exists = false;
        w.have_st = false;
        return NO_ERROR;
      }
      return ERROR_ACCESS_DENIED;
    }
    if (::stat(w.host.c_str(), &st) != 0) return last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  }
  if (!last && !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  w.st = st;
  w.have_st = true;
  return NO_ERROR;
}

// Directories this thread resolved lately through remembered steps only. While no remembered
// step has been dropped since (the generation is the same), the walk would come out the same, so
// a copy of many files into or out of one directory walks to it once.
struct DirMemo {
  uint64_t generation = 0;
  int drive = 0;
  std::string root;
  std::vector<std::string> typed;    // the components as given
  std::vector<std::string> on_disk;  // as on disk
  std::string host;
  struct stat st {};
};

constexpr size_t kMemos = 4;
thread_local std::array<DirMemo, kMemos> t_memos;
thread_local size_t t_next_memo = 0;

const DirMemo* find_memo(uint64_t generation, int drive, const std::string& root,
                         const std::vector<std::string>& typed, size_t count) {
  for (const DirMemo& m : t_memos) {
    if (m.generation != generation || m.drive != drive || m.typed.size() != count || m.root != root) continue;
    if (std::equal(m.typed.begin(), m.typed.end(), typed.begin())) return &m;
  }
  return nullptr;
}

void store_memo(uint64_t generation, int drive, const std::string& root, const std::vector<std::string>& typed,
                const std::vector<std::string>& on_disk, size_t count, const Walk& w) {
  DirMemo& m = t_memos[t_next_memo++ % kMemos];
  m.generation = generation;
  m.drive = drive;
  m.root = root;
  m.typed.assign(typed.begin(), typed.begin() + static_cast<ptrdiff_t>(count));
  m.on_disk.assign(on_disk.begin(), on_disk.begin() + static_cast<ptrdiff_t>(count));
  m.host = w.host;
  m.st = w.st;
}

// The same resolutions by the exact text they were given (and the way a last link is taken):
// while the drive map and the current directories are as they were and the generation is the
// same, the text leads to the same directory, so it is neither split nor matched again.
struct TextMemo {
  uint64_t generation = 0;
  uint64_t state = 0;
  Follow follow = Follow::yes;
  std::string text;
  HostPath result;
};

thread_local std::array<TextMemo, kMemos> t_text_memos;
thread_local size_t t_next_text_memo = 0;

const TextMemo* find_text_memo(uint64_t generation, uint64_t state, std::string_view text, Follow follow) {
  for (const TextMemo& m : t_text_memos)
    if (m.generation == generation && m.state == state && m.follow == follow && m.text == text) return &m;
  return nullptr;
}

void store_text_memo(uint64_t generation, uint64_t state, std::string_view text, Follow follow, const HostPath& result) {
  TextMemo& m = t_text_memos[t_next_text_memo++ % kMemos];
  m.generation = generation;
  m.state = state;
  m.follow = follow;
  m.text.assign(text);
  m.result = result;
}

}  // namespace

bool find_in_directory(const std::string& dir, const std::string& name, std::string& found, struct stat& st) {
  return find_entry(dir, nullptr, name, found, st);
}

bool same_name_ignoring_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

DriveMap parse_drive_map(std::optional<std::string_view> text, std::string_view home) {
  DriveMap map;
  auto put = [&](int n, std::string root) {
    DriveInfo info;
    info.number = n;
    info.root = std::move(root);
    map.drives[n - 1] = std::move(info);
  };
  if (!text) {
    put(3, clean_root(home.empty() ? "/" : home));
    put(26, "/");
    return map;
  }
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t semi = rest.find(';');
    std::string_view entry = trim(rest.substr(0, semi));
    rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
    if (entry.empty()) continue;
    size_t eq = entry.find('=');
    std::string_view letter = eq == std::string_view::npos ? entry : trim(entry.substr(0, eq));
    if (letter.size() == 2 && letter[1] == ':') letter.remove_suffix(1);
    char up = letter.size() == 1 ? ascii_upper(letter[0]) : 0;
    if (eq == std::string_view::npos || up < 'A' || up > 'Z') {
      map.problems.push_back("ignoring \"" + std::string(entry) + "\": expected LETTER=DIRECTORY");
      continue;
    }
    DriveInfo info;
    info.number = up - 'A' + 1;
    std::string_view value = entry.substr(eq + 1);
    size_t comma = value.find(',');
    std::string_view dir = trim(value.substr(0, comma));
    bool ok = true;
    if (!dir.empty() && dir.front() != '/') {
      map.problems.push_back("ignoring drive " + std::string(1, up) + ": \"" + std::string(dir) + "\" is not an absolute path");
      ok = false;
    }
    if (!dir.empty()) info.root = clean_root(dir);
    std::string_view options = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
    while (ok && !options.empty()) {
      size_t next = options.find(',');
      std::string_view opt = trim(options.substr(0, next));
      options = next == std::string_view::npos ? std::string_view{} : options.substr(next + 1);
      if (opt.empty()) continue;
      if (opt.starts_with("capacity=")) {
        std::string_view num = opt.substr(9);
        uint64_t n = 0;
        auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), n);
        if (ec != std::errc() || end != num.data() + num.size() || num.empty()) {
          map.problems.push_back("drive " + std::string(1, up) + ": ignoring \"" + std::string(opt) + "\": not a byte count");
          continue;
        }
        info.capacity = n;
      } else if (opt.starts_with("image=")) {
        info.image = std::string(opt.substr(6));
      } else {
        map.problems.push_back("drive " + std::string(1, up) + ": ignoring unknown option \"" + std::string(opt) + "\"");
      }
    }
    if (!ok) continue;
    if (info.root.empty() && info.image.empty()) {
      map.problems.push_back("ignoring drive " + std::string(1, up) + ": neither a directory nor an image");
      continue;
    }
    map.drives[info.number - 1] = std::move(info);
  }
  return map;
}

void load_drive_map() {
  std::lock_guard lock(g_mutex);
  load_locked(g_state);
}

std::optional<DriveInfo> drive_info(int drive_number) {
  if (drive_number < 1 || drive_number > kDriveCount) return std::nullopt;
  std::lock_guard lock(g_mutex);
  return state_locked().map.drives[drive_number - 1];
}

std::optional<uint64_t> drive_capacity(int drive_number) {
  if (drive_number < 1 || drive_number > kDriveCount) return std::nullopt;
  std::lock_guard lock(g_mutex);
  const auto& d = state_locked().map.drives[drive_number - 1];
  return d ? d->capacity : std::nullopt;
}

ULONG drive_bitmap() {
  std::lock_guard lock(g_mutex);
  const State& s = state_locked();
  ULONG bits = 0x3;
  for (int i = 0; i < kDriveCount; ++i)
    if (s.map.drives[i]) bits |= 1u << i;
  return bits;
}

APIRET drive_ready(int drive_number) {
  std::lock_guard lock(g_mutex);
  return ready_locked(state_locked(), drive_number);
}

std::string HostPath::dos() const {
  std::string text;
  text += static_cast<char>('A' + drive - 1);
  text += ":\\";
  for (size_t i = 0; i < components.size(); ++i) {
    if (i) text += '\\';
    text += components[i];
  }
  return text;
}

size_t HostPath::dos_size() const noexcept {
  size_t size = 3 + (components.empty() ? 0 : components.size() - 1);
  for (const auto& c : components) size += c.size();
  return size;
}

APIRET resolve_path(std::string_view dos_path, HostPath& out, Follow follow) {
  if (dos_path.size() >= CCHMAXPATH) return ERROR_FILENAME_EXCED_RANGE;
  if (dos_path.empty()) return ERROR_PATH_NOT_FOUND;
  // The reports so far are applied (once per scope) before the generation is read, and the state
  // version before the drive state is: a memo taken at both still stands for the same walk.
  LookupScope lookups;
  const uint64_t state_version = g_state_version.load(std::memory_order_acquire);
  const uint64_t generation = steps_generation();
  if (generation) {
    if (const TextMemo* m = find_text_memo(generation, state_version, dos_path, follow)) {
      out = m->result;
      return NO_ERROR;
    }
  }
  const std::string_view given = dos_path;
  int drive = 0;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    char up = ascii_upper(dos_path[0]);
    if (up < 'A' || up > 'Z') return ERROR_INVALID_NAME;
    drive = up - 'A' + 1;
    dos_path.remove_prefix(2);
  }
  bool absolute = !dos_path.empty() && (dos_path.front() == '\\' || dos_path.front() == '/');

  std::vector<std::string> components;
  std::string root;
  {
    std::lock_guard lock(g_mutex);
    State& s = state_locked();
    if (drive == 0) drive = s.current;
    if (APIRET rc = mapped_locked(s, drive)) return rc;
    root = s.map.drives[drive - 1]->root;
    if (!absolute) components = s.dirs[drive - 1];
  }

  // Lexical first: ".." climbs within the drive and never above its root.
  size_t pos = 0;
  while (pos <= dos_path.size()) {
    size_t sep = dos_path.find_first_of("\\/", pos);
    if (sep == std::string_view::npos) sep = dos_path.size();
    std::string_view part = dos_path.substr(pos, sep - pos);
    pos = sep + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (components.empty()) return ERROR_PATH_NOT_FOUND;
      components.pop_back();
      continue;
    }
    if (part.size() >= CCHMAXPATHCOMP) return ERROR_FILENAME_EXCED_RANGE;
    components.emplace_back(part);
  }

  // Then the file system: each name as it is on disk, links kept inside the drive. A first name
  // found proves the drive's directory is there; otherwise it is looked at before answering.
  const size_t count = components.size();
  Walk w;
  w.host = root;
  if (generation) {
    if (const DirMemo* m = find_memo(generation, drive, root, components, count)) {
      if (m->host.size() >= PATH_MAX) return ERROR_FILENAME_EXCED_RANGE;
      out.drive = drive;
      out.root = std::move(root);
      out.components = m->on_disk;
      out.host = m->host;
      out.exists = true;
      out.st = m->st;
      store_text_memo(generation, state_version, given, follow, out);
      return NO_ERROR;
    }
  }
  size_t start = 0;
  bool root_known = false;
  bool chain_kept = false;  // every step so far, and the root's, is a remembered one
  const DirMemo* parent = generation && count > 1 ? find_memo(generation, drive, root, components, count - 1) : nullptr;
  std::vector<std::string> typed;
  if (generation) typed = components;
  if (parent) {
    std::copy(parent->on_disk.begin(), parent->on_disk.end(), components.begin());
    w.host = parent->host;
    w.st = parent->st;
    w.have_st = root_known = chain_kept = true;
    start = count - 1;
  } else {
    root_known = cached_directory(root, w.st, chain_kept);
    w.have_st = root_known;
    chain_kept = chain_kept && root_known && generation;
  }
  APIRET rc = NO_ERROR;
  for (size_t i = start; i < count && w.exists && rc == NO_ERROR; ++i) {
    rc = step(root, w, components[i], i + 1 == count, follow);
    chain_kept = chain_kept && rc == NO_ERROR && w.exists && w.kept;
    if (chain_kept && (i + 2 == count || i + 1 == count)) store_memo(generation, drive, root, typed, components, i + 1, w);
  }
  if (!root_known &&
      (components.empty() || (components.size() == 1 && !w.exists) || (rc != NO_ERROR && !w.have_st))) {
    struct stat root_st;
    if (::stat(root.c_str(), &root_st) != 0 || !S_ISDIR(root_st.st_mode)) return ERROR_NOT_READY;
    if (components.empty()) w.st = root_st;
  }
  if (rc != NO_ERROR) return rc;
  if (w.host.size() >= PATH_MAX) return ERROR_FILENAME_EXCED_RANGE;
  out.drive = drive;
  out.root = std::move(root);
  out.components = std::move(components);
  out.host = std::move(w.host);
  out.exists = w.exists;
  out.st = w.st;
  if (chain_kept && count > 0) store_text_memo(generation, state_version, given, follow, out);
  return NO_ERROR;
}

namespace {

// Takes the walk from child's parent (child's components but the last, at host dir_host with
// status dir_st) one step to the last component.
APIRET step_to_child(HostPath& child, const std::string& dir_host, const struct stat& dir_st, HostPath& out,
                     Follow follow) {
  if (child.dos_size() >= CCHMAXPATH) return ERROR_FILENAME_EXCED_RANGE;
  LookupScope lookups;
  Walk w;
  w.host = dir_host;
  w.st = dir_st;
  w.have_st = true;
  if (APIRET rc = step(child.root, w, child.components.back(), true, follow)) return rc;
  if (w.host.size() >= PATH_MAX) return ERROR_FILENAME_EXCED_RANGE;
  child.host = std::move(w.host);
  child.exists = w.exists;
  child.st = w.st;
  out = std::move(child);
  return NO_ERROR;
}

APIRET check_child(const HostPath& dir, std::string_view name) {
  if (!dir.exists || !S_ISDIR(dir.st.st_mode)) return ERROR_PATH_NOT_FOUND;
  if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/") != std::string_view::npos)
    return ERROR_INVALID_NAME;
  if (name.size() >= CCHMAXPATHCOMP) return ERROR_FILENAME_EXCED_RANGE;
  return NO_ERROR;
}

}  // namespace

APIRET resolve_child(const HostPath& dir, std::string_view name, HostPath& out, Follow follow) {
  if (APIRET rc = check_child(dir, name)) return rc;
  HostPath child;
  child.drive = dir.drive;
  child.root = dir.root;
  child.components = dir.components;
  child.components.emplace_back(name);
  return step_to_child(child, dir.host, dir.st, out, follow);
}

APIRET resolve_child(HostPath&& dir, std::string_view name, HostPath& out, Follow follow) {
  if (APIRET rc = check_child(dir, name)) return rc;
  HostPath child;
  child.drive = dir.drive;
  child.root = std::move(dir.root);
  child.components = std::move(dir.components);
  child.components.emplace_back(name);
  const struct stat dir_st = dir.st;
  const std::string dir_host = std::move(dir.host);
  dir = HostPath{};
  return step_to_child(child, dir_host, dir_st, out, follow);
}

std::string_view leaf_of(std::string_view dos_path) noexcept {
  size_t sep = dos_path.find_last_of("\\/");
  if (sep != std::string_view::npos) return dos_path.substr(sep + 1);
  if (dos_path.size() >= 2 && dos_path[1] == ':') return dos_path.substr(2);
  return dos_path;
}

void keep_exact_leaf(HostPath& p, std::string_view wanted) {
  if (p.components.empty() || wanted.empty() || wanted == "." || wanted == ".." || p.components.back() == wanted)
    return;
  if (!same_name_ignoring_case(p.components.back(), wanted)) return;
  p.components.back().assign(wanted);
  p.host.resize(p.host.find_last_of('/') + 1);
  p.host += wanted;
  p.st = {};
  p.exists = ::lstat(p.host.c_str(), &p.st) == 0;
}

namespace {

// A drive's root, opened for one call only: a descriptor kept would hold a medium mounted there
// (no unmount) and would go on naming a root replaced meanwhile.
struct RootFd {
  int fd;
  explicit RootFd(const std::string& root) : fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  ~RootFd() {
    if (fd >= 0) ::close(fd);
  }
  RootFd(const RootFd&) = delete;
  RootFd& operator=(const RootFd&) = delete;
};

std::atomic<bool> g_openat2{true};  // cleared for good when the kernel lacks the call

long openat2_call(int dirfd, const char* path, int flags, uint64_t resolve) {
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = resolve;
  for (;;) {
    long fd = ::syscall(SYS_openat2, dirfd, path, &how, sizeof how);
    if (fd >= 0 || errno != EAGAIN) return fd;  // EAGAIN: a rename elsewhere raced the walk
  }
}

// Whether the open file fd lies inside the drive rooted at root, by the kernel's own name for it.
bool fd_inside(int fd, const std::string& root) {
  char proc[40];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  char real_root[PATH_MAX];
  char where[PATH_MAX];
  ssize_t n = ::readlink(proc, where, sizeof where - 1);
  if (n < 0 || !::realpath(root.c_str(), real_root)) return false;
  where[n] = '\0';
  std::string_view r(real_root), h(where);
  return r == "/" || h == r || (h.size() > r.size() && h.compare(0, r.size(), r) == 0 && h[r.size()] == '/');
}

}  // namespace

int open_beneath(const HostPath& p, size_t count, int flags) {
  std::string rel;
  for (size_t i = 0; i < count && i < p.components.size(); ++i) {
    if (i) rel += '/';
    rel += p.components[i];
  }
  if (rel.empty()) rel = ".";
  if (g_openat2.load(std::memory_order_relaxed)) {
    RootFd root(p.root);
    const int base = root.fd;
    if (base < 0) return -1;
    long fd = openat2_call(base, rel.c_str(), flags, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == EXDEV || errno == ELOOP) {
      // A link with an absolute target inside the drive is refused beneath the root: the path is
      // taken once more as the kernel resolves it now, and opened beneath with no link at all.
      std::string host = join_name(p.root, rel);
      char real_root[PATH_MAX];
      char real[PATH_MAX];
      if (!::realpath(p.root.c_str(), real_root) || !::realpath(host.c_str(), real)) {
        errno = EXDEV;
        return -1;
      }
      std::string_view r(real_root), h(real);
      std::string below;
      if (h == r) {
        below = ".";
      } else if (r == "/" && h.size() > 1) {
        below = std::string(h.substr(1));
      } else if (h.size() > r.size() && h.compare(0, r.size(), r) == 0 && h[r.size()] == '/') {
        below = std::string(h.substr(r.size() + 1));
      } else {
        errno = EXDEV;
        return -1;
      }
      fd = openat2_call(base, below.c_str(), flags, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS);
      if (fd >= 0) return static_cast<int>(fd);
      if (errno == ELOOP) errno = EXDEV;  // a link put in the way meanwhile
      return -1;
    }
    if (errno != ENOSYS && errno != EPERM) return -1;
    g_openat2.store(false, std::memory_order_relaxed);
  }
  // Without openat2 the open follows the host path, and what it reached is checked afterwards.
  int fd = ::open(join_name(p.root, rel).c_str(), flags | O_CLOEXEC);
  if (fd < 0) return -1;
  if (!fd_inside(fd, p.root)) {
    ::close(fd);
    errno = EXDEV;
    return -1;
  }
  return fd;
}

std::optional<std::string> host_to_dos(std::string_view host_path) {
  std::optional<std::pair<int, std::vector<std::string>>> where;
  {
    std::lock_guard lock(g_mutex);
    where = locate(state_locked().map, host_path);
  }
  if (!where) return std::nullopt;
  HostPath p;
  p.drive = where->first;
  p.components = std::move(where->second);
  for (const auto& c : p.components)
    if (c.find('\\') != std::string::npos || c.size() >= CCHMAXPATHCOMP) return std::nullopt;
  std::string dos = p.dos();
  if (dos.size() >= CCHMAXPATH) return std::nullopt;
  return dos;
}

int current_drive() {
  std::lock_guard lock(g_mutex);
  return state_locked().current;
}

APIRET set_current_drive(int drive_number) {
  std::lock_guard lock(g_mutex);
  State& s = state_locked();
  if (drive_number < 1 || drive_number > kDriveCount) return ERROR_INVALID_DRIVE;
  // A: and B: can be made current without a medium; using them then answers "not ready".
  if (!s.map.drives[drive_number - 1] && drive_number > 2) return ERROR_INVALID_DRIVE;
  if (s.current != drive_number) state_changed_locked();
  s.current = drive_number;
  return NO_ERROR;
}

APIRET current_dir(int drive_number, std::vector<std::string>& components) {
  std::lock_guard lock(g_mutex);
  State& s = state_locked();
  if (drive_number == 0) drive_number = s.current;
  if (drive_number < 1 || drive_number > kDriveCount) return ERROR_INVALID_DRIVE;
  if (!s.map.drives[drive_number - 1]) return drive_number <= 2 ? ERROR_NOT_READY : ERROR_INVALID_DRIVE;
  components = s.dirs[drive_number - 1];
  return NO_ERROR;
}

APIRET set_current_dir(std::string_view dos_path) {
  HostPath p;
  if (APIRET rc = resolve_path(dos_path, p, Follow::yes)) return rc;
  if (!p.exists || !is_directory(p.host)) return ERROR_PATH_NOT_FOUND;
  std::lock_guard lock(g_mutex);
  State& s = state_locked();
  if (!s.map.drives[p.drive - 1] || s.map.drives[p.drive - 1]->root != p.root) return ERROR_PATH_NOT_FOUND;
  if (s.dirs[p.drive - 1] != p.components) state_changed_locked();
  s.dirs[p.drive - 1] = std::move(p.components);
  return NO_ERROR;
}

bool holds_current_dir(int drive_number, const std::vector<std::string>& components) {
  if (drive_number < 1 || drive_number > kDriveCount) return false;
  std::lock_guard lock(g_mutex);
  const auto& cwd = state_locked().dirs[drive_number - 1];
  return components.size() <= cwd.size() && std::equal(components.begin(), components.end(), cwd.begin());
}

}  // namespace pl::dos
