// DosCopy: the new file is written beside its target under a temporary name and renamed over
// it only when complete, so a full disk, an error or a kill leaves the old target as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "dos/api.h"
#include "dos/drives.h"
#include "dos/errors.h"
#include "dos/space.h"

namespace pl::dos {
namespace {

// A kill takes effect between two kernel copies, so each is kept to a few milliseconds whatever
// the disk's speed: the chunk grows while copies are quick and shrinks when they are slow.
constexpr size_t kMinChunk = 128u << 10;
constexpr size_t kMaxChunk = 8u << 20;
constexpr size_t kFirstChunk = 1u << 20;
constexpr auto kQuickCopy = std::chrono::milliseconds(2);
constexpr auto kSlowCopy = std::chrono::milliseconds(8);
constexpr size_t kBufferSize = 1u << 20;

class Fd {
 public:
  explicit Fd(int fd = -1) noexcept : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const noexcept { return fd_; }
  int release() noexcept { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Closing the last descriptor of a large unlinked file frees its blocks, which takes tens of
// milliseconds per gigabyte; a killed thread leaves that to a helper so that it ends at once.
void release_in_background(int fd) noexcept {
  try {
    std::thread([fd] { ::close(fd); }).detach();
  } catch (...) {
    ::close(fd);
  }
}

// The temporary file: removed again unless committed by the rename.
class TempFile {
 public:
  ~TempFile() {
    if (path_.empty()) return;
    // The name goes first, while the descriptor keeps the blocks alive: that part is instant.
    ::unlink(path_.c_str());
    if (fd_ < 0) return;
    if (std::uncaught_exceptions() > 0)
      release_in_background(fd_);
    else
      ::close(fd_);
  }
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int create(const std::string& dir) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[20];
      std::snprintf(suffix, sizeof suffix, "%012llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
      std::string path = dir + (dir.back() == '/' ? "" : "/") + ".mivor-copy-" + suffix;
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        path_ = std::move(path);
        fd_ = fd;
        return fd;
      }
      if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
  }
  int fd() const noexcept { return fd_; }
  const std::string& path() const noexcept { return path_; }
  // The data is complete: closes the descriptor, reporting what close reports.
  int close() noexcept { return ::close(std::exchange(fd_, -1)); }
  void commit() noexcept { path_.clear(); }

 private:
  std::string path_;
  int fd_ = -1;
};

// Writes all of in (from its current offset) to out; allowance limits the bytes an emulated
// medium still takes. size is in's size when it was opened (0 when unknown): the copy ends there
// without asking once more for the end of the file. Returns an errno value; ENOSPC when the
// allowance runs out.
int copy_data(int in, int out, uint64_t& allowance, uint64_t size) {
  uint64_t copied = 0;
  bool kernel_copy = true;
  size_t chunk = kFirstChunk;
  std::vector<char> buffer;
  for (;;) {
    pl::checkpoint();
    // One byte past the allowance is asked for, to tell a file that fits from one that does not.
    size_t want = allowance >= chunk ? chunk : static_cast<size_t>(allowance + 1);
    if (want == 0) return ENOSPC;
    ssize_t n;
    if (kernel_copy) {
      auto start = std::chrono::steady_clock::now();
      n = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
      auto took = std::chrono::steady_clock::now() - start;
      if (took < kQuickCopy && chunk < kMaxChunk) chunk *= 2;
      if (took > kSlowCopy && chunk > kMinChunk) chunk /= 2;
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)) {
        kernel_copy = false;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
    } else {
      if (buffer.empty()) buffer.resize(kBufferSize);
      n = ::read(in, buffer.data(), std::min(want, buffer.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      for (ssize_t done = 0; done < n;) {
        ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        done += w;
      }
    }
    if (n == 0) return 0;
    if (static_cast<uint64_t>(n) > allowance) return ENOSPC;
    allowance -= static_cast<uint64_t>(n);
    copied += static_cast<uint64_t>(n);
    if (copied == size) return 0;
  }
}

std::string last_name(const HostPath& p) { return p.components.empty() ? std::string() : p.components.back(); }

APIRET copy_file(PCSZ old_name, PCSZ new_name, ULONG option) {
  if (!old_name || !new_name) return ERROR_INVALID_PARAMETER;
  if (option & ~ULONG{DCPY_EXISTING | DCPY_APPEND | DCPY_FAILEAS}) return ERROR_INVALID_PARAMETER;
  const bool replace = option & DCPY_EXISTING;
  const bool append = option & DCPY_APPEND;

  HostPath src;
  if (APIRET rc = resolve_path(old_name, src, Follow::yes)) return rc;
  if (!src.exists) return ERROR_FILE_NOT_FOUND;
  Fd in(::open(src.host.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return code_from_errno(errno);
  struct stat src_st;
  if (::fstat(in.get(), &src_st) != 0) return code_from_errno(errno);
  if (S_ISDIR(src_st.st_mode)) return ERROR_ACCESS_DENIED;
  if (static_cast<uint64_t>(src_st.st_size) > kFirstChunk) ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  HostPath dst;
  if (APIRET rc = resolve_path(new_name, dst, Follow::yes)) return rc;
  if (dst.exists && S_ISDIR(dst.st.st_mode)) {
    // Into a directory: under the source's own name there.
    HostPath inside;
    if (APIRET rc = resolve_child(dst, last_name(src), inside, Follow::yes)) return rc;
    dst = std::move(inside);
    if (dst.exists && S_ISDIR(dst.st.st_mode)) return ERROR_ACCESS_DENIED;
  }
  if (dst.components.empty()) return ERROR_ACCESS_DENIED;
  const bool dst_exists = dst.exists;
  const struct stat& dst_st = dst.st;
  if (dst_exists) {
    if (dst_st.st_dev == src_st.st_dev && dst_st.st_ino == src_st.st_ino) return ERROR_ACCESS_DENIED;
    if (!replace && !append) return code_from_errno(EEXIST);
    if (!(dst_st.st_mode & S_IWUSR)) return ERROR_ACCESS_DENIED;  // read-only files are not replaced
  }

  uint64_t allowance = UINT64_MAX;
  if (drive_info(dst.drive)->capacity) {
    DiskSpace space;
    if (APIRET rc = disk_space(dst.drive, space)) return rc;
    allowance = space.free;
    uint64_t need = static_cast<uint64_t>(src_st.st_size) + (append && dst_exists ? dst_st.st_size : 0);
    if ((need + 511) / 512 * 512 > allowance) return ERROR_DISK_FULL;
  }

  size_t slash = dst.host.find_last_of('/');
  std::string dir = slash == 0 ? std::string("/") : dst.host.substr(0, slash);
  TempFile temp;
  if (temp.create(dir) < 0) return code_from_errno(errno);

  if (append && dst_exists) {
    Fd old(::open(dst.host.c_str(), O_RDONLY | O_CLOEXEC));
    if (old.get() < 0) return code_from_errno(errno);
    if (int err = copy_data(old.get(), temp.fd(), allowance, static_cast<uint64_t>(dst_st.st_size))) return code_from_errno(err);
  }
  if (int err = copy_data(in.get(), temp.fd(), allowance, static_cast<uint64_t>(src_st.st_size))) return code_from_errno(err);

  const struct stat& model = (append && dst_exists) ? dst_st : src_st;
  struct timespec times[2] = {model.st_atim, model.st_mtim};
  if (::fchmod(temp.fd(), model.st_mode & 07777) != 0) return code_from_errno(errno);
  ::futimens(temp.fd(), times);
  if (temp.close() != 0) return code_from_errno(errno);

  pl::DeferKill no_kill_while_committing;
  int rc = (dst_exists && (replace || append))
               ? ::rename(temp.path().c_str(), dst.host.c_str())
               : ::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, dst.host.c_str(), RENAME_NOREPLACE);
  if (rc != 0) return code_from_errno(errno);
  temp.commit();
  return NO_ERROR;
}

}  // namespace
}  // namespace pl::dos

using namespace pl::dos;

extern "C" APIRET DosCopy(PCSZ pszOld, PCSZ pszNew, ULONG option) {
  return api_call([&] { return copy_file(pszOld, pszNew, option); });
}
