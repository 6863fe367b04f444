// What the platform remembers of directories it walked through, so that a copy of many files does
// not look at every directory on the way once per file: the names of recently searched
// directories (for the case-insensitive half of a lookup) and the steps of recent walks (which
// name of a directory led to which subdirectory).
//
// Everything is kept only while the kernel reports every change to the directories concerned
// (inotify, and the mount table's change notice): the pending reports are applied before each
// use, so a change made by any program before a lookup starts is seen by it. Without inotify, or
// past its limits, the caller looks at the file system itself.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pl::dos {

enum class CaseMatch {
  none,     // no entry equal to the name but for case
  one,      // exactly one (the exact name when present); found holds its on-disk name
  several,  // more than one, none of them the exact name, so the name is ambiguous
};

// Looks for the entries of the directory dir (whose identity is dir_st) equal to name but for
// ASCII case, the exact name first. nullopt when the cache cannot answer: with load false, also
// when it holds no listing of dir yet. The caller then looks at the directory itself.
std::optional<CaseMatch> cached_case_match(const std::string& dir, const struct stat& dir_st, std::string_view name,
                                           std::string& found, bool load = true);

// A step of a walk remembered earlier: in the directory dir_st, the name led to the directory
// on_disk (no link) whose status is st, and no change to that name has been reported since.
bool recall_step(const struct stat& dir_st, std::string_view name, std::string& on_disk, struct stat& st);

// What remember_step needs to tell that the watch was on before the step's lookup.
struct WatchToken {
  uint64_t serial = 0;   // 0: no watch
  uint64_t changes = 0;  // the reports applied to the directory when the token was taken
  explicit operator bool() const noexcept { return serial != 0; }
};

// Makes sure that changes to the directory dir (identity dir_st) are reported from now on; to be
// called before the lookup of a step that is to be remembered. An empty token when they cannot be.
WatchToken watch_directory(const std::string& dir, const struct stat& dir_st);

// Remembers a step looked up after watch_directory(dir) gave token: in the directory dir_st, name
// led to the directory on_disk (reached without a link), whose status is st. Nothing is kept (and
// false returned) when the token is empty or a change to the directory has been applied since.
bool remember_step(const struct stat& dir_st, std::string_view name, std::string_view on_disk, const struct stat& st,
                   WatchToken token);

// A number that changes whenever a remembered step is dropped, after the reports so far are
// applied; 0 when no step is kept at all. A walk made of remembered steps only, at a generation
// that is still current, would come out the same again.
uint64_t steps_generation();

// The status of the directory at the absolute host path dir, walked from "/" by exact names
// through remembered steps where it can; false when a component is missing, not a directory or
// a link (the caller then looks itself). kept tells whether every step is remembered now.
bool cached_directory(const std::string& dir, struct stat& st, bool& kept);

// A watch on an open file's content kept by the cache's own inotify instance: the reports for it
// come with the cache's other reports, so a file checked between two lookups costs no read of
// reports of its own.
struct FileWatch {
  uint64_t serial = 0;  // 0: no watch
  int wd = -1;
  uint64_t seen = 0;    // the file's reports applied when last checked
  explicit operator bool() const noexcept { return serial != 0; }
};

// Watches the file open as fd for changes to its content from now on; an empty watch when that
// cannot be done.
FileWatch watch_file(int fd);
// True when no change to the file has been reported since the watch was made or last checked,
// the reports queued so far applied first; false for an empty watch or one that has ended.
bool file_unchanged(FileWatch& watch);
void unwatch_file(FileWatch& watch);

// Within one platform call the reports are applied once, as the call starts: the lookups of a
// DosCopy (source and target) then cost no further read of the reports. Nested scopes are one.
class LookupScope {
 public:
  LookupScope() noexcept;
  ~LookupScope();
  LookupScope(const LookupScope&) = delete;
  LookupScope& operator=(const LookupScope&) = delete;
};

}  // namespace pl::dos
