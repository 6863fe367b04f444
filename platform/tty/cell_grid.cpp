/*
 * Stores the screen as a row-major vector of cells, where a wide character is a pair of cells: a
 * first half of width 2 followed by a second half of width 0. Writes of single cells go through
 * Grid::set, which repairs any pair a write breaks. Canvas drops every write that falls outside
 * its clip rectangle or the grid before it reaches the grid. diff_row compares two equally sized
 * grids row by row and widens the damage so that both halves of a pair are sent together.
 */
#include "tty/cell_grid.h"

#include <algorithm>

#include "tty/text.h"

namespace tty {

void Grid::resize(int cols, int rows) {
  // Negative sizes become zero, so cols_ * rows_ is never negative; assign discards every old cell
  // and leaves each one a default blank.
  cols_ = std::max(cols, 0);
  rows_ = std::max(rows, 0);
  cells_.assign(static_cast<size_t>(cols_) * rows_, Cell{});
}

// Every cell becomes a width-1 blank, so no wide pair survives a clear.
void Grid::clear(Attr attr) { std::fill(cells_.begin(), cells_.end(), Cell{U' ', 0, 1, attr}); }

void Grid::set(int col, int row, char32_t ch, Attr attr, int width) {
  if (!inside(col, row)) return;
  // A wide character needs a second column. At the last column (col 79 of 80) it is written as a
  // single blank instead.
  if (width == 2 && col + 1 >= cols_) width = 1, ch = U' ';
  Cell& c = cell(col, row);
  // Overwriting a second half orphans the first half to its left, which is blanked but keeps its
  // attribute.
  if (c.width == 0 && col > 0) cell(col - 1, row) = Cell{U' ', 0, 1, cell(col - 1, row).attr};
  // Overwriting a first half likewise blanks its orphaned second half to the right.
  if (c.width == 2 && col + 1 < cols_) cell(col + 1, row) = Cell{U' ', 0, 1, cell(col + 1, row).attr};
  c = Cell{ch, 0, static_cast<uint8_t>(width), attr};
  // The right neighbour becomes this character's second half. If that neighbour was itself the
  // first half of another wide character, that character's second half at col + 2 is blanked
  // first.
  if (width == 2) {
    Cell& second = cell(col + 1, row);
    if (second.width == 2 && col + 2 < cols_) cell(col + 2, row) = Cell{U' ', 0, 1, cell(col + 2, row).attr};
    second = Cell{U' ', 0, 0, attr};
  }
}

void Grid::add_mark(int col, int row, char32_t mark) {
  if (!inside(col, row)) return;
  Cell& c = cell(col, row);
  // A mark aimed at a second half goes to the first half at col - 1. A cell keeps only its first
  // mark, and later ones are dropped.
  if (c.width == 0 && col > 0) {
    cell(col - 1, row).mark = mark;
  } else if (c.mark == 0) {
    c.mark = mark;
  }
}

void Grid::set_attr(int col, int row, Attr attr) {
  if (!inside(col, row)) return;
  cell(col, row).attr = attr;
}

RowDamage Grid::diff_row(const Grid& other, int row) const {
  RowDamage d;
  // A row outside the grid reports no damage. Grids of different sizes cannot be compared cell by
  // cell, so a valid row is then damaged across its full width.
  if (row < 0 || row >= rows_ || other.cols_ != cols_ || other.rows_ != rows_) {
    if (row >= 0 && row < rows_) d.first = 0, d.last = cols_ - 1;
    return d;
  }
  const Cell* a = &cells_[static_cast<size_t>(row) * cols_];
  const Cell* b = &other.cells_[static_cast<size_t>(row) * cols_];
  // first ends at the leftmost differing column; if it reaches cols_, the rows are equal and the
  // default empty range is returned.
  int first = 0;
  while (first < cols_ && a[first] == b[first]) ++first;
  if (first == cols_) return d;
  int last = cols_ - 1;
  while (last > first && a[last] == b[last]) --last;
  // A wide character and its second half travel together.
  if (first > 0 && (a[first].width == 0 || b[first].width == 0)) --first;
  // Example: if only column 4 differs and it is a second half in either grid, first drops to 3. A
  // differing first half at the right end pulls in the column after it the same way.
  if (last + 1 < cols_ && (a[last].width == 2 || b[last].width == 2)) ++last;
  d.first = first;
  d.last = last;
  return d;
}

std::string Grid::text(const pm::CellRect& area) const {
  // The area is clipped to the grid first, so an area wholly outside the grid yields an empty
  // string.
  pm::CellRect r = intersect(area, pm::CellRect{0, 0, cols_, rows_});
  std::string out;
  if (r.width <= 0 || r.height <= 0) return out;
  for (int row = r.row; row < r.row + r.height; ++row) {
    std::string line;
    for (int col = r.col; col < r.col + r.width; ++col) {
      const Cell& c = at(col, row);
      if (c.width == 0) {
        if (col == r.col) line += ' ';  // the area cuts a wide character in half
        continue;
      }
      // A first half whose second half lies past the area's right edge is shown as a blank, not as
      // a whole wide character.
      if (c.width == 2 && col + 1 >= r.col + r.width) {
        line += ' ';
        continue;
      }
      append_utf8(line, c.ch);
      if (c.mark) append_utf8(line, c.mark);
    }
    // For an all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    // Lines are joined with no trailing newline, and blank lines still take their place.
    if (row > r.row) out += '\n';
    out += line;
  }
  return out;
}

pm::CellRect intersect(const pm::CellRect& a, const pm::CellRect& b) {
  int left = std::max(a.col, b.col), top = std::max(a.row, b.row);
  // Example: {0,0,10,5} and {8,3,10,10} give left 8, top 3, right 10, bottom 5, so the result is
  // {8,3,2,2}.
  int right = std::min(a.col + a.width, b.col + b.width), bottom = std::min(a.row + a.height, b.row + b.height);
  // CellRect is never empty by its contract, so an empty intersection is said with zero sizes here.
  pm::CellRect r;
  r.col = left;
  r.row = top;
  // Disjoint rectangles keep the corner but get zero size: {0,0,4,4} and {10,10,2,2} give
  // {10,10,0,0}.
  r.width = std::max(0, right - left);
  r.height = std::max(0, bottom - top);
  return r;
}

// The clip is reduced to the grid bounds once, here, so later clipping by clip_ never reaches past
// the grid.
Canvas::Canvas(Grid& grid, const pm::CellRect& clip)
    : grid_(&grid), clip_(intersect(clip, pm::CellRect{0, 0, grid.cols(), grid.rows()})) {}

Canvas Canvas::clipped(const pm::CellRect& area) const {
  Canvas c = *this;
  // The copy points at the same grid. Because the clip is intersected, a nested canvas can only
  // narrow it, never widen it.
  c.clip_ = intersect(clip_, area);
  return c;
}

void Canvas::put(int col, int row, char32_t ch, Attr attr) {
  // Always written as a single-column cell, so put cannot start a wide pair.
  if (visible(col, row)) grid_->set(col, row, printable(ch), attr, 1);
}

int Canvas::text(int col, int row, std::string_view text, Attr attr, int max_cols) {
  int used = 0;
  // Columns are counted even for characters that are clipped away, so text that starts off the
  // visible area still lands at its proper columns.
  while (!text.empty() && used < max_cols) {
    char32_t c = next_char(text);
    int w = char_width(c);
    if (w < 0) c = kReplacement, w = 1;
    if (w == 0) {
      // A zero-width mark rides on the cell written just before it. A mark at the very start has
      // no base and is dropped.
      if (used > 0 && visible(col + used - 1, row)) grid_->add_mark(col + used - 1, row, c);
      continue;
    }
    if (used + w > max_cols) break;
    if (w == 2 && !(visible(col + used, row) && visible(col + used + 1, row))) {
      // Half of a wide character cannot be shown: blank what is visible of it.
      for (int i = 0; i < 2; ++i) put(col + used + i, row, U' ', attr);
    } else if (visible(col + used, row)) {
      grid_->set(col + used, row, c, attr, w);
    }
    // used grows by the full width even when nothing was drawn; this is the count returned.
    used += w;
  }
  return used;
}

void Canvas::fill(const pm::CellRect& area, char32_t ch, Attr attr) {
  pm::CellRect r = intersect(area, clip_);
  for (int row = r.row; row < r.row + r.height; ++row)
    for (int col = r.col; col < r.col + r.width; ++col) put(col, row, ch, attr);
}

void Canvas::recolour(const pm::CellRect& area, Attr attr) {
  pm::CellRect r = intersect(area, clip_);
  // Only attributes change here, so wide pairs and marks are left as they are.
  for (int row = r.row; row < r.row + r.height; ++row)
    for (int col = r.col; col < r.col + r.width; ++col)
      if (grid_->inside(col, row)) grid_->set_attr(col, row, attr);
}

}  // namespace tty
