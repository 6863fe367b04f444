/*
 * Implements the platform's name patterns. wildcard_match walks pattern and name together and
 * backtracks to the last '*' on a mismatch. edit_name builds a new last path component from a
 * source name and an edit pattern. DosEditName checks its arguments, runs edit_name and copies the
 * result with its terminator into the caller's buffer. Case is folded for ASCII letters only.
 */
#include "dos/wildcard.h"

#include <cstring>

#include "dos/api.h"

namespace pl::dos {
namespace {

// Bytes other than a–z are compared exactly.
char upper(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool same(char a, char b) noexcept { return upper(a) == upper(b); }

// "C:\dir\a.txt" gives the index of 'a', and "C:a" gives 2.
size_t last_component(std::string_view path) noexcept {
  size_t sep = path.find_last_of("\\/:");
  return sep == std::string_view::npos ? 0 : sep + 1;
}

}  // namespace

// On a mismatch the last '*' takes one more name character and matching resumes. For "*.c" against
// "a.b.c", the star grows to "a.b" before ".c" matches.
bool wildcard_match(std::string_view p, std::string_view n) noexcept {
  size_t pi = 0, ni = 0;
  size_t star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (pi < p.size() && (p[pi] == '?' || same(p[pi], n[ni]))) {
      ++pi;
      ++ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // A leftover "." followed only by stars matches: "README" against "*.*" is true. A bare trailing
  // "." does not, so "abc" against "abc." is false.
  if (pi < p.size() && p[pi] == '.' && pi + 1 < p.size()) {
    size_t k = pi + 1;
    while (k < p.size() && p[k] == '*') ++k;
    if (k == p.size()) return true;
  }
  return pi == p.size();
}

// The source's directory part is dropped, and the edit's directory part is kept in front.
APIRET edit_name(std::string_view source, std::string_view edit, std::string& target) {
  source = source.substr(last_component(source));
  size_t edit_start = last_component(edit);
  std::string_view prefix = edit.substr(0, edit_start);
  edit = edit.substr(edit_start);

  std::string name;
  size_t s = 0;
  for (size_t e = 0; e < edit.size(); ++e) {
    char c = edit[e];
    if (c == '?') {
      if (s < source.size() && source[s] != '.') name += source[s++];
    } else if (c == '*') {
      if (e + 1 == edit.size()) {
        name.append(source.substr(s));
        s = source.size();
      } else {
        char next = edit[e + 1];
        while (s < source.size() && !same(source[s], next)) name += source[s++];
      }
    } else if (c == '.') {
      // Moves the source cursor past its next dot, or to the end when there is none.
      size_t dot = source.find('.', s);
      s = dot == std::string_view::npos ? source.size() : dot + 1;
      name += '.';
    } else {
      name += c;
      // A written character takes the place of one source character, but never of a "."
      if (s < source.size() && source[s] != '.') ++s;
    }
  }
  // A name never ends in "." on this platform: "README" edited by "*.*" stays "README".
  while (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty()) return ERROR_INVALID_NAME;
  target.assign(prefix);
  target += name;
  return NO_ERROR;
}

}  // namespace pl::dos

using namespace pl::dos;

extern "C" APIRET DosEditName(ULONG metalevel, PCSZ pszSource, PCSZ pszEdit, PBYTE pszTarget, ULONG cbTarget) {
  return api_call([&]() -> APIRET {
    if (metalevel != 1 || !pszSource || !pszEdit || !pszTarget || cbTarget == 0) return ERROR_INVALID_PARAMETER;
    std::string target;
    if (APIRET rc = edit_name(pszSource, pszEdit, target)) return rc;
    // The terminator needs room: "a.b" needs cbTarget of at least 4.
    if (target.size() + 1 > cbTarget) return ERROR_BUFFER_OVERFLOW;
    std::memcpy(pszTarget, target.c_str(), target.size() + 1);
    return NO_ERROR;
  });
}
