// DosCopy: the new file is written beside its target, unnamed or under a temporary name, and gets
// the target's name only when complete, so a full disk, an error or a kill leaves the old target
// as it was and no partial file under its name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
#include "dos/name_cache.h"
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
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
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

// The process's file creation mask, read without setting it: umask() would change it for a
// moment under every other thread. -1 when it cannot be told.
int creation_mask() {
  static const int mask = [] {
    int found = -1;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
      char line[128];
      unsigned value;
      while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
          found = static_cast<int>(value);
          break;
        }
      std::fclose(f);
    }
    return found;
  }();
  return mask;
}

// The new file, written away from the target's name: unnamed (O_TMPFILE) when the target does not
// exist yet, so that nothing named is left behind whatever ends the copy, and linked in only when
// complete; otherwise (or where unnamed files are not supported) under a temporary name that is
// renamed over the target. Until committed, the destructor gives everything back.
class TempFile {
 public:
  ~TempFile() {
    if (fd_ < 0 && path_.empty()) return;
    // The name goes first, while the descriptor keeps the blocks alive: that part is instant.
    if (!path_.empty()) ::unlinkat(dir_, path_.c_str(), 0);
    if (fd_ < 0) return;
    if (std::uncaught_exceptions() > 0)
      release_in_background(fd_);
    else
      ::close(fd_);
  }
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  // unnamed: try an unnamed file first, made with mode at once where the creation mask lets it
  // through whole (nobody can open an unnamed file, so its final mode is safe from the start).
  // dir: the target's directory, opened beneath its drive's root, kept open by the caller for
  // as long as this file lives; everything is made in it by name.
  int create(int dir, bool unnamed, mode_t mode) {
    dir_ = dir;
    if (unnamed && unnamed_supported()) {
      int mask = creation_mask();
      bool whole = mask >= 0 && (mode & 07000) == 0 && (mode & static_cast<mode_t>(mask)) == 0;
      int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, whole ? mode : 0600);
      if (fd >= 0) {
        if (whole) mode_ = mode;
        return fd_ = fd;
      }
      // Old kernels answer EISDIR, file systems without support EOPNOTSUPP: the named way works.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
    }
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[20];
      std::snprintf(suffix, sizeof suffix, "%012llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
      std::string path = std::string(".mivor-copy-") + suffix;
      int fd = ::openat(dir, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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
  // Whether the file was made with this mode, so that no fchmod is needed.
  bool made_with(mode_t mode) const noexcept { return mode_ == mode; }

  // The data is complete: gives the file the target's name, never replacing an existing file
  // unless replace is set. Returns an errno value.
  int commit(const char* target, bool replace) noexcept {
    if (path_.empty()) {
      // An unnamed file must keep its descriptor until it has a name, so the close comes after.
      if (int err = link_unnamed(target)) return err;
      if (::close(std::exchange(fd_, -1)) != 0) {
        int err = errno;
        ::unlinkat(dir_, target, 0);  // the target did not exist before: absent, never incomplete
        return err;
      }
      return 0;
    }
    // Close errors (data that could not be written back) are known before the name is given.
    if (::close(std::exchange(fd_, -1)) != 0) return errno;
    int rc = replace ? ::renameat(dir_, path_.c_str(), dir_, target)
                     : ::renameat2(dir_, path_.c_str(), dir_, target, RENAME_NOREPLACE);
    if (rc != 0) return errno;
    path_.clear();
    return 0;
  }

 private:
  // Gives the unnamed file the name target. Linking by the descriptor itself (AT_EMPTY_PATH)
  // spares the kernel a lookup in /proc; kernels before 6.10 allow it only with a privilege
  // (CAP_DAC_READ_SEARCH) and deny it with ENOENT. Then the /proc entry is used, and from then on
  // when it works where the descriptor did not. Returns an errno value.
  int link_unnamed(const char* target) noexcept {
    static std::atomic<bool> by_descriptor{true};
    bool tried = by_descriptor.load(std::memory_order_relaxed);
    if (tried) {
      if (::linkat(fd_, "", dir_, target, AT_EMPTY_PATH) == 0) return 0;
      if (errno != ENOENT && errno != EPERM && errno != EINVAL) return errno;
    }
    char proc[40];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
    if (::linkat(AT_FDCWD, proc, dir_, target, AT_SYMLINK_FOLLOW) != 0) return errno;
    if (tried) by_descriptor.store(false, std::memory_order_relaxed);
    return 0;
  }
  // Linking an unnamed file in goes through its /proc entry when AT_EMPTY_PATH is refused.
  static bool unnamed_supported() {
    static const bool proc = ::access("/proc/self/fd", X_OK) == 0;
    return proc;
  }
  int dir_ = -1;
  std::string path_;  // the temporary name in dir_, when named
  int fd_ = -1;
  mode_t mode_ = static_cast<mode_t>(-1);
};

// Writes all of in (from its current offset) to out; allowance limits the bytes an emulated
// medium still takes. size is in's size when it was opened (0 when unknown): the copy ends there
// without asking once more for the end of the file. Returns an errno value; ENOSPC when the
// allowance runs out.
// The calling thread's progress report (PlSetCopyProgress), or null.
thread_local PFNCOPYPROGRESS t_progress = nullptr;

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
    if (t_progress) t_progress(copied, size);
  }
}

std::string_view last_name(const HostPath& p) {
  return p.components.empty() ? std::string_view() : std::string_view(p.components.back());
}

// Opens the source by the name it has in its directory, and takes its status from the open file,
// so that the kernel walks its path once. False when this way cannot tell (a link, a name that is
// not there as given, any failure): the caller then resolves the whole path and reports.
bool open_source(std::string_view dos_name, HostPath& src, Fd& in) {
  size_t sep = dos_name.find_last_of("\\/");
  std::string_view dir_part = ".";
  std::string_view leaf = dos_name;
  if (sep != std::string_view::npos) {
    dir_part = dos_name.substr(0, sep + 1);
    leaf = dos_name.substr(sep + 1);
  } else if (dos_name.size() >= 2 && dos_name[1] == ':') {
    dir_part = dos_name.substr(0, 2);
    leaf = dos_name.substr(2);
  }
  if (leaf.empty() || leaf == "." || leaf == ".." || leaf.size() >= CCHMAXPATHCOMP) return false;
  HostPath dir;
  if (resolve_path(dir_part, dir, Follow::yes) != NO_ERROR || !dir.exists || !S_ISDIR(dir.st.st_mode)) return false;
  std::string name(leaf);
  std::string found;
  if (auto match = cached_case_match(dir.host, dir.st, name, found, false)) {
    if (*match != CaseMatch::one) return false;
    name = std::move(found);
  }
  std::string host;
  host.reserve(dir.host.size() + 1 + name.size());
  host = dir.host;
  if (host.back() != '/') host += '/';
  host += name;
  if (host.size() >= PATH_MAX) return false;
  // O_NOFOLLOW: a link is for the full way, which keeps it inside the drive. The directory is
  // opened beneath the drive's root, so nothing swapped in meanwhile leads outside.
  Fd parent(open_beneath(dir, dir.components.size(), O_PATH | O_DIRECTORY));
  if (parent.get() < 0) return false;
  Fd fd(::openat(parent.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0 || ::fstat(fd.get(), &src.st) != 0) return false;
  src.drive = dir.drive;
  src.root = std::move(dir.root);
  src.components = std::move(dir.components);
  src.components.push_back(std::move(name));
  if (src.dos_size() >= CCHMAXPATH) return false;
  src.host = std::move(host);
  src.exists = true;
  in = Fd(fd.release());
  return true;
}

// Puts the directory dir on disk, so that a name just given in it survives a crash.
APIRET flush_directory(int dir) {
  if (::fsync(dir) != 0) return code_from_errno(errno);
  return NO_ERROR;
}

// The directory a target is made in, opened beneath its drive's root.
APIRET open_target_dir(const HostPath& dst, Fd& dir) {
  dir = Fd(open_parent_beneath(dst));
  if (dir.get() < 0 && errno == EACCES) dir = Fd(open_parent_beneath(dst, O_PATH));  // searchable, not readable
  if (dir.get() < 0) return errno == EXDEV ? ERROR_ACCESS_DENIED : code_from_errno(errno, ErrTarget::directory);
  return NO_ERROR;
}

// Where a copy of src goes for the target name new_name: the name itself, or src's own name inside
// it when it is a directory.
// exact: the target is only an entry of exactly that name; another one equal but for letter case
// is a different file, which stays.
APIRET copy_target(const HostPath& src, PCSZ new_name, HostPath& dst, bool exact) {
  if (APIRET rc = resolve_path(new_name, dst, Follow::yes)) return rc;
  if (dst.exists && S_ISDIR(dst.st.st_mode)) {
    HostPath inside;
    if (APIRET rc = resolve_child(std::move(dst), last_name(src), inside, Follow::yes)) return rc;
    dst = std::move(inside);
    if (exact) keep_exact_leaf(dst, last_name(src));
  } else if (exact) {
    keep_exact_leaf(dst, leaf_of(new_name));
  }
  if (dst.exists && S_ISDIR(dst.st.st_mode)) return ERROR_ACCESS_DENIED;
  if (dst.components.empty()) return ERROR_ACCESS_DENIED;
  return NO_ERROR;
}

// A link is copied as a link with the same target text: the copy of a tree holding a link to
// its own parent stays the size of the tree, and what the link leads to is neither read nor
// duplicated.
APIRET copy_link(const HostPath& src, PCSZ new_name, bool replace, bool flush) {
  std::string target(PATH_MAX, '\0');
  Fd src_dir(open_parent_beneath(src, O_PATH));
  if (src_dir.get() < 0) return errno == EXDEV ? ERROR_ACCESS_DENIED : code_from_errno(errno);
  ssize_t n = ::readlinkat(src_dir.get(), src.components.back().c_str(), target.data(), target.size());
  if (n < 0) return code_from_errno(errno);
  if (static_cast<size_t>(n) >= target.size()) return ERROR_FILENAME_EXCED_RANGE;
  target.resize(static_cast<size_t>(n));
  HostPath dst;
  if (APIRET rc = copy_target(src, new_name, dst, true)) return rc;
  Fd dir;
  if (APIRET rc = open_target_dir(dst, dir)) return rc;
  const char* leaf = dst.components.back().c_str();
  struct stat now;
  const bool exists = ::fstatat(dir.get(), leaf, &now, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists) {
    if (now.st_dev == src.st.st_dev && now.st_ino == src.st.st_ino) return ERROR_ACCESS_DENIED;
    if (!replace) return code_from_errno(EEXIST);
    if (S_ISDIR(now.st_mode)) return ERROR_ACCESS_DENIED;
    if (!S_ISLNK(now.st_mode) && !(now.st_mode & S_IWUSR)) return ERROR_ACCESS_DENIED;
  }
  if (!exists) {
    if (::symlinkat(target.c_str(), dir.get(), leaf) != 0) return code_from_errno(errno);
    return flush ? flush_directory(dir.get()) : NO_ERROR;
  }
  // Made beside the old entry and renamed over it, so that the old one stays until the new is there.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%012llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
    std::string temp = std::string(".mivor-copy-") + suffix;
    if (::symlinkat(target.c_str(), dir.get(), temp.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return code_from_errno(errno);
    }
    pl::DeferKill no_kill_while_committing;
    if (::renameat(dir.get(), temp.c_str(), dir.get(), leaf) != 0) {
      int err = errno;
      ::unlinkat(dir.get(), temp.c_str(), 0);
      return code_from_errno(err);
    }
    return flush ? flush_directory(dir.get()) : NO_ERROR;
  }
  return code_from_errno(EEXIST);
}

APIRET copy_file(PCSZ old_name, PCSZ new_name, ULONG option) {
  if (!old_name || !new_name) return ERROR_INVALID_PARAMETER;
  if (option & ~ULONG{DCPY_EXISTING | DCPY_APPEND | DCPY_FAILEAS | DCPY_FLUSH | DCPY_AS_ENTRY})
    return ERROR_INVALID_PARAMETER;
  const bool flush = option & DCPY_FLUSH;
  const bool as_entry = option & DCPY_AS_ENTRY;
  const bool replace = option & DCPY_EXISTING;
  const bool append = option & DCPY_APPEND;
  LookupScope lookups;  // the source's and the target's lookup see the file system as the call starts

  HostPath src;
  Fd in;
  if (!open_source(old_name, src, in)) {
    src = HostPath{};
    if (as_entry && !append) {
      if (APIRET rc = resolve_path(old_name, src, Follow::no)) return rc;
      if (!src.exists) return ERROR_FILE_NOT_FOUND;
      if (S_ISLNK(src.st.st_mode)) return copy_link(src, new_name, replace, flush);
      src = HostPath{};
    }
    if (APIRET rc = resolve_path(old_name, src, Follow::yes)) return rc;
    if (!src.exists) return ERROR_FILE_NOT_FOUND;
    if (S_ISDIR(src.st.st_mode)) return ERROR_ACCESS_DENIED;
    // The status the path was resolved with is the source's (a link's target's): no second stat.
    in = Fd(open_beneath(src, src.components.size(), O_RDONLY));
    if (in.get() < 0) return errno == EXDEV ? ERROR_ACCESS_DENIED : code_from_errno(errno);
  }
  const struct stat& src_st = src.st;
  if (S_ISDIR(src_st.st_mode)) return ERROR_ACCESS_DENIED;
  if (static_cast<uint64_t>(src_st.st_size) > kFirstChunk) ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  HostPath dst;
  if (APIRET rc = copy_target(src, new_name, dst, as_entry)) return rc;
  const bool dst_exists = dst.exists;
  const struct stat& dst_st = dst.st;
  if (dst_exists) {
    if (dst_st.st_dev == src_st.st_dev && dst_st.st_ino == src_st.st_ino) return ERROR_ACCESS_DENIED;
    if (!replace && !append) return code_from_errno(EEXIST);
    if (!(dst_st.st_mode & S_IWUSR)) return ERROR_ACCESS_DENIED;  // read-only files are not replaced
  }

  uint64_t allowance = UINT64_MAX;
  if (drive_capacity(dst.drive)) {
    DiskSpace space;
    if (APIRET rc = disk_space(dst.drive, space)) return rc;
    allowance = space.free;
    uint64_t need = static_cast<uint64_t>(src_st.st_size) + (append && dst_exists ? dst_st.st_size : 0);
    if ((need + 511) / 512 * 512 > allowance) return ERROR_DISK_FULL;
  }

  Fd dir;
  if (APIRET rc = open_target_dir(dst, dir)) return rc;
  const char* leaf = dst.components.back().c_str();
  TempFile temp;
  const struct stat& model = (append && dst_exists) ? dst_st : src_st;
  if (temp.create(dir.get(), !dst_exists, model.st_mode & 07777) < 0) return code_from_errno(errno);

  if (append && dst_exists) {
    Fd old(open_beneath(dst, dst.components.size(), O_RDONLY));
    if (old.get() < 0) return code_from_errno(errno);
    if (int err = copy_data(old.get(), temp.fd(), allowance, static_cast<uint64_t>(dst_st.st_size))) return code_from_errno(err);
  }
  if (int err = copy_data(in.get(), temp.fd(), allowance, static_cast<uint64_t>(src_st.st_size))) return code_from_errno(err);

  struct timespec times[2] = {model.st_atim, model.st_mtim};
  if (!temp.made_with(model.st_mode & 07777) && ::fchmod(temp.fd(), model.st_mode & 07777) != 0)
    return code_from_errno(errno);
  ::futimens(temp.fd(), times);
  if (flush && ::fsync(temp.fd()) != 0) return code_from_errno(errno);

  pl::DeferKill no_kill_while_committing;
  if (int err = temp.commit(leaf, dst_exists && (replace || append))) return code_from_errno(err);
  return flush ? flush_directory(dir.get()) : NO_ERROR;
}

}  // namespace
}  // namespace pl::dos

using namespace pl::dos;

extern "C" APIRET PlSetCopyProgress(PFNCOPYPROGRESS pfn) {
  return api_call([&]() -> APIRET {
    t_progress = pfn;
    return NO_ERROR;
  });
}

extern "C" APIRET DosCopy(PCSZ pszOld, PCSZ pszNew, ULONG option) {
  return api_call([&] { return copy_file(pszOld, pszNew, option); });
}
