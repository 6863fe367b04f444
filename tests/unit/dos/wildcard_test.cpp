/*
 * Table tests for pl::dos::wildcard_match and DosEditName. Each row holds its inputs and the
 * expected outcome, and a failing row prints them so the case can be found. The last test checks
 * the refusals and that a refused edit leaves the output buffer as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "dos/wildcard.h"
#include "pl/dos.h"

// Traced from the rows: "*.*" matches "README", which has no dot; "FOO.*" matches "foo" but not
// "food"; matching ignores case; "[ab]" matches only itself; an empty pattern or an empty name
// matches nothing.
TEST(Wildcard, MatchesThePlatformsRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README", true},       {"*.*", "a.b.c", true},        {"*.*", ".profile", true},
      {"*", "anything.txt", true},   {"*.TXT", "notes.txt", true},  {"*.txt", "NOTES.TXT", true},
      {"*.txt", "notes.txt.bak", false}, {"?.c", "a.c", true},      {"?.c", "ab.c", false},
      {"a?c", "abc", true},          {"a?c", "ac", false},          {"FOO.*", "foo", true},
      {"FOO.*", "food", false},      {"*o*", "README", false},      {"*E*", "readme", true},
      {"a*b*c", "aXXbYYc", true},    {"a*b*c", "aXXcYYb", false},   {"", "x", false},
      {"x", "", false},              {"[ab]", "[ab]", true},        {"*.", "foo.txt", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pl::dos::wildcard_match(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST(EditName, FollowsTheEditingRules) {
  struct Case {
    const char* source;
    const char* edit;
    const char* result;
  } cases[] = {
      {"FOO.TXT", "*.BAK", "FOO.BAK"},
      {"README", "*.TXT", "README.TXT"},
      {"file.txt", "*E.TMP", "filE.TMP"},
      {"FOO", "?????.BAK", "FOO.BAK"},
      {"LONGNAME.TXT", "?.?", "L.T"},
      {"FOO.TXT", "NEW.*", "NEW.TXT"},
      {"FOO.TXT", "*", "FOO.TXT"},
      {"foo.txt", "*.*", "foo.txt"},
      {"README", "*.*", "README"},             // no trailing "."
      {"abc.txt", "X?C.*", "XbC.txt"},         // a written character takes a source character's place
      {"a.b.c", "*.X", "a.X"},
      {"C:\\DIR\\foo.txt", "*.bak", "foo.bak"},  // only the last component is edited
      {"foo.txt", "D:\\OUT\\*.old", "D:\\OUT\\foo.old"},
  };
  for (const auto& c : cases) {
    // Every expected result fits in one path component. The first argument, 1, is accepted, and 0
    // is refused below.
    BYTE out[CCHMAXPATHCOMP];
    ASSERT_EQ(DosEditName(1, c.source, c.edit, out, sizeof out), NO_ERROR) << c.source << " + " << c.edit;
    EXPECT_STREQ(reinterpret_cast<char*>(out), c.result) << c.source << " + " << c.edit;
  }
}

TEST(EditName, RefusesWhatItCannotDo) {
  // "LONGNAME.TXT" needs 13 bytes with its terminator, more than the 8 here, so the call overflows
  // and "keep" must survive.
  BYTE out[8] = "keep";
  EXPECT_EQ(DosEditName(1, "LONGNAME.TXT", "*", out, sizeof out), ERROR_BUFFER_OVERFLOW);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "keep");
  EXPECT_EQ(DosEditName(0, "a", "*", out, sizeof out), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosEditName(1, nullptr, "*", out, sizeof out), ERROR_INVALID_PARAMETER);
  // A "?" edit applied to a name that starts with a dot is refused as an invalid name.
  EXPECT_EQ(DosEditName(1, ".profile", "?", out, sizeof out), ERROR_INVALID_NAME);
}
