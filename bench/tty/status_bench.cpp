// A worker thread sets a static text 100,000 times, as a copy floods the status line: with the
// terminal driver attached under tmux against the same loop with the headless driver. Painting
// is coalesced into frames, so the terminal must not slow the worker down by much (bar: 1.3 x).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "../bench.h"
#include "pl/dos.h"
#include "pl/headless.h"
#include "pl/win.h"
#include "tmux_harness.h"

namespace {

constexpr int kUpdates = 100000;
constexpr int kRuns = 5;
constexpr USHORT kStatus = 10;

const DLGITEMT kItems[] = {
    {WC_STATIC, "", kStatus, 4, 4, 292, 8, WS_VISIBLE | SS_TEXT | DT_CENTER, nullptr},
};
const DLGT kDialog = {1, "Status Flood", 40, 80, 300, 20, WS_VISIBLE, FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, 1, kItems};
const DLGT* const kDialogs[] = {&kDialog};
const PLRESOURCES kResources = {1, kDialogs, 0, nullptr, 0, nullptr};

double g_seconds = 0;

VOID worker(ULONG_PTR param) {
  HWND dlg = static_cast<HWND>(param);
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  HWND status = WinWindowFromID(dlg, kStatus);
  char text[64];
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kUpdates; ++i) {
    std::snprintf(text, sizeof text, "Copying C:\\DATA\\FILE%06d.DAT to D:\\", i);
    WinSetWindowText(status, text);
  }
  g_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  WinPostMsg(dlg, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}

MRESULT dialog_proc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    TID tid = 0;
    DosCreateThread(&tid, worker, static_cast<ULONG_PTR>(dlg), CREATE_READY, 65536);
    return 0;
  }
  if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == DID_OK) {
    WinDismissDlg(dlg, DID_OK);
    return 0;
  }
  return WinDefDlgProc(dlg, msg, mp1, mp2);
}

// One run in this process, with whatever driver it gets; the worker's time goes to `out`.
int run_once(const char* out) {
  PlRegisterResources(0, &kResources);
  // Without a terminal the run asks for the headless driver, which never starts on its own.
  if (!isatty(STDOUT_FILENO)) PlhUseHeadless(100, 26);
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, dialog_proc, 0, 1, nullptr);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  Write_Result(out, g_seconds);
  return 0;
}

double headless_run(const std::string& self, const std::string& path) {
  // Output to /dev/null: the child gets the headless driver.
  if (Run_Tools({self, "--run", path}) < 0) return -1;
  return Read_Result(path, std::chrono::seconds(5));
}

double tty_run(const std::string& self, const std::string& path) {
  e2e::TmuxSession session({self, "--run", path}, e2e::sized(100, 26));
  if (!session.started()) return -1;
  double s = Read_Result(path, std::chrono::seconds(300));
  session.screen();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--run") == 0) return run_once(argv[2]);
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  std::string path = "/tmp/mivor-status-bench-" + std::to_string(getpid());
  double best_headless = 1e9, best_tty = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    double h = headless_run(self, path);
    double t = tty_run(self, path);
    if (h < 0 || t < 0) {
      std::fprintf(stderr, "a run failed (headless %.3f s, tty %.3f s)\n", h, t);
      return 1;
    }
    std::printf("run %d: headless %.3f s, tty under tmux %.3f s\n", i + 1, h, t);
    best_headless = std::min(best_headless, h);
    best_tty = std::min(best_tty, t);
  }
  std::printf("%d status updates by a worker: headless %.3f s, tty %.3f s, ratio %.2f (bar 1.30)\n", kUpdates,
              best_headless, best_tty, best_tty / best_headless);
  return 0;
}
