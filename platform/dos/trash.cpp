/*
 * Moves a file into a freedesktop.org Trash directory so it can be restored later. trash_dir_for
 * picks the trash: the home trash when it lies on the file's device, otherwise a per-user
 * directory under a sticky $top/.Trash, otherwise $top/.Trash-$uid. Trash directories are created
 * with mode 0700 as needed. move_to_trash then reserves a name by creating its .trashinfo
 * exclusively, writes Path= and DeletionDate=, and renames the file into files/. If the write or
 * the rename fails, it unlinks the info entry again.
 */
#include "dos/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <strings.h>

namespace pl::dos {
namespace {

// Splits at the last '/': "a/b" gives "a", "/a" gives "/", and "a" gives ".".
std::string parent_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// "/x/y.txt" gives "y.txt"; a name without '/' is returned whole.
std::string base_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The device of path, or of its nearest existing ancestor.
bool device_of(std::string path, dev_t& dev) {
  // A trash not yet created takes the device of its first existing ancestor. A relative path ends
  // at ".", which exists.
  struct stat st;
  for (;;) {
    if (::stat(path.c_str(), &st) == 0) {
      dev = st.st_dev;
      return true;
    }
    if (path == "/" || path.empty()) return false;
    path = parent_of(path);
  }
}

// The mount point of the file system that dir lies on: the last ancestor on the same device.
std::string top_dir_of(std::string dir, dev_t dev) {
  struct stat st;
  // Stops when the parent cannot be read or is on another device. With /mnt/usb mounted,
  // /mnt/usb/a gives /mnt/usb.
  while (dir != "/") {
    std::string up = parent_of(dir);
    if (::stat(up.c_str(), &st) != 0 || st.st_dev != dev) break;
    dir = up;
  }
  return dir;
}

// lstat makes an existing non-directory, including a symlink, fail. EEXIST is accepted in case
// another process creates the directory between the check and mkdir.
bool make_dirs(const std::string& path, mode_t mode) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (path == "/" || !make_dirs(parent_of(path), 0700)) return false;
  return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

// A trash directory must be a real directory of ours that no one else can write to.
bool usable_trash(const std::string& trash) {
  // lstat after make_dirs means a symlinked trash is refused, and the owner must be the real uid.
  if (!make_dirs(trash, 0700)) return false;
  struct stat st;
  if (::lstat(trash.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  return make_dirs(trash + "/files", 0700) && make_dirs(trash + "/info", 0700);
}

std::string deletion_date() {
  time_t now = ::time(nullptr);
  // The text has the form YYYY-MM-DDThh:mm:ss in local time, with no zone.
  struct tm tm {};
  ::localtime_r(&now, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  // Short writes are continued and EINTR is retried. A write of 0 bytes counts as failure.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string home_trash() {
  // A relative XDG_DATA_HOME is ignored and the lookup falls through to HOME.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return {};
  return std::string(home) + "/.local/share/Trash";
}

bool trash_enabled() {
  // Any other value, the empty string included, keeps the trash on.
  const char* v = std::getenv("MIVOR_DELDIR");
  if (!v) return true;
  return !(std::string_view(v) == "0" || ::strcasecmp(v, "off") == 0 || ::strcasecmp(v, "no") == 0 ||
           ::strcasecmp(v, "false") == 0);
}

std::string percent_encode(std::string_view path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // Each byte is encoded alone: a space becomes %20, and a UTF-8 byte 0xC3 becomes %C3.
  for (unsigned char c : path) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string trash_dir_for(const std::string& host_path, std::string& topdir, int dirfd, const char* leaf) {
  // Cleared first, so the home-trash case leaves it empty and Path= stays absolute.
  topdir.clear();
  struct stat file;
  // lstat and AT_SYMLINK_NOFOLLOW look at a symlink itself, so its own device decides the trash.
  if ((dirfd >= 0 ? ::fstatat(dirfd, leaf, &file, AT_SYMLINK_NOFOLLOW) : ::lstat(host_path.c_str(), &file)) != 0) return {};
  std::string home = home_trash();
  dev_t home_dev;
  if (!home.empty() && device_of(home, home_dev) && home_dev == file.st_dev) {
    // The home trash is the place for this file system; one broken or refused is not replaced
    // by a trash the user would not look in.
    return usable_trash(home) ? home : std::string();
  }
  std::string top = top_dir_of(parent_of(host_path), file.st_dev);
  std::string uid = std::to_string(::getuid());
  // At the root this gives "/.Trash", not "//.Trash".
  std::string shared = top == "/" ? "/.Trash" : top + "/.Trash";
  struct stat st;
  // The shared trash counts only as a real sticky directory; otherwise the per-user .Trash-$uid is
  // tried.
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    if (usable_trash(shared + "/" + uid)) {
      topdir = top;
      return shared + "/" + uid;
    }
  }
  std::string own = (top == "/" ? "" : top) + "/.Trash-" + uid;
  if (usable_trash(own)) {
    topdir = top;
    return own;
  }
  return {};
}

int move_to_trash(const std::string& host_path, int dirfd, const char* leaf) {
  std::string topdir;
  std::string trash = trash_dir_for(host_path, topdir, dirfd, leaf);
  if (trash.empty()) return ENOTSUP;
  std::string path = host_path;
  // Path= is relative to topdir: topdir "/mnt/usb" and "/mnt/usb/d/f" give "d/f"; topdir "/" just
  // drops the leading slash.
  if (!topdir.empty()) path = topdir == "/" ? host_path.substr(1) : host_path.substr(topdir.size() + 1);
  std::string info_text = "[Trash Info]\nPath=" + percent_encode(path) + "\nDeletionDate=" + deletion_date() + "\n";

  std::string base = base_of(host_path);
  // Candidate names are "f", "f.2", "f.3" and so on, up to 9999.
  for (int n = 1; n < 10000; ++n) {
    std::string name = n == 1 ? base : base + "." + std::to_string(n);
    // Only the last 240 bytes are kept, so the name plus ".trashinfo" stays within 250 bytes.
    if (name.size() > 240) name = name.substr(name.size() - 240);
    std::string info = trash + "/info/" + name + ".trashinfo";
    std::string target = trash + "/files/" + name;
    // O_EXCL reserves the name atomically against another process deleting a file of the same
    // name.
    int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0) {  // a leftover without its info: leave it alone
      ::close(fd);
      ::unlink(info.c_str());
      continue;
    }
    bool written = write_all(fd, info_text);
    if (::close(fd) != 0) written = false;
    if (!written) {
      // errno is 0 after a zero-length write, so EIO is used then.
      int err = errno ? errno : EIO;
      ::unlink(info.c_str());
      return err;
    }
    int moved = dirfd >= 0 ? ::renameat(dirfd, leaf, AT_FDCWD, target.c_str()) : ::rename(host_path.c_str(), target.c_str());
    if (moved != 0) {
      int err = errno;
      ::unlink(info.c_str());
      // EXDEV means the trash is on another file system; it is reported as ENOTSUP, the same code
      // as no usable trash.
      return err == EXDEV ? ENOTSUP : err;
    }
    return 0;
  }
  // Every one of the 9999 candidate names was taken.
  return EEXIST;
}

}  // namespace pl::dos
