// The progress title of a long copy or delete: bytes done of the total, the rate, the time left.
#include <gtest/gtest.h>

#include <string>

#include "mivor.h"

TEST(Progress, TitleReadsBytesRateAndTimeLeft) {
  struct Case {
    ULONGLONG done, total;
    ULONG elapsed_ms;
    const char* shown;
  } cases[] = {
      {0, 1000, 1500, "Status: 0 B of 1000 B"},  // nothing done yet: no rate to judge by
      {1536, 3072, 1000, "Status: 1.5 KB of 3.0 KB, 1.5 KB/s, 0:01 left"},
      {50ull << 20, 200ull << 20, 2000, "Status: 50 MB of 200 MB, 25 MB/s, 0:06 left"},
      {3ull << 30, 10ull << 30, 60000, "Status: 3.0 GB of 10 GB, 51 MB/s, 2:21 left"},
      // more done than the selection counted (a file grew meanwhile): never a negative time; a
      // fraction of a unit is cut, never rounded up
      {5000, 4000, 1000, "Status: 4.8 KB of 4.8 KB, 4.8 KB/s, 0:00 left"},
  };
  for (const Case& c : cases) {
    char text[TEXT_SIZE];
    Progress_Text(text, sizeof text, c.done, c.total, c.elapsed_ms);
    EXPECT_EQ(std::string(text), c.shown) << c.done << " of " << c.total;
  }
}
