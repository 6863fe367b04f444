/*
 * Maps each host errno to one platform result code, and maps any errno it does not list to a
 * general failure.
 */
#include "dos/errors.h"

#include <cerrno>

#include "pl/dos.h"

namespace pl::dos {

// ENOENT and EEXIST are the only cases that depend on target; every other errno gives the same
// code for files and directories.
APIRET code_from_errno(int err, ErrTarget target) noexcept {
  const bool dir = target == ErrTarget::directory;
  switch (err) {
    case 0: return NO_ERROR;
    case ENOENT: return dir ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    // ENOTDIR means a component used as a directory is not one, so it is a path error whatever the
    // target.
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOTEMPTY: return ERROR_ACCESS_DENIED;
    case EEXIST: return dir ? ERROR_ACCESS_DENIED : ERROR_FILE_EXISTS;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOEXEC: return ERROR_BAD_FORMAT;  // a file the kernel cannot start
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    default: return ERROR_GEN_FAILURE;
  }
}

}  // namespace pl::dos
