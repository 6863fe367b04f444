// The current drive and directories as the control program offers them.
#include <atomic>
#include <cstring>

#include "dos/api.h"
#include "dos/drives.h"

using namespace pl::dos;

namespace {
// There are no hard-error pop-ups here: every failure is a result code either way, so the
// setting is only kept for whoever asks.
std::atomic<ULONG> g_hard_errors{FERR_ENABLEHARDERR};
}  // namespace

extern "C" APIRET DosSetDefaultDisk(ULONG disknum) {
  return api_call([&] { return set_current_drive(static_cast<int>(disknum)); });
}

extern "C" APIRET DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical) {
  return api_call([&]() -> APIRET {
    if (!pdisknum || !plogical) return ERROR_INVALID_PARAMETER;
    *pdisknum = static_cast<ULONG>(current_drive());
    *plogical = drive_bitmap();
    return NO_ERROR;
  });
}

extern "C" APIRET DosSetCurrentDir(PCSZ pszDir) {
  return api_call([&]() -> APIRET {
    if (!pszDir) return ERROR_INVALID_PARAMETER;
    return set_current_dir(pszDir);
  });
}

extern "C" APIRET DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, PULONG pcbBuf) {
  return api_call([&]() -> APIRET {
    if (!pcbBuf || disknum > kDriveCount) return disknum > kDriveCount ? ERROR_INVALID_DRIVE : ERROR_INVALID_PARAMETER;
    std::vector<std::string> components;
    if (APIRET rc = current_dir(static_cast<int>(disknum), components)) return rc;
    std::string text;
    for (size_t i = 0; i < components.size(); ++i) {
      if (i) text += '\\';
      text += components[i];
    }
    if (!pBuf || text.size() + 1 > *pcbBuf) {
      *pcbBuf = static_cast<ULONG>(text.size() + 1);
      return ERROR_BUFFER_OVERFLOW;
    }
    std::memcpy(pBuf, text.c_str(), text.size() + 1);
    return NO_ERROR;
  });
}

extern "C" APIRET DosError(ULONG error) {
  return api_call([&]() -> APIRET {
    if (error & ~ULONG{FERR_ENABLEHARDERR | 0x0002}) return ERROR_INVALID_PARAMETER;
    g_hard_errors = error;
    return NO_ERROR;
  });
}
