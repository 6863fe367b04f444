// The window system's anchor blocks and its driver: the driver runs while any thread holds an
// anchor block, a thread that ends without WinTerminate gives its own back, and without a driver
// that can start there is no anchor block at all.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/thread_core.h"
#include "pl/dos.h"
#include "pl/win.h"
#include "pm/driver.h"

namespace {

std::atomic<int> g_starts{0}, g_stops{0};
std::atomic<bool> g_startable{true};

const bool registered = [] {
  pm::register_driver(pm::Driver{"probe",
                                 [] {
                                   if (!g_startable) return false;
                                   ++g_starts;
                                   return true;
                                 },
                                 [] { ++g_stops; },
                                 {}});  // runs only when asked for
  return true;
}();

bool eventually(const std::function<bool()>& cond) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A worker that joins the window system and is then killed where it waits, never reaching its WinTerminate.
void Held(ULONG_PTR window) {
  HAB hab = WinInitialize(0);
  WinCreateMsgQueue(hab, 0);
  *reinterpret_cast<std::atomic<HWND>*>(window) =
      WinCreateWindow(HWND_OBJECT, WC_STATIC, "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
  DosSleep(0xFFFFFFFF);
  WinTerminate(hab);
}

TEST(Anchors, AKilledThreadGivesBackWhatItHeldAndTheLastTerminateStopsTheDriver) {
  pm::prefer_driver("probe");
  HAB hab = WinInitialize(0);
  ASSERT_NE(hab, NULLHANDLE);
  EXPECT_EQ(g_starts, 1);

  std::atomic<HWND> window{0};
  TID tid = 0;
  ASSERT_EQ(DosCreateThread(&tid, Held, reinterpret_cast<ULONG_PTR>(&window), 0, 65536), NO_ERROR);
  ASSERT_TRUE(eventually([&] { return window.load() != 0; }));
  ASSERT_EQ(DosKillThread(tid), NO_ERROR);
  ASSERT_TRUE(eventually([&] { return pl::find_thread(tid) == nullptr; }));
  EXPECT_FALSE(WinIsWindow(0, window));
  EXPECT_EQ(g_stops, 0);  // the main thread still holds its own

  EXPECT_TRUE(WinTerminate(hab));
  EXPECT_EQ(g_stops, 1);
  EXPECT_FALSE(WinTerminate(hab));  // nothing more to give back

  // The next first WinInitialize starts the driver again; one that cannot start gives no anchor block.
  hab = WinInitialize(0);
  EXPECT_EQ(g_starts, 2);
  WinTerminate(hab);
  g_startable = false;
  EXPECT_EQ(WinInitialize(0), NULLHANDLE);
  EXPECT_EQ(g_stops, 2);
}

}  // namespace
