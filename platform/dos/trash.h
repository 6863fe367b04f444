// The freedesktop.org Trash (version 1.0): where a deleted file goes to be restorable.
#pragma once

#include <string>
#include <string_view>

namespace pl::dos {

// The home trash: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash; empty without a home.
std::string home_trash();

// Whether recoverable deletes use the trash: MIVOR_DELDIR, on unless "0", "off", "no" or "false".
bool trash_enabled();

// The trash directory that takes files of the file system holding host_path: the home trash
// ($XDG_DATA_HOME/Trash) when on the same file system, else $topdir/.Trash/$uid (a real sticky
// directory) or $topdir/.Trash-$uid. Empty when none can be used (also when the home trash would
// be the one and is not a directory of ours that takes files). topdir receives the
// directory that Path= entries are relative to (empty for the home trash: absolute paths).
// dirfd and leaf, when given, are the file's directory and name: the file is then looked at and
// moved by them, and host_path serves only for the Path= entry and the file system's top.
std::string trash_dir_for(const std::string& host_path, std::string& topdir, int dirfd = -1, const char* leaf = nullptr);

// Moves the file into its trash with a .trashinfo entry written first (name reserved with
// O_EXCL). Returns 0, an errno value, or ENOTSUP when no trash can be used.
int move_to_trash(const std::string& host_path, int dirfd = -1, const char* leaf = nullptr);

// "Path=" encoding: every byte but unreserved ones and "/" as %XX.
std::string percent_encode(std::string_view path);

}  // namespace pl::dos
