// The filter's mask splitting (Use_Attribute modus 1) and its defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mivor.h"

// Writes text into the mask buffer that modus 2 answers, then collects modus 1's masks from index
// 0 until it answers null, stopping after ten.
static std::vector<std::string> Masks(const char* text) {
  char* mask = (char*)Use_Attribute(0, 2, 0);
  Copy_Text(mask, text, TEXT_SIZE);
  std::vector<std::string> out;
  for (ULONG n = 0; n < 10; n++) {
    PSZ one = (PSZ)Use_Attribute(0, 1, n);
    if (!one) break;
    out.push_back(one);
  }
  return out;
}

// Reads the starting state, so it must run before the tests below that rewrite the shared mask
// buffer.
TEST(Filter, StartsWithDirectoriesAndAllFiles) {
  EXPECT_EQ(Use_Attribute(0, 0, 0), (ULONG_PTR)FILE_DIRECTORY);
  EXPECT_STREQ((PSZ)Use_Attribute(0, 2, 0), "*.*");
  EXPECT_STREQ((PSZ)Use_Attribute(0, 1, 0), "*.*");
  EXPECT_EQ(Use_Attribute(0, 1, 1), (ULONG_PTR)0);
}

TEST(Filter, SplitsTheMaskTextAtSemicolons) {
  struct Case {
    const char* text;
    std::vector<std::string> masks;
  } cases[] = {
      {"*.C;*.H", {"*.C", "*.H"}},
      {"*.EXE;*.COM;*.CMD", {"*.EXE", "*.COM", "*.CMD"}},
      {"*.C;;*.H", {"*.C"}},           // an empty segment ends the list
      {"*.C;", {"*.C"}},               // a trailing ";" adds nothing
      {"", {}},                        // nothing to search for
      {";*.C", {}},
      {" *.C ; *.H", {" *.C ", " *.H"}},  // spaces are kept
  };
  for (const auto& c : cases) EXPECT_EQ(Masks(c.text), c.masks) << c.text;
}

TEST(Filter, AFullLengthMaskTextStaysInItsBuffer) {
  // TEXT_SIZE - 1 characters plus the terminator fill the buffer exactly; the single mask must
  // come back whole.
  std::string text(TEXT_SIZE - 1, 'a');
  auto masks = Masks(text.c_str());
  ASSERT_EQ(masks.size(), 1u);
  EXPECT_EQ(masks[0], text);
}
