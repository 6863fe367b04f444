// undelete: the system's undelete utility over the freedesktop.org Trash (version 1.0).
//
//   undelete /L /S \*   lists the trashed files whose original place lies on the current drive:
//                       a title line, an empty line, one platform path per line; on failure an
//                       error text on line 2
//   undelete NAME /A    puts the newest trashed copy of NAME back where it was
//   undelete /?         shows how to use it
//
// The trash is shared with the desktop and other trash tools, so every entry is outside input: a
// .trashinfo that is not well formed, or names a place outside the drive, is passed over, and no
// trash directory, info file or trashed entry is followed through a symbolic link.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/drives.h"
#include "dos/trash.h"
#include "dos/wildcard.h"
#include "pl/dos.h"

namespace {

using pl::dos::same_name_ignoring_case;
using Components = std::vector<std::string>;

constexpr off_t kMaxInfoSize = 64 * 1024;

class Fd {
 public:
  explicit Fd(int fd = -1) noexcept : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  void reset() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A trash directory that covers the drive: its files/ and info/ held open, so that a link put in
// their place later changes nothing.
struct Trash {
  std::string where;   // for messages
  std::string topdir;  // what relative Path= entries are relative to; empty for the home trash
  Fd files, info;
};

struct Entry {
  std::shared_ptr<Trash> trash;
  std::string name;       // files/NAME and info/NAME.trashinfo
  Components components;  // the original place below the drive's root
  std::string dos;        // "C:\work\a.txt"
  std::string date;       // DeletionDate, "" when missing or malformed
  struct stat st {};      // the trashed entry itself, not followed
};

// Path components of a host path, lexically; nullopt when one of them is "..".
std::optional<Components> host_components(std::string_view path) {
  Components parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(pos, slash - pos);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    pos = slash + 1;
  }
  return parts;
}

bool starts_with(const Components& path, const Components& root) {
  return path.size() >= root.size() && std::equal(root.begin(), root.end(), path.begin());
}

// The drive's root as the map gives it and with every link resolved: a trash tool may have
// written either form into Path=.
struct DriveRoot {
  int drive = 0;
  std::string host;
  std::vector<Components> forms;
};

std::optional<DriveRoot> drive_root(int drive) {
  auto info = pl::dos::drive_info(drive);
  if (!info || info->root.empty() || pl::dos::drive_ready(drive) != NO_ERROR) return std::nullopt;
  DriveRoot root;
  root.drive = drive;
  root.host = info->root;
  if (auto c = host_components(info->root)) root.forms.push_back(*c);
  if (char* real = ::realpath(info->root.c_str(), nullptr)) {
    if (auto c = host_components(real); c && std::find(root.forms.begin(), root.forms.end(), *c) == root.forms.end())
      root.forms.push_back(*c);
    std::free(real);
  }
  if (root.forms.empty()) return std::nullopt;
  return root;
}

// The place below the drive's root of an absolute host path; nullopt when it lies elsewhere.
std::optional<Components> below_root(const DriveRoot& root, std::string_view host) {
  if (host.empty() || host[0] != '/') return std::nullopt;
  auto path = host_components(host);
  if (!path) return std::nullopt;
  for (const auto& form : root.forms) {
    if (!starts_with(*path, form) || path->size() == form.size()) continue;
    return Components(path->begin() + static_cast<long>(form.size()), path->end());
  }
  return std::nullopt;
}

// Names that a platform path or a listing line cannot carry.
bool expressible(const Components& components) {
  for (const auto& c : components)
    for (unsigned char ch : c)
      if (ch == '\\' || ch < 0x20 || ch == 0x7F) return false;
  return !components.empty();
}

std::string dos_path(int drive, const Components& components) {
  std::string text(1, static_cast<char>('A' + drive - 1));
  text += ":";
  for (const auto& c : components) text += "\\" + c;
  return text;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    char c = static_cast<char>(hi * 16 + lo);
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

// A DeletionDate as the Trash writes it ("YYYY-MM-DDThh:mm:ss"), so that texts compare as times.
bool well_formed_date(std::string_view d) {
  if (d.size() != 19) return false;
  for (size_t i = 0; i < d.size(); ++i) {
    char want = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : '0';
    if (want == '0' ? (d[i] < '0' || d[i] > '9') : d[i] != want) return false;
  }
  return true;
}

struct TrashInfo {
  std::string path;  // decoded
  std::string date;
};

// Reads info/FILE: a regular file of sensible size, not a link, with a [Trash Info] group.
std::optional<TrashInfo> read_info(int info_dir, const std::string& file) {
  Fd fd(::openat(info_dir, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxInfoSize) return std::nullopt;
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);

  std::optional<std::string> path, date;
  bool in_group = false, seen_group = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      in_group = line == "[Trash Info]";
      if (in_group) seen_group = true;
      if (!in_group && seen_group) break;
      continue;
    }
    if (!in_group) continue;
    if (line.starts_with("Path=") && !path) {
      path = percent_decode(line.substr(5));
      if (!path) return std::nullopt;
    } else if (line.starts_with("DeletionDate=") && !date) {
      date = std::string(line.substr(13));
    }
  }
  if (!path || path->empty()) return std::nullopt;
  TrashInfo info;
  info.path = std::move(*path);
  if (date && well_formed_date(*date)) info.date = std::move(*date);
  return info;
}

// Opens a directory of a trash: a real directory, never a link.
Fd open_dir(int at, const char* name) {
  return Fd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::shared_ptr<Trash> open_trash(const std::string& path, std::string topdir, bool own) {
  Fd dir = open_dir(AT_FDCWD, path.c_str());
  struct stat st;
  if (!dir || ::fstat(dir.get(), &st) != 0) return nullptr;
  if (own && st.st_uid != ::getuid()) return nullptr;
  auto trash = std::make_shared<Trash>();
  trash->where = path;
  trash->topdir = std::move(topdir);
  trash->files = open_dir(dir.get(), "files");
  trash->info = open_dir(dir.get(), "info");
  if (!trash->files || !trash->info) return nullptr;
  return trash;
}

std::string parent_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// The mount point of the file system dir lies on: its last ancestor on the same device.
std::string top_dir_of(std::string dir) {
  struct stat st, up_st;
  if (::stat(dir.c_str(), &st) != 0) return {};
  while (dir != "/") {
    std::string up = parent_of(dir);
    if (::stat(up.c_str(), &up_st) != 0 || up_st.st_dev != st.st_dev) break;
    dir = up;
  }
  return dir;
}

// Every trash directory that may hold files of the drive: the home trash, and the per-user
// trashes at the top of the drive's file system. Each once, however it was reached.
std::vector<std::shared_ptr<Trash>> trashes_for(const DriveRoot& root) {
  std::vector<std::shared_ptr<Trash>> found;
  std::vector<std::pair<dev_t, ino_t>> seen;
  auto add = [&](std::shared_ptr<Trash> t) {
    struct stat st;
    if (!t || ::fstat(t->info.get(), &st) != 0) return;
    auto id = std::make_pair(st.st_dev, st.st_ino);
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) return;
    seen.push_back(id);
    found.push_back(std::move(t));
  };
  if (std::string home = pl::dos::home_trash(); !home.empty()) add(open_trash(home, {}, false));

  std::string uid = std::to_string(::getuid());
  std::vector<std::string> tops;
  for (const auto& form : root.forms) {
    std::string host;
    for (const auto& c : form) host += "/" + c;
    std::string top = top_dir_of(host.empty() ? "/" : host);
    if (!top.empty() && std::find(tops.begin(), tops.end(), top) == tops.end()) tops.push_back(top);
  }
  for (const auto& top : tops) {
    std::string base = top == "/" ? "" : top;
    struct stat st;
    std::string shared = base + "/.Trash";
    // The shared trash only when it is a real sticky directory: anyone could have made it.
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX))
      add(open_trash(shared + "/" + uid, top, true));
    add(open_trash(base + "/.Trash-" + uid, top, true));
  }
  return found;
}

// The entries of every trash covering the drive whose original place lies on it.
std::vector<Entry> entries_of(const DriveRoot& root) {
  std::vector<Entry> entries;
  for (const auto& trash : trashes_for(root)) {
    int copy = ::dup(trash->info.get());
    if (copy < 0) continue;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
      ::close(copy);
      continue;
    }
    ::rewinddir(dir);
    static const std::string_view suffix = ".trashinfo";
    while (struct dirent* d = ::readdir(dir)) {
      std::string file = d->d_name;
      if (file.size() <= suffix.size() || !file.ends_with(suffix)) continue;
      Entry e;
      e.name = file.substr(0, file.size() - suffix.size());
      if (::fstatat(trash->files.get(), e.name.c_str(), &e.st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      auto info = read_info(trash->info.get(), file);
      if (!info) continue;
      std::string host = info->path;
      if (host[0] != '/') {
        if (trash->topdir.empty()) continue;  // the home trash holds absolute paths only
        host = (trash->topdir == "/" ? "" : trash->topdir) + "/" + host;
      }
      auto place = below_root(root, host);
      if (!place || !expressible(*place)) continue;
      e.trash = trash;
      e.components = std::move(*place);
      e.dos = dos_path(root.drive, e.components);
      e.date = std::move(info->date);
      entries.push_back(std::move(e));
    }
    ::closedir(dir);
  }
  return entries;
}

bool newer(const Entry& a, const Entry& b) {
  if (a.date != b.date) return a.date > b.date;
  if (a.st.st_mtim.tv_sec != b.st.st_mtim.tv_sec) return a.st.st_mtim.tv_sec > b.st.st_mtim.tv_sec;
  if (a.st.st_mtim.tv_nsec != b.st.st_mtim.tv_nsec) return a.st.st_mtim.tv_nsec > b.st.st_mtim.tv_nsec;
  if (a.st.st_ctim.tv_sec != b.st.st_ctim.tv_sec) return a.st.st_ctim.tv_sec > b.st.st_ctim.tv_sec;
  return a.st.st_ctim.tv_nsec > b.st.st_ctim.tv_nsec;
}

bool same_place(const Components& a, const Components& b, bool exact) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (exact ? a[i] != b[i] : !same_name_ignoring_case(a[i], b[i])) return false;
  return true;
}

// A platform directory ("C:\DIR", "\DIR", "DIR", "" for the current one) as its drive and its
// components below the root; the current drive and directory complete a partial name.
bool parse_dir(std::string_view name, int& drive, Components& place, std::string& why) {
  drive = pl::dos::current_drive();
  if (name.size() >= 2 && name[1] == ':') {
    char letter = static_cast<char>(name[0] & ~0x20);
    if (letter < 'A' || letter > 'Z') {
      why = "not a valid drive";
      return false;
    }
    drive = letter - 'A' + 1;
    name.remove_prefix(2);
  }
  place.clear();
  if ((name.empty() || name[0] != '\\') && pl::dos::current_dir(drive, place) != NO_ERROR) {
    why = "the drive is not ready";
    return false;
  }
  size_t pos = 0;
  while (pos <= name.size()) {
    size_t sep = name.find('\\', pos);
    if (sep == std::string_view::npos) sep = name.size();
    std::string_view part = name.substr(pos, sep - pos);
    pos = sep + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      why = "\"..\" is not allowed in the name";
      return false;
    }
    place.emplace_back(part);
  }
  return true;
}

// A platform name ("C:\DIR\NAME", "\DIR\NAME", "NAME") or a host path, as the drive and the place
// below its root; the current drive and directory complete a partial name.
bool parse_name(std::string_view name, int& drive, Components& place, std::string& why) {
  if (!name.empty() && name[0] == '/') {
    std::optional<Components> best;
    size_t depth = 0;
    for (int n = 1; n <= pl::dos::kDriveCount; ++n) {
      auto root = drive_root(n);
      if (!root) continue;
      auto below = below_root(*root, name);
      if (!below) continue;
      size_t d = 0;
      for (const auto& f : root->forms)
        if (auto p = host_components(name); p && starts_with(*p, f)) d = std::max(d, f.size());
      if (!best || d > depth) {
        best = std::move(below);
        drive = n;
        depth = d;
      }
    }
    if (!best) {
      why = "the name lies on no drive";
      return false;
    }
    place = std::move(*best);
    return true;
  }
  if (!parse_dir(name, drive, place, why)) return false;
  if (place.empty()) {
    why = "no file is named";
    return false;
  }
  return true;
}

std::string errno_text(int err) { return std::strerror(err); }

long openat2_call(int dirfd, const char* path, int flags, unsigned long long resolve) {
  struct open_how how {};
  how.flags = static_cast<unsigned long long>(flags);
  how.resolve = resolve;
  return ::syscall(SYS_openat2, dirfd, path, &how, sizeof how);
}

// Opens the directory at rel below the drive's root without leaving it, through links as well.
// Where the kernel cannot promise that, only real directories are walked.
Fd open_beneath(int root, const std::string& rel, int parent, const std::string& name) {
  long fd = openat2_call(root, rel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC,
                         RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
  if (fd >= 0) return Fd(static_cast<int>(fd));
  if (errno != ENOSYS) return Fd();
  return open_dir(parent, name.c_str());
}

// The directory the entry goes back into, made where it is missing; its host path in on-disk
// spelling goes to host. Fails with errno in err.
Fd reach_directory(const DriveRoot& root, const Components& dirs, std::string& host, int& err) {
  Fd top(::open(root.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Fd current(top ? ::dup(top.get()) : -1);
  if (!current) {
    err = errno;
    return Fd();
  }
  host = root.host;
  std::string rel;
  for (const auto& want : dirs) {
    std::string name = want, found;
    struct stat st;
    // The platform finds names regardless of case: a directory renamed in case since is still
    // the one the entry came from.
    if (pl::dos::find_in_directory(host, want, found, st)) name = found;
    else if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
      err = errno;
      return Fd();
    }
    rel += (rel.empty() ? "" : "/") + name;
    Fd next = open_beneath(top.get(), rel, current.get(), name);
    if (!next) {
      err = errno == EXDEV ? EACCES : errno;  // EXDEV: a link leading out of the drive
      return Fd();
    }
    current = std::move(next);
    host += "/" + name;
  }
  return current;
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Across file systems: a copy made under a temporary name, put in place without replacing
// anything, and only then the trashed one removed. Regular files and links only.
int copy_back(const Entry& e, int dir, const std::string& name) {
  if (S_ISLNK(e.st.st_mode)) {
    std::string target(static_cast<size_t>(e.st.st_size) + 1, '\0');
    ssize_t n = ::readlinkat(e.trash->files.get(), e.name.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    target.resize(static_cast<size_t>(n));
    if (::symlinkat(target.c_str(), dir, name.c_str()) != 0) return errno;
    return ::unlinkat(e.trash->files.get(), e.name.c_str(), 0) == 0 ? 0 : errno;
  }
  if (!S_ISREG(e.st.st_mode)) return EXDEV;
  Fd in(::openat(e.trash->files.get(), e.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in) return errno;
  std::string temp;
  Fd out;
  for (int i = 0; i < 100 && !out; ++i) {
    temp = ".undelete-" + std::to_string(::getpid()) + "-" + std::to_string(i);
    out = Fd(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out && errno != EEXIST) return errno;
  }
  if (!out) return EEXIST;
  char buf[1 << 16];
  int err = 0;
  for (;;) {
    ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    if (!write_all(out.get(), buf, static_cast<size_t>(n))) {
      err = errno ? errno : EIO;
      break;
    }
  }
  if (!err) {
    struct timespec times[2] = {e.st.st_atim, e.st.st_mtim};
    ::futimens(out.get(), times);
    ::fchmod(out.get(), e.st.st_mode & 07777);
    if (::fsync(out.get()) != 0) err = errno;
  }
  if (!err && ::renameat2(dir, temp.c_str(), dir, name.c_str(), RENAME_NOREPLACE) != 0) err = errno;
  if (err) {
    ::unlinkat(dir, temp.c_str(), 0);
    return err;
  }
  return ::unlinkat(e.trash->files.get(), e.name.c_str(), 0) == 0 ? 0 : errno;
}

// Puts the trashed entry at its place: never over an existing entry, never outside the drive.
int put_back(const DriveRoot& root, const Entry& e) {
  Components dirs(e.components.begin(), e.components.end() - 1);
  const std::string& name = e.components.back();
  std::string host;
  int err = 0;
  Fd dir = reach_directory(root, dirs, host, err);
  if (!dir) return err;
  std::string found;
  struct stat st;
  if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
      pl::dos::find_in_directory(host, name, found, st))
    return EEXIST;
  if (::renameat2(e.trash->files.get(), e.name.c_str(), dir.get(), name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  err = errno;
  if (err == EINVAL && !S_ISDIR(e.st.st_mode)) {
    // A file system without the no-replace rename: a new link cannot replace anything either.
    if (::linkat(e.trash->files.get(), e.name.c_str(), dir.get(), name.c_str(), 0) != 0) return errno;
    return ::unlinkat(e.trash->files.get(), e.name.c_str(), 0) == 0 ? 0 : errno;
  }
  if (err == EXDEV) return copy_back(e, dir.get(), name);
  return err;
}

void usage(FILE* out) {
  std::fputs(
      "UNDELETE puts deleted files back from the trash.\n"
      "\n"
      "  UNDELETE /L /S \\*     lists the deleted files of the current drive\n"
      "  UNDELETE /L [spec]    lists those matching spec (/S: in subdirectories too)\n"
      "  UNDELETE NAME /A      puts NAME back, its most recently deleted copy, where it was;\n"
      "                        an existing file of that name is never replaced\n"
      "  UNDELETE /?           shows this text\n",
      out);
}

bool is_switch(std::string_view arg, char letter) {
  return arg.size() == 2 && (arg[0] == '/' || arg[0] == '-') && (arg[1] | 0x20) == (letter | 0x20);
}

const char* drive_problem(int drive) {
  switch (pl::dos::drive_ready(drive)) {
    case ERROR_INVALID_DRIVE: return "is not mapped";
    case ERROR_NOT_READY: return "is not ready";
    default: return "cannot be used";
  }
}

int list(const std::string& spec, bool subdirs) {
  int drive = pl::dos::current_drive();
  std::string title = "UNDELETE - deleted files on drive ";
  title += static_cast<char>('A' + drive - 1);
  title += ":";
  std::printf("%s\n", title.c_str());
  auto root = drive_root(drive);
  if (!root) {
    std::printf("Drive %c: %s.\n", 'A' + drive - 1, drive_problem(drive));
    return 1;
  }
  // The file pattern names a directory and a pattern for the names in it.
  std::string_view text = spec.empty() ? std::string_view("*") : std::string_view(spec);
  size_t cut = text.find_last_of('\\');
  if (cut == std::string_view::npos && text.size() >= 2 && text[1] == ':') cut = 1;
  std::string_view dir = cut == std::string_view::npos ? std::string_view() : text.substr(0, cut + 1);
  std::string pattern(cut == std::string_view::npos ? text : text.substr(cut + 1));
  if (pattern.empty()) pattern = "*";
  Components where;
  int where_drive = drive;
  std::string why;
  if (!parse_dir(dir, where_drive, where, why)) {
    std::printf("%s: %s.\n", spec.c_str(), why.c_str());
    return 1;
  }
  if (where_drive != drive) {
    std::printf("%s: only the current drive is listed.\n", spec.c_str());
    return 1;
  }
  std::printf("\n");
  std::vector<std::string> lines;
  for (const auto& e : entries_of(*root)) {
    if (e.components.size() <= where.size()) continue;
    if (!same_place(Components(e.components.begin(), e.components.begin() + static_cast<long>(where.size())), where, false))
      continue;
    if (!subdirs && e.components.size() != where.size() + 1) continue;
    if (!pl::dos::wildcard_match(pattern, e.components.back())) continue;
    lines.push_back(e.dos);
  }
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  for (const auto& l : lines) std::printf("%s\n", l.c_str());
  return 0;
}

int restore(const std::string& name) {
  int drive = 0;
  Components place;
  std::string why;
  if (!parse_name(name, drive, place, why)) {
    std::fprintf(stderr, "undelete: %s: %s\n", name.c_str(), why.c_str());
    return 1;
  }
  auto root = drive_root(drive);
  if (!root) {
    std::fprintf(stderr, "undelete: drive %c: %s\n", 'A' + drive - 1, drive_problem(drive));
    return 1;
  }
  auto entries = entries_of(*root);
  // The copy deleted from exactly this place first; one equal but for case only without it.
  const Entry* best = nullptr;
  for (bool exact : {true, false}) {
    for (const auto& e : entries)
      if (same_place(e.components, place, exact) && (!best || newer(e, *best))) best = &e;
    if (best) break;
  }
  std::string shown = dos_path(drive, place);
  if (!best) {
    std::fprintf(stderr, "undelete: %s: not in the trash\n", shown.c_str());
    return 1;
  }
  if (int err = put_back(*root, *best)) {
    std::fprintf(stderr, "undelete: %s: %s\n", best->dos.c_str(),
                 err == EEXIST ? "a file of that name exists; it is not replaced" : errno_text(err).c_str());
    return 1;
  }
  // The entry is back: its record goes. A record left behind would list a file that is not there.
  if (::unlinkat(best->trash->info.get(), (best->name + ".trashinfo").c_str(), 0) != 0)
    std::fprintf(stderr, "undelete: %s: its trash record stays: %s\n", best->dos.c_str(), errno_text(errno).c_str());
  std::printf("%s restored\n", best->dos.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool list_mode = false, subdirs = false, all = false;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "/?" || arg == "-?" || arg == "--help") {
      usage(stdout);
      return 0;
    }
    if (is_switch(arg, 'L')) list_mode = true;
    else if (is_switch(arg, 'S')) subdirs = true;
    else if (is_switch(arg, 'A')) all = true;
    else if (arg.size() == 2 && arg[0] == '/') {
      std::fprintf(stderr, "undelete: unknown switch %s\n", argv[i]);
      usage(stderr);
      return 2;
    } else names.emplace_back(arg);
  }
  if (names.size() > 1) {
    std::fprintf(stderr, "undelete: name one file at a time\n");
    return 2;
  }
  pl::dos::load_drive_map();
  if (list_mode) return list(names.empty() ? std::string() : names[0], subdirs);
  if (names.empty()) {
    usage(stderr);
    return 2;
  }
  if (!all) {
    std::fprintf(stderr, "undelete: %s: add /A to put it back without being asked\n", names[0].c_str());
    return 2;
  }
  return restore(names[0]);
}
