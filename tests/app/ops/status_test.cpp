// The status line: catalogue lines keyed by number, texts from the sixth character, formats.
#include <mutex>

#include "ops_fixture.h"

static const char kCatalogue[] =
    "Mivor test catalogue\n"
    "\n"
    "5    Text whole\n"
    "6 Text whole\n"
    "2    first\n"
    "2    second\n"
    "7    100% sure\n"
    "  9  nine\n"
    "+8   plus\n"
    "-1   minus\n"
    "12345xyz\n"
    "3    crlf\r\n"
    "1000 Copying %s to %s\n"
    "1010 Deleting %s %s %s\n"
    "1030 %u files, %u dirs\n"
    "1100 Cannot start\n"
    "4    last";

TEST(Status, CatalogueLines) {
  Drives d({"C", "E"});
  d.text("E", "MIVOR.TIC", kCatalogue);
  Ops m;
  struct Case {
    ULONG code;
    std::string shown;
  } cases[] = {
      {5, "Text whole"},
      {6, "t whole"},             // the text begins at the sixth character, whatever the number
      {2, "first"},               // the first of two lines wins
      {7, "100% sure"},           // below 1000 a percent sign is text
      {9, "nine"},                // leading blanks before the number
      {8, "plus"},
      {12345, "xyz"},             // five digits run into the text
      {3, "crlf"},
      {4, "last"},                // a last line without its line break loses nothing
      {1100, "Cannot start"},     // a format without conversions
      {77, "Code not Found ! 77"},
      {0, "Code not Found ! 0"},
      {0xFFFFFFFFu, "Code not Found ! 4294967295"},  // -1 is no code
  };
  for (const auto& c : cases) {
    Show_Status(m.dlg, c.code);
    EXPECT_EQ(m.text(ID_STATUS), c.shown) << c.code;
  }
  Show_Status(m.dlg, 1000, "A.TXT", "D:\\BACK");
  EXPECT_EQ(m.text(ID_STATUS), "Copying A.TXT to D:\\BACK");
  Show_Status(m.dlg, 1030, (ULONG)4, (ULONG)2);
  EXPECT_EQ(m.text(ID_STATUS), "4 files, 2 dirs");
  // a format asking for more than its code is given is shown as it stands, never filled
  Show_Status(m.dlg, 1010, "X.TXT");
  EXPECT_EQ(m.text(ID_STATUS), "Deleting %s %s %s");
}

TEST(Status, CountsNameTheirThingsInTheRightNumber) {
  Drives d({"C", "E"});
  d.text("E", "MIVOR.TIC", "1030 %u file(s) and %u director(y|ies) found (so far)\n");
  Ops m;
  struct Case {
    ULONG files, dirs;
    std::string shown;
  } cases[] = {
      {1, 1, "1 file and 1 directory found (so far)"},  // "(...)" holding a blank is plain text
      {2, 0, "2 files and 0 directories found (so far)"},
      {11, 21, "11 files and 21 directories found (so far)"},
  };
  for (const Case& c : cases) {
    Show_Status(m.dlg, 1030, c.files, c.dirs);
    EXPECT_EQ(m.text(ID_STATUS), c.shown);
  }
}

TEST(Status, ALongFormattedTextIsCutToTheLine) {
  Drives d({"C", "E"});
  d.text("E", "MIVOR.TIC", "1000 %s -> %s\n");
  Ops m;
  std::string source(200, 'S'), dest(200, 'D');
  Show_Status(m.dlg, 1000, source.c_str(), dest.c_str());
  std::string shown = m.text(ID_STATUS);
  EXPECT_EQ(shown.size(), 250u);
  EXPECT_EQ(shown, (source + " -> " + dest).substr(0, 250));
}

TEST(Status, WithoutACatalogueTheLineKeepsItsText) {
  Drives d({"C", "E"});
  Ops m;
  WinSetDlgItemText(m.dlg, ID_STATUS, "kept");
  Show_Status(m.dlg, 0);
  EXPECT_EQ(m.text(ID_STATUS), "kept");
}

TEST(Status, TheCatalogueIsFoundByTheProgramsName) {
  Drives d({"C", "E"});
  d.text("E", "MIVOR.TIC", "0    ready\n");
  d.text("E", "OTHER.TIC", "0    other\n");
  d.text("E", "PLAIN.TIC", "0    plain\n");
  Ops m;
  EXPECT_EQ(m.text(ID_STATUS), "ready");  // the main dialog resets the line as it starts
  Enable_Status("E:\\OTHER.EXE");
  Show_Status(m.dlg, 0);
  EXPECT_EQ(m.text(ID_STATUS), "other");
  Enable_Status("E:\\PLAIN");
  Show_Status(m.dlg, 0);
  EXPECT_EQ(m.text(ID_STATUS), "plain");
  // edited while the program runs: read anew at the next change
  d.text("E", "PLAIN.TIC", "0    edited\n");
  Show_Status(m.dlg, 0);
  EXPECT_EQ(m.text(ID_STATUS), "edited");
}

TEST(Status, AnEmptyCatalogueKnowsNoCode) {
  Drives d({"C", "E"});
  d.text("E", "MIVOR.TIC", "");
  Ops m;
  EXPECT_EQ(m.text(ID_STATUS), "Code not Found ! 0");
}

// Both threads look codes up at once: every text the line is given is the one of a code asked for.
static std::mutex seen_mutex;
static std::vector<std::string> seen;
static PFNWP pfnwpStatus;

static MRESULT Record_Status(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  MRESULT mr = pfnwpStatus(hwnd, msg, mp1, mp2);
  if (msg == WM_SETWINDOWPARAMS) {
    char text[TEXT_SIZE] = "";
    WinQueryWindowText(hwnd, sizeof text, text);
    std::lock_guard lock(seen_mutex);
    seen.push_back(text);
  }
  return mr;
}

TEST(Status, LookupsOfTwoThreadsDoNotMix) {
  Drives d({"C", "E"});
  std::string catalogue;
  for (int n = 1; n <= 400; n++) {
    std::string number = std::to_string(n);
    catalogue += number + std::string(5 - number.size(), ' ') + "text " + number + "\n";
  }
  d.text("E", "MIVOR.TIC", catalogue);
  Ops m;
  pfnwpStatus = WinSubclassWindow(m.ctl(ID_STATUS), Record_Status);
  auto look = [&](ULONG from) {
    for (ULONG i = 0; i < 1000; i++) Show_Status(m.dlg, from + i % 100);
  };
  std::thread a(look, 1), b(look, 300);
  a.join();
  b.join();
  m.idle();
  std::lock_guard lock(seen_mutex);
  ASSERT_FALSE(seen.empty());
  for (const auto& text : seen) {
    ASSERT_EQ(text.rfind("text ", 0), 0u) << text;
    int n = std::stoi(text.substr(5));
    EXPECT_TRUE((n >= 1 && n <= 100) || (n >= 300 && n <= 399)) << text;
  }
}

// A width or precision beyond a line is no format: the line is shown as it stands, at once.
TEST(Status, AHugeWidthShowsTheLineLiterally) {
  Drives d({"C", "E"});
  d.text("E", "MIVOR.TIC", "1030 %2147483647u %u\n1000 %.999999s to %s\n1010 %255s\n");
  Ops m;
  Show_Status(m.dlg, 1030, (ULONG)1, (ULONG)2);
  EXPECT_EQ(m.text(ID_STATUS), "%2147483647u %u");
  Show_Status(m.dlg, 1000, "A", "B");
  EXPECT_EQ(m.text(ID_STATUS), "%.999999s to %s");
  Show_Status(m.dlg, 1010, "N");
  EXPECT_EQ(m.text(ID_STATUS), std::string(250, ' ').substr(0, 250));  // a line's width fills the line
}
