// The drive map, the per-process current drive and directories, and the translation of the
// platform's paths ("C:\WORK\FILE.TXT") to host paths, for every piece of the platform.
//
// The map comes from MIVOR_DRIVES ("C=/home/ann;D=/srv;A=/tmp/fd,capacity=1474560,image=/x.img");
// without it C: is $HOME and Z: is "/". Lookup is case-insensitive and case-preserving, and no
// path reaches outside its drive's root, neither by ".." nor through a symbolic link.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pl/types.h"

namespace pl::dos {

inline constexpr int kDriveCount = 26;

struct DriveInfo {
  int number = 0;                    // 1 = A:
  std::string root;                  // host directory that stands for "X:\"; empty when only an image is given
  std::optional<uint64_t> capacity;  // capacity=N: an emulated medium of N bytes
  std::string image;                 // image=FILE: what direct disk access opens; empty when none
  char letter() const noexcept { return static_cast<char>('A' + number - 1); }
};

struct DriveMap {
  std::array<std::optional<DriveInfo>, kDriveCount> drives;  // index 0 = A:
  std::vector<std::string> problems;                         // entries that were ignored, and why
};

// Parses a MIVOR_DRIVES text; nullopt stands for "not set" and gives the default map.
DriveMap parse_drive_map(std::optional<std::string_view> text, std::string_view home);

// Reads MIVOR_DRIVES and HOME again and starts over with the current drive and directories
// (taken from the host's working directory when a drive contains it). Runs on first use by itself.
void load_drive_map();

// The drive's entry in the map; nullopt for numbers outside 1..26 and for drives not in the map.
std::optional<DriveInfo> drive_info(int drive_number);
// The drive's capacity=N, without a copy of its whole entry; nullopt when it has none.
std::optional<uint64_t> drive_capacity(int drive_number);
// Bit 0 = A:. A: and B: are always present.
ULONG drive_bitmap();
// 0 when the drive's directory can be used; 15 for a drive that does not exist, 21 for one that
// exists but has no usable directory (an unmapped A: or B:, a missing root).
APIRET drive_ready(int drive_number);

// What to do when the last component of a path is a symbolic link.
enum class Follow {
  yes,  // resolve it: the target must lie inside the drive (reading, listing, changing into)
  no,   // act on the link itself (delete, rename)
};

struct HostPath {
  int drive = 0;                        // 1 = A:
  std::string root;                     // the drive's host root
  std::vector<std::string> components;  // below the root, existing ones in their on-disk case
  std::string host;                     // the absolute host path
  bool exists = false;                  // whether the last component exists (the root always does)
  struct stat st {};                    // when it exists: its status (of a link's target when followed);
                                        // of a directory only type and identity are sure to be current,
                                        // as a walk may take it from remembered steps
  std::string dos() const;              // "C:\Work\a.txt"
  size_t dos_size() const noexcept;     // dos().size(), without making the text
};

// Resolves a platform path (absolute, drive-relative "C:NAME", root-relative "\NAME" or relative
// to the current directory) against the drive map. All but the last component must exist; the
// last one may not (exists tells), so that creating calls get the host name to create.
// Codes: 3 (a directory on the way missing, or ".." above the root), 5 (a link leading out of
// the drive), 15, 21, 123 (malformed), 206 (too long).
APIRET resolve_path(std::string_view dos_path, HostPath& out, Follow follow = Follow::yes);

// Resolves the entry name (one component) inside dir, an existing directory resolved before, as
// resolve_path would resolve dir's path with "\name" appended, without walking dir's path again.
APIRET resolve_child(const HostPath& dir, std::string_view name, HostPath& out, Follow follow = Follow::yes);
// The same, taking dir's strings over instead of copying them; dir is left empty.
APIRET resolve_child(HostPath&& dir, std::string_view name, HostPath& out, Follow follow = Follow::yes);

// The last name of a platform path as given: after its last "\" or "/", else after "X:".
std::string_view leaf_of(std::string_view dos_path) noexcept;

// Makes p (resolved, with components) name exactly wanted as its last component. An entry equal
// to wanted but for letter case is another file on this system: a call that creates or replaces
// a file of the name wanted then makes a new one beside it instead of taking that one's place.
void keep_exact_leaf(HostPath& p, std::string_view wanted);

// Opens what the first count components of p name, resolved beneath p's drive root in one step
// of the kernel (openat2 with RESOLVE_BENEATH), so that no link or rename made meanwhile leads the
// open outside the drive; links inside the drive are followed as resolve_path follows them.
// flags as for open (O_PATH | O_DIRECTORY for a directory to act in by name). Returns the
// descriptor, or -1 with errno (EXDEV: the path now leads out of the drive).
int open_beneath(const HostPath& p, size_t count, int flags);
// The directory holding p's last component, opened as above, for calls by directory and name.
inline int open_parent_beneath(const HostPath& p, int flags = 0) {
  return p.components.empty() ? -1 : open_beneath(p, p.components.size() - 1, flags | O_DIRECTORY);
}

// The platform path of a host path, through the drive whose root contains it most closely;
// nullopt when no drive contains it or a name cannot be expressed (contains "\").
std::optional<std::string> host_to_dos(std::string_view host_path);

// The current drive (1 = A:) and directories, shared by all threads of the process.
int current_drive();
APIRET set_current_drive(int drive_number);
// The current directory of a drive (0 = current drive) as components below its root.
APIRET current_dir(int drive_number, std::vector<std::string>& components);
APIRET set_current_dir(std::string_view dos_path);
// True when the directory given by its components below the drive's root is the drive's
// current directory or one of its ancestors.
bool holds_current_dir(int drive_number, const std::vector<std::string>& components);

// The entry of the host directory dir named name, exactly or else as the one entry equal but for
// case; found is its name on disk and st its status (not following a link). False when there is
// none, or several that differ only in case.
bool find_in_directory(const std::string& dir, const std::string& name, std::string& found, struct stat& st);

// True when host (existing) lies inside the drive rooted at root once every link is resolved.
bool inside_drive(const std::string& root, const std::string& host);

// True when the first string is a platform name equal to the second but for letter case (ASCII).
bool same_name_ignoring_case(std::string_view a, std::string_view b) noexcept;

}  // namespace pl::dos
