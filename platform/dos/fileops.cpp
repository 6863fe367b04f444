// Path information, rename, delete (recoverable and forced), and directories.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/api.h"
#include "dos/drives.h"
#include "dos/errors.h"
#include "dos/fileinfo.h"
#include "dos/trash.h"

namespace pl::dos {
namespace {

// The directory an entry is in, opened beneath its drive's root; every call on the entry goes by
// this descriptor and the entry's name, so a rename or link swapped in meanwhile cannot carry the
// call outside the drive.
struct Parent {
  int fd = -1;
  const char* leaf = nullptr;
  Parent() = default;
  Parent(const Parent&) = delete;
  Parent& operator=(const Parent&) = delete;
  ~Parent() {
    if (fd >= 0) ::close(fd);
  }
  APIRET open(const HostPath& p) {
    if (p.components.empty()) return ERROR_ACCESS_DENIED;
    fd = open_parent_beneath(p, O_PATH);
    if (fd < 0) return errno == EXDEV ? ERROR_ACCESS_DENIED : code_from_errno(errno, ErrTarget::directory);
    leaf = p.components.back().c_str();
    return NO_ERROR;
  }
  int lstat(struct stat& st) const { return ::fstatat(fd, leaf, &st, AT_SYMLINK_NOFOLLOW); }
};

bool same_file(const Parent& a, const Parent& b) {
  struct stat sa, sb;
  return a.lstat(sa) == 0 && b.lstat(sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

APIRET query_path_info(PCSZ name, ULONG level, PVOID buf, ULONG cb) {
  if (!name || !buf) return ERROR_INVALID_PARAMETER;
  if (level != FIL_STANDARD) return ERROR_INVALID_LEVEL;
  if (cb < sizeof(FILESTATUS3)) return ERROR_BUFFER_OVERFLOW;
  HostPath p;
  if (APIRET rc = resolve_path(name, p, Follow::yes)) return rc;
  if (!p.exists) return ERROR_FILE_NOT_FOUND;
  EntryInfo info;
  if (p.components.empty()) {
    if (int err = read_entry_info(AT_FDCWD, p.host.c_str(), p.host, p.root, info)) return code_from_errno(err);
  } else {
    Parent dir;
    if (APIRET rc = dir.open(p)) return rc;
    if (int err = read_entry_info(dir.fd, dir.leaf, p.host, p.root, info)) return code_from_errno(err);
  }
  // The name decides "hidden"; a drive's root is never hidden.
  if (p.components.empty()) info.attr &= ~ULONG{FILE_HIDDEN};
  else info.attr = (info.attr & ~ULONG{FILE_HIDDEN}) |
                   (p.components.back().front() == '.' ? ULONG{FILE_HIDDEN} : 0);
  FILESTATUS3 out{};
  pack_time(info.created, out.fdateCreation, out.ftimeCreation);
  pack_time(info.accessed, out.fdateLastAccess, out.ftimeLastAccess);
  pack_time(info.written, out.fdateLastWrite, out.ftimeLastWrite);
  out.cbFile = info.size;
  out.cbFileAlloc = info.alloc;
  out.attrFile = info.attr;
  std::memcpy(buf, &out, sizeof out);
  return NO_ERROR;
}

APIRET move(PCSZ old_name, PCSZ new_name, bool across_drives = false) {
  if (!old_name || !new_name) return ERROR_INVALID_PARAMETER;
  HostPath from, to;
  if (APIRET rc = resolve_path(old_name, from, Follow::no)) return rc;
  if (!from.exists) return ERROR_FILE_NOT_FOUND;
  if (APIRET rc = resolve_path(new_name, to, Follow::no)) return rc;
  // An emulated medium counts what it takes, so what goes onto one (or leaves it) is copied.
  if (from.drive != to.drive && (!across_drives || drive_capacity(from.drive) || drive_capacity(to.drive)))
    return ERROR_NOT_SAME_DEVICE;
  if (from.components.empty() || to.components.empty()) return ERROR_ACCESS_DENIED;
  Parent src, dst;
  if (APIRET rc = src.open(from)) return rc;
  if (APIRET rc = dst.open(to)) return rc;
  struct stat st;
  if (src.lstat(st) != 0) return code_from_errno(errno);
  ErrTarget target = S_ISDIR(st.st_mode) ? ErrTarget::directory : ErrTarget::file;
  if (target == ErrTarget::directory && holds_current_dir(from.drive, from.components)) return ERROR_CURRENT_DIRECTORY;
  if (to.exists && same_file(src, dst)) {
    // The same entry under another letter case: a rename of the case only.
    std::string_view wanted(new_name);
    size_t sep = wanted.find_last_of("\\/:");
    if (sep != std::string_view::npos) wanted.remove_prefix(sep + 1);
    if (wanted == from.components.back()) return NO_ERROR;
    std::string renamed(wanted);
    if (::renameat(src.fd, src.leaf, dst.fd, renamed.c_str()) != 0) return code_from_errno(errno, target);
    return NO_ERROR;
  }
  if (::renameat2(src.fd, src.leaf, dst.fd, dst.leaf, RENAME_NOREPLACE) != 0)
    return code_from_errno(errno, target);
  return NO_ERROR;
}

// A file the platform may delete: it exists, is no directory, and is not read-only.
APIRET check_deletable(PCSZ name, HostPath& p, Parent& dir) {
  if (!name) return ERROR_INVALID_PARAMETER;
  if (APIRET rc = resolve_path(name, p, Follow::no)) return rc;
  if (!p.exists) return ERROR_FILE_NOT_FOUND;
  if (APIRET rc = dir.open(p)) return rc;
  struct stat st;
  if (dir.lstat(st) != 0) return code_from_errno(errno);
  if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) return ERROR_ACCESS_DENIED;
  return NO_ERROR;
}

APIRET force_delete(const Parent& dir) {
  if (::unlinkat(dir.fd, dir.leaf, 0) != 0) return code_from_errno(errno);
  return NO_ERROR;
}

APIRET create_dir(PCSZ name, PEAOP2 eaop) {
  if (!name) return ERROR_INVALID_PARAMETER;
  if (eaop) return ERROR_INVALID_PARAMETER;  // extended attributes are not kept on this platform
  HostPath p;
  if (APIRET rc = resolve_path(name, p, Follow::no)) return rc;
  if (p.exists) return ERROR_ACCESS_DENIED;
  if (p.components.back().size() >= CCHMAXPATHCOMP) return ERROR_FILENAME_EXCED_RANGE;
  Parent dir;
  if (APIRET rc = dir.open(p)) return rc;
  if (::mkdirat(dir.fd, dir.leaf, 0777) != 0) return code_from_errno(errno, ErrTarget::directory);
  return NO_ERROR;
}

APIRET delete_dir(PCSZ name) {
  if (!name) return ERROR_INVALID_PARAMETER;
  HostPath p;
  if (APIRET rc = resolve_path(name, p, Follow::no)) return rc;
  if (!p.exists) return ERROR_PATH_NOT_FOUND;
  if (p.components.empty()) return ERROR_ACCESS_DENIED;
  Parent dir;
  if (APIRET rc = dir.open(p)) return rc;
  struct stat st;
  if (dir.lstat(st) != 0) return code_from_errno(errno, ErrTarget::directory);
  if (!S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  if (holds_current_dir(p.drive, p.components)) return ERROR_CURRENT_DIRECTORY;
  if (::unlinkat(dir.fd, dir.leaf, AT_REMOVEDIR) != 0) return code_from_errno(errno, ErrTarget::directory);
  return NO_ERROR;
}

}  // namespace
}  // namespace pl::dos

using namespace pl::dos;

extern "C" APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf) {
  return api_call([&] { return query_path_info(pszPathName, ulInfoLevel, pInfoBuf, cbInfoBuf); });
}

extern "C" APIRET DosMove(PCSZ pszOld, PCSZ pszNew) {
  return api_call([&] { return move(pszOld, pszNew); });
}

extern "C" APIRET PlMoveAcross(PCSZ pszOld, PCSZ pszNew) {
  return api_call([&] { return move(pszOld, pszNew, true); });
}

extern "C" APIRET DosDelete(PCSZ pszFile) {
  return api_call([&]() -> APIRET {
    HostPath p;
    Parent dir;
    if (APIRET rc = check_deletable(pszFile, p, dir)) return rc;
    if (trash_enabled()) {
      // Without a usable trash nothing is deleted: a delete for good is asked for by turning the
      // trash off (MIVOR_DELDIR=0), never taken as its fallback.
      int err = move_to_trash(p.host, dir.fd, dir.leaf);
      if (err == ENOTSUP) return ERROR_NOT_SUPPORTED;
      return code_from_errno(err);
    }
    return force_delete(dir);
  });
}

extern "C" APIRET DosForceDelete(PCSZ pszFile) {
  return api_call([&]() -> APIRET {
    HostPath p;
    Parent dir;
    if (APIRET rc = check_deletable(pszFile, p, dir)) return rc;
    return force_delete(dir);
  });
}

extern "C" APIRET DosCreateDir(PCSZ pszDirName, PEAOP2 peaop2) {
  return api_call([&] { return create_dir(pszDirName, peaop2); });
}

extern "C" APIRET DosDeleteDir(PCSZ pszDir) {
  return api_call([&] { return delete_dir(pszDir); });
}
