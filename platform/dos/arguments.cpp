// The command-line splitter, its inverse, and the translation of drive paths in arguments.
#include "dos/arguments.h"

#include <cstring>

#include "dos/api.h"
#include "dos/drives.h"

namespace pl::dos {

std::vector<std::string> split_arguments(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  const size_t n = text.size();
  for (;;) {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == n) break;
    std::string arg;
    // Every unescaped quote toggles grouping, so a"b c"d is one argument, ab cd.
    bool quoted = false;
    while (i < n) {
      char c = text[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        size_t run = 0;
        while (i + run < n && text[i + run] == '\\') ++run;
        // For example, three backslashes and a quote give run 3: one backslash, and since 3 is
        // odd, a literal quote.
        if (i + run < n && text[i + run] == '"') {
          arg.append(run / 2, '\\');
          if (run % 2) {
            arg += '"';
            i += run + 1;
          } else {
            // With an even run the quote is left for the next pass, which toggles grouping.
            i += run;  // the quote that follows groups
          }
        } else {
          arg.append(run, '\\');
          i += run;
        }
        continue;
      }
      if (c == '"') {
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += c;
      ++i;
    }
    // Pushed even when empty, so "" yields an empty argument.
    out.push_back(std::move(arg));
  }
  return out;
}

std::string quote_argument(std::string_view arg) {
  // An empty argument needs quotes, or split_arguments would drop it.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  size_t i = 0;
  while (i < arg.size()) {
    size_t run = 0;
    while (i + run < arg.size() && arg[i + run] == '\\') ++run;
    if (i + run == arg.size()) {
      // Backslashes before the closing quote must not escape it.
      out.append(run * 2, '\\');
      break;
    }
    if (arg[i + run] == '"') {
      // One backslash before a quote becomes three backslashes and the quote.
      out.append(run * 2 + 1, '\\');
      out += '"';
    } else {
      out.append(run, '\\');
      out += arg[i + run];
    }
    i += run + 1;
  }
  out += '"';
  return out;
}

namespace {

bool is_drive_path(const std::string& arg) {
  if (arg.size() < 3 || arg[1] != ':' || arg[2] != '\\') return false;
  char c = arg[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string host_argument(const std::string& arg) {
  if (!is_drive_path(arg)) return arg;
  // Clearing bit 0x20 uppercases the letter: c gives 3, as C does.
  int drive = (arg[0] & ~0x20) - 'A' + 1;
  auto info = drive_info(drive);
  if (!info || info->root.empty()) return arg;
  HostPath p;
  APIRET rc = resolve_path(arg, p, Follow::no);
  if (rc == NO_ERROR) return p.host;
  if (rc != ERROR_PATH_NOT_FOUND) return arg;
  // A path to be created below directories that do not exist yet (a packer's target): the
  // longest part that exists is resolved, the rest is named as written.
  std::vector<std::string> parts;
  size_t pos = 3;
  while (pos <= arg.size()) {
    size_t sep = arg.find('\\', pos);
    if (sep == std::string::npos) sep = arg.size();
    std::string part = arg.substr(pos, sep - pos);
    // These parts could lead out of the drive or be misnamed on the host, so the argument stays as
    // written.
    if (part == "." || part == ".." || part.find('/') != std::string::npos) return arg;
    if (!part.empty()) parts.push_back(std::move(part));
    pos = sep + 1;
  }
  // Tries the longest prefix first: with only C:\a existing, C:\a\b\c tries C:\a\b, then C:\a, and
  // gives a's host path followed by /b/c.
  for (size_t keep = parts.size(); keep-- > 0;) {
    std::string prefix = arg.substr(0, 3);
    for (size_t k = 0; k < keep; ++k) prefix += (k ? "\\" : "") + parts[k];
    HostPath dir;
    if (resolve_path(prefix, dir, Follow::yes) != NO_ERROR || !dir.exists || !S_ISDIR(dir.st.st_mode)) continue;
    std::string host = dir.host;
    for (size_t k = keep; k < parts.size(); ++k) {
      if (host.empty() || host.back() != '/') host += '/';
      host += parts[k];
    }
    return host;
  }
  return arg;
}

}  // namespace pl::dos

using namespace pl::dos;

extern "C" BOOL PlQuoteArgument(PCSZ pszArg, PSZ pszBuf, ULONG cbBuf) {
  pl::checkpoint();
  // The buffer is emptied first, so every later FALSE leaves an empty string behind.
  if (!pszBuf || cbBuf == 0) return FALSE;
  pszBuf[0] = '\0';
  if (!pszArg) return FALSE;
  try {
    std::string q = quote_argument(pszArg);
    // The +1 is for the terminator; a buffer too small leaves the empty string.
    if (q.size() + 1 > cbBuf) return FALSE;
    std::memcpy(pszBuf, q.c_str(), q.size() + 1);
    return TRUE;
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}
