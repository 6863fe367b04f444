/*
 * Tests the terminal painter by building pm window snapshots by hand, rendering them with
 * tty::paint_screen into a Grid under a Theme, and comparing the text of chosen rectangles and the
 * attributes of single cells. The helpers fill only the fields a case needs, so every other
 * WindowView field keeps its default. Expected strings join rows with newlines and leave out
 * trailing blanks, which is how Grid::text reports a rectangle in these cases. Each case paints a
 * fresh grid, and the last case checks that painting the same snapshot twice gives identical rows.
 */
#include "tty/painter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pm::CellRect;
using pm::ListRowView;
using pm::ScreenView;
using pm::WindowView;
using tty::Grid;
using tty::Role;

// Builds a plain child control: only class, cell rectangle, text and style are set, and the style
// defaults to WS_VISIBLE alone, so callers pass WS_VISIBLE again whenever they add style bits.
WindowView control(const char* cls, CellRect cells, std::string text = "", ULONG style = WS_VISIBLE) {
  WindowView v;
  v.cls = cls;
  v.cells = cells;
  v.text = std::move(text);
  v.style = style;
  return v;
}

// Builds an active top-level frame whose cells are its client area; the border and title bar are
// drawn one cell outside it, so a client at {2, 2, 20, 3} spans columns 1 to 22 and rows 1 to 5 on
// screen. Passing flags 0 gives a frame that draws no title bar or border over its children.
WindowView dialog(CellRect client, std::string title, std::vector<WindowView> children,
                  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_DLGBORDER) {
  WindowView d = control("#frame", client, std::move(title));
  d.frame_flags = flags;
  d.active = true;
  d.children = std::move(children);
  return d;
}

// Keeps the painted grid together with the paint result, which carries the terminal cursor
// position, so a case can check text, cell attributes and cursor from one value.
struct Painted {
  Grid grid;
  tty::PaintResult result;
  std::string rows(int col, int row, int width, int height) const { return grid.text(CellRect{col, row, width, height}); }
  const tty::Cell& at(int col, int row) const { return grid.at(col, row); }
};

// Paints top-level windows onto a cols by rows screen in the order given; in the menu case the
// menu, listed after its dialog, shows over it.
Painted paint(std::vector<WindowView> tops, int cols = 40, int rows = 12, const tty::Theme& theme = tty::colour_theme()) {
  ScreenView s;
  s.size = {cols, rows};
  s.tops = std::move(tops);
  Painted p;
  p.result = tty::paint_screen(s, p.grid, theme);
  return p;
}

// Controls alone, inside a borderless top-level window filling the screen.
Painted paint_controls(std::vector<WindowView> children, int cols = 30, int rows = 6,
                       const tty::Theme& theme = tty::colour_theme()) {
  // The borderless frame sits at the origin and fills the screen, so each child's cell rectangle
  // is also its place on the screen.
  return paint({dialog({0, 0, cols, rows}, "", std::move(children), 0)}, cols, rows, theme);
}

// Shared colour palette that expected attributes are looked up in; tests index it by Role and pass
// attributes through its cursor_row and mnemonic helpers.
const tty::Theme kColour = tty::colour_theme();

TEST(Painter, FrameHasTitleSystemMenuAndMinimiseBoxes) {
  Painted p = paint({dialog({2, 2, 20, 3}, "Mivor V0.9e", {})}, 30, 8);
  EXPECT_EQ(p.rows(1, 1, 22, 5),
            "[≡]  Mivor V0.9e  [_]\n"
            "│                    │\n"
            "│                    │\n"
            "│                    │\n"
            "└────────────────────┘");
  // Column 8 falls inside the title text, which takes the active title attribute because dialog
  // marks the frame active.
  EXPECT_EQ(p.at(8, 1).attr, kColour[Role::TitleActive]);
  // A window with an icon shows its mark in the system-menu box: a message box's warning sign.
  WindowView box = dialog({2, 2, 24, 3}, "Error copying File : ",
                          {control("#static", {4, 3, 20, 1}, "A.TXT", WS_VISIBLE | SS_TEXT | DT_CENTER | DT_WORDBREAK)},
                          FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER);
  box.icon_mark = "!";
  // With no minimise flag the right-hand box is gone. The static text, 5 letters centred in 20
  // cells from column 4, starts (20 - 5) / 2 = 7 cells in, at column 11, which is why nine blanks
  // follow the left border at column 1.
  EXPECT_EQ(paint({box}, 30, 8).rows(1, 1, 26, 3), "[!] Error copying File :\n│                        │\n│         A.TXT          │");
  // Inactive, with neither box: the title bar is all title.
  WindowView inactive = dialog({2, 2, 20, 1}, "Tree-View", {}, FCF_TITLEBAR | FCF_DLGBORDER);
  inactive.active = false;
  Painted q = paint({inactive}, 30, 6);
  // With neither box the 9-letter title is centred across the 22-cell bar from column 1, (22 - 9)
  // / 2 = 6 blanks in, landing at column 7.
  EXPECT_EQ(q.rows(1, 1, 22, 1), "      Tree-View");
  EXPECT_EQ(q.at(8, 1).attr, kColour[Role::TitleInactive]);
}

TEST(Painter, PushButtonsInTheirStates) {
  WindowView normal = control("#button", {0, 0, 10, 1}, "Cancel");
  WindowView def = control("#button", {10, 0, 10, 1}, "~Copy", WS_VISIBLE | BS_DEFAULT);
  WindowView focused = control("#button", {20, 0, 10, 1}, "Mo~ve");
  focused.focused = true;
  WindowView disabled = control("#button", {0, 1, 10, 1}, "~Info");
  disabled.enabled = false;
  WindowView noborder = control("#button", {10, 1, 5, 2}, "~?", WS_VISIBLE | BS_NOBORDER);
  Painted p = paint_controls({normal, def, focused, disabled, noborder});
  // Labels are centred between the end marks: "Cancel" in a 10-cell button leaves 8 inner cells
  // and (8 - 6) / 2 = 1 blank each side. A default button swaps the brackets for angle marks, the
  // tilde of a mnemonic is not drawn, and the BS_NOBORDER button shows only its centred label on
  // its first row, putting "?" at column 12.
  EXPECT_EQ(p.rows(0, 0, 30, 2),
            "[ Cancel ]<  Copy  >[  Move  ]\n"
            "[  Info  ]  ?");
  EXPECT_EQ(p.at(3, 0).attr, kColour[Role::Button]);
  EXPECT_EQ(p.at(23, 0).attr, kColour[Role::ButtonFocused]);
  EXPECT_EQ(p.at(3, 1).attr, kColour[Role::ButtonDisabled]);
  // The mnemonic letter is marked, except on a disabled button.
  EXPECT_TRUE(p.at(13, 0).attr.flags & tty::kUnderline);
  EXPECT_FALSE(p.at(12, 0).attr.flags & tty::kUnderline);
  EXPECT_TRUE(p.at(25, 0).attr.flags & tty::kUnderline);
  EXPECT_FALSE(p.at(3, 1).attr.flags & tty::kUnderline);
}

TEST(Painter, CheckBoxesAndRadioButtons) {
  WindowView off = control("#button", {0, 0, 15, 1}, "~Archived", WS_VISIBLE | BS_AUTOCHECKBOX);
  WindowView on = control("#button", {0, 1, 15, 1}, "Directory", WS_VISIBLE | BS_AUTOCHECKBOX);
  on.check = 1;
  on.focused = true;
  WindowView radio_on = control("#button", {15, 0, 15, 1}, " Read", WS_VISIBLE | BS_AUTORADIOBUTTON);
  radio_on.check = 1;
  WindowView radio_off = control("#button", {15, 1, 15, 1}, " Write", WS_VISIBLE | BS_AUTORADIOBUTTON);
  radio_off.enabled = false;
  // A label with its own leading blank fills a box sized for it to the last letter.
  WindowView tight = control("#button", {0, 2, 10, 1}, " Verify", WS_VISIBLE | BS_AUTOCHECKBOX);
  Painted p = paint_controls({off, on, radio_on, radio_off, tight});
  // Each box is followed by one blank and the label, except where the label begins with its own
  // blank, which stands in for the separator: " Read" gives "(*) Read" and " Verify" fills its
  // 10-cell box as "[ ] Verify". The tilde in "~Archived" is not drawn.
  EXPECT_EQ(p.rows(0, 0, 30, 3),
            "[ ] Archived   (*) Read\n"
            "[x] Directory  ( ) Write\n"
            "[ ] Verify");
  // Column 4 on row 1 is the D of the focused "Directory", which takes the focus attribute; column
  // 20 is the r of the disabled "Write".
  EXPECT_EQ(p.at(4, 1).attr, kColour[Role::Focus]);
  EXPECT_EQ(p.at(20, 1).attr, kColour[Role::TextDisabled]);
}

TEST(Painter, StaticTextsAlignAndGroupBoxesFrame) {
  WindowView left = control("#static", {0, 0, 12, 1}, "Bytes free", WS_VISIBLE | SS_TEXT);
  WindowView right = control("#static", {12, 0, 12, 1}, "1234567", WS_VISIBLE | SS_TEXT | DT_RIGHT);
  WindowView centre = control("#static", {0, 1, 24, 1}, "status", WS_VISIBLE | SS_TEXT | DT_CENTER);
  WindowView group = control("#static", {0, 2, 14, 3}, "Select", WS_VISIBLE | SS_GROUPBOX);
  Painted p = paint_controls({left, right, centre, group});
  // "1234567" is right-aligned in cells 12 to 23, "status" is centred in 24 cells starting (24 -
  // 6) / 2 = 9 in, and the group box writes its title into the top border after one rule
  // character.
  EXPECT_EQ(p.rows(0, 0, 30, 5),
            "Bytes free       1234567\n"
            "         status\n"
            "┌─ Select ───┐\n"
            "│            │\n"
            "└────────────┘");
  // Two rows leave no room inside a box: the text it holds keeps its row under a titled rule.
  WindowView low = control("#static", {0, 0, 14, 2}, "Status", WS_VISIBLE | SS_GROUPBOX);
  WindowView inside = control("#static", {1, 1, 12, 1}, "Ready", WS_VISIBLE | SS_TEXT | DT_CENTER);
  // The low box draws only a titled rule on row 0, so "Ready", centred in 12 cells from column 1,
  // shows (12 - 5) / 2 = 3 cells in, at column 4, with nothing of the box over it.
  EXPECT_EQ(paint_controls({low, inside}).rows(0, 0, 30, 2),
            "── Status ────\n"
            "    Ready");
}

TEST(Painter, EntryFieldsScrollAlignAndShowTheCursor) {
  WindowView typed = control("#entryfield", {0, 0, 8, 1}, "abcdefghijkl", WS_VISIBLE | ES_AUTOSCROLL);
  typed.focused = true;
  typed.cursor_pos = 12;  // at the end: the start scrolls out
  WindowView path = control("#entryfield", {0, 1, 10, 1}, "C:\\WORK\\SRC\\LIB",
                            WS_VISIBLE | ES_READONLY | ES_RIGHT | ES_AUTOSCROLL);
  WindowView short_path = control("#entryfield", {10, 1, 10, 1}, "C:\\", WS_VISIBLE | ES_READONLY | ES_RIGHT);
  WindowView selected = control("#entryfield", {10, 0, 10, 1}, "*.*", WS_VISIBLE);
  selected.sel_first = 0;
  selected.sel_last = 3;
  WindowView hidden = control("#entryfield", {20, 0, 10, 1}, "secret", WS_VISIBLE | ES_UNREADABLE);
  Painted p = paint_controls({typed, path, short_path, selected, hidden});
  // The 12 letters scroll so the cursor cell after them fits in 8 columns: seven letters show,
  // "fghijkl", and five scroll out. The right-aligned read-only path keeps its last 10 characters,
  // the short path ends at column 19, and ES_UNREADABLE shows one star per letter of "secret".
  EXPECT_EQ(p.rows(0, 0, 30, 2),
            "fghijkl   *.*       ******\n"
            "RK\\SRC\\LIB       C:\\");
  // Only the focused field has a cursor here, and the result places it on column 7 of row 0, the
  // cell just after the last shown letter.
  ASSERT_TRUE(p.result.cursor);
  EXPECT_EQ(p.result.cursor_col, 7);
  EXPECT_EQ(p.result.cursor_row, 0);
  EXPECT_EQ(p.at(0, 0).attr, kColour[Role::Field]);
  EXPECT_EQ(p.at(0, 1).attr, kColour[Role::FieldReadOnly]);
  // The selection shows only while the field has the focus.
  EXPECT_EQ(p.at(10, 0).attr, kColour[Role::Field]);
  selected.focused = true;
  Painted q = paint_controls({selected});
  EXPECT_EQ(q.at(10, 0).attr, kColour[Role::FieldSelection]);
  // sel_last is exclusive: the selection 0 to 3 covers columns 10 to 12, and column 13 is back to
  // the plain field attribute.
  EXPECT_EQ(q.at(13, 0).attr, kColour[Role::Field]);
}

// Builds a list box whose rows are what it draws from its top row, with count giving the whole
// list and top the first item in view; LS_MULTIPLESEL is always set and style adds to it. Each
// ListRowView here gives the text and, when its second field is true, marks the row selected.
WindowView list(CellRect cells, int count, int top, std::vector<ListRowView> rows, ULONG style = 0) {
  WindowView l = control("#listbox", cells, "", WS_VISIBLE | LS_MULTIPLESEL | style);
  l.item_count = count;
  l.top_index = top;
  l.rows = std::move(rows);
  return l;
}

TEST(Painter, ListBoxesShowSelectionCursorAndScrolling) {
  WindowView files = list({0, 0, 10, 4}, 4, 0, {{"[..]"}, {"a.txt", true}, {"b.txt"}, {"日本.txt", true}});
  files.focused = true;
  files.cursor_index = 2;
  WindowView scrolled = list({12, 0, 8, 4}, 20, 10, {{"k"}, {"l"}, {"m"}, {"n"}});
  WindowView wide = list({22, 0, 8, 2}, 2, 0, {{"日本語abc"}, {"xy"}});
  wide.hscroll = 1;  // cuts 日 in half
  Painted p = paint_controls({files, scrolled, wide});
  // The second list holds 20 items but shows 4, so it draws a vertical bar in its last column, 19,
  // with arrows at both ends and the thumb on the lower track cell for item 10 of 20. Scrolling
  // the third list one column drops the left half of 日 and leaves column 22 blank, so 本 starts at
  // column 23, and "xy" shows as "y".
  EXPECT_EQ(p.rows(0, 0, 30, 4),
            "[..]        k      ▲   本語abc\n"
            "a.txt       l      ░  y\n"
            "b.txt       m      █\n"
            "日本.txt    n      ▼");
  EXPECT_EQ(p.at(0, 1).attr, kColour[Role::ListSelected]);
  // Column 9 is past the end of "日本.txt", which fills columns 0 to 7, so the selection colour
  // covers the whole row width, not just the text.
  EXPECT_EQ(p.at(9, 3).attr, kColour[Role::ListSelected]);
  // The cursor row, item 2, is drawn with the theme's cursor_row form of the normal list
  // attribute.
  EXPECT_EQ(p.at(0, 2).attr, kColour.cursor_row(kColour[Role::List]));
  EXPECT_EQ(p.at(0, 0).attr, kColour[Role::List]);
  // Without the focus the cursor is not shown.
  files.focused = false;
  Painted q = paint_controls({files});
  EXPECT_EQ(q.at(0, 2).attr, kColour[Role::List]);
}

TEST(Painter, AListThatScrollsSidewaysShowsItsBarOnItsLastRow) {
  // Scrolled four columns into its widest name: the thumb stands a third along the track.
  WindowView files = list({0, 0, 10, 5}, 3, 0, {{"[..]"}, {"a very long name.txt"}, {"b.txt"}}, LS_HORZSCROLL);
  files.hscroll = 4;
  Painted p = paint_controls({files}, 12, 5);
  // Scrolled four columns, each item loses its first four cells: "[..]" vanishes, "b.txt" keeps
  // its "t", and the long name shows "ry long na". The last row holds the horizontal bar, arrows
  // at both ends around an 8-cell track, so row 3 is the last row of items.
  EXPECT_EQ(p.rows(0, 0, 10, 5),
            "\n"
            "ry long na\n"
            "t\n"
            "\n"
            "◄░░█░░░░░►");
  EXPECT_EQ(p.at(0, 4).attr, kColour[Role::ScrollBar]);
  // Too low for a bar of its own, a list shows items on every row.
  WindowView low = list({0, 0, 10, 3}, 3, 0, {{"x"}, {"y"}, {"z"}}, LS_HORZSCROLL);
  EXPECT_EQ(paint_controls({low}, 12, 3).rows(0, 0, 10, 3), "x\ny\nz");
}

TEST(Painter, ComboBoxDropsItsListOverTheControlsBelow) {
  WindowView combo = control("#combobox", {0, 0, 12, 4}, "C:\\WORK", WS_VISIBLE | CBS_DROPDOWNLIST);
  combo.item_count = 2;
  combo.rows = {{"C:\\"}, {"C:\\WORK", true}};
  WindowView below = control("#button", {0, 1, 12, 1}, "Below");
  Painted closed = paint_controls({combo, below});
  // Closed, the combo covers only its first row, the selected text with a down arrow in its last
  // column, and the button below it stays visible.
  EXPECT_EQ(closed.rows(0, 0, 12, 3), "C:\\WORK    ▼\n[  Below   ]\n");
  combo.dropped = true;
  Painted open = paint_controls({combo, below});
  // Dropped, the arrow points up and the two items cover rows 1 and 2, hiding the button; row 2 is
  // the selected item.
  EXPECT_EQ(open.rows(0, 0, 12, 4), "C:\\WORK    ▲\nC:\\\nC:\\WORK\n");
  EXPECT_EQ(open.at(0, 2).attr, kColour[Role::ListSelected]);
}

TEST(Painter, SliderIsABlueProgressBarEvenWhenDisabled) {
  WindowView bar = control("#slider", {0, 0, 10, 2}, "", WS_VISIBLE | SLS_READONLY | SLS_RIBBONSTRIP);
  bar.enabled = false;
  bar.slider_increments = 100;
  bar.slider_value = 50;
  // All six presentation colours are set to the same value, so the bar's foreground is tty::kBlue
  // in whichever state the painter draws it, disabled included.
  for (ULONG pp : {PP_FOREGROUNDCOLOR, PP_BACKGROUNDCOLOR, PP_HILITEFOREGROUNDCOLOR, PP_HILITEBACKGROUNDCOLOR,
                   PP_DISABLEDFOREGROUNDCOLOR, PP_DISABLEDBACKGROUNDCOLOR})
    bar.colours[pp] = 0x0000FF;
  Painted p = paint_controls({bar});
  // A value of 50 out of 100 increments fills half of the 10 cells: five full blocks and five
  // shaded.
  EXPECT_EQ(p.rows(0, 0, 10, 1), "█████░░░░░");
  EXPECT_EQ(p.at(0, 0).attr.fg, tty::kBlue);
  EXPECT_EQ(p.at(9, 0).attr.fg, tty::kBlue);
  bar.slider_value = 250;  // past the end: full
  EXPECT_EQ(paint_controls({bar}).rows(0, 0, 10, 1), "██████████");
}

TEST(Painter, PopupMenuWithSeparatorSubmenuAndHighlight) {
  WindowView menu = control("#menu", {5, 1, 12, 4});
  // Menu rows are filled by position in ListRowView: the third field makes a separator, the fourth
  // a submenu arrow and the sixth a disabled item.
  menu.rows = {{"~Edit"}, {"", false, true}, {"~Tools", false, false, true}, {"Off", false, false, false, false, true}};
  menu.cursor_index = 2;
  Painted p = paint({dialog({1, 1, 20, 5}, "Main", {}), menu}, 30, 8);
  // Items are indented one cell and drawn without their tilde, the separator spans all 12 cells,
  // and the submenu arrow sits in the last column.
  EXPECT_EQ(p.rows(5, 1, 12, 4),
            " Edit\n"
            "────────────\n"
            " Tools     ►\n"
            " Off");
  // Column 6 is the T of the highlighted "~Tools" and takes the mnemonic form of the selected
  // attribute; column 7 takes the selected attribute itself; column 6 of row 4 is the O of the
  // disabled "Off".
  EXPECT_EQ(p.at(6, 3).attr, kColour.mnemonic(kColour[Role::MenuSelected]));
  EXPECT_EQ(p.at(7, 3).attr, kColour[Role::MenuSelected]);
  EXPECT_EQ(p.at(6, 4).attr, kColour[Role::MenuDisabled]);
}

TEST(Painter, MonochromeKeepsSelectionFocusAndFieldsApart) {
  const tty::Theme mono = tty::mono_theme();
  WindowView files = list({0, 0, 10, 2}, 2, 0, {{"a", true}, {"b"}});
  files.focused = true;
  files.cursor_index = 1;
  WindowView field = control("#entryfield", {12, 0, 6, 1}, "x");
  WindowView button = control("#button", {20, 0, 8, 1}, "OK");
  button.focused = true;
  Painted p = paint_controls({files, field, button}, 30, 3, mono);
  // Without colours, attributes keep the states apart: the selected row is reversed, the list's
  // cursor row underlined, the entry field at column 15 underlined and the focused button at
  // column 23 reversed.
  EXPECT_TRUE(p.at(0, 0).attr.flags & tty::kReverse);
  EXPECT_TRUE(p.at(0, 1).attr.flags & tty::kUnderline);
  EXPECT_TRUE(p.at(15, 0).attr.flags & tty::kUnderline);
  EXPECT_TRUE(p.at(23, 0).attr.flags & tty::kReverse);
  // Row 2 holds no control, and its blank cells keep the terminal's default colours for both
  // foreground and background.
  for (int col = 0; col < 30; ++col) {
    EXPECT_EQ(p.at(col, 2).attr.fg, tty::kDefaultColour);
    EXPECT_EQ(p.at(col, 2).attr.bg, tty::kDefaultColour);
  }
}

TEST(Painter, HostileNamesAndTinyScreensPaintNothingOutsideTheGrid) {
  WindowView files = list({0, 0, 12, 3}, 3, 0, {{"\x1b]0;evil\x07"}, {"bad\xff\xfe"}, {"tab\there"}});
  Painted p = paint_controls({files}, 30, 3);
  // The escape and bell bytes, the two bytes that are not UTF-8 and the tab each become one
  // U+FFFD, so no raw control byte reaches the grid.
  EXPECT_EQ(p.rows(0, 0, 12, 3), "\uFFFD]0;evil\uFFFD\nbad\uFFFD\uFFFD\ntab\uFFFDhere");
  // A dialog larger than a 10 x 5 screen and placed partly off it.
  WindowView big = dialog({-5, -2, 80, 20}, "Mivor V0.9e",
                          {control("#button", {70, 15, 10, 1}, "Far"), list({-5, -2, 20, 10}, 1, 0, {{"x"}})});
  // Painting a dialog larger than the screen and partly off it, with children beyond both edges,
  // must finish and leave the grid at 10 by 5.
  Painted tiny = paint({big}, 10, 5);
  EXPECT_EQ(tiny.grid.cols(), 10);
  EXPECT_EQ(tiny.grid.rows(), 5);
}

TEST(Painter, RenderingIsAPureFunctionOfTheSnapshot) {
  WindowView files = list({0, 0, 10, 3}, 3, 0, {{"a"}, {"b", true}, {"c"}});
  Painted a = paint_controls({files});
  Painted b = paint_controls({files});
  // Two paints of the same snapshot must match row for row: an empty diff_row means no cell in
  // that row differs.
  for (int row = 0; row < a.grid.rows(); ++row) EXPECT_TRUE(a.grid.diff_row(b.grid, row).empty());
}

}  // namespace
