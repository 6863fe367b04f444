// The user popup menu as a user meets it: entries from the configuration file, placeholders
// expanded from the pane under the menu, the session each entry asks for, extension calls,
// failures reported, panes listed again.
#include <sys/stat.h>

#include <mutex>

#include "ops_fixture.h"

namespace {

// One recorded session start. Each field is copied out of the STARTDATA the program passed, so it
// stays readable after that call returns. no_inputs is kept apart from inputs because a null
// PgmInputs and an empty one both show as "" in inputs.
struct Session {
  std::string name, inputs, title;
  bool no_inputs;
  USHORT type, control, related, inherit;
};

// g_mutex guards g_sessions, since Record and the test body may run on different threads.
std::mutex g_mutex;
std::vector<Session> g_sessions;

// Stands in for starting a session. It records the request and returns NO_ERROR, so the program
// goes on as if the start succeeded. The session id is the new count, so the first start gets 1.
// Null names and titles are stored as "".
APIRET Record(const STARTDATA* sd, PULONG sid, PPID pid) {
  std::lock_guard lock(g_mutex);
  g_sessions.push_back({sd->PgmName ? sd->PgmName : "", sd->PgmInputs ? (const char*)sd->PgmInputs : "",
                        sd->PgmTitle ? sd->PgmTitle : "", sd->PgmInputs == nullptr, sd->SessionType, sd->PgmControl,
                        sd->Related, sd->InheritOpt});
  *sid = static_cast<ULONG>(g_sessions.size());
  *pid = 0;
  return NO_ERROR;
}

// Returns a copy taken under the lock, so callers can index and iterate it without holding
// g_mutex.
std::vector<Session> Sessions() {
  std::lock_guard lock(g_mutex);
  return g_sessions;
}

// The popup section of the configuration. The trailing numbers are the menu ids the tests choose.
// They count every line of the section in order, including the "!" and ">Archive" lines (515,
// 516), so adding a line here shifts every id after it.
const char kMenu[] =
    "Mivor settings, edited by hand\n"
    "\xF5Popup-Menu\n"
    "Edit,EDITOR.EXE %F\n"                                              // 513
    "Start,%P %W %R\n"                                                  // 514
    "!\n"                                                               // 515
    ">Archive\n"                                                        // 516
    "<Pack selection,PACKER.EXE -a %- %D \\ SAVE.PAK %- %A %N %O\n"     // 517
    "<Show,VIEWER.EXE %F %B\n"                                          // 518
    "Ext,MIVEXT.DLL Ext_Log %- %S\n"                                    // 519
    "Ext bare,mivext.dll Ext_Log\n"                                     // 520
    "Run,%Q %Q %C\n"                                                    // 521
    "Build,make.cmd %S %C\n"                                            // 522
    "Old tool,OLDTOOL.BAT\n"                                            // 523
    "Missing,NO-SUCH-PROGRAM %F\n"                                      // 524
    "Not a program,README.TXT\n"                                        // 525
    "No module,NOMODULE.DLL Fn\n"                                       // 526
    "No function,MIVEXT.DLL No_Such_Function\n"                         // 527
    "Failing,MIVEXT.DLL Ext_Log %- 31\n"                              // 528
    "No command\n"                                                      // 529
    "Odd,EDITOR.EXE /x/y %X % %ab\n"                                    // 530
    "Dest,EDITOR.EXE %D\n"                                              // 531
    "#end of menu\n";

// Status texts keyed by code. The failure tests expect these exact texts, for example "Failing"
// passes 31 and must show "General failure".
const char kCatalogue[] =
    "0    Ready\n"
    "2    File not found\n"
    "31   General failure\n"
    "111  Name or text too long for its buffer\n"
    "127  Function not found in the module\n"
    "1100 This kind of program cannot be started\n";

// A source pane at C:\WORK with PROG.EXE selected, the destination at D:\BACKUP, and the
// programs the entries name on PATH.
class Popup : public ::testing::Test {
 protected:
  void SetUp() override {
    d_.text("E", "MIVOR.CNF", kMenu);
    d_.text("E", "MIVOR.TIC", kCatalogue);
    d_.text("C", "WORK/PROG.EXE", "#!/bin/sh\n");
    d_.text("C", "WORK/README.TXT", "text\n");
    d_.text("C", "WORK/make.cmd", "echo\n");
    d_.dir("C", "WORK/SUB");
    d_.dir("D", "BACKUP");
    for (const char* p : {"editor", "packer.exe", "viewer"}) d_.text("C", std::string("BIN/") + p, "#!/bin/sh\n");
    for (auto& e : fs::directory_iterator(d_.path("C", "BIN"))) chmod(e.path().c_str(), 0755);
    chmod(d_.path("C", "WORK/PROG.EXE").c_str(), 0755);
    old_path_ = getenv("PATH") ? getenv("PATH") : "";
    // BIN comes first on PATH, so the entries' programs resolve there. The system directories stay
    // on PATH for the shell scripts.
    setenv("PATH", (d_.path("C", "BIN").string() + ":/usr/bin:/bin").c_str(), 1);
    // The extension module writes its log to this file, and ext_log reads it back.
    setenv("MIVEXT_LOG", d_.path("C", "ext.log").c_str(), 1);
    {
      std::lock_guard lock(g_mutex);
      g_sessions.clear();
    }
    // From here on, session starts go to Record. SetUp clears the recorded list first, so each
    // test counts from zero.
    PlhRecordSessions(Record);
    m_ = std::make_unique<Ops>();
    m_->open(ID_SRC_DRIVES, 'C', {"WORK"});
    m_->pick(ID_SRC_FILES, {"PROG.EXE"});
    m_->open(ID_DEST_DRIVES, 'D', {"BACKUP"});
  }
  void TearDown() override {
    // The dialog is destroyed while Record is still hooked, before the hook is removed and PATH
    // restored.
    m_.reset();
    PlhRecordSessions(nullptr);
    setenv("PATH", old_path_.c_str(), 1);
  }
  // Right button in the source half, then the entry.
  void choose(ULONG id, bool dest_half = false) {
    RECTL rect;
    WinQueryWindowRect(m_->dlg, &rect);
    // Right-clicks at a quarter of the width for the source half, or three quarters for the
    // destination half, at half the height. For a width of 800 that is x=200 or x=600.
    ASSERT_TRUE(PlhRightClickAt(m_->dlg, dest_half ? rect.xRight * 3 / 4 : rect.xRight / 4, rect.yTop / 2));
    m_->idle();
    ASSERT_TRUE(PlhChooseMenuItem(id)) << id;
    m_->idle();
  }
  std::string ext_log() const { return Read_File(d_.path("C", "ext.log")); }

  TrashDrives d_{{"C", "D", "E"}};
  std::unique_ptr<Ops> m_;
  std::string old_path_;
};

TEST_F(Popup, EachEntryStartsTheSessionItDescribes) {
  // Every expected control value is this flag plus any extras. In the cases, only Pack selection
  // adds NOAUTOCLOSE and only Show adds MAXIMIZE.
  const USHORT normal = SSF_CONTROL_SETPOS;
  struct {
    ULONG id;
    const char *name, *inputs;  // null inputs: none passed
    USHORT type, control;
  } cases[] = {
      {513, "EDITOR.EXE", "PROG.EXE ", SSF_TYPE_DEFAULT, normal},
      {514, "C:\\WORK\\PROG.EXE", nullptr, SSF_TYPE_DEFAULT, normal},
      {517, "PACKER.EXE", "-a D:\\BACKUP\\SAVE.PAK PROG.EXE ", SSF_TYPE_DEFAULT, normal | SSF_CONTROL_NOAUTOCLOSE},
      {518, "VIEWER.EXE", "PROG.EXE ", SSF_TYPE_DEFAULT, normal | SSF_CONTROL_MAXIMIZE},
      {522, "CMD.EXE", "/k make.cmd C:\\WORK", SSF_TYPE_FULLSCREEN, normal},
      {523, "COMMAND.COM", "/k OLDTOOL.BAT", SSF_TYPE_WINDOWEDVDM, normal},
      {530, "EDITOR.EXE", "/x/yPROG.EXE ", SSF_TYPE_DEFAULT, normal},
  };
  for (const auto& c : cases) {
    size_t before = Sessions().size();
    // The selection check runs before each case, because entry 514 clears the selection by listing
    // the pane again.
    if (m_->selected(ID_SRC_FILES).empty()) m_->pick(ID_SRC_FILES, {"PROG.EXE"});  // %R listed it again
    choose(c.id);
    auto all = Sessions();
    // Exactly one new session per entry. A second start, or none, fails here.
    ASSERT_EQ(all.size(), before + 1) << c.id;
    const Session& s = all.back();
    EXPECT_EQ(s.name, c.name) << c.id;
    EXPECT_EQ(s.no_inputs, c.inputs == nullptr) << c.id;
    if (c.inputs) {
      EXPECT_EQ(s.inputs, c.inputs) << c.id;
    }
    EXPECT_EQ(s.type, c.type) << c.id;
    EXPECT_EQ(s.control, c.control) << c.id;
    EXPECT_EQ(s.related, SSF_RELATED_CHILD);
    EXPECT_EQ(s.inherit, SSF_INHERTOPT_PARENT);
    EXPECT_EQ(m_->text(ID_STATUS), "Ready") << c.id;
  }
  // Indexes follow the cases array: 0 is entry 513, 4 is 522 and 5 is 523. The make.cmd title
  // comes out upper-cased.
  EXPECT_EQ(Sessions()[0].title, "MIVOR-Session EDITOR.EXE");
  EXPECT_EQ(Sessions()[5].title, "MIVOR-Session OLDTOOL.BAT");
  EXPECT_EQ(Sessions()[4].title, "MIVOR-Session MAKE.CMD");
}

TEST_F(Popup, AllNamesTakeDirectoriesWithoutBracketsAndSkipTheParent) {
  // Adds the subdirectory and the parent entry to the PROG.EXE already picked in SetUp.
  m_->pick(ID_SRC_FILES, {"[SUB]", "[..]"});
  choose(517);
  choose(513);  // %F after the parent entry: nothing at all
  ASSERT_EQ(Sessions().size(), 2u);
  // SUB comes without brackets and ahead of PROG.EXE. The parent entry contributes nothing.
  EXPECT_EQ(Sessions()[0].inputs, "-a D:\\BACKUP\\SAVE.PAK SUB PROG.EXE ");
  EXPECT_TRUE(Sessions()[1].no_inputs);
}

TEST_F(Popup, PromptsAskForProgramAndText) {
  // Entry 521 prompts twice: first for the program, then for the text passed to it.
  choose(521);
  Ops::type_name("viewer");
  Ops::type_name("a b");
  m_->idle();
  ASSERT_EQ(Sessions().size(), 1u);
  EXPECT_EQ(Sessions()[0].name, "viewer");
  EXPECT_EQ(Sessions()[0].inputs, "a b ");
  EXPECT_EQ(Sessions()[0].type, SSF_TYPE_FULLSCREEN);

  // a cancelled prompt runs nothing
  choose(521);
  Ops::type_name("", ID_ASK_CANCEL);
  m_->idle();
  EXPECT_EQ(Sessions().size(), 1u);
}

TEST_F(Popup, SelectedNamesReachTheProgramAsOneArgumentEach) {
  // Names holding shell characters, blanks, a quote and a tab. They must reach the program
  // unchanged as separate arguments.
  const char* hostile[] = {"; rm -rf ~", "$(x) y", "-rf", "say \"hi\"", "tab\there"};
  for (const char* name : hostile) d_.text("D", std::string("BACKUP/") + name, "x");
  m_->click(ID_DEST_REFRESH);
  m_->pick(ID_DEST_FILES, {"; rm -rf ~", "$(x) y", "-rf", "say \"hi\"", "tab\there"});
  choose(517, true);  // %A over the destination pane
  ASSERT_EQ(Sessions().size(), 1u);
  // every name that holds a blank or a quote is quoted for the splitter; the others stand as they are
  char quoted[TEXT_SIZE];
  std::string expect = "-a D:\\BACKUP\\SAVE.PAK ";
  // The expected order is sorted by byte value, not the order in which the names were picked.
  for (const char* name : {"$(x) y", "-rf", "; rm -rf ~", "say \"hi\"", "tab\there"}) {
    // The expectation is built with the program's own quoting function, so this test checks that
    // each name is quoted once and joined with blanks.
    ASSERT_TRUE(PlQuoteArgument(name, quoted, sizeof quoted));
    expect += std::string(quoted) + " ";
  }
  EXPECT_EQ(Sessions()[0].inputs, expect);
}

TEST_F(Popup, ExtensionCallsFollowTheContract) {
  // Entry 519 passes %S (C:\WORK) as the parameter. Entry 520 passes none, so the module logs
  // para=(null).
  choose(519);
  choose(520);
  // the module starts afresh at every call; the parameter text after the function is its argument
  EXPECT_EQ(ext_log(),
            "calls=1 module=1 parent=" + std::to_string(m_->dlg) + " para=C:\\WORK fkt=null\n"
            "calls=1 module=1 parent=" + std::to_string(m_->dlg) + " para=(null) fkt=null\n");
  // Extension calls start no session.
  EXPECT_TRUE(Sessions().empty());
}

// Each case pairs an entry with the catalogue text its failure code maps to, and with a word the
// error box must contain. For example, 527 maps to code 127.
TEST_F(Popup, FailuresNameTheProgramAndTheCode) {
  struct {
    ULONG id;
    const char *status, *text;
  } cases[] = {
      {524, "File not found", "NO-SUCH-PROGRAM"},
      {525, "This kind of program cannot be started", "README.TXT"},
      {526, "File not found", "NOMODULE"},
      {527, "Function not found in the module", "MIVEXT"},
      {528, "General failure", "MIVEXT"},
  };
  for (const auto& c : cases) {
    choose(c.id);
    HWND box = Ops::wait("Error executing Program: ");
    ASSERT_NE(box, 0u) << c.id;
    EXPECT_EQ(m_->text(ID_STATUS), c.status) << c.id;
    char text[TEXT_SIZE] = "";
    PlhRender(box, text, sizeof text);
    EXPECT_NE(std::string(text).find(c.text), std::string::npos) << c.id << "\n" << text;
    Ops::answer("Error executing Program: ", MBID_OK);
    m_->idle();
    // Dismissing the box sets the status back to code 0's text.
    EXPECT_EQ(m_->text(ID_STATUS), "Ready") << c.id;
  }
  EXPECT_TRUE(Sessions().empty());
}

TEST_F(Popup, NothingRunsWithoutACommandOrASelection) {
  // Entry 529 has no comma, so there is no command and no error box is expected.
  choose(529);  // no command part
  m_->click(ID_SRC_NONE);
  choose(513);  // %F with nothing selected
  Ops::answer("Error executing Program: ", MBID_OK);
  // a directory placeholder for a pane that shows none: A: is not ready
  m_->pick_drive(ID_DEST_DRIVES, 'A');
  // The test requires dest_flag to be 0 after picking A: before entry 531 is tried.
  ASSERT_EQ(dest_flag, 0u);
  choose(531);
  Ops::answer("Error executing Program: ", MBID_OK);
  EXPECT_TRUE(Sessions().empty());
}

TEST_F(Popup, RefreshListsThePanesAgain) {
  d_.text("C", "WORK/NEW.TXT", "x");
  d_.text("D", "BACKUP/OTHER.TXT", "x");
  // Only the destination pane is listed again, so NEW.TXT in the source stays unlisted.
  choose(517);  // %O: the other pane
  EXPECT_GE(m_->index_of(ID_DEST_FILES, "OTHER.TXT"), 0);
  EXPECT_LT(m_->index_of(ID_SRC_FILES, "NEW.TXT"), 0);
  choose(514);  // %W %R: waits, then the pane under the menu
  EXPECT_GE(m_->index_of(ID_SRC_FILES, "NEW.TXT"), 0);
}

TEST_F(Popup, MenuHoldsEveryLineOfTheSection) {
  // a submenu entry is found in its submenu; a line past the 51st is not offered
  std::string many = "\xF5Popup-Menu\n<Orphan,EDITOR.EXE\n";
  for (int i = 1; i < 60; i++) many += "E" + std::to_string(i) + ",EDITOR.EXE %F\n";
  d_.text("E", "MIVOR.CNF", many);
  // The dialog is recreated so that it reads the replaced configuration.
  m_.reset();
  m_ = std::make_unique<Ops>();
  m_->open(ID_SRC_DRIVES, 'C', {"WORK"});
  m_->pick(ID_SRC_FILES, {"PROG.EXE"});
  choose(513);  // a "<" line before any ">" stands in the menu itself
  // Id 563 is E50, the 51st line, the last one offered.
  choose(563);
  EXPECT_EQ(Sessions().size(), 2u);
  RECTL rect;
  WinQueryWindowRect(m_->dlg, &rect);
  PlhRightClickAt(m_->dlg, rect.xRight / 4, rect.yTop / 2);
  m_->idle();
  // Id 564, the 52nd line, must be missing from the menu.
  EXPECT_FALSE(PlhChooseMenuItem(564));
}

}  // namespace
