/*
 * Paints buttons, static texts, entry fields, list boxes, combo boxes, sliders and menus from a
 * WindowView snapshot into a Canvas, taking attributes from the theme and, where the theme has
 * colour, from presentation colours the program set. paint_control picks a painter by class name
 * and paints nothing for any other class. Fields and list rows decode their UTF-8 into glyphs and
 * draw them with draw_glyphs, so scrolling, selection and clipping work per glyph. An entry field
 * or combo field reports its cursor cell through ctx.result. A combo's dropped list is painted
 * separately by paint_dropped_list.
 */
#include <algorithm>
#include <functional>
#include <vector>

#include "tty/painter.h"
#include "tty/text.h"

namespace tty {

namespace {

// Upper middle row: height 1 gives r.row, while heights 3 and 4 both give r.row + 1.
int mid_row(const pm::CellRect& r) { return r.row + (r.height - 1) / 2; }

// Presentation colours a program set on the control win over the theme where there is colour.
Attr with_colours(Attr attr, const pm::WindowView& v, const Theme& th, ULONG fg_id, ULONG bg_id) {
  // A theme without colour ignores presentation colours entirely.
  if (!th.colour) return attr;
  if (auto it = v.colours.find(fg_id); it != v.colours.end()) attr.fg = nearest_colour(it->second);
  if (auto it = v.colours.find(bg_id); it != v.colours.end()) attr.bg = nearest_colour(it->second);
  return attr;
}

struct Glyph {
  char32_t ch;
  int width;
};

// The whole text is decoded up front. Combining marks stay as width-0 glyphs, and undecodable or
// control characters become one-column replacements.
std::vector<Glyph> glyphs(std::string_view text) {
  std::vector<Glyph> out;
  while (!text.empty()) {
    char32_t c = next_char(text);
    int w = char_width(c);
    if (w < 0) c = kReplacement, w = 1;
    out.push_back({c, w});
  }
  return out;
}

// Draws glyphs from `first` on into `cols` columns; a wide glyph that does not fit becomes a blank.
void draw_glyphs(Canvas& cv, int col, int row, const std::vector<Glyph>& g, size_t first, int cols,
                 const std::function<Attr(size_t)>& attr_of) {
  // Unlike Canvas::text, a wide glyph cut by the right edge leaves one blank and ends the line,
  // and a wide glyph only partly visible is not drawn at all. attr_of receives the glyph index, so
  // callers can colour a selection glyph by glyph.
  int used = 0;
  for (size_t i = first; i < g.size() && used < cols; ++i) {
    if (g[i].width == 0) {
      if (used > 0 && cv.visible(col + used - 1, row)) cv.grid().add_mark(col + used - 1, row, g[i].ch);
      continue;
    }
    if (used + g[i].width > cols) {
      cv.put(col + used, row, U' ', attr_of(i));
      break;
    }
    if (g[i].width == 2) {
      if (cv.visible(col + used, row) && cv.visible(col + used + 1, row))
        cv.grid().set(col + used, row, g[i].ch, attr_of(i), 2);
    } else {
      cv.put(col + used, row, g[i].ch, attr_of(i));
    }
    used += g[i].width;
  }
}

void paint_button(const pm::WindowView& v, Canvas& cv, PaintContext& ctx) {
  const Theme& th = ctx.theme;
  const pm::CellRect& r = v.cells;
  // The control's single text row comes from pm::button_row.
  int row = pm::button_row(r).row;
  ULONG kind = v.style & BS_PRIMARYSTYLES;
  Attr text_attr = with_colours(th[v.enabled ? Role::Text : Role::TextDisabled], v, th, PP_FOREGROUNDCOLOR,
                                PP_BACKGROUNDCOLOR);
  if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) {
    bool radio = kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
    // A radio button shows (*) for any nonzero check, while a check box tells 1 ([x]) from 2 ([-])
    // and shows every other value as empty.
    const char* box = radio ? (v.check ? "(*)" : "( )") : (v.check == 1 ? "[x]" : v.check == 2 ? "[-]" : "[ ]");
    cv.text(r.col, row, box, text_attr, r.width);
    Attr label = v.focused && v.enabled ? th[Role::Focus] : text_attr;
    // One blank parts box and label; a label that begins with its own blank brings it along, so
    // " Verify" keeps its last letter in a box sized for the text alone.
    int at = !v.text.empty() && v.text[0] == ' ' ? 3 : 4;
    draw_label(cv, r.col + at, row, v.text, label, th, r.width - at, v.enabled);
    return;
  }
  int inner = label_width(v.text);
  // A borderless button draws only its label, centred and no wider than the control.
  if (v.style & BS_NOBORDER) {
    Attr attr = v.focused && v.enabled ? th[Role::Focus] : text_attr;
    int w = std::min(inner, r.width);
    draw_label(cv, r.col + (r.width - w) / 2, row, v.text, attr, th, w, v.enabled);
    return;
  }
  Role role = !v.enabled ? Role::ButtonDisabled : v.focused ? Role::ButtonFocused : Role::Button;
  Attr attr = with_colours(th[role], v, th, PP_FOREGROUNDCOLOR, PP_BACKGROUNDCOLOR);
  cv.fill(pm::CellRect{r.col, row, r.width, 1}, U' ', attr);
  bool is_default = v.is_default || (v.style & BS_DEFAULT);
  // Default buttons use angle brackets in place of square ones; a one-column button gets no
  // brackets.
  if (r.width >= 2) {
    cv.put(r.col, row, is_default ? U'<' : U'[', attr);
    cv.put(r.col + r.width - 1, row, is_default ? U'>' : U']', attr);
  }
  // The label is centred between the brackets: width 10 and a label of 4 give room 8 and start at
  // r.col + 3.
  int room = std::max(0, r.width - 2);
  int w = std::min(inner, room);
  draw_label(cv, r.col + 1 + (room - w) / 2, row, v.text, attr, th, w, v.enabled);
}

// Splits on single spaces and newlines, and greedily fills lines of at most width columns.
// Example, width 10, "hello big world": "hello big" is 9 columns and "world" would make 15, so it
// starts a new line. A word wider than width is kept whole on a line of its own.
std::vector<std::string> wrap_words(std::string_view text, int width) {
  std::vector<std::string> lines;
  std::string line;
  int line_w = 0;
  size_t i = 0;
  // Going up to text.size() inclusive lets the last word, which has no separator after it, be
  // placed too.
  while (i <= text.size()) {
    size_t end = text.find_first_of(" \n", i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(i, end - i);
    int ww = text_width(word);
    if (line_w > 0 && line_w + 1 + ww > width) {
      lines.push_back(line);
      line.clear();
      line_w = 0;
    }
    if (line_w > 0) line += ' ', ++line_w;
    line += word;
    line_w += ww;
    // A newline closes the line even when it is empty, so blank lines are kept. Empty text yields
    // no lines.
    if (end < text.size() && text[end] == '\n') {
      lines.push_back(line);
      line.clear();
      line_w = 0;
    }
    i = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void paint_static(const pm::WindowView& v, Canvas& cv, PaintContext& ctx) {
  const Theme& th = ctx.theme;
  const pm::CellRect& r = v.cells;
  // The low four bits of the style select the static's kind.
  ULONG kind = v.style & 0x000F;
  Attr attr = with_colours(th[v.enabled ? Role::Text : Role::TextDisabled], v, th, PP_FOREGROUNDCOLOR,
                           PP_BACKGROUNDCOLOR);
  if (kind == SS_GROUPBOX) {
    int right = r.col + r.width - 1, bottom = r.row + r.height - 1;
    // A box of fewer than three rows has no row inside its borders, and what it groups lies on
    // its second row: it is drawn as a titled rule over that row instead.
    bool boxed = r.height >= 3;
    if (boxed) {
      for (int col = r.col + 1; col < right; ++col) cv.put(col, bottom, U'─', attr);
      for (int row = r.row + 1; row < bottom; ++row) cv.put(r.col, row, U'│', attr), cv.put(right, row, U'│', attr);
      cv.put(r.col, bottom, U'└', attr);
      cv.put(right, bottom, U'┘', attr);
    }
    for (int col = r.col + 1; col < right; ++col) cv.put(col, r.row, U'─', attr);
    cv.put(r.col, r.row, boxed ? U'┌' : U'─', attr);
    cv.put(right, r.row, boxed ? U'┐' : U'─', attr);
    // The title sits at r.col + 2 as a blank, the label and a blank, with the label limited to
    // width - 5. Example, width 10: the label takes at most columns 3 to 7 and the closing blank
    // column 8, so the corner at column 9 stays.
    if (!v.text.empty() && r.width > 4) {
      int used = cv.text(r.col + 2, r.row, " ", attr, 1);
      used += draw_label(cv, r.col + 2 + used, r.row, v.text, attr, th, r.width - 5, false);
      cv.text(r.col + 2 + used, r.row, " ", attr, 1);
    }
    return;
  }
  if (kind == SS_ICON) {
    // An icon whose picture is known is drawn as a small tile around its mark.
    Attr icon = th[Role::Icon];
    // Without an icon mark the text is drawn plainly, as is a mark too wide for a tile.
    std::string mark = !v.icon_mark.empty() ? v.icon_mark : v.text;
    int inner = std::max(1, text_width(mark));
    if (v.icon_mark.empty() || r.width < inner + 2) {
      cv.text(r.col, r.row, mark, icon, r.width);
      return;
    }
    // right is the tile's right border, just past the mark's inner columns.
    int right = r.col + inner + 1;
    if (r.height >= 3) {
      cv.put(r.col, r.row, U'╔', icon), cv.put(right, r.row, U'╗', icon);
      for (int c = r.col + 1; c < right; ++c) cv.put(c, r.row, U'═', icon), cv.put(c, r.row + 2, U'═', icon);
      cv.put(r.col, r.row + 1, U'║', icon), cv.put(right, r.row + 1, U'║', icon);
      cv.put(r.col, r.row + 2, U'╚', icon), cv.put(right, r.row + 2, U'╝', icon);
      cv.text(r.col + 1, r.row + 1, mark, icon, inner);
    } else if (r.height == 2) {
      cv.put(r.col, r.row, U'╔', icon), cv.put(right, r.row, U'╗', icon);
      cv.text(r.col + 1, r.row, mark, icon, inner);
      cv.put(r.col, r.row + 1, U'╚', icon), cv.put(right, r.row + 1, U'╝', icon);
      for (int c = r.col + 1; c < right; ++c) cv.put(c, r.row + 1, U'═', icon);
    } else {
      cv.put(r.col, r.row, U'[', icon), cv.put(right, r.row, U']', icon);
      cv.text(r.col + 1, r.row, mark, icon, inner);
    }
    return;
  }
  cv.fill(r, U' ', attr);
  bool mnemonic = (v.style & DT_MNEMONIC) != 0;
  std::vector<std::string> lines;
  if (v.style & DT_WORDBREAK) {
    lines = wrap_words(mnemonic ? v.text : v.text, r.width);
  } else {
    std::string_view t = v.text;
    // Without word breaking only the text before the first newline is shown.
    lines.emplace_back(t.substr(0, t.find('\n')));
  }
  // Lines beyond the height are dropped. Example: height 5, two lines and DT_VCENTER give
  // first_row r.row + 1.
  int n = std::min<int>(static_cast<int>(lines.size()), r.height);
  int first_row = r.row;
  if (v.style & DT_VCENTER) first_row = r.row + (r.height - n) / 2;
  // DT_BOTTOM is applied after DT_VCENTER and so wins when both are set; DT_RIGHT likewise wins
  // over DT_CENTER.
  if (v.style & DT_BOTTOM) first_row = r.row + r.height - n;
  for (int i = 0; i < n; ++i) {
    const std::string& line = lines[i];
    int w = std::min(mnemonic ? label_width(line) : text_width(line), r.width);
    int col = r.col;
    if (v.style & DT_CENTER) col = r.col + (r.width - w) / 2;
    if (v.style & DT_RIGHT) col = r.col + r.width - w;
    if (mnemonic)
      draw_label(cv, col, first_row + i, line, attr, th, w, v.enabled);
    else
      cv.text(col, first_row + i, line, attr, w);
  }
}

// The one-line text of an entry field or a combo box's field, scrolled so the cursor shows.
void paint_field(const pm::WindowView& v, Canvas& cv, PaintContext& ctx, int col, int row, int width, bool editable) {
  const Theme& th = ctx.theme;
  if (width <= 0) return;
  bool read_only = !editable || (v.style & ES_READONLY);
  Role role = !v.enabled ? Role::TextDisabled : read_only ? Role::FieldReadOnly : Role::Field;
  Attr attr = with_colours(th[role], v, th, PP_FOREGROUNDCOLOR, PP_BACKGROUNDCOLOR);
  cv.fill(pm::CellRect{col, row, width, 1}, U' ', attr);
  std::vector<Glyph> g = glyphs(v.text);
  // A password field shows each glyph, combining marks included, as one star, so cursor and scroll
  // arithmetic use the star widths.
  if (editable && (v.style & ES_UNREADABLE))
    for (Glyph& x : g) x = {U'*', 1};
  const int n = static_cast<int>(g.size());
  // Columns used by glyphs [a, b); out-of-range indices are clamped, so callers may pass ends
  // freely.
  auto cols_between = [&](int a, int b) {
    int w = 0;
    for (int i = std::max(a, 0); i < std::min(b, n); ++i) w += g[i].width;
    return w;
  };
  int total = cols_between(0, n);
  int cursor = std::clamp(v.cursor_pos, 0, n);
  int start = std::clamp(v.first_visible, 0, n);
  bool right = (v.style & ES_RIGHT) != 0;
  if (right && start == 0 && total > width) {
    // A right-aligned field shows the end of a text too long for it.
    start = n;
    while (start > 0 && cols_between(start - 1, n) <= width) --start;
  }
  bool show_cursor = v.focused && v.enabled && ctx.window_active && !read_only;
  if (v.focused) {
    // The start is pulled back to a cursor left of it, then advanced until the cursor cell lies
    // inside the field. Example: width 5, start 0, cursor 7 ends with start 3 and the cursor in
    // the field's last column.
    if (cursor < start) start = cursor;
    while (start < cursor && cols_between(start, cursor) >= width) ++start;
  }
  int shown = cols_between(start, n);
  int x = col;
  // Right or centre alignment applies only when the text is unscrolled and shorter than the field.
  if (right && start == 0 && shown < width) x = col + width - shown;
  if ((v.style & ES_CENTER) && start == 0 && shown < width) x = col + (width - shown) / 2;
  // Selection ends may come in either order; a selection is drawn only while the field has focus.
  int sel_a = std::min(v.sel_first, v.sel_last), sel_b = std::max(v.sel_first, v.sel_last);
  bool has_sel = v.focused && sel_b > sel_a;
  Attr sel = th[Role::FieldSelection];
  draw_glyphs(cv, x, row, g, static_cast<size_t>(start), col + width - x,
              [&](size_t i) { return has_sel && static_cast<int>(i) >= sel_a && static_cast<int>(i) < sel_b ? sel : attr; });
  if (show_cursor) {
    int cx = x + cols_between(start, cursor);
    // The cursor is reported only when its cell is inside the field and visible through the clip.
    if (cx < col + width && cv.visible(cx, row)) {
      ctx.result.cursor = true;
      ctx.result.cursor_col = cx;
      ctx.result.cursor_row = row;
    }
  }
}

void paint_entry(const pm::WindowView& v, Canvas& cv, PaintContext& ctx) {
  // An entry field draws on the middle row of its cells, using every column.
  paint_field(v, cv, ctx, v.cells.col, mid_row(v.cells), v.cells.width, true);
}

// Item rows of a list box, or of a combo box's list, inside `area`.
void paint_items(const pm::WindowView& v, Canvas& cv, PaintContext& ctx, const pm::CellRect& area) {
  const Theme& th = ctx.theme;
  Attr base = with_colours(th[Role::List], v, th, PP_FOREGROUNDCOLOR, PP_BACKGROUNDCOLOR);
  // A disabled list keeps the list background but takes the disabled foreground and adds the
  // disabled flags.
  if (!v.enabled) base.fg = th[Role::TextDisabled].fg, base.flags |= th[Role::TextDisabled].flags;
  Attr selected = with_colours(th[Role::ListSelected], v, th, PP_HILITEFOREGROUNDCOLOR, PP_HILITEBACKGROUNDCOLOR);
  cv.fill(area, U' ', base);
  if (area.width <= 0 || area.height <= 0) return;
  int visible_rows = area.height;
  // The scroll column is shown only when the list is wider than two columns and there are more
  // items than rows or it is already scrolled.
  bool scrollbar = area.width > 2 && (v.item_count > visible_rows || v.top_index > 0);
  int text_cols = area.width - (scrollbar ? 1 : 0);
  int n = std::min<int>(static_cast<int>(v.rows.size()), visible_rows);
  for (int i = 0; i < n; ++i) {
    const pm::ListRowView& item = v.rows[i];
    int row = area.row + i;
    Attr attr = item.selected ? selected : base;
    // v.rows starts at top_index, so row i is item top_index + i.
    if (v.focused && v.top_index + i == v.cursor_index) attr = th.cursor_row(attr);
    cv.fill(pm::CellRect{area.col, row, text_cols, 1}, U' ', attr);
    std::vector<Glyph> g = glyphs(item.text);
    size_t first = 0;
    int skipped = 0;
    while (first < g.size() && skipped < v.hscroll) skipped += g[first++].width;
    // A wide character cut by the scroll position leaves a blank where its second half was.
    int lead = skipped > v.hscroll ? 1 : 0;
    draw_glyphs(cv, area.col + lead, row, g, first, text_cols - lead, [&](size_t) { return attr; });
  }
  if (scrollbar) {
    Attr bar = th[Role::ScrollBar];
    int col = area.col + area.width - 1;
    for (int row = area.row; row < area.row + visible_rows; ++row) cv.put(col, row, U'░', bar);
    // With fewer than three rows there is no room for arrows, and the column stays all shade.
    if (visible_rows >= 3) {
      cv.put(col, area.row, U'▲', bar);
      cv.put(col, area.row + visible_rows - 1, U'▼', bar);
      int track = visible_rows - 2;
      int count = std::max<int32_t>(v.item_count, 1);
      // Example: 10 rows give track 8; with 100 items and top_index 50 the thumb is 50 * 8 / 100 =
      // 4, at area.row + 5. The 64-bit product keeps large counts from overflowing.
      int thumb = std::clamp(static_cast<int>(static_cast<int64_t>(v.top_index) * track / count), 0, track - 1);
      cv.put(col, area.row + 1 + thumb, U'█', bar);
    }
  }
}

void paint_list(const pm::WindowView& v, Canvas& cv, PaintContext& ctx) {
  const pm::CellRect& r = v.cells;
  // Without a horizontal bar, or when too narrow for its arrows, the items take every row.
  if (!pm::has_hscroll_bar(v.style, r.height) || r.width < 3) return paint_items(v, cv, ctx, r);
  paint_items(v, cv, ctx, pm::CellRect{r.col, r.row, r.width, r.height - 1});
  // The horizontal scroll bar, its thumb placed by how far the widest row shown is scrolled.
  Attr bar = ctx.theme[Role::ScrollBar];
  int row = r.row + r.height - 1;
  int widest = 0;
  // Only the rows handed in are measured, so the thumb follows the widest row shown.
  for (const pm::ListRowView& item : v.rows) widest = std::max(widest, text_width(item.text));
  int track = r.width - 2;
  int beyond = std::max(1, widest - (r.width - 1));
  // Example: width 12 gives track 10; widest 31 gives beyond 20; hscroll 10 puts the thumb at 10 *
  // 9 / 20 = 4.
  int thumb = std::clamp(static_cast<int>(static_cast<int64_t>(v.hscroll) * (track - 1) / beyond), 0, track - 1);
  cv.put(r.col, row, U'◄', bar);
  for (int i = 0; i < track; ++i) cv.put(r.col + 1 + i, row, i == thumb ? U'█' : U'░', bar);
  cv.put(r.col + r.width - 1, row, U'►', bar);
}

void paint_combo(const pm::WindowView& v, Canvas& cv, PaintContext& ctx) {
  const pm::CellRect& r = v.cells;
  // A drop-down list has no editable field, and a simple combo gives up no column for an arrow.
  bool editable = (v.style & CBS_DROPDOWNLIST) == 0;
  int field = r.width - ((v.style & CBS_SIMPLE) ? 0 : 1);
  paint_field(v, cv, ctx, r.col, r.row, field, editable);
  if (field < r.width) {
    Role role = !v.enabled ? Role::ButtonDisabled : v.focused && !editable ? Role::ButtonFocused : Role::Button;
    // The arrow points up while the list is dropped.
    cv.put(r.col + r.width - 1, r.row, v.dropped ? U'▲' : U'▼', ctx.theme[role]);
  }
  // A focused drop-down list is highlighted by recolouring its field, keeping the characters
  // already painted.
  if (v.focused && !editable && v.enabled) cv.recolour(pm::CellRect{r.col, r.row, field, 1}, ctx.theme[Role::Focus]);
}

void paint_slider(const pm::WindowView& v, Canvas& cv, PaintContext& ctx) {
  const Theme& th = ctx.theme;
  const pm::CellRect& r = v.cells;
  int row = mid_row(r);
  // A progress bar keeps its colours when disabled: the user reads it, never moves it.
  Attr filled = th.colour ? Attr{kBlue, kBlue, 0} : Attr{};
  Attr empty = th.colour ? Attr{kBlue, th[Role::Window].bg, 0} : Attr{};
  // The highlight background serves as both foreground and background of the filled part, so its
  // blocks read as one solid colour.
  filled = with_colours(filled, v, th, PP_HILITEBACKGROUNDCOLOR, PP_HILITEBACKGROUNDCOLOR);
  empty = with_colours(empty, v, th, PP_FOREGROUNDCOLOR, 0);
  int increments = std::max(v.slider_increments, 1);
  int value = std::clamp(v.slider_value, 0, increments);
  // Example: width 20, 100 increments and value 37 give 7 filled cells. Fewer than one increment
  // counts as one, and the value is clamped to the range.
  int cells = static_cast<int>(static_cast<int64_t>(value) * r.width / increments);
  for (int i = 0; i < r.width; ++i) cv.put(r.col + i, row, i < cells ? U'█' : U'░', i < cells ? filled : empty);
}

}  // namespace

// The canvas is taken by value, so a painter's clip stays with this call.
void paint_control(const pm::WindowView& v, Canvas canvas, PaintContext& ctx) {
  const std::string& c = v.cls;
  if (c == "#button") {
    paint_button(v, canvas, ctx);
  } else if (c == "#static") {
    paint_static(v, canvas, ctx);
  } else if (c == "#entryfield") {
    paint_entry(v, canvas, ctx);
  } else if (c == "#listbox") {
    paint_list(v, canvas, ctx);
  } else if (c == "#combobox") {
    paint_combo(v, canvas, ctx);
  } else if (c == "#slider") {
    paint_slider(v, canvas, ctx);
  }
}

void paint_dropped_list(const pm::WindowView& combo, Canvas canvas, PaintContext& ctx) {
  const pm::CellRect& r = combo.cells;
  // The combo's cells hold the field on its first row and the list below it, so with one row there
  // is no list to draw.
  if (r.height < 2) return;
  paint_items(combo, canvas, ctx, pm::CellRect{r.col, r.row + 1, r.width, r.height - 1});
}

void paint_menu(const pm::WindowView& m, Canvas canvas, PaintContext& ctx) {
  const Theme& th = ctx.theme;
  const pm::CellRect& r = m.cells;
  Attr base = th[Role::Menu];
  canvas.fill(r, U' ', base);
  int n = std::min<int>(static_cast<int>(m.rows.size()), r.height);
  for (int i = 0; i < n; ++i) {
    const pm::ListRowView& item = m.rows[i];
    int row = r.row + i;
    // A separator is a rule across the full row in the base attribute.
    if (item.separator) {
      canvas.fill(pm::CellRect{r.col, row, r.width, 1}, U'─', base);
      continue;
    }
    // v.rows starts at top_index, so item i is compared as i + top_index. A disabled item is never
    // shown selected.
    Role role = item.disabled ? Role::MenuDisabled : i + m.top_index == m.cursor_index ? Role::MenuSelected : Role::Menu;
    Attr attr = th[role];
    canvas.fill(pm::CellRect{r.col, row, r.width, 1}, U' ', attr);
    if (item.checked) canvas.put(r.col, row, U'✓', attr);
    // Column 0 holds the check mark, and the last column holds the submenu arrow when there is
    // one.
    int room = r.width - 2 - (item.submenu ? 1 : 0);
    draw_label(canvas, r.col + 1, row, item.text, attr, th, std::max(room, 0), !item.disabled);
    if (item.submenu) canvas.put(r.col + r.width - 1, row, U'►', attr);
  }
}

}  // namespace tty
