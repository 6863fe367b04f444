// The system's message texts: DosGetMessage over the platform's message file.
//
// The file is text: "NNNN: message" on one line; a line that begins with a blank continues the
// message above it on a new line; lines beginning with "#" and empty lines are skipped.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "base/thread_core.h"
#include "pl/disk.h"

namespace pl::dos::disk {
namespace {

std::string directory_of(std::string path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A bare name is looked for beside the platform library, then beside the program.
std::optional<std::string> find_message_file(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name.find(':') != std::string_view::npos)
    return std::nullopt;
  std::string dirs[2];
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DosGetMessage), &info) && info.dli_fname) dirs[0] = directory_of(info.dli_fname);
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) dirs[1] = directory_of(std::string(exe, static_cast<size_t>(n)));
  for (const auto& dir : dirs) {
    if (dir.empty()) continue;
    std::string path = dir + "/" + std::string(name);
    if (::access(path.c_str(), R_OK) == 0) return path;
  }
  return std::nullopt;
}

// The text of message `number` in the file, without its prefix; nullopt when it has none.
std::optional<std::string> lookup(std::istream& in, ULONG number) {
  std::string line;
  std::optional<std::string> found;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == ' ' || line[0] == '\t') {
      if (found) *found += "\n" + line.substr(line.find_first_not_of(" \t"));
      continue;
    }
    if (found) break;
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    char* end = nullptr;
    unsigned long n = std::strtoul(line.c_str(), &end, 10);
    if (end != line.c_str() + colon || n != number) continue;
    auto text = line.find_first_not_of(' ', colon + 1);
    found = text == std::string::npos ? std::string() : line.substr(text);
  }
  return found;
}

// Replaces %1 to %9 by the insertion texts; a marker without a text stays as it is.
std::string insert_texts(const std::string& text, PCHAR* table, ULONG count) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      ULONG k = static_cast<ULONG>(text[i + 1] - '1');
      if (table && k < count && table[k]) {
        out += table[k];
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string numbered(ULONG number, const std::string& text) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "SYS%04lu: ", static_cast<unsigned long>(number));
  return prefix + text;
}

}  // namespace
}  // namespace pl::dos::disk

using namespace pl::dos::disk;

APIRET DosGetMessage(PCHAR* pTable, ULONG cTable, PCHAR pBuf, ULONG cbBuf, ULONG msgnumber, PCSZ pszFile,
                     PULONG pcbMsg) {
  pl::checkpoint();
  if (!pBuf || !pcbMsg || !pszFile) return ERROR_INVALID_PARAMETER;
  APIRET rc = NO_ERROR;
  std::string text;
  std::optional<std::string> path = find_message_file(pszFile);
  std::ifstream in;
  if (path) in.open(*path);
  if (!in.is_open()) {
    rc = ERROR_MR_UN_ACC_MSGF;
    text = numbered(rc, "The message file " + std::string(pszFile) + " cannot be found or read.");
  } else if (std::optional<std::string> found = lookup(in, msgnumber)) {
    text = numbered(msgnumber, insert_texts(*found, pTable, cTable));
  } else {
    rc = ERROR_MR_MID_NOT_FOUND;
    text = numbered(rc, "The system cannot find message " + std::to_string(msgnumber) + " in the message file " +
                            std::string(pszFile) + ".");
  }
  ULONG len = static_cast<ULONG>(text.size());
  if (len > cbBuf) {
    len = cbBuf;
    if (rc == NO_ERROR) rc = ERROR_MR_MSG_TOO_LONG;
  }
  std::memcpy(pBuf, text.data(), len);
  *pcbMsg = len;
  return rc;
}
