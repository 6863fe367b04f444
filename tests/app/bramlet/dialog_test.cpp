// Bramlet as a user meets it: the module loaded by name the way Mivor loads an extension, its
// entry point called, and the dialog driven through the headless driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "base/thread_core.h"
#include "dialog.h"
#include "disk_images.h"
#include "disk_trace.h"
#include "pl/headless.h"
#include "pl/platform.h"

using namespace disktest;

namespace {

constexpr char kSourcePrompt[] = "Please place SOURCE disk in drive ";
constexpr char kTargetPrompt[] = "Please place TARGET disk in drive ";
constexpr ULONG kWait = 10000;
constexpr ULONG kMessageText = 0xFFFF;  // the text of a message box

typedef APIRET (*PFNEXTENSION)(HMODULE, HWND, PSZ, PVOID*);

// Polls cond until it holds or the time is up.
bool eventually(const std::function<bool()>& cond, int ms = kWait) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The progress bar's every move, recorded on its way to the slider.
std::mutex g_progress_mutex;
std::vector<LONG> g_progress;
PFNWP g_slider_proc = nullptr;
MRESULT RecordProgress(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == SLM_SETSLIDERINFO && SHORT1FROMMP(mp1) == SMA_SLIDERARMPOSITION) {
    std::lock_guard lock(g_progress_mutex);
    g_progress.push_back(LONG(LONGFROMMP(mp2)));
  }
  return g_slider_proc(hwnd, msg, mp1, mp2);
}

// Supp_Copy running on a thread of its own, as Mivor's dialog thread calls it.
class Bramlet {
 public:
  Bramlet() {
    PlhUseHeadless(100, 40);
    thread_ = std::thread([this] {
      HAB hab = WinInitialize(0);
      HMQ hmq = WinCreateMsgQueue(hab, 0);
      HMODULE mod = 0;
      char fail[100] = "";
      load_rc = DosLoadModule(fail, sizeof fail, "BRAMLET", &mod);
      if (load_rc == NO_ERROR) {
        PFN pfn = nullptr;
        proc_rc = DosQueryProcAddr(mod, 0, "Supp_Copy", &pfn);
        if (proc_rc == NO_ERROR) result = reinterpret_cast<PFNEXTENSION>(reinterpret_cast<void*>(pfn))(mod, HWND_DESKTOP, nullptr, nullptr);
        returned = true;
        DosFreeModule(mod);
      }
      WinDestroyMsgQueue(hmq);
      WinTerminate(hab);
    });
    dlg = PlhWaitDialog("Support Dskcpy2", 0, kWait);
    if (dlg) {
      std::lock_guard lock(g_progress_mutex);
      g_progress.clear();
      g_slider_proc = WinSubclassWindow(ctl(ID_PROGRESS), RecordProgress);
    }
  }
  ~Bramlet() {
    for (int i = 0; i < 3 && dlg && WinIsWindow(0, dlg); i++) {
      PlhClick(dlg, ID_CANCEL);
      PlhWaitClosed(dlg, 1000);
    }
    thread_.join();
  }

  HWND ctl(ULONG id) const { return WinWindowFromID(dlg, id); }
  bool checked(ULONG id) const { return SHORT1FROMMR(WinSendMsg(ctl(id), BM_QUERYCHECK, MPVOID, MPVOID)) != 0; }
  bool enabled(ULONG id) const { return WinIsWindowEnabled(ctl(id)); }
  bool visible(ULONG id) const { return WinIsWindowVisible(ctl(id)); }
  std::string text(ULONG id) const {
    char buf[64] = "";
    WinQueryWindowText(ctl(id), sizeof buf, buf);
    return buf;
  }
  LONG progress() const { return LONG(LONGFROMMR(WinSendMsg(ctl(ID_PROGRESS), SLM_QUERYSLIDERINFO,
                                                            MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_RANGEVALUE), MPVOID))); }
  std::vector<LONG> moves() const {
    std::lock_guard lock(g_progress_mutex);
    return g_progress;
  }
  void clear_moves() const {
    std::lock_guard lock(g_progress_mutex);
    g_progress.clear();
  }

  void click(ULONG id) const {
    PlhClick(dlg, id);
    PlhWaitIdle(dlg, kWait);
  }
  void pick_drive(LONG index) const {
    PlhClickItem(ctl(ID_DRIVE), index);
    PlhWaitIdle(dlg, kWait);
  }
  // Answers the message box of that title (null: the next box without a caption) and returns its text.
  std::string answer(PCSZ title, ULONG button) const {
    HWND box = PlhWaitDialog(title ? title : "Error", 0, kWait);
    if (!box) return "(no box)";
    char buf[1100] = "";
    WinQueryWindowText(WinWindowFromID(box, kMessageText), sizeof buf, buf);
    PlhClick(box, button);
    PlhWaitClosed(box, kWait);
    return buf;
  }
  // Ok, then OK at the insert prompt: a whole pass, which has ended when this returns.
  void pass(PCSZ prompt, DiskTrace& trace) const {
    std::atomic<TID> worker{0};
    trace.on_event = [&](const PLDISKEVENT&) {
      if (!worker) worker = pl::current_tid();
    };
    click(ID_OK);
    answer(prompt, MBID_OK);
    eventually([&] { return worker != 0; });
    eventually([&] { return pl::find_thread(worker) == nullptr; });
    PlhWaitIdle(dlg, kWait);
    trace.on_event = nullptr;
  }

  HWND dlg = 0;
  std::atomic<bool> returned{false};
  APIRET load_rc = 1, proc_rc = 1, result = 1;

 private:
  std::thread thread_;
};

class Dialog : public ::testing::Test {
 protected:
  void SetUp() override { drives.map(); }
  Drives drives;
};

TEST_F(Dialog, OpensReadyToReadDriveA) {
  Bramlet b;
  ASSERT_NE(b.dlg, 0u);
  EXPECT_EQ(b.load_rc, NO_ERROR);
  EXPECT_EQ(b.text(ID_DRIVE), "A:");
  EXPECT_TRUE(b.checked(ID_READ));
  EXPECT_FALSE(b.checked(ID_WRITE));
  EXPECT_FALSE(b.enabled(ID_WRITE));
  EXPECT_FALSE(b.enabled(ID_VERIFY));
  EXPECT_FALSE(b.checked(ID_VERIFY));
  EXPECT_FALSE(b.visible(ID_FORMATING));
  EXPECT_EQ(b.progress(), 0);

  // Help does nothing; the frame's close only makes a stop request; Cancel ends the dialog.
  b.click(ID_HELP);
  WinPostMsg(b.dlg, WM_CLOSE, MPVOID, MPVOID);
  PlhWaitIdle(b.dlg, kWait);
  EXPECT_TRUE(WinIsWindow(0, b.dlg));
  EXPECT_FALSE(b.returned);
  b.click(ID_CANCEL);
  EXPECT_TRUE(PlhWaitClosed(b.dlg, kWait));
  EXPECT_TRUE(eventually([&] { return bool(b.returned); }));
  EXPECT_EQ(b.result, NO_ERROR);
}

TEST_F(Dialog, CopiesADisketteToABlankImage) {
  const auto img = make_image(k144, 17);
  write_file(drives.path("a.img"), img);
  write_file(drives.path("b.img"), {});
  Bramlet b;
  ASSERT_NE(b.dlg, 0u);
  DiskTrace trace;

  b.pass(kSourcePrompt, trace);
  // From 0 at the start, the tracks done of the whole after each track; the end shows it all done.
  std::vector<LONG> expect{0};
  for (LONG done = 1; done <= 160; done++) expect.push_back(done * 100 / 160);
  EXPECT_EQ(b.moves(), expect);
  EXPECT_EQ(b.text(ID_STATUS), "SOURCE read: 160 tracks");
  EXPECT_TRUE(b.checked(ID_WRITE));
  EXPECT_TRUE(b.enabled(ID_WRITE));
  EXPECT_TRUE(b.enabled(ID_VERIFY));
  EXPECT_TRUE(b.checked(ID_VERIFY));
  EXPECT_EQ(trace.count(DSK_READTRACK), 160u);
  for (const auto& e : trace.events()) EXPECT_EQ(e.chDrive, 'A');

  b.pick_drive(1);
  EXPECT_EQ(b.text(ID_DRIVE), "B:");
  trace.clear();
  b.clear_moves();
  b.pass(kTargetPrompt, trace);
  EXPECT_EQ(read_file(drives.path("b.img")), img);
  EXPECT_EQ(trace.count(DSK_FORMATVERIFY), 160u);
  EXPECT_EQ(trace.count(DSK_VERIFYTRACK), 160u);
  for (const auto& e : trace.events()) EXPECT_EQ(e.chDrive, 'B');
  EXPECT_EQ(b.moves(), expect);
  EXPECT_FALSE(b.visible(ID_FORMATING));
  EXPECT_EQ(b.text(ID_STATUS), "Copied and verified: 160 tracks");
  // After a write: Read selected again, Write still offered, the image still held.
  EXPECT_TRUE(b.checked(ID_READ));
  EXPECT_TRUE(b.enabled(ID_WRITE));

  // A second target from the same read, chosen by hand, without verification.
  write_file(drives.path("b.img"), {});
  b.click(ID_WRITE);
  b.click(ID_VERIFY);
  EXPECT_FALSE(b.checked(ID_VERIFY));
  trace.clear();
  b.pass(kTargetPrompt, trace);
  EXPECT_EQ(read_file(drives.path("b.img")), img);
  EXPECT_EQ(trace.count(DSK_VERIFYTRACK), 0u);
  EXPECT_EQ(b.text(ID_STATUS), "Copied, not verified: 160 tracks");
  EXPECT_EQ(read_file(drives.path("a.img")), img);
}

TEST_F(Dialog, EnterInTheDriveBoxPressesOk) {
  Bramlet b;
  ASSERT_NE(b.dlg, 0u);
  WinSetFocus(HWND_DESKTOP, b.ctl(ID_DRIVE));
  ASSERT_TRUE(PlhKey(VK_NEWLINE, 0, KC_VIRTUALKEY));
  EXPECT_EQ(b.answer(kSourcePrompt, MBID_CANCEL), "");
}

TEST(Module, CarriesItsDescription) {
  constexpr char kDescription[] = "Dynamic Linking library for MivorPM >= v0.9d";
  const auto file = read_file(BRAMLET_PATH);
  EXPECT_NE(std::search(file.begin(), file.end(), kDescription, kDescription + sizeof kDescription - 1), file.end());
  HMODULE mod = 0;
  char fail[100] = "";
  ASSERT_EQ(DosLoadModule(fail, sizeof fail, "BRAMLET", &mod), NO_ERROR);
  PFN description = nullptr;
  ASSERT_EQ(DosQueryProcAddr(mod, 0, "PlModuleDescription", &description), NO_ERROR);
  EXPECT_STREQ(reinterpret_cast<const char*>(description), kDescription);
  DosFreeModule(mod);
}

TEST_F(Dialog, CancelAtTheInsertPromptTouchesNoDrive) {
  write_file(drives.path("a.img"), make_image(k720, 1));
  Bramlet b;
  ASSERT_NE(b.dlg, 0u);
  DiskTrace trace;
  for (int i = 0; i < 2; i++) {  // the second Ok shows the dialog took commands again
    b.click(ID_OK);
    EXPECT_EQ(b.answer(kSourcePrompt, MBID_CANCEL), "");
  }
  PlhWaitIdle(b.dlg, kWait);
  EXPECT_TRUE(trace.events().empty());
  EXPECT_TRUE(b.checked(ID_READ));
  EXPECT_FALSE(b.enabled(ID_WRITE));
}

TEST_F(Dialog, AnEmptyDriveAsksAgainUntilADiskIsThere) {
  Bramlet b;
  ASSERT_NE(b.dlg, 0u);
  DiskTrace trace;
  b.click(ID_OK);
  b.answer(kSourcePrompt, MBID_OK);
  // No image: the retry prompt, with the same words, after every OK.
  EXPECT_EQ(b.answer(nullptr, MBID_OK), kSourcePrompt);
  EXPECT_EQ(b.answer(nullptr, MBID_CANCEL), kSourcePrompt);
  // Cancel there gives the system's text for 21.
  EXPECT_NE(b.answer(nullptr, MBID_OK).find("SYS0021"), std::string::npos);
  EXPECT_EQ(trace.count(PLDISK_OPEN), 2u);
  EXPECT_EQ(trace.count(DSK_LOCKDRIVE), 0u);

  b.click(ID_OK);
  b.answer(kSourcePrompt, MBID_OK);
  write_file(drives.path("a.img"), make_image(k720, 1));  // the disk goes in
  EXPECT_EQ(b.answer(nullptr, MBID_OK), kSourcePrompt);
  EXPECT_TRUE(eventually([&] { return b.checked(ID_WRITE); }));
}

TEST_F(Dialog, ATargetOfAnotherFormatIsReportedAndKept) {
  write_file(drives.path("a.img"), make_image(k144, 1));
  const auto target = make_image(k720, 2);
  write_file(drives.path("b.img"), target);
  Bramlet b;
  ASSERT_NE(b.dlg, 0u);
  DiskTrace trace;
  b.pass(kSourcePrompt, trace);
  ASSERT_TRUE(b.checked(ID_WRITE));
  b.pick_drive(1);
  b.click(ID_OK);
  b.answer(kTargetPrompt, MBID_OK);
  EXPECT_EQ(b.answer(nullptr, MBID_OK), "The TARGET disk is not the correct format!");
  EXPECT_TRUE(eventually([&] { return b.checked(ID_READ); }));
  EXPECT_EQ(read_file(drives.path("b.img")), target);
  // The drive was released: it opens again at once.
  HFILE hf = 0;
  ULONG action = 0;
  ASSERT_EQ(DosOpen("B:", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, 0x8012, nullptr), NO_ERROR);
  DosClose(hf);
}

TEST_F(Dialog, AFailedReadWithdrawsWrite) {
  write_file(drives.path("a.img"), make_image(k720, 1));
  Bramlet b;
  ASSERT_NE(b.dlg, 0u);
  DiskTrace trace;
  b.pass(kSourcePrompt, trace);
  ASSERT_TRUE(b.enabled(ID_WRITE));
  b.click(ID_READ);
  write_file(drives.path("a.img"), std::vector<uint8_t>(k720.bytes()));  // unformatted now
  b.click(ID_OK);
  b.answer(kSourcePrompt, MBID_OK);
  EXPECT_NE(b.answer(nullptr, MBID_OK).find("SYS0026"), std::string::npos);
  // No image is held, so no write can start.
  EXPECT_TRUE(eventually([&] { return !b.enabled(ID_WRITE); }));
  EXPECT_FALSE(b.enabled(ID_VERIFY));
  EXPECT_TRUE(b.checked(ID_READ));
}

// Holds the worker inside its device call on one track until the stop has reached it; then
// runs when_stopped on the worker, still inside the call.
struct HoldAt {
  HoldAt(DiskTrace& trace, ULONG function, USHORT cylinder, std::function<void()> when_stopped = nullptr) {
    trace.on_event = [this, function, cylinder, when_stopped](const PLDISKEVENT& e) {
      if (e.function != function || e.usCylinder != cylinder || e.usHead != 0) return;
      worker = pl::current_tid();
      reached = true;
      eventually([] { return pl::self().killed(); });
      if (when_stopped) when_stopped();
    };
  }
  std::atomic<bool> reached{false};
  std::atomic<TID> worker{0};
};

TEST_F(Dialog, CancelDuringAReadStopsAfterTheTrackAndDropsTheImage) {
  write_file(drives.path("a.img"), make_image(k144, 1));
  Bramlet b;
  ASSERT_NE(b.dlg, 0u);
  DiskTrace trace;
  b.pass(kSourcePrompt, trace);  // an image to lose
  ASSERT_TRUE(b.enabled(ID_WRITE));
  b.click(ID_READ);
  trace.clear();
  HoldAt hold(trace, DSK_READTRACK, 40);
  b.click(ID_OK);
  // Answered from a thread of its own: the click waits for the worker, which the hold keeps busy.
  std::jthread answering([&] { b.answer(kSourcePrompt, MBID_OK); });
  ASSERT_TRUE(eventually([&] { return bool(hold.reached); }));
  b.click(ID_CANCEL);  // returns once the dialog has handled it
  answering.join();
  // The worker has ended, after the track it was on, and reported nothing.
  EXPECT_EQ(pl::find_thread(hold.worker), nullptr);
  EXPECT_EQ(trace.count(DSK_READTRACK), 81u);
  EXPECT_EQ(PlhWaitDialog("Error", 0, 200), 0u);
  EXPECT_TRUE(WinIsWindow(0, b.dlg));
  EXPECT_EQ(b.progress(), 0);
  EXPECT_TRUE(b.checked(ID_READ));
  EXPECT_FALSE(b.enabled(ID_WRITE));
  // The drive is free again, and the dialog takes a new pass at once.
  HFILE hf = 0;
  ULONG action = 0;
  ASSERT_EQ(DosOpen("A:", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, 0x8012, nullptr), NO_ERROR);
  DosClose(hf);
  trace.on_event = nullptr;
  b.pass(kSourcePrompt, trace);
  EXPECT_TRUE(b.checked(ID_WRITE));
}

TEST_F(Dialog, CancelDuringAWriteKeepsTheImage) {
  const auto img = make_image(k720, 1);
  write_file(drives.path("a.img"), img);
  write_file(drives.path("b.img"), {});
  Bramlet b;
  ASSERT_NE(b.dlg, 0u);
  DiskTrace trace;
  b.pass(kSourcePrompt, trace);
  b.pick_drive(1);
  trace.clear();
  {
    HoldAt hold(trace, DSK_VERIFYTRACK, 10);
    b.click(ID_OK);
    std::jthread answering([&] { b.answer(kTargetPrompt, MBID_OK); });
    ASSERT_TRUE(eventually([&] { return bool(hold.reached); }));
    b.click(ID_CANCEL);
    answering.join();
    EXPECT_EQ(pl::find_thread(hold.worker), nullptr);
    EXPECT_EQ(trace.count(DSK_WRITETRACK), 21u + 1u);  // and the boot sector cleared
  }
  trace.on_event = nullptr;
  EXPECT_TRUE(b.checked(ID_WRITE));  // the selection is kept
  EXPECT_TRUE(b.enabled(ID_WRITE));
  EXPECT_FALSE(b.visible(ID_FORMATING));
  EXPECT_EQ(b.text(ID_STATUS), "TARGET incomplete, made unusable");
  // The image is still held: the next write completes the copy.
  b.pass(kTargetPrompt, trace);
  EXPECT_EQ(read_file(drives.path("b.img")), img);
}

TEST_F(Dialog, ClosingTheDialogDuringAPassIsACancel) {
  write_file(drives.path("a.img"), make_image(k144, 1));
  Bramlet b;
  ASSERT_NE(b.dlg, 0u);
  struct Case {
    const char* what;
    std::function<void()> close;
  } cases[] = {
      {"the frame's close", [&] { WinPostMsg(b.dlg, WM_CLOSE, MPVOID, MPVOID); }},
      {"Alt+F4", [&] { PlhKey(VK_F4, 0, KC_VIRTUALKEY | KC_ALT); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DiskTrace trace;
    HoldAt hold(trace, DSK_READTRACK, 20);
    b.click(ID_OK);
    std::jthread answering([&] { b.answer(kSourcePrompt, MBID_OK); });
    ASSERT_TRUE(eventually([&] { return bool(hold.reached); }));
    c.close();
    answering.join();
    // The pass stops after its track, as with Cancel; the dialog stays and takes commands.
    ASSERT_TRUE(eventually([&] { return pl::find_thread(hold.worker) == nullptr; }));
    PlhWaitIdle(b.dlg, kWait);
    EXPECT_TRUE(WinIsWindow(0, b.dlg));
    EXPECT_FALSE(b.returned);
    EXPECT_EQ(trace.count(DSK_READTRACK), 41u);
    EXPECT_EQ(b.progress(), 0);
    EXPECT_EQ(b.text(ID_STATUS), "No SOURCE image");
    trace.on_event = nullptr;
    HFILE hf = 0;
    ULONG action = 0;
    EXPECT_EQ(DosOpen("A:", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, 0x8012, nullptr), NO_ERROR);
    DosClose(hf);
  }
  b.click(ID_CANCEL);
  ASSERT_TRUE(PlhWaitClosed(b.dlg, kWait));
  EXPECT_TRUE(eventually([&] { return bool(b.returned); }));
}

// A write that ends before its last track, over a disk that held files of its own, must not
// leave a disk that passes for a copy: its boot sector is cleared and the dialog says so.
TEST_F(Dialog, AWriteThatEndsEarlyLeavesTheTargetUnusable) {
  const auto img = make_fat_image(k144, 300000, 3);
  const auto other = make_fat_image(k144, 900000, 8);
  write_file(drives.path("a.img"), img);
  Bramlet b;
  ASSERT_NE(b.dlg, 0u);
  DiskTrace trace;
  b.pass(kSourcePrompt, trace);
  b.pick_drive(1);
  enum How { Stopped, Failed };
  for (How how : {Stopped, Failed}) {
    SCOPED_TRACE(how == Stopped ? "stopped" : "failed");
    write_file(drives.path("b.img"), other);
    trace.clear();
    std::optional<HoldAt> hold;
    if (how == Stopped) {
      hold.emplace(trace, DSK_VERIFYTRACK, 32);  // 40 % of the tracks
    } else {
      // The medium goes bad under the write: the track no longer reads back as written.
      trace.on_event = [&](const PLDISKEVENT& e) {
        if (e.function != DSK_WRITETRACK || e.usCylinder != 32 || e.usHead != 0) return;
        std::fstream f(drives.path("b.img"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(64) * k144.track_bytes() + 100);
        f.put(char(0x5A ^ img[64 * k144.track_bytes() + 100]));
      };
    }
    b.click(ID_OK);
    std::jthread answering([&] { b.answer(kTargetPrompt, MBID_OK); });
    if (how == Stopped) {
      ASSERT_TRUE(eventually([&] { return bool(hold->reached); }));
      b.click(ID_CANCEL);
      answering.join();
    } else {
      answering.join();
      EXPECT_NE(b.answer(nullptr, MBID_OK).find("SYS0023"), std::string::npos);
    }
    EXPECT_TRUE(eventually([&] { return b.text(ID_STATUS) == "TARGET incomplete, made unusable"; }));
    trace.on_event = nullptr;
    PlhWaitIdle(b.dlg, kWait);
    const auto left = read_file(drives.path("b.img"));
    ASSERT_EQ(left.size(), other.size());
    EXPECT_TRUE(std::all_of(left.begin(), left.begin() + 512, [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::equal(left.begin() + 512, left.begin() + 64 * k144.track_bytes(), img.begin() + 512));
    EXPECT_TRUE(std::equal(left.begin() + 66 * k144.track_bytes(), left.end(), other.begin() + 66 * k144.track_bytes()));
    // No longer a disk with a format: nothing takes it for a copy.
    HFILE hf = 0;
    ULONG action = 0;
    ASSERT_EQ(DosOpen("B:", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, 0x8012, nullptr), NO_ERROR);
    BSPBLK parms{};
    BYTE which[2] = {BUILD_BPB_FROM_MEDIUM, 0};
    ULONG parmIO = 2, dataIO = sizeof parms;
    EXPECT_EQ(DosDevIOCtl(hf, IOCTL_DISK, DSK_GETDEVICEPARAMS, which, 2, &parmIO, &parms, sizeof parms, &dataIO),
              ERROR_NOT_DOS_DISK);
    DosClose(hf);
    EXPECT_FALSE(b.visible(ID_FORMATING));
    EXPECT_TRUE(b.enabled(ID_WRITE));
    if (!b.checked(ID_WRITE)) b.click(ID_WRITE);
  }
}

}  // namespace
