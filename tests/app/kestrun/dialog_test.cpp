// Kestrun as a user meets it: the module loaded by name the way Mivor loads an extension, its
// entry point called, the dialog driven through the headless driver. The sessions it starts are
// recorded; the recorder writes the listing file as the undelete utility would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "kestrun.h"
#include "pl/headless.h"
#include "pl/platform.h"
#include "session_args.h"
#include "tests/unit/dos/drive_fixture.h"

namespace {

constexpr ULONG kWait = 20000;
constexpr ULONG kMessageText = 0xFFFF;  // the text of a message box
constexpr char kListCommand[] = "/c UNDELETE.COM /l /s \\* >C:\\MIVOR.!!!";
constexpr char kUnreadable[] = "The list of deleted files could not be read (C:\\MIVOR.!!!)";

typedef APIRET (*PFNEXTENSION)(HMODULE, HWND, PSZ, PVOID*);

// One recorded session: the record as handed over, and copies of the texts it pointed to.
struct Session {
  STARTDATA sd;
  std::string pgm, inputs;
};

std::mutex g_mutex;
std::vector<Session> g_sessions;
std::optional<std::string> g_listing;  // what the list command writes; nothing when empty
fs::path g_listing_file;
std::string g_refused;                 // a name whose restore session cannot be started

APIRET Record(const STARTDATA* psd, PULONG pidSession, PPID ppid) {
  std::lock_guard lock(g_mutex);
  Session s{*psd, psd->PgmName ? psd->PgmName : "", psd->PgmInputs ? reinterpret_cast<const char*>(psd->PgmInputs) : ""};
  if (s.inputs == kListCommand && g_listing) std::ofstream(g_listing_file, std::ios::binary) << *g_listing;
  auto args = sessiontest::split_inputs(s.inputs);
  bool refused = !g_refused.empty() && args.size() == 5 && args[3] == g_refused;
  g_sessions.push_back(std::move(s));
  *pidSession = static_cast<ULONG>(g_sessions.size());
  *ppid = static_cast<PID>(1000 + g_sessions.size());
  return refused ? ERROR_SMG_START_FAILED : NO_ERROR;
}

// Supp_Undel running on a thread of its own, as Mivor's dialog thread calls it.
class Kestrun {
 public:
  Kestrun() {
    thread_ = std::thread([this] {
      HAB hab = WinInitialize(0);
      HMQ hmq = WinCreateMsgQueue(hab, 0);
      HMODULE mod = 0;
      char fail[100] = "";
      if (DosLoadModule(fail, sizeof fail, "KESTRUN", &mod) == NO_ERROR) {
        PFN pfn = nullptr;
        if (DosQueryProcAddr(mod, 0, "Supp_Undel", &pfn) == NO_ERROR)
          result = reinterpret_cast<PFNEXTENSION>(reinterpret_cast<void*>(pfn))(mod, HWND_DESKTOP, nullptr, nullptr);
        DosFreeModule(mod);
      }
      returned = true;
      WinDestroyMsgQueue(hmq);
      WinTerminate(hab);
    });
  }
  ~Kestrun() {
    for (int i = 0; i < 3 && !returned; i++) {
      if (HWND box = PlhWaitDialog("Error", 0, 200)) PlhClick(box, MBID_OK);
      if (dlg && WinIsWindow(0, dlg)) PlhClick(dlg, ID_CANCEL);
      PlhWaitClosed(dlg, 1000);
    }
    thread_.join();
  }

  bool open() {
    dlg = PlhWaitDialog("Support UnDelete", 0, kWait);
    return dlg != 0;
  }
  HWND list() const { return WinWindowFromID(dlg, ID_FILES); }
  std::vector<std::string> items() const {
    std::vector<std::string> out;
    LONG n = LONGFROMMR(WinSendMsg(list(), LM_QUERYITEMCOUNT, MPVOID, MPVOID));
    for (LONG i = 0; i < n; i++) {
      char buf[512] = "";
      WinSendMsg(list(), LM_QUERYITEMTEXT, MPFROM2LONG(i, sizeof buf), MPFROMP(buf));
      out.emplace_back(buf);
    }
    return out;
  }
  std::vector<LONG> selection() const {
    std::vector<LONG> out;
    for (LONG i = LIT_FIRST;;) {
      i = LONGFROMMR(WinSendMsg(list(), LM_QUERYSELECTION, MPFROMLONG(i), MPVOID));
      if (i == LIT_NONE) return out;
      out.push_back(i);
    }
  }
  void select(LONG index) const {
    PlhClickItem(list(), index);
    PlhWaitIdle(dlg, kWait);
  }
  // Answers the next message box of that title (null: a box without a caption) and returns its text.
  static std::string answer(PCSZ title) {
    HWND box = PlhWaitDialog(title ? title : "Error", 0, kWait);
    if (!box) return "(no box)";
    char buf[1100] = "";
    WinQueryWindowText(WinWindowFromID(box, kMessageText), sizeof buf, buf);
    PlhClick(box, MBID_OK);
    PlhWaitClosed(box, kWait);
    return buf;
  }
  bool ended() {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (!returned && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return returned;
  }

  HWND dlg = 0;
  std::atomic<bool> returned{false};
  std::atomic<APIRET> result{1};

 private:
  std::thread thread_;
};

class KestrunDialog : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    PlhUseHeadless(100, 40);
    std::lock_guard lock(g_mutex);
    g_sessions.clear();
    g_listing.reset();
    g_refused.clear();
    g_listing_file = base / "c/MIVOR.!!!";
    PlhRecordSessions(Record);
  }
  void TearDown() override {
    PlhRecordSessions(nullptr);
    DriveTest::TearDown();
  }
  static void listing(const std::string& text) {
    std::lock_guard lock(g_mutex);
    g_listing = text;
  }
  static std::vector<Session> sessions() {
    std::lock_guard lock(g_mutex);
    return g_sessions;
  }
  static std::vector<std::string> restored(const std::vector<Session>& all) {
    std::vector<std::string> names;
    for (const auto& s : all) {
      auto args = sessiontest::split_inputs(s.inputs);
      if (args.size() >= 3 && args[1] == "DETACH") {
        EXPECT_EQ(args.size(), 5u) << s.inputs;
        EXPECT_EQ(args[2], "UNDELETE.COM");
        EXPECT_EQ(args.back(), "/A");
        names.push_back(args.size() == 5 ? args[3] : s.inputs);
      }
    }
    return names;
  }
  bool trash_is_empty() const {
    std::error_code ec;
    return !fs::exists(base / "data/Trash/files", ec) || fs::is_empty(base / "data/Trash/files", ec);
  }
};

TEST_F(KestrunDialog, ListsEachDeletedFileOnceInOrderAndDropsTheListing) {
  const std::string long_name = "C:\\" + std::string(600, 'n');
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> items;
  } cases[] = {
      {"nothing deleted", "UNDELETE\n\n", {}},
      {"duplicates in other case, unsorted, an empty line",
       "UNDELETE\n\nC:\\b.txt\nC:\\A.TXT\nC:\\a.txt\n\nC:\\c d.txt\nC:\\B.TXT\n",
       {"C:\\A.TXT", "C:\\b.txt", "C:\\c d.txt"}},
      {"a name longer than a line is left out whole", "UNDELETE\n\n" + long_name + "\nC:\\x.txt\n", {"C:\\x.txt"}},
      {"CR LF line ends", "UNDELETE\r\n\r\nC:\\w.txt\r\n", {"C:\\w.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard lock(g_mutex);
      g_sessions.clear();
    }
    listing(c.text);
    Kestrun k;
    ASSERT_TRUE(k.open());
    EXPECT_EQ(k.items(), c.items);
    // The listing is gone once the dialog is up, and not into the trash, where it would be listed.
    EXPECT_FALSE(fs::exists(g_listing_file));
    EXPECT_TRUE(trash_is_empty());
    EXPECT_NE(WinSendMsg(k.dlg, WM_QUERYICON, MPVOID, MPVOID), MRFROMLONG(0));
    PlhClick(k.dlg, ID_CANCEL);
    ASSERT_TRUE(k.ended());
    EXPECT_EQ(k.result, NO_ERROR);
    EXPECT_EQ(sessions().size(), 1u);
  }

  // The list command's session: the command processor, invisible, a child that inherits.
  auto all = sessions();
  ASSERT_EQ(all.size(), 1u);
  const STARTDATA& sd = all[0].sd;
  EXPECT_EQ(all[0].pgm, "CMD.EXE");
  EXPECT_EQ(all[0].inputs, kListCommand);
  EXPECT_EQ(sd.Length, 60);
  EXPECT_EQ(sd.Related, SSF_RELATED_CHILD);
  EXPECT_EQ(sd.FgBg, SSF_FGBG_FORE);
  EXPECT_EQ(sd.TraceOpt, SSF_TRACEOPT_NONE);
  EXPECT_EQ(sd.PgmTitle, nullptr);
  EXPECT_EQ(sd.TermQ, nullptr);
  EXPECT_EQ(sd.Environment, nullptr);
  EXPECT_EQ(sd.InheritOpt, SSF_INHERTOPT_PARENT);
  EXPECT_EQ(sd.SessionType, SSF_TYPE_DEFAULT);
  EXPECT_EQ(sd.IconFile, nullptr);
  EXPECT_EQ(sd.PgmHandle, 0u);
  EXPECT_EQ(sd.PgmControl, SSF_CONTROL_INVISIBLE);
  EXPECT_EQ(sd.InitXPos + sd.InitYPos + sd.InitXSize + sd.InitYSize + sd.Reserved, 0);
  EXPECT_NE(sd.ObjectBuffer, nullptr);
  EXPECT_EQ(sd.ObjectBuffLen, 100u);
}

TEST_F(KestrunDialog, AListingThatFailsEndsTheDialogWithItsTextInABox) {
  const std::string many(300, 'e');
  struct Case {
    const char* what;
    std::optional<std::string> text;
    std::string box;
  } cases[] = {
      {"error lines joined by blanks", "UNDELETE\nDrive Q: is not mapped.\nsecond\n\nthird\n",
       "Drive Q: is not mapped. second  third"},
      {"only blanks on line 2", "UNDELETE\n   \nC:\\a.txt\n", "    C:\\a.txt"},
      {"cut to 511 characters", "UNDELETE\n" + many + "\n" + many + "\n", (many + " " + many).substr(0, 511)},
      // Without the listing there is nothing to show, and an empty list would claim that nothing
      // was deleted.
      {"no listing written, an old one there", std::nullopt, kUnreadable},
      {"no second line", "UNDELETE\n", kUnreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard lock(g_mutex);
      g_listing = c.text;
    }
    if (!c.text) std::ofstream(g_listing_file) << "UNDELETE\n\nC:\\old.txt\n";
    Kestrun k;
    EXPECT_EQ(Kestrun::answer(nullptr), c.box);
    ASSERT_TRUE(k.ended());
    EXPECT_EQ(k.result, NO_ERROR);
    EXPECT_FALSE(fs::exists(g_listing_file));
    EXPECT_TRUE(trash_is_empty());
  }
}

TEST_F(KestrunDialog, AListingThatIsNoRegularFileIsNotRead) {
  // Something else in the listing's place: a pipe would stall the dialog thread for good.
  ASSERT_EQ(::mkfifo(g_listing_file.c_str(), 0600), 0);
  Kestrun k;
  EXPECT_EQ(Kestrun::answer(nullptr), kUnreadable);
  ASSERT_TRUE(k.ended());
  EXPECT_EQ(k.result, NO_ERROR);
}

TEST_F(KestrunDialog, UndeleteRestoresTheSelectedNamesThatAreMissingInListOrder) {
  // Names that a command line could split or redirect each stay one argument.
  const std::vector<std::string> names = {"C:\\a b.txt", "C:\\exists.txt", "C:\\q \"x\" \\.txt",
                                          "C:\\r>s&t;u\xC3\xA4.txt", "C:\\refused.txt"};
  std::string text = "UNDELETE\n\n";
  for (const auto& n : names) text += n + "\n";
  listing(text);
  make_file("c/exists.txt");
  {
    std::lock_guard lock(g_mutex);
    g_refused = "C:\\refused.txt";
  }
  Kestrun k;
  ASSERT_TRUE(k.open());
  ASSERT_EQ(k.items(), names);
  for (LONG i : {4, 3, 2, 1, 0}) k.select(i);
  EXPECT_EQ(k.selection(), (std::vector<LONG>{0, 1, 2, 3, 4}));
  PlhClick(k.dlg, ID_UNDELETE);
  // A restore that cannot be started is reported by name; the others go on.
  EXPECT_EQ(Kestrun::answer("Error while undeleting:"), "C:\\refused.txt");
  ASSERT_TRUE(k.ended());
  EXPECT_EQ(k.result, NO_ERROR);
  auto all = sessions();
  EXPECT_EQ(restored(all), (std::vector<std::string>{"C:\\a b.txt", "C:\\q \"x\" \\.txt", "C:\\r>s&t;u\xC3\xA4.txt",
                                                     "C:\\refused.txt"}));
  for (size_t i = 1; i < all.size(); i++) {
    EXPECT_EQ(all[i].pgm, "CMD.EXE");
    EXPECT_EQ(all[i].sd.PgmControl, SSF_CONTROL_INVISIBLE);
    EXPECT_EQ(all[i].sd.Related, SSF_RELATED_CHILD);
  }
}

TEST_F(KestrunDialog, UndeleteWithNothingSelectedRunsNothing) {
  listing("UNDELETE\n\nC:\\a.txt\n");
  Kestrun k;
  ASSERT_TRUE(k.open());
  PlhClick(k.dlg, ID_UNDELETE);
  ASSERT_TRUE(k.ended());
  EXPECT_EQ(sessions().size(), 1u);
}

TEST_F(KestrunDialog, HelpRunsTheUtilitysHelpAndKeepsTheSelection) {
  listing("UNDELETE\n\nC:\\a.txt\nC:\\b.txt\n");
  Kestrun k;
  ASSERT_TRUE(k.open());
  k.select(1);
  PlhClick(k.dlg, ID_HELP);
  PlhWaitIdle(k.dlg, kWait);
  auto all = sessions();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].pgm, "CMD.EXE");
  EXPECT_EQ(all[1].inputs, "/c help undelete");
  EXPECT_TRUE(WinIsWindow(0, k.dlg));
  EXPECT_EQ(k.selection(), std::vector<LONG>{1});
  PlhClick(k.dlg, ID_CANCEL);
  ASSERT_TRUE(k.ended());
  EXPECT_EQ(sessions().size(), 2u);
}

// The whole chain as Mivor runs it: the real command processor and undelete utility in
// invisible sessions, on a file that the platform's delete put into the trash.
class KestrunChain : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    PlhUseHeadless(100, 40);
    PlhRecordSessions(nullptr);
    g_listing_file = base / "c/MIVOR.!!!";
  }
};

TEST_F(KestrunChain, FilesDeletedByTheDeleteAreListedAndRestoredByUndelete) {
  const std::string odd = "say \"hi\" >x & y;\xC3\xA4.txt";  // quotes, a redirection, separators
  make_file("c/work/gone file.txt", "precious");
  make_file("c/work/" + odd, "odd");
  make_file("c/work/kept.txt", "other");
  for (const std::string& name : std::vector<std::string>{"gone file.txt", odd, "kept.txt"})
    ASSERT_EQ(DosDelete(("C:\\work\\" + name).c_str()), NO_ERROR) << name;
  fs::remove_all(base / "c/work");
  Kestrun k;
  if (!k.open()) FAIL() << "no dialog; box: " << Kestrun::answer(nullptr);
  auto items = k.items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], "C:\\work\\gone file.txt");
  EXPECT_EQ(items[2], "C:\\work\\" + odd);
  EXPECT_FALSE(fs::exists(g_listing_file));
  k.select(0);
  k.select(2);
  PlhClick(k.dlg, ID_UNDELETE);
  ASSERT_TRUE(k.ended());
  EXPECT_EQ(k.result, NO_ERROR);
  // The restores run detached: they may end after the dialog.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  while (std::chrono::steady_clock::now() < end &&
         !(fs::exists(base / "c/work/gone file.txt") && fs::exists(base / "c/work" / odd)))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(read(base / "c/work/gone file.txt"), "precious");
  EXPECT_EQ(read(base / "c/work" / odd), "odd");
  EXPECT_FALSE(fs::exists(base / "c/work/kept.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(base / "data/Trash/info"), fs::directory_iterator()), 1);
}

}  // namespace
