// Runtime services for the deliverables: the program's own path, and text streams opened by
// platform name in the platform's text mode.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dos/api.h"
#include "dos/drives.h"
#include "dos/errors.h"

namespace pl::dos {
namespace {

// Reads a host file as the platform's text mode shows it: CR LF becomes LF, a Ctrl-Z as the
// file's last byte is dropped. It reads the file afresh, so a rewind sees its current content.
class TextReader {
 public:
  explicit TextReader(int fd) : fd_(fd), raw_(64 * 1024) {}
  ~TextReader() { ::close(fd_); }

  ssize_t read(char* out, size_t size) {
    size_t done = 0;
    while (done < size) {
      int c = peek(0);
      if (c == kError) return done ? static_cast<ssize_t>(done) : -1;
      if (c == kEnd) break;
      if (c == '\r') {
        int next = peek(1);
        if (next == kError) return done ? static_cast<ssize_t>(done) : -1;
        if (next == '\n') {
          ++pos_;
          continue;
        }
      } else if (c == 0x1A) {
        int next = peek(1);
        if (next == kError) return done ? static_cast<ssize_t>(done) : -1;
        if (next == kEnd) {
          ++pos_;
          continue;
        }
      }
      out[done++] = static_cast<char>(c);
      ++pos_;
    }
    offset_ += done;
    return static_cast<ssize_t>(done);
  }

  int seek(off64_t* where, int whence) {
    if (whence == SEEK_CUR && *where == 0) {
      *where = static_cast<off64_t>(offset_);
      return 0;
    }
    if (whence == SEEK_SET && *where == 0) {
      if (::lseek(fd_, 0, SEEK_SET) < 0) return -1;
      pos_ = len_ = 0;
      offset_ = 0;
      return 0;
    }
    // Positions inside a translated stream mean nothing on the host file.
    errno = EINVAL;
    return -1;
  }

 private:
  static constexpr int kEnd = -1;
  static constexpr int kError = -2;

  // The byte ahead of the read position by ahead (0 or 1), reading more of the file when needed.
  int peek(size_t ahead) {
    while (pos_ + ahead >= len_) {
      if (pos_ > 0) {
        std::memmove(raw_.data(), raw_.data() + pos_, len_ - pos_);
        len_ -= pos_;
        pos_ = 0;
      }
      ssize_t n;
      do n = ::read(fd_, raw_.data() + len_, raw_.size() - len_);
      while (n < 0 && errno == EINTR);
      if (n < 0) return kError;
      if (n == 0) return kEnd;
      len_ += static_cast<size_t>(n);
    }
    return static_cast<unsigned char>(raw_[pos_ + ahead]);
  }

  int fd_;
  std::vector<char> raw_;
  size_t pos_ = 0, len_ = 0;
  uint64_t offset_ = 0;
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
    HostPath p;
    if (resolve_path(pszName, p, Follow::yes) != NO_ERROR || !p.exists) {
      errno = ENOENT;
      return nullptr;
    }
    int fd = ::open(p.host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto reader = std::make_unique<TextReader>(fd);
    cookie_io_functions_t io{text_read, nullptr, text_seek, text_close};
    FILE* f = ::fopencookie(reader.get(), "r", io);
    if (f) reader.release();
    return f;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return nullptr;
  }
}
