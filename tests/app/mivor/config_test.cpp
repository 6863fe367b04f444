// The configuration file: its name beside the program, section headers, end lines, line pieces
// and bad input, read through the same readers the program uses.
#include <gtest/gtest.h>

#include "fixture.h"

// One drive map per process: the platform reads it once.
static const Drives& Disk() {
  static Drives drives({"C"});
  return drives;
}

// Every test leaves the file closed, as the program does at its end.
class Config : public ::testing::Test {
 protected:
  void TearDown() override { Close_Config(); }
};

static void Use_Config(const std::string& content) {
  Close_Config();
  Disk().text("C", "MIVOR.CNF", content);
  Open_Config("C:\\MIVOR");
  ASSERT_NE(cnf_file, nullptr);
}

static std::vector<std::string> Body(ULONG section, size_t max_lines = 100) {
  char line[TEXT_SIZE];
  std::vector<std::string> out;
  if (!Find_Config_Section(section, line)) return {"(no header)"};
  while (out.size() < max_lines && Read_Config_Line(line) && !Is_List_Section_End(line)) out.push_back(line);
  return out;
}

static std::vector<std::string> Masks() {
  LIST* list = CreateList(1, "MASK_LIST");
  InsertNode(list, "*.*", nullptr, 0);
  InsertDefaultNodes(list);
  std::vector<std::string> out;
  for (NODE* n = NextNode(list, nullptr); n; n = NextNode(list, n)) out.push_back(n->n_name);
  DeleteList(list);
  return out;
}

static const char kExample[] =
    "Mivor settings, edited by hand\n"
    "\xF5Popup-Menu\n"
    "Edit,EDITOR.EXE %F\n"
    "Start,%P %W %R\n"
    "!\n"
    ">Archive\n"
    "<Pack selection,PACKER.EXE -a %- %D \\ SAVE.PAK %- %A %N %O\n"
    "<Show,VIEWER.EXE %F %B\n"
    "Undelete,KESTRUN.DLL Supp_Undel %- %S\n"
    "Disk copy,BRAMLET.DLL Supp_Copy\n"
    "Run,%Q %Q %C\n"
    "Build,MAKE.CMD %S %C\n"
    "Old tool,OLDTOOL.BAT\n"
    "#end of menu\n"
    "\xF5Source-Dir\n"
    "C:\\\n"
    "C:\\WORK\n"
    "\n"
    "\xF5" "dest-dir\n"
    "D:\\BACKUP\n"
    "#\n"
    "\xF5" "File-Mask\n"
    "*.C;*.H\n"
    "*.EXE;*.COM;*.CMD\n"
    "#\n";

TEST_F(Config, NameLiesBesideTheProgram) {
  struct Case {
    const char* program;
    const char* config;
  } cases[] = {
      {"C:\\TOOLS\\MIVOR.EXE", "C:\\TOOLS\\MIVOR.CNF"},
      {"C:\\TOOLS\\MIVOR", "C:\\TOOLS\\MIVOR.CNF"},
      {"C:\\TOOLS\\MIVOR.EX", "C:\\TOOLS\\MIVOR.EX.CNF"},
      {"A.B", "A.B.CNF"},
      {".EXE", ".CNF"},
  };
  char name[TEXT_SIZE];
  for (const auto& c : cases) {
    Config_Name(c.program, "CNF", name);
    EXPECT_STREQ(name, c.config) << c.program;
  }
  // A derived name that does not fit is no name at all, never a cut one.
  std::string long_program = "C:\\" + std::string(250, 'P');
  Config_Name(long_program.c_str(), "CNF", name);
  EXPECT_STREQ(name, "");
}

TEST_F(Config, ExampleFileFeedsEverySection) {
  Use_Config(kExample);
  EXPECT_EQ(Masks(), (std::vector<std::string>{"*.*", "*.C;*.H", "*.EXE;*.COM;*.CMD"}));
  EXPECT_EQ(Body(CNF_SOURCE_DIR), (std::vector<std::string>{"C:\\", "C:\\WORK"}));
  EXPECT_EQ(Body(CNF_DEST_DIR), (std::vector<std::string>{"D:\\BACKUP"}));
  auto popup = Body(CNF_POPUP_MENU);
  ASSERT_EQ(popup.size(), 11u);
  EXPECT_EQ(popup[0], "Edit,EDITOR.EXE %F");
  EXPECT_EQ(popup[4], "<Pack selection,PACKER.EXE -a %- %D \\ SAVE.PAK %- %A %N %O");
  EXPECT_EQ(popup[10], "Old tool,OLDTOOL.BAT");
}

TEST_F(Config, HeadersByMarkCaseLengthAndFirstWord) {
  struct Case {
    const char* header;
    ULONG section;
    bool found;
  } cases[] = {
      {"\xF5" "FILE-MASK", CNF_FILE_MASK, true},
      {"\xF5" "File-Masks", CNF_FILE_MASK, true},
      {"\xF5" "Dest-Directories", CNF_DEST_DIR, true},  // nine characters compared
      {"\xF5" "Dest", CNF_DEST_DIR, false},
      {"\xC2\xA7Source-Dir", CNF_SOURCE_DIR, true},      // "§" as a UTF-8 editor writes it
      {"\xA7Source-Dir", CNF_SOURCE_DIR, false},
      {"Source-Dir", CNF_SOURCE_DIR, false},
      {" \xF5Source-Dir", CNF_SOURCE_DIR, false},        // only the popup header may be indented
      {"   \xF5Popup-Menu", CNF_POPUP_MENU, true},
      {"   \xC2\xA7popup-menu extra words", CNF_POPUP_MENU, true},
      {"\xF5Popup-Menu\tand a tab", CNF_POPUP_MENU, true},  // a tab is an ordinary character
      {"\xF5Popup -Menu", CNF_POPUP_MENU, false},          // the first word ends at the space
      {"\xF5Popup-Men", CNF_POPUP_MENU, false},
      {"    ", CNF_POPUP_MENU, false},
  };
  for (const auto& c : cases) {
    Use_Config(std::string(c.header) + "\nBODY\n#\n");
    auto body = Body(c.section);
    EXPECT_EQ(body, c.found ? std::vector<std::string>{"BODY"} : std::vector<std::string>{"(no header)"})
        << c.header;
  }
}

TEST_F(Config, SectionsEndOnlyAtTheirEndLines) {
  Use_Config(
      "\xF5Source-Dir\n"
      "C:\\A\n"
      "\xF5" "Dest-Dir\n"
      "D:\\B\n"
      "#\n"
      "\xF5" "Dest-Dir\n"
      "D:\\SECOND\n");
  // The unclosed source section swallows the destination header and its paths; the destination
  // section is still read from its own (first) header.
  EXPECT_EQ(Body(CNF_SOURCE_DIR), (std::vector<std::string>{"C:\\A", "\xF5" "Dest-Dir", "D:\\B"}));
  EXPECT_EQ(Body(CNF_DEST_DIR), (std::vector<std::string>{"D:\\B"}));
  // Without any end line the body runs to the end of the file.
  Use_Config("\xF5" "File-Mask\n*.TXT\n  *.LOG  ");
  EXPECT_EQ(Masks(), (std::vector<std::string>{"*.*", "*.TXT", "  *.LOG  "}));
  // A missing section adds nothing and leaves the others alone.
  Use_Config("just text\n\xF5Source-Dir\nC:\\\n");
  EXPECT_EQ(Masks(), (std::vector<std::string>{"*.*"}));
  EXPECT_EQ(Body(CNF_SOURCE_DIR), (std::vector<std::string>{"C:\\"}));
}

TEST_F(Config, LongLinesArriveIn255CharacterPieces) {
  std::string exact(255, 'e'), long300(300, 'p'), huge(10000, 'h');
  Use_Config("\xF5" "File-Mask\n" + exact + "\n" + long300 + "\n" + huge + "\nLAST\n");
  auto masks = Masks();
  // "*.*", the 255-character line whole, 255 + 45, forty pieces of 10,000, then LAST
  ASSERT_EQ(masks.size(), 1u + 1 + 2 + 40 + 1);
  EXPECT_EQ(masks[1], exact);
  EXPECT_EQ(masks[2], std::string(255, 'p'));
  EXPECT_EQ(masks[3], std::string(45, 'p'));
  for (size_t i = 4; i < 4 + 40; i++) EXPECT_EQ(masks[i].size(), i < 43 ? 255u : 10000u - 39 * 255);
  EXPECT_EQ(masks.back(), "LAST");
}

TEST_F(Config, LineEndsOfOtherSystemsAreRead) {
  Use_Config("\xF5Source-Dir\r\nC:\\WORK\r\nC:\\TEMP\r\n\r\nC:\\NOT\r\n\x1A");
  EXPECT_EQ(Body(CNF_SOURCE_DIR), (std::vector<std::string>{"C:\\WORK", "C:\\TEMP"}));
  Use_Config("\xF5" "File-Mask\r\n*.C\x1A");
  EXPECT_EQ(Masks(), (std::vector<std::string>{"*.*", "*.C"}));
}

TEST_F(Config, BinaryBytesGiveLinesAndNoCrash) {
  std::string junk;
  unsigned seed = 12345;
  for (int i = 0; i < 20000; i++) {
    seed = seed * 1103515245 + 12345;
    junk += static_cast<char>(seed >> 16);
  }
  Use_Config("\xF5" "File-Mask\n" + junk);
  auto masks = Masks();
  EXPECT_GE(masks.size(), 1u);
  for (const auto& m : masks) EXPECT_LT(m.size(), static_cast<size_t>(TEXT_SIZE));
  Use_Config(junk);
  Masks();
  Body(CNF_POPUP_MENU);
}

TEST_F(Config, WithoutAFileEveryReaderAddsNothing) {
  Close_Config();
  Open_Config("C:\\NOSUCH");
  EXPECT_EQ(cnf_file, nullptr);
  EXPECT_EQ(Masks(), (std::vector<std::string>{"*.*"}));
  char line[TEXT_SIZE];
  EXPECT_EQ(Find_Config_Section(CNF_POPUP_MENU, line), 0u);
  Close_Config();
  Close_Config();
}
