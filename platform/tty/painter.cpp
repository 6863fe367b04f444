/*
 * Paints a screen view into a grid. The grid is cleared to the desktop colour, then each top-level
 * window is painted in list order, so later windows cover earlier ones. A window is painted as a
 * menu, as a one-row minimised bar, or as a frame holding its children. Children are clipped to
 * the client area, while dropped combo lists and menus go onto the whole screen after them. One
 * PaintResult is shared across all windows. The label helpers treat the first '~' that has a byte
 * after it as a marker for the next character.
 */
#include "tty/painter.h"

#include <algorithm>

#include "tty/text.h"

namespace tty {

namespace {

constexpr std::string_view kMenuClass = "#menu";
constexpr std::string_view kComboClass = "#combobox";

bool is_menu(const pm::WindowView& v) { return v.cls == kMenuClass; }

void paint_children(const pm::WindowView& parent, Canvas inside, PaintContext& ctx);

// Recurses through every descendant and paints on the unclipped screen canvas, so a combo box's
// list can reach past its parent window. paint_frame calls it after paint_children, which puts the
// lists above the controls.
void paint_dropped_lists(const pm::WindowView& parent, Canvas screen, PaintContext& ctx) {
  for (const pm::WindowView& child : parent.children) {
    if (child.cls == kComboClass && (child.dropped || (child.style & CBS_SIMPLE))) paint_dropped_list(child, screen, ctx);
    paint_dropped_lists(child, screen, ctx);
  }
}

// Each child gets a canvas clipped to its own cells, and its children are painted inside that
// canvas. A combo box's children are not recursed into here.
void paint_children(const pm::WindowView& parent, Canvas inside, PaintContext& ctx) {
  for (const pm::WindowView& child : parent.children) {
    if (is_menu(child)) continue;  // menus float: painted after everything else of their window
    Canvas own = inside.clipped(child.cells);
    paint_control(child, own, ctx);
    if (!child.children.empty() && child.cls != kComboClass) paint_children(child, own, ctx);
  }
}

// Example: cells at col 10, width 20, with a 2-column icon mark. The title starts at col 13 and
// may use up to 17 columns.
void paint_minimised(const pm::WindowView& top, Canvas screen, PaintContext& ctx) {
  Attr attr = ctx.theme[top.active ? Role::TitleActive : Role::TitleInactive];
  const pm::CellRect& r = top.cells;
  screen.fill(pm::CellRect{r.col, r.row, r.width, 1}, U' ', attr);
  int col = r.col;
  if (!top.icon_mark.empty()) col += screen.text(col, r.row, top.icon_mark, attr, r.width) + 1;
  screen.text(col, r.row, top.text, attr, r.col + r.width - col);
}

void paint_frame(const pm::WindowView& top, Canvas screen, PaintContext& ctx) {
  const Theme& th = ctx.theme;
  pm::FrameLayout L = pm::frame_layout(top.cells, top.frame_flags);
  const pm::CellRect& o = L.outer;
  Attr window = th[Role::Window];
  Attr border = th[top.active ? Role::BorderActive : Role::Border];
  screen.fill(o, U' ', window);
  int left = o.col, right = o.col + o.width - 1, topr = o.row, bottom = o.row + o.height - 1;
  // Sides exist only when the client area leaves a free column at both the left and the right
  // edge. Corners are drawn only where there are sides.
  bool has_sides = L.client.col > left && L.client.col + L.client.width - 1 < right;
  bool has_bottom = L.client.row + L.client.height - 1 < bottom;
  bool has_title = (top.frame_flags & FCF_TITLEBAR) != 0;
  if (has_sides) {
    for (int row = topr + 1; row < bottom; ++row) {
      screen.put(left, row, U'│', border);
      screen.put(right, row, U'│', border);
    }
  }
  if (has_bottom) {
    for (int col = left + 1; col < right; ++col) screen.put(col, bottom, U'─', border);
    screen.put(left, bottom, has_sides ? U'└' : U'─', border);
    screen.put(right, bottom, has_sides ? U'┘' : U'─', border);
  }
  if (L.client.row > topr) {
    if (has_title) {
      Attr title = th[top.active ? Role::TitleActive : Role::TitleInactive];
      screen.fill(pm::CellRect{left, topr, o.width, 1}, U' ', title);
      if (top.frame_flags & FCF_SYSMENU) {
        // The system-menu box shows the window's icon, as the platform draws it there.
        std::string box = "[≡]";
        // A one-column icon is bracketed, as in "[x]". A wider icon fills the box bare.
        if (!top.icon_mark.empty()) box = text_width(top.icon_mark) == 1 ? "[" + top.icon_mark + "]" : top.icon_mark;
        screen.text(L.sysmenu.col, topr, box, title, L.sysmenu.width);
      }
      if (top.frame_flags & FCF_MINBUTTON) screen.text(L.minimise.col, topr, "[_]", title, L.minimise.width);
      // Without a box the title may use that box's place.
      int first = (top.frame_flags & FCF_SYSMENU) ? L.title.col : left + 1;
      int end = (top.frame_flags & FCF_MINBUTTON) ? L.title.col + L.title.width : right;
      // Two columns are kept back as a space on each side of the title. Example: first 2, end 22,
      // so avail is 18; a 10-wide title then starts at col 2+1+4 = 7.
      int avail = end - first - 2;
      if (avail > 0) {
        int w = std::min(text_width(top.text), avail);
        int col = first + 1 + (avail - w) / 2;
        screen.text(col, topr, top.text, title, w);
      }
    } else {
      for (int col = left + 1; col < right; ++col) screen.put(col, topr, U'─', border);
      screen.put(left, topr, has_sides ? U'┌' : U'─', border);
      screen.put(right, topr, has_sides ? U'┐' : U'─', border);
    }
  }
  Canvas client = screen.clipped(L.client);
  paint_children(top, client, ctx);
  paint_dropped_lists(top, screen, ctx);
  for (const pm::WindowView& child : top.children)
    if (is_menu(child)) paint_menu(child, screen, ctx);
}

}  // namespace

// Only a top-level window that is neither minimised nor a menu covers its outer frame rectangle.
// Every other window covers just its cells.
pm::CellRect window_area(const pm::WindowView& window, bool top_level) {
  if (!top_level || window.minimised || is_menu(window)) return window.cells;
  return pm::frame_layout(window.cells, window.frame_flags).outer;
}

// Removes only the first '~', and only when it is not the last byte. "~~x" becomes "~x", and "ab~"
// stays "ab~".
std::string label_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool marked = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '~' && !marked && i + 1 < text.size()) {
      marked = true;
      continue;
    }
    out += text[i];
  }
  return out;
}

int label_width(std::string_view text) { return text_width(label_text(text)); }

// Matches label_text. The whole next UTF-8 character after the first '~' is the marked letter, and
// it gets the mnemonic attribute only when mark is set. Returns the columns drawn, each piece
// limited by the columns that remain.
int draw_label(Canvas& canvas, int col, int row, std::string_view text, Attr attr, const Theme& theme, int max_cols,
               bool mark) {
  size_t tilde = text.find('~');
  if (tilde == std::string_view::npos || tilde + 1 >= text.size()) return canvas.text(col, row, text, attr, max_cols);
  int used = canvas.text(col, row, text.substr(0, tilde), attr, max_cols);
  std::string_view rest = text.substr(tilde + 1);
  std::string_view letter_start = rest;
  next_char(rest);
  std::string_view letter = letter_start.substr(0, letter_start.size() - rest.size());
  used += canvas.text(col + used, row, letter, mark ? theme.mnemonic(attr) : attr, max_cols - used);
  used += canvas.text(col + used, row, rest, attr, max_cols - used);
  return used;
}

PaintResult paint_screen(const pm::ScreenView& screen, Grid& grid, const Theme& theme) {
  PaintResult result;
  // The grid is resized only when its size differs, but it is cleared on every paint.
  if (grid.cols() != screen.size.cols || grid.rows() != screen.size.rows)
    grid.resize(screen.size.cols, screen.size.rows);
  grid.clear(theme[Role::Desktop]);
  Canvas whole(grid, pm::CellRect{0, 0, grid.cols(), grid.rows()});
  for (const pm::WindowView& top : screen.tops) {
    PaintResult before = result;
    PaintContext ctx{theme, result, top.active};
    if (is_menu(top)) {
      paint_menu(top, whole, ctx);
    } else if (top.minimised) {
      paint_minimised(top, whole, ctx);
    } else {
      paint_frame(top, whole, ctx);
    }
    // A window painted over the field with the cursor hides the cursor too.
    bool same = before.cursor && result.cursor && before.cursor_col == result.cursor_col &&
                before.cursor_row == result.cursor_row;
    // The cursor is hidden only when this window left the cursor where it was, so the cursor
    // belongs to a window below, and the cursor cell lies in this window's area.
    if (same && window_area(top, true).contains(result.cursor_col, result.cursor_row))
      result.cursor = false;
  }
  return result;
}

}  // namespace tty
