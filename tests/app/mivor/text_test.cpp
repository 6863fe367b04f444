// The bounded copy and append every fixed buffer goes through.
#include <gtest/gtest.h>

#include "mivor.h"

// Copy_Text answers 1 only when the text and its terminator fit: seven characters fill an 8-byte
// buffer exactly, eight are refused with 0, and the buffer still reads 1234567.
TEST(Text, CopiesWhatFitsAndSaysWhetherAllDid) {
  char small[8];
  EXPECT_EQ(Copy_Text(small, "1234567", sizeof small), 1u);
  EXPECT_STREQ(small, "1234567");
  EXPECT_EQ(Copy_Text(small, "12345678", sizeof small), 0u);
  EXPECT_STREQ(small, "1234567");
  EXPECT_EQ(Copy_Text(small, "C:\\", sizeof small), 1u);
  EXPECT_EQ(Append_Text(small, "WORK", sizeof small), 1u);
  EXPECT_STREQ(small, "C:\\WORK");
  // "C:\WORK" already uses seven of the eight bytes, so one more character is refused and the text
  // reads as before.
  EXPECT_EQ(Append_Text(small, "X", sizeof small), 0u);
  EXPECT_STREQ(small, "C:\\WORK");
}

TEST(Text, NeverWritesPastTheBuffer) {
  // The eight bytes past TEXT_SIZE are '#' guards: a refused copy still leaves TEXT_SIZE - 1
  // characters and a terminator, and a refused append touches none of them.
  char area[TEXT_SIZE + 8];
  memset(area, '#', sizeof area);
  std::string long_text(10000, 'a');
  EXPECT_EQ(Copy_Text(area, long_text.c_str(), TEXT_SIZE), 0u);
  EXPECT_EQ(strlen(area), TEXT_SIZE - 1);
  EXPECT_EQ(Append_Text(area, long_text.c_str(), TEXT_SIZE), 0u);
  for (size_t i = TEXT_SIZE; i < sizeof area; i++) EXPECT_EQ(area[i], '#');
}
