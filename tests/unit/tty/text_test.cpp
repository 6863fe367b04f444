/*
 * Tests the UTF-8 helpers: decoding one code point at a time with bad bytes replaced, and
 * measuring how many terminal cells characters and strings take.
 */
#include "tty/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Loops until the view is empty, so it relies on next_char consuming from s what it decodes.
std::vector<char32_t> decode(std::string_view s) {
  std::vector<char32_t> out;
  while (!s.empty()) out.push_back(tty::next_char(s));
  return out;
}

// Each byte of a malformed sequence becomes its own replacement: the overlong pair gives two, the
// surrogate three, the four-byte case four, and a lead byte before plain ASCII gives one
// replacement and keeps the ASCII letter.
TEST(Text, DecodesUtf8AndReplacesEachBadByte) {
  struct Case {
    std::string bytes;
    std::vector<char32_t> chars;
  } cases[] = {
      {"a\xc3\xa9z", {U'a', U'é', U'z'}},
      {"\xe6\x97\xa5", {U'日'}},
      {"\xf0\x9f\x98\x80", {U'\U0001F600'}},
      {"\xc0\xaf", {tty::kReplacement, tty::kReplacement}},          // overlong "/"
      {"\xed\xa0\x80", {tty::kReplacement, tty::kReplacement, tty::kReplacement}},  // surrogate
      {"\xf4\x90\x80\x80", {tty::kReplacement, tty::kReplacement, tty::kReplacement, tty::kReplacement}},
      {"\xe6\x97", {tty::kReplacement, tty::kReplacement}},          // cut short
      {"\xff" "a", {tty::kReplacement, U'a'}},
      {"\xc3" "a", {tty::kReplacement, U'a'}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.chars) << c.bytes;
}

// Widths are 1 for plain, 2 for wide, 0 for combining and -1 for C0 and C1 controls; text_width
// counts the bad byte as one replacement cell, so "a日\xff" is 1 + 2 + 1 = 4.
TEST(Text, WidthsOfWideCombiningAndControlCharacters) {
  EXPECT_EQ(tty::char_width(U'a'), 1);
  EXPECT_EQ(tty::char_width(U'日'), 2);
  EXPECT_EQ(tty::char_width(U'\u0301'), 0);
  EXPECT_EQ(tty::char_width(U'\x1b'), -1);
  EXPECT_EQ(tty::char_width(U'\x9b'), -1);  // C1 CSI would start an escape sequence
  EXPECT_EQ(tty::printable(U'\x07'), tty::kReplacement);
  EXPECT_EQ(tty::text_width("a日\xff"), 4);
}

}  // namespace
