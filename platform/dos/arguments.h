// A session's parameter text as the program receives it: split into arguments the way the
// platform's C runtime split a command line, with each absolute path of a mapped drive turned
// into its host path. The inverse quoting lets a caller pass any text as exactly one argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pl::dos {

// Blanks and tabs separate; double quotes group and are removed; 2n backslashes before a quote
// give n backslashes and a grouping quote, 2n+1 give n and a literal quote; other backslashes
// are literal. "" is an empty argument.
std::vector<std::string> split_arguments(std::string_view text);

// The text that split_arguments gives back as the one argument `arg`, unchanged.
std::string quote_argument(std::string_view arg);

// An argument of the form "X:\..." on a drive mapped to a directory becomes its host path (the
// entry itself, not a link's target); directories missing on the way are named as they are
// written. Every other argument, and a path that would leave its drive, is returned unchanged.
std::string host_argument(const std::string& arg);

}  // namespace pl::dos
