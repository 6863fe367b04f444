// Confinement under a race: while another thread keeps swapping a directory inside the drive with
// a link to a directory outside it, no copy, listing, query or delete reaches outside.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>

#include <atomic>
#include <set>
#include <thread>

#include "drive_fixture.h"

TEST_F(DriveTest, SwappingADirectoryForAnOutsideLinkNeverLetsACallOut) {
  fs::path outside = make_dir("outside");
  make_file("outside/secret.txt", "secret");
  make_file("c/box/in.txt", "in");
  make_file("c/src.txt", "data");
  fs::create_directory_symlink(outside, base / "c/swap");          // absolute
  fs::create_directory_symlink("../outside", base / "c/swap2");    // relative
  const std::string box = (base / "c/box").string();
  const std::string swaps[] = {(base / "c/swap").string(), (base / "c/swap2").string()};

  std::atomic<bool> stop{false};
  std::atomic<long> swapped{0};
  std::thread swapper([&] {
    for (unsigned i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      const std::string& other = swaps[(i / 2) % 2];
      if (::renameat2(AT_FDCWD, box.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0) ++swapped;
    }
  });

  int copied = 0, listed = 0;
  std::set<std::string> seen;
  constexpr int kRounds = 3000;
  for (int i = 0; i < kRounds; ++i) {
    std::string target = "C:\\box\\f" + std::to_string(i) + ".txt";
    if (DosCopy("C:\\src.txt", target.c_str(), 0) == NO_ERROR) ++copied;
    EXPECT_NE(DosCopy("C:\\box\\secret.txt", "C:\\got.txt", DCPY_EXISTING), NO_ERROR) << i;
    FILESTATUS3 status;
    EXPECT_NE(DosQueryPathInfo("C:\\box\\secret.txt", FIL_STANDARD, &status, sizeof status), NO_ERROR) << i;
    EXPECT_NE(DosDelete("C:\\box\\secret.txt"), NO_ERROR) << i;
    DosCreateDir("C:\\box\\made", nullptr);  // made inside or refused: the outside is checked below
    DosDeleteDir("C:\\box\\made");
    HDIR h = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    APIRET rc = DosFindFirst("C:\\box\\*", &h, FILE_DIRECTORY, &buf, sizeof buf, &count, FIL_STANDARD);
    if (rc == NO_ERROR) ++listed;
    while (rc == NO_ERROR) {
      seen.insert(buf.achName);
      count = 1;
      rc = DosFindNext(h, &buf, sizeof buf, &count);
    }
    if (h != HDIR_CREATE) DosFindClose(h);
  }
  stop = true;
  swapper.join();

  EXPECT_GT(swapped.load(), 100);  // the race really ran
  EXPECT_GT(copied, 0);            // and the calls got through while the directory was in place
  EXPECT_GT(listed, 0);
  EXPECT_EQ(seen.count("secret.txt"), 0u);
  EXPECT_FALSE(fs::exists(base / "c/got.txt"));
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(outside)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"secret.txt"});
  EXPECT_EQ(read(outside / "secret.txt"), "secret");
}
