// The platform's name patterns: wildcard matching and the editing of names by a pattern.
#pragma once

#include <string>
#include <string_view>

#include "pl/types.h"

namespace pl::dos {

// "*" matches any run of characters, "?" one character, letter case is ignored, and a pattern
// ending in ".*" also matches a name without that extension (so "*.*" matches every name).
bool wildcard_match(std::string_view pattern, std::string_view name) noexcept;

// Edits the last component of source by the last component of edit (the rules of metalevel 1);
// the rest of edit is kept in front. Codes: 123 when nothing would be left of the name.
APIRET edit_name(std::string_view source, std::string_view edit, std::string& target);

}  // namespace pl::dos
