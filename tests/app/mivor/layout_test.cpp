// Mivor's dialogs on the terminal sizes people start with: every control on the screen, inside
// its dialog, apart from the controls it was apart from, and showing its whole label.
#include <gtest/gtest.h>

#include <string>

#include "mivor.h"
#include "pl/headless.h"
#include "pm/internal.h"
#include "tty/painter.h"

namespace {

// Pairs a template item with the cells it takes on screen and its class, so the overlap check can
// compare the template's layout with the shown one.
struct Placed {
  const DLGITEMT* item;
  pm::CellRect cells;  // where it takes the pointer (a button: its one row)
  std::string cls;
};

// Half-open ranges: a at col 0 width 5 and b at col 5 only touch, since 5 < 5 fails, so they do
// not overlap.
bool overlap(const pm::CellRect& a, const pm::CellRect& b) {
  return a.col < b.col + b.width && b.col < a.col + a.width && a.row < b.row + b.height && b.row < a.row + a.height;
}

// The same test on the template's dialog-unit rectangles.
bool overlap_du(const DLGITEMT& a, const DLGITEMT& b) {
  return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
}

const DLGT* dialog_template(ULONG id, HMODULE mod = 0) { return pm::find_dialog(mod, id); }

class Layout : public ::testing::Test {
 protected:
  // One anchor block and message queue serve the whole suite on an 80x24 headless screen; TearDown
  // puts that size back after each test, since the tests change it.
  static void SetUpTestSuite() {
    PlhUseHeadless(80, 24);
    PlRegisterResources(0, &PlModuleResources);
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
  }
  static void TearDownTestSuite() {
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
  }
  void TearDown() override { pm::set_screen_size(pm::ScreenSize{80, 24}); }

  // Shows the dialog at the screen size and checks it; answers the frame's client cells.
  pm::CellRect check(ULONG id, int cols, int rows, HMODULE mod = 0) {
    // The size is set before loading, so the dialog is laid out for it; a missing template fails
    // the test and answers an empty rectangle.
    pm::set_screen_size(pm::ScreenSize{cols, rows});
    const DLGT* t = dialog_template(id, mod);
    EXPECT_NE(t, nullptr);
    if (!t) return {};
    HWND dlg = WinLoadDlg(HWND_DESKTOP, 0, nullptr, mod, id, nullptr);
    EXPECT_NE(dlg, 0u);
    pm::CellRect client = check_shown(dlg, t, cols, rows);
    WinDestroyWindow(dlg);
    return client;
  }

  pm::CellRect check_shown(HWND dlg, const DLGT* t, int cols, int rows) {
    pm::ScreenView view = pm::snapshot();
    const pm::WindowView* frame = nullptr;
    for (const auto& top : view.tops)
      if (top.hwnd == dlg) frame = &top;
    // A dialog absent from the snapshot's top windows fails the check.
    if (!frame) {
      ADD_FAILURE() << "dialog " << t->id << " not shown";
      return {};
    }
    SCOPED_TRACE("dialog " + std::to_string(t->id) + " at " + std::to_string(cols) + "x" + std::to_string(rows));
    // The outer frame rectangle must lie inside the screen.
    pm::CellRect outer = pm::frame_layout(frame->cells, frame->frame_flags).outer;
    EXPECT_GE(outer.col, 0);
    EXPECT_GE(outer.row, 0);
    EXPECT_LE(outer.col + outer.width, cols);
    EXPECT_LE(outer.row + outer.height, rows);
    tty::Grid grid;
    // The screen is painted into a grid so each label can be read back from its cells.
    tty::paint_screen(view, grid, tty::mono_theme());
    std::vector<Placed> placed;
    for (const auto& c : frame->children) {
      const DLGITEMT* item = nullptr;
      for (ULONG i = 0; i < t->cItems; ++i)
        if (t->pItems[i].id == c.id) item = &t->pItems[i];
      // Children without a template item are neither checked nor counted.
      if (!item) continue;
      // A button is measured by its one row and a combo box by its first row only.
      pm::CellRect cells = c.cls == "#button" ? pm::button_row(c.cells) : c.cells;
      if (c.cls == "#combobox") cells.height = 1;
      SCOPED_TRACE("control " + std::to_string(c.id));
      EXPECT_GE(cells.col, frame->cells.col);
      EXPECT_GE(cells.row, frame->cells.row);
      EXPECT_LE(cells.col + cells.width, frame->cells.col + frame->cells.width);
      EXPECT_LE(cells.row + cells.height, frame->cells.row + frame->cells.height);
      // Labels keep their text.
      bool label = c.cls == "#button" || (c.cls == "#static" && (c.style & 0x000F) == SS_TEXT);
      std::string text = pm::strip_mnemonic(c.text);
      if (label && !text.empty()) {
        std::string shown = grid.text(pm::CellRect{cells.col, cells.row, cells.width, cells.height});
        // Leading spaces of the label are dropped before searching the painted cells.
        EXPECT_NE(shown.find(text.substr(text.find_first_not_of(' '))), std::string::npos)
            << "'" << text << "' shows as '" << shown << "'";
      }
      placed.push_back({item, cells, c.cls});
    }
    size_t visible = 0;  // a hidden control (Bramlet's "Formating !") waits for its moment
    for (ULONG i = 0; i < t->cItems; ++i) visible += (t->pItems[i].flStyle & WS_VISIBLE) != 0;
    EXPECT_EQ(placed.size(), visible);
    // Controls apart in the template stay apart on the screen (group boxes hold others).
    for (size_t i = 0; i < placed.size(); ++i)
      for (size_t j = i + 1; j < placed.size(); ++j) {
        const Placed &a = placed[i], &b = placed[j];
        // A group box may contain others, and pairs that already overlap in the template may
        // overlap on screen too.
        bool group = (a.cls == "#static" && (a.item->flStyle & 0x000F) == SS_GROUPBOX) ||
                     (b.cls == "#static" && (b.item->flStyle & 0x000F) == SS_GROUPBOX);
        if (group || overlap_du(*a.item, *b.item)) continue;
        EXPECT_FALSE(overlap(a.cells, b.cells)) << "controls " << a.item->id << " and " << b.item->id << " overlap";
      }
    // Answers the frame's cells, which the size tests read as the client area.
    return frame->cells;
  }

  static HAB hab_;
  static HMQ hmq_;
};
HAB Layout::hab_ = 0;
HMQ Layout::hmq_ = 0;

TEST_F(Layout, EveryDialogFitsEightyByTwentyFour) {
  // Each of the program's dialogs is loaded from its own resources at 80x24.
  for (ULONG id : {ID_MAIN_DLG, ID_ASK_DLG, ID_ATTR_DLG, ID_CONFIRM_DLG, ID_TREE_DLG, ID_INFO_DLG}) check(id, 80, 24);
}

TEST_F(Layout, TheExtensionsDialogsFitToo) {
  struct Module {
    const char* name;
    ULONG dialog;
  } modules[] = {{"BRAMLET", 100}, {"KESTRUN", 200}};
  for (const Module& m : modules) {
    char fail[64] = "";
    HMODULE mod = 0;
    // The extension is loaded by module name; on failure fail holds the name that could not be
    // loaded, shown with the assert.
    ASSERT_EQ(DosLoadModule(fail, sizeof fail, m.name, &mod), NO_ERROR) << m.name << ": " << fail;
    check(m.dialog, 80, 24, mod);
    DosFreeModule(mod);
  }
}

TEST_F(Layout, TheAboutBoxShowsTheProgramsIcon) {
  pm::set_screen_size(pm::ScreenSize{80, 24});
  HWND dlg = WinLoadDlg(HWND_DESKTOP, 0, nullptr, 0, ID_INFO_DLG, nullptr);
  tty::Grid grid;
  tty::paint_screen(pm::snapshot(), grid, tty::mono_theme());
  std::string screen = grid.text();
  // The icon control's text must not be painted as it is; a framed "M" stands in its place, with
  // either its side or its top edge around the letter.
  EXPECT_EQ(screen.find("#16"), std::string::npos) << screen;
  EXPECT_TRUE(screen.find("║M║") != std::string::npos || screen.find("╔M╗") != std::string::npos) << screen;
  char text[8] = "";
  WinQueryDlgItemText(dlg, 418, sizeof text, text);
  EXPECT_STREQ(text, "#16");  // the program still reads the text it gave
  WinDestroyWindow(dlg);
}

TEST_F(Layout, LargerTerminalsCentreTheDialogAtItsOwnSize) {
  pm::CellRect client = check(ID_MAIN_DLG, 120, 32);
  EXPECT_EQ(client.width, 98);  // 393 dialog units, four to a cell
  // Centred: (120 - 98) / 2 gives column 11; the row may be off by one from rounding.
  EXPECT_EQ(client.col, (120 - client.width) / 2);
  EXPECT_NEAR(client.row, (32 - client.height) / 2, 1);
}

TEST_F(Layout, AResizeLaysTheOpenDialogOutAgain) {
  pm::set_screen_size(pm::ScreenSize{120, 32});
  HWND dlg = WinLoadDlg(HWND_DESKTOP, 0, nullptr, 0, ID_MAIN_DLG, nullptr);
  // The screen shrinks after the dialog is open; check_shown reads the same window at the new
  // size, which must have been laid out again to 78 cells wide, then back to 98.
  pm::set_screen_size(pm::ScreenSize{80, 24});
  pm::CellRect small = check_shown(dlg, dialog_template(ID_MAIN_DLG), 80, 24);
  EXPECT_EQ(small.width, 78);
  pm::set_screen_size(pm::ScreenSize{120, 32});
  pm::CellRect large = check_shown(dlg, dialog_template(ID_MAIN_DLG), 120, 32);
  EXPECT_EQ(large.width, 98);
  WinDestroyWindow(dlg);
}

}  // namespace
