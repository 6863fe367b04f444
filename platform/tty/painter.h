// The picture of the screen as a pure function of the window system's snapshot: each control
// class paints itself into the cell grid.
#pragma once

#include <string_view>

#include "pm/driver.h"
#include "tty/cell_grid.h"
#include "tty/theme.h"

namespace tty {

struct PaintResult {
  bool cursor = false;  // the terminal cursor is shown (an entry field has the focus)
  int cursor_col = 0, cursor_row = 0;
};

// Paints every top-level window, bottom to top, onto a grid of the snapshot's size.
PaintResult paint_screen(const pm::ScreenView& screen, Grid& grid, const Theme& theme);

// The place on the screen a window's picture takes: the whole frame of a top-level window.
pm::CellRect window_area(const pm::WindowView& window, bool top_level);

// Label helpers shared by the control painters.
std::string label_text(std::string_view text);  // without the "~" marker
int label_width(std::string_view text);
// Draws a label, marking the letter after "~" when `mark` is set; answers the columns used.
int draw_label(Canvas& canvas, int col, int row, std::string_view text, Attr attr, const Theme& theme,
               int max_cols, bool mark = true);

struct PaintContext {
  const Theme& theme;
  PaintResult& result;
  bool window_active;  // the top-level window being painted is the active one
};

void paint_control(const pm::WindowView& view, Canvas canvas, PaintContext& ctx);
void paint_dropped_list(const pm::WindowView& combo, Canvas canvas, PaintContext& ctx);
void paint_menu(const pm::WindowView& menu, Canvas canvas, PaintContext& ctx);

}  // namespace tty
