// The cell grid every painter draws into and the terminal flush reads: characters with their
// attributes, wide characters over two cells, clipping, and the rows that differ between two grids.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pm/driver.h"

namespace tty {

// Colours are the 16 terminal colours; kDefaultColour leaves the terminal's own.
enum Colour : uint8_t {
  kBlack, kRed, kGreen, kYellow, kBlue, kMagenta, kCyan, kWhite,
  kGrey, kBrightRed, kBrightGreen, kBrightYellow, kBrightBlue, kBrightMagenta, kBrightCyan, kBrightWhite,
  kDefaultColour = 255
};

enum AttrFlag : uint8_t { kBold = 1, kUnderline = 2, kReverse = 4, kDim = 8 };

struct Attr {
  uint8_t fg = kDefaultColour;
  uint8_t bg = kDefaultColour;
  uint8_t flags = 0;
  bool operator==(const Attr&) const = default;
};

struct Cell {
  char32_t ch = U' ';
  char32_t mark = 0;    // one combining mark riding on the character
  uint8_t width = 1;    // 2: a wide character's first half; 0: its second half
  Attr attr;
  bool operator==(const Cell&) const = default;
};

// Columns [first, last] of a row that differ; first > last when none do.
struct RowDamage {
  int first = 0, last = -1;
  bool empty() const { return first > last; }
};

class Grid {
 public:
  Grid() = default;
  Grid(int cols, int rows) { resize(cols, rows); }

  void resize(int cols, int rows);
  void clear(Attr attr = {});
  int cols() const noexcept { return cols_; }
  int rows() const noexcept { return rows_; }
  bool inside(int col, int row) const noexcept { return col >= 0 && row >= 0 && col < cols_ && row < rows_; }
  const Cell& at(int col, int row) const { return cells_[static_cast<size_t>(row) * cols_ + col]; }

  // Sets one cell, keeping wide characters whole: overwriting either half of one blanks the other.
  void set(int col, int row, char32_t ch, Attr attr, int width = 1);
  void add_mark(int col, int row, char32_t mark);
  void set_attr(int col, int row, Attr attr);

  RowDamage diff_row(const Grid& other, int row) const;

  // The rows inside `area` as UTF-8 lines joined by "\n", trailing blanks of each line removed.
  std::string text(const pm::CellRect& area) const;
  std::string text() const { return text(pm::CellRect{0, 0, cols_, rows_}); }

 private:
  Cell& cell(int col, int row) { return cells_[static_cast<size_t>(row) * cols_ + col]; }
  int cols_ = 0, rows_ = 0;
  std::vector<Cell> cells_;
};

// A grid seen through a clipping rectangle: everything painted outside it is dropped.
class Canvas {
 public:
  Canvas(Grid& grid, const pm::CellRect& clip);
  Canvas clipped(const pm::CellRect& area) const;  // the intersection with `area`
  const pm::CellRect& clip() const noexcept { return clip_; }
  bool visible(int col, int row) const noexcept { return clip_.contains(col, row) && grid_->inside(col, row); }
  Grid& grid() const noexcept { return *grid_; }

  void put(int col, int row, char32_t ch, Attr attr);
  // Writes `text` from `col` on, at most `max_cols` columns; answers the columns used. Controls
  // and malformed bytes show as replacement characters; a wide character that would straddle
  // `max_cols` is left out.
  int text(int col, int row, std::string_view text, Attr attr, int max_cols);
  void fill(const pm::CellRect& area, char32_t ch, Attr attr);
  void recolour(const pm::CellRect& area, Attr attr);  // keeps the characters

 private:
  Grid* grid_;
  pm::CellRect clip_;
};

pm::CellRect intersect(const pm::CellRect& a, const pm::CellRect& b);

}  // namespace tty
