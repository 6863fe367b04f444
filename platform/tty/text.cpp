/*
 * Decodes UTF-8 one character at a time, gives each character's width in columns and encodes
 * characters back to UTF-8. text_width runs next_char and char_width over a whole text; widths
 * come from wcwidth asked under a C.UTF-8 locale made once and kept for the process's life.
 */
#include "tty/text.h"

#include <clocale>
#include <cwchar>
#include <locale.h>

namespace tty {

// On any malformed sequence only the first byte is consumed, so the bytes after it are decoded
// again: a lone "\xE2\x82" gives two replacements.
char32_t next_char(std::string_view& text) noexcept {
  if (text.empty()) return 0;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = byte(0);
  if (b0 < 0x80) {
    text.remove_prefix(1);
    return b0;
  }
  int len;
  char32_t c;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    text.remove_prefix(1);
    return kReplacement;
  }
  if (text.size() < static_cast<size_t>(len)) {
    text.remove_prefix(1);
    return kReplacement;
  }
  for (int i = 1; i < len; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      text.remove_prefix(1);
      return kReplacement;
    }
    c = (c << 6) | (byte(i) & 0x3F);
  }
  // Catches overlong forms (C0 80 gives c 0, below min 0x80), surrogates and values past U+10FFFF.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    text.remove_prefix(1);
    return kReplacement;
  }
  text.remove_prefix(len);
  return c;
}

namespace {
// wcwidth answers by the calling thread's locale; the terminal speaks UTF-8 whatever the
// process locale is, so every question is asked under C.UTF-8.
class Utf8Locale {
 public:
  Utf8Locale() : loc_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {}
  ~Utf8Locale() {
    if (loc_) freelocale(loc_);
  }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;
  locale_t get() const noexcept { return loc_; }

 private:
  locale_t loc_;
};
}  // namespace

int char_width(char32_t c) noexcept {
  // ASCII printables answer without a locale switch; C0 and C1 controls and DEL answer -1.
  if (c >= 0x20 && c < 0x7F) return 1;
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return -1;
  static const Utf8Locale utf8;
  // Without a C.UTF-8 locale every other character counts as one column.
  if (!utf8.get()) return 1;
  // uselocale changes only this thread's locale, and the old one is put back.
  locale_t old = uselocale(utf8.get());
  int w = wcwidth(static_cast<wchar_t>(c));
  uselocale(old);
  if (w < 0) return -1;
  return w > 2 ? 2 : w;
}

int text_width(std::string_view text) noexcept {
  int w = 0;
  while (!text.empty()) {
    int cw = char_width(next_char(text));
    // A control counts one column, the width of the replacement a cell shows.
    w += cw < 0 ? 1 : cw;
  }
  return w;
}

// Example: U+20AC is below 0x10000, so it becomes the three bytes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace tty
