// Runtime services for the deliverables: the program's own path, and text streams opened by
// platform name in the platform's text mode.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dos/api.h"
#include "dos/drives.h"
#include "dos/errors.h"
#include "dos/name_cache.h"

namespace pl::dos {
namespace {

// A program that lies on no drive gets its host path from PlQueryProgramPath, and names the files
// beside it (its catalogue, its configuration) from that path. Such a name opens only a file in the
// program's own directory, found as a drive's names are (exact first, else the one name equal to
// it ignoring case), so nothing else outside the drives becomes reachable through it.
int open_beside_program(const char* name) {
  errno = ENOENT;
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return -1;
  exe[n] = '\0';
  std::string_view program(exe, static_cast<size_t>(n));
  std::string_view dir = program.substr(0, program.rfind('/') + 1);
  std::string_view wanted(name);
  if (wanted.size() <= dir.size() || wanted.substr(0, dir.size()) != dir) return -1;
  std::string leaf(wanted.substr(dir.size()));
  if (leaf.find('/') != std::string::npos || leaf == "." || leaf == "..") return -1;
  std::string dir_path(dir), found;
  struct stat st;
  if (!find_in_directory(dir_path, leaf, found, st) || !S_ISREG(st.st_mode)) {
    errno = ENOENT;
    return -1;
  }
  return ::open((dir_path + found).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

// Opens the regular file a text stream reads, by platform name; absolute receives that name
// made absolute, for opening it again. -1 with errno set when there is none.
int open_text_file(const char* name, std::string* absolute) {
  HostPath p;
  int fd = -1;
  // Without blocking: a named pipe or a device in a file's place must not stall the reader.
  // Opened beneath the drive's root, so nothing swapped in meanwhile leads outside.
  if (resolve_path(name, p, Follow::yes) == NO_ERROR && p.exists) {
    fd = open_beneath(p, p.components.size(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (absolute) *absolute = p.dos();
  } else {
    fd = open_beside_program(name);
    if (absolute) *absolute = name;
  }
  if (fd < 0) {
    if (errno == 0) errno = ENOENT;
    return -1;
  }
  // A text stream reads a file's text: anything but a regular file is refused.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Forks so far: a child shares a stream's inotify instance with its parent and leaves it alone,
// since reading its reports there would take them from the parent; it reads the file every time.
std::atomic<unsigned> g_forks{0};

// Reads a host file as the platform's text mode shows it: CR LF becomes LF, a Ctrl-Z as the
// file's last byte is dropped. A rewind sees the file's current content: a file held whole is
// read again only when an inotify watch on it reports a change (without a watch, always).
class TextReader {
 public:
  TextReader(int fd, std::string name) : fd_(fd), name_(std::move(name)), raw_(64 * 1024) {
    static std::once_flag hook;
    std::call_once(hook, [] { ::pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1); }); });
    forks_ = g_forks.load();
    // The watch goes on before the first read, so no change can fall between the two.
    watch_ = watch_file(fd_);
  }
  ~TextReader() {
    unwatch_file(watch_);
    ::close(fd_);
  }

  ssize_t read(char* out, size_t size) {
    if (cooked_ready_) {
      size_t n = std::min(size, cooked_.size() - cooked_pos_);
      std::memcpy(out, cooked_.data() + cooked_pos_, n);
      cooked_pos_ += n;
      offset_ += n;
      return static_cast<ssize_t>(n);
    }
    return translate(out, size);
  }

  int seek(off64_t* where, int whence) {
    if (whence == SEEK_CUR && *where == 0) {
      *where = static_cast<off64_t>(offset_);
      return 0;
    }
    if (whence == SEEK_SET && *where == 0) {
      offset_ = 0;
      bool same = unchanged();
      if (!same && reopen_if_replaced()) return 0;
      if (base_ == 0 && at_end_ && same) {
        // The whole file, unchanged: from now on its text comes from the translation kept of it.
        if (!cooked_ready_) {
          pos_ = 0;
          cooked_.resize(len_);
          ssize_t n = translate(cooked_.data(), cooked_.size());
          cooked_.resize(n > 0 ? static_cast<size_t>(n) : 0);
          offset_ = 0;
          cooked_ready_ = true;
        }
        cooked_pos_ = 0;
        return 0;
      }
      cooked_ready_ = false;
      if (::lseek(fd_, 0, SEEK_SET) < 0) return -1;
      pos_ = len_ = 0;
      base_ = 0;
      at_end_ = false;
      return 0;
    }
    // Positions inside a translated stream mean nothing on the host file.
    errno = EINVAL;
    return -1;
  }

 private:
  static constexpr int kEnd = -1;
  static constexpr int kError = -2;

  // Reads on in the file, translating CR LF and a final Ctrl-Z.
  ssize_t translate(char* out, size_t size) {
    size_t done = 0;
    while (done < size) {
      int c = peek(0);
      if (c == kError) return done ? static_cast<ssize_t>(done) : -1;
      if (c == kEnd) break;
      // The bytes up to the next CR or Ctrl-Z go over as they are.
      size_t run = 0;
      size_t most = std::min(len_ - pos_, size - done);
      while (run < most && raw_[pos_ + run] != '\r' && raw_[pos_ + run] != 0x1A) ++run;
      if (run) {
        std::memcpy(out + done, raw_.data() + pos_, run);
        done += run;
        pos_ += run;
        continue;
      }
      int next = peek(1);
      if (next == kError) return done ? static_cast<ssize_t>(done) : -1;
      if ((c == '\r' && next == '\n') || (c == 0x1A && next == kEnd)) {
        ++pos_;
        continue;
      }
      out[done++] = static_cast<char>(c);
      ++pos_;
    }
    offset_ += done;
    return static_cast<ssize_t>(done);
  }

  // When the name now stands for another file (saved by renaming a new one over it, or deleted
  // and written anew), the stream goes on with that file from its start.
  bool reopen_if_replaced() {
    struct stat now, held;
    int fd = open_text_file(name_.c_str(), nullptr);
    if (fd < 0) return false;
    if (::fstat(fd, &now) != 0 || ::fstat(fd_, &held) != 0 ||
        (now.st_dev == held.st_dev && now.st_ino == held.st_ino)) {
      ::close(fd);
      return false;
    }
    unwatch_file(watch_);
    ::close(fd_);
    fd_ = fd;
    watch_ = watch_file(fd_);
    cooked_ready_ = false;
    pos_ = len_ = 0;
    base_ = 0;
    at_end_ = false;
    return true;
  }

  // True when the watch proves the file unchanged since it was last checked. The watch is kept by
  // the name cache's inotify instance, whose reports the directory lookups read anyway; a report
  // for the file counts once, which is right, as the file is read again whenever there was one.
  bool unchanged() {
    if (forks_ != g_forks.load(std::memory_order_relaxed)) return false;
    return file_unchanged(watch_);
  }

  // The byte ahead of the read position by ahead (0 or 1), reading more of the file when needed.
  // What was read stays in the buffer until it is full, so a small file is held whole.
  int peek(size_t ahead) {
    while (pos_ + ahead >= len_) {
      if (at_end_) return kEnd;
      if (len_ == raw_.size()) {
        std::memmove(raw_.data(), raw_.data() + pos_, len_ - pos_);
        base_ += pos_;
        len_ -= pos_;
        pos_ = 0;
      }
      ssize_t n;
      do n = ::read(fd_, raw_.data() + len_, raw_.size() - len_);
      while (n < 0 && errno == EINTR);
      if (n < 0) return kError;
      if (n == 0) {
        at_end_ = true;
        return kEnd;
      }
      len_ += static_cast<size_t>(n);
    }
    return static_cast<unsigned char>(raw_[pos_ + ahead]);
  }

  int fd_;
  std::string name_;        // the platform's name it was opened by, made absolute
  FileWatch watch_;         // fd_'s file watched for changes; empty when no watch could be had
  unsigned forks_ = 0;      // g_forks when the watch was made
  std::vector<char> raw_;   // the file's bytes from offset base_, len_ of them; pos_ is the next
  size_t pos_ = 0, len_ = 0;
  uint64_t base_ = 0;
  bool at_end_ = false;     // the file's end lies at len_
  uint64_t offset_ = 0;     // the translated stream's position
  std::vector<char> cooked_;  // the whole file translated, once a rewind found it unchanged
  size_t cooked_pos_ = 0;
  bool cooked_ready_ = false;  // reads are served from cooked_
};

ssize_t text_read(void* cookie, char* buf, size_t size) { return static_cast<TextReader*>(cookie)->read(buf, size); }
int text_seek(void* cookie, off64_t* where, int whence) { return static_cast<TextReader*>(cookie)->seek(where, whence); }
int text_close(void* cookie) {
  delete static_cast<TextReader*>(cookie);  // owned by the stream from fopencookie on
  return 0;
}

}  // namespace
}  // namespace pl::dos

using namespace pl::dos;

extern "C" APIRET PlQueryProgramPath(PSZ pszBuf, ULONG cbBuf) {
  return api_call([&]() -> APIRET {
    if (!pszBuf || cbBuf == 0) return ERROR_INVALID_PARAMETER;
    char host[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", host, sizeof host - 1);
    if (n <= 0) return code_from_errno(errno);
    host[n] = '\0';
    std::string path = host_to_dos(host).value_or(host);
    if (path.size() + 1 > cbBuf) return ERROR_BUFFER_OVERFLOW;
    std::memcpy(pszBuf, path.c_str(), path.size() + 1);
    return NO_ERROR;
  });
}

extern "C" FILE* PlOpenText(PCSZ pszName, PCSZ pszMode) {
  pl::checkpoint();
  if (!pszName || !pszMode || std::strcmp(pszMode, "r") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  try {
    std::string name;
    int fd = open_text_file(pszName, &name);
    if (fd < 0) return nullptr;
    auto reader = std::make_unique<TextReader>(fd, std::move(name));
    cookie_io_functions_t io{text_read, nullptr, text_seek, text_close};
    FILE* f = ::fopencookie(reader.get(), "r", io);
    if (f) reader.release();
    return f;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return nullptr;
  }
}
