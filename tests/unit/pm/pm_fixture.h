// What the window-system tests share: a headless screen, a test module's dialogs, and dialogs
// run modally on a platform thread of their own while the test drives them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "base/thread_core.h"
#include "pl/headless.h"
#include "pl/win.h"

namespace pmtest {

constexpr HMODULE kTestModule = 0x7E57;
constexpr ULONG kWait = 5000;

// Runs body on a new platform thread with its own anchor block and queue.
inline TID run_thread(std::function<void()> body) {
  return pl::start_thread(
      [body] {
        HAB hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        body();
        WinTerminate(hab);
      },
      0);
}

// A modal dialog on its own thread; result holds WinDlgBox's answer once it has ended.
struct DialogThread {
  std::atomic<ULONG> result{0xDEAD};
  std::atomic<bool> ended{false};
  TID tid = 0;
  void start(PFNWP proc, ULONG id, PVOID create = nullptr, HWND owner = HWND_DESKTOP) {
    tid = run_thread([this, proc, id, create, owner] {
      result = WinDlgBox(HWND_DESKTOP, owner, proc, kTestModule, id, create);
      ended = true;
    });
  }
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlhUseHeadless(120, 40);
    hab_ = WinInitialize(0);
  }
  void TearDown() override { WinTerminate(hab_); }
  HAB hab_ = 0;
};

}  // namespace pmtest
