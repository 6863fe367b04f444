// Untrusted UTF-8 to terminal cells: decoding that never fails and the width each character takes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tty {

constexpr char32_t kReplacement = U'\uFFFD';

// Decodes one character at the front of `text`, advancing it. Malformed sequences (overlong,
// surrogates, truncated, beyond U+10FFFF) yield one replacement character per bad byte.
char32_t next_char(std::string_view& text) noexcept;

// Columns a character occupies: 2 for wide East Asian characters, 0 for combining marks, 1
// otherwise. Control characters are reported as -1: they must never reach the terminal.
int char_width(char32_t c) noexcept;

// The character a cell shows for `c`: controls and unprintables become the replacement character.
inline char32_t printable(char32_t c) noexcept { return char_width(c) < 0 ? kReplacement : c; }

// Total columns of a text as cells would show it (a control counts as one replacement).
int text_width(std::string_view text) noexcept;

void append_utf8(std::string& out, char32_t c);

}  // namespace tty
