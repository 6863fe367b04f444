// Listing a directory of 100,000 files into a pane through the real main dialog (headless)
// against ls -f | sort on the same directory, and the program's resident memory afterwards.
// Goals: under 1 s, within 3 x of the tools, under 50 MB resident.
#include <cstdio>
#include <cstring>
#include <thread>

#include "../bench.h"
#include "mivor.h"
#include "pl/headless.h"

int main(int argc, char** argv) {
  int files = argc > 1 ? atoi(argv[1]) : 100000;
  Bench_Drive drive;
  fs::create_directories(drive.c("BIG"));
  for (int i = 0; i < files; i++) Make_File(drive.c("BIG") / ("file" + std::to_string(i * 7919 % files) + ".txt"), 0);

  PlhUseHeadless(132, 50);
  PlRegisterResources(0, &PlModuleResources);
  std::string program = "E:\\MIVOR";
  std::thread app([&] {
    char* args[] = {program.data(), nullptr};
    Mivor_Main(1, args);
  });
  HWND dlg = PlhWaitDialog("Mivor V0.9e", 0, 10000);
  if (!dlg) {
    std::fprintf(stderr, "the main dialog did not open\n");
    std::_Exit(1);
  }
  long rss_before = Resident_KiB();

  // Open C:, then BIG, by the user's steps; time the listing of BIG alone. The entry is picked
  // by a click first and opened by Return: a double-click's first click waits out the program's
  // 300 ms selection delay, a pause of the same length for any directory that is timed apart.
  HWND drives = WinWindowFromID(dlg, ID_SRC_DRIVES);
  HWND list = WinWindowFromID(dlg, ID_SRC_FILES);
  PlhClickItem(drives, 2);
  PlhWaitIdle(dlg, 10000);
  Run_Tools({"ls", "-f", drive.c("BIG").string()}, {"sort"});  // warm cache for both sides
  PlhClickItem(list, 0);
  PlhWaitIdle(dlg, 10000);

  auto start = std::chrono::steady_clock::now();
  PlhKey(VK_NEWLINE, 0, KC_VIRTUALKEY);
  PlhWaitIdle(dlg, 60000);
  double mivor = Seconds_Since(start);
  LONG count = (LONG)LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
  long rss_after = Resident_KiB();
  double tools = Run_Tools({"ls", "-f", drive.c("BIG").string()}, {"sort"});
  // The same listing opened by a double-click, selection delay included, for the user's view.
  PlhDoubleClickItem(list, 0);  // "[..]" back to C:
  PlhWaitIdle(dlg, 60000);
  LONG big = -1;
  for (LONG i = 0; big < 0 && i < 8; i++) {
    char text[16] = "";
    WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2LONG(i, sizeof text), MPFROMP(text));
    if (std::strcmp(text, "[BIG]") == 0) big = i;
  }
  start = std::chrono::steady_clock::now();
  PlhDoubleClickItem(list, big);
  PlhWaitIdle(dlg, 60000);
  double double_click = Seconds_Since(start);
  LONG count_again = (LONG)LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
  // The platform's searches alone, the same two passes without a list to fill.
  DosSetCurrentDir("\\");
  start = std::chrono::steady_clock::now();
  Get_Dir_Mem("BIG");
  double searches = Seconds_Since(start);

  std::printf("pane listing of %d files: %ld entries (%s)\n", files, (long)count,
              count == files + 2 ? "right" : "WRONG");
  std::printf("Mivor %.3f s (goal < 1 s), ls -f | sort %.3f s, ratio %.2f (goal <= 3)\n", mivor, tools,
              mivor / tools);
  std::printf("of which the directory searches alone take %.3f s\n", searches);
  std::printf("opened by a double-click %.3f s (%ld entries), the 300 ms selection delay included\n", double_click,
              (long)count_again);
  std::printf("resident memory %.1f MB with the pane listed (%.1f MB before; goal < 50 MB)\n", rss_after / 1024.0,
              rss_before / 1024.0);
  WinPostMsg(dlg, WM_CLOSE, MPVOID, MPVOID);
  app.join();
  return count == files + 2 && count_again == count ? 0 : 1;
}
