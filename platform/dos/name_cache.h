// The names of recently searched directories, for the case-insensitive half of a lookup, so that
// a copy into a directory does not read the whole directory once for every new name.
//
// A listing is kept only while the kernel reports every change to that directory (inotify): the
// pending reports are applied before each use, so a change made by any program before a lookup
// starts is seen by it. Without inotify, or past its limits, the caller reads the directory.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace pl::dos {

enum class CaseMatch {
  none,     // no entry equal to the name but for case
  one,      // exactly one; found holds its on-disk name
  several,  // more than one, so the name is ambiguous
};

// Looks for the entries of the directory dir (whose identity is dir_st) equal to name but for
// ASCII case. nullopt when the cache cannot answer; the caller then reads the directory itself.
std::optional<CaseMatch> cached_case_match(const std::string& dir, const struct stat& dir_st, std::string_view name,
                                           std::string& found);

}  // namespace pl::dos
