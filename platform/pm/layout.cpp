// Dialogs from templates on screens of any size. A dialog unit is a quarter of a cell across and
// an eighth of one down; a dialog that does not fit is mapped to fewer cells per axis by taking
// cells from the blank space between controls first, then from the controls with the most room
// to spare, never below what a control needs to show its text.
#include <algorithm>
#include <climits>
#include <limits>

#include "pm/internal.h"

namespace pm {

namespace {

constexpr int kUnitsPerCol = kCellWidth / kDialogUnitPx;   // 4
constexpr int kUnitsPerRow = kCellHeight / kDialogUnitPx;  // 8

struct Span {
  LONG first = 0, last = 0;  // dialog units along the axis
  int min_cells = 1;
  bool rigid = true;         // a group box only frames others: space inside it is blank space
  size_t seg_first = 0, seg_last = 0;
  int cells = 0;
};

int text_cols(std::string_view text) {
  int n = 0;
  for (char32_t c : utf8_decode(strip_mnemonic(text.substr(0, text.find('\n')))))
    n += (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                 (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0x1F300 && c <= 0x1FAFF)
             ? 2
             : 1;
  return n;
}

int round_div(LONG v, LONG d) { return static_cast<int>((v >= 0 ? v + d / 2 : v - d / 2) / d); }

// Cells a control needs across to stay usable; `natural` is what its dialog units give.
int min_cols(const Window& w, int natural) {
  int want = natural;
  switch (w.kind) {
    case Kind::Button: {
      ULONG kind = w.style & BS_PRIMARYSTYLES;
      int label = text_cols(w.text);
      if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON)
        want = label + (!w.text.empty() && w.text[0] == ' ' ? 3 : 4);
      else
        want = label + ((w.style & BS_NOBORDER) ? 0 : 2);
      break;
    }
    case Kind::Static: {
      ULONG kind = w.style & 0x000F;
      if (kind == SS_GROUPBOX) want = w.text.empty() ? 2 : text_cols(w.text) + 5;
      else if (kind == SS_ICON) want = 2;
      else if (w.style & DT_RIGHT) want = std::max(text_cols(w.text), std::min(natural, 12));  // counters grow
      else want = text_cols(w.text);
      break;
    }
    case Kind::ListBox: want = std::max(5, natural / 2); break;
    case Kind::Entry: want = 8; break;
    case Kind::Combo: want = 6; break;
    case Kind::Slider: want = 10; break;
    default: break;
  }
  return std::max(1, std::min(want, natural));
}

int min_rows(const Window& w, int natural) {
  int want = 1;
  if (w.kind == Kind::ListBox) want = std::max(3, natural / 2);
  if (w.kind == Kind::Combo) want = 4;  // its field and a few rows of its list
  if (w.kind == Kind::Static && (w.style & 0x000F) == SS_GROUPBOX) want = 2;
  return std::max(1, std::min(want, natural));
}

// The cell position of each edge along one axis, or empty when the natural mapping fits.
struct AxisMap {
  std::vector<LONG> edges;
  std::vector<int> at;
  int total = 0;
  int cells_at(LONG du) const {
    auto it = std::lower_bound(edges.begin(), edges.end(), du);
    if (it == edges.end()) return total;
    return at[static_cast<size_t>(it - edges.begin())];
  }
};

bool fit_axis(LONG length, std::vector<Span>& spans, int units_per_cell, int avail, AxisMap& map) {
  if (round_div(length, units_per_cell) <= avail) return false;
  std::vector<LONG>& edges = map.edges;
  edges = {0, length};
  for (Span& s : spans) {
    s.first = std::clamp<LONG>(s.first, 0, length);
    s.last = std::clamp<LONG>(s.last, s.first, length);
    edges.push_back(s.first);
    edges.push_back(s.last);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  size_t n = edges.size() - 1;
  std::vector<int> seg(n);
  for (size_t j = 0; j < n; ++j)
    seg[j] = round_div(edges[j + 1], units_per_cell) - round_div(edges[j], units_per_cell);
  for (Span& s : spans) {
    s.seg_first = static_cast<size_t>(std::lower_bound(edges.begin(), edges.end(), s.first) - edges.begin());
    s.seg_last = static_cast<size_t>(std::lower_bound(edges.begin(), edges.end(), s.last) - edges.begin());
    s.cells = 0;
    for (size_t j = s.seg_first; j < s.seg_last; ++j) s.cells += seg[j];
    if (s.seg_last > s.seg_first) s.min_cells = std::min(s.min_cells, std::max(1, s.cells));
  }
  int excess = round_div(length, units_per_cell) - avail;
  while (excess > 0) {
    // The segment to lose a cell: blank space wider than a cell first, then the controls with the
    // most room to spare, and the last cell between two controls only when nothing else is left.
    long best_key = std::numeric_limits<long>::min();
    size_t best = n;
    for (size_t j = 0; j < n; ++j) {
      if (seg[j] <= 0) continue;
      bool covered = false;
      int slack = INT_MAX / 4;
      for (const Span& s : spans) {
        if (j < s.seg_first || j >= s.seg_last) continue;
        slack = std::min(slack, s.cells - s.min_cells);
        covered = covered || s.rigid;
      }
      if (slack <= 0) continue;
      long tier = covered ? 1 : seg[j] > 1 ? 2 : 0;
      long key = (tier << 40) + (static_cast<long>(std::min(slack, 4096)) << 16) + seg[j];
      if (key > best_key) best_key = key, best = j;
    }
    if (best == n) break;
    --seg[best];
    for (Span& s : spans)
      if (best >= s.seg_first && best < s.seg_last) --s.cells;
    --excess;
  }
  map.at.assign(edges.size(), 0);
  for (size_t j = 0; j < n; ++j) map.at[j + 1] = map.at[j] + seg[j];
  map.total = map.at[n];
  return true;
}

}  // namespace

void layout_dialog_locked(Window& frame, const ScreenSize& screen) {
  if (!frame.templated) return;
  if (auto* fs = std::get_if<FrameState>(&frame.state); fs && fs->minimised) return;
  std::vector<Window*> controls;
  std::vector<Span> across, down;
  for (HWND c : frame.children) {
    Window* w = find_locked(c);
    if (!w || !w->templated) continue;
    controls.push_back(w);
    int natural_cols = std::max(1, round_div(w->du_cx, kUnitsPerCol));
    int natural_rows = std::max(1, round_div(w->du_cy, kUnitsPerRow));
    bool rigid = !(w->kind == Kind::Static && (w->style & 0x000F) == SS_GROUPBOX);
    across.push_back(Span{w->du_x, w->du_x + w->du_cx, min_cols(*w, natural_cols), rigid});
    down.push_back(Span{w->du_y, w->du_y + w->du_cy, min_rows(*w, natural_rows), rigid});
  }
  // Two controls side by side keep a blank cell between them where they had one.
  auto keep_gaps = [&](std::vector<Span>& axis, const std::vector<Span>& other, int units_per_cell) {
    size_t n = axis.size();
    for (size_t a = 0; a < n; ++a) {
      if (!axis[a].rigid) continue;
      LONG nearest = std::numeric_limits<LONG>::max();
      for (size_t b = 0; b < n; ++b) {
        if (b == a || !axis[b].rigid || axis[b].first < axis[a].last) continue;
        if (other[a].first >= other[b].last || other[b].first >= other[a].last) continue;
        nearest = std::min(nearest, axis[b].first);
      }
      if (nearest != std::numeric_limits<LONG>::max() && (nearest - axis[a].last) * 2 >= units_per_cell)
        axis.push_back(Span{axis[a].last, nearest, 1, false});
    }
  };
  std::vector<Span> across_controls = across, down_controls = down;
  keep_gaps(across, down_controls, kUnitsPerCol);
  keep_gaps(down, across_controls, kUnitsPerRow);
  // The frame's border and title take a column on each side and a row above and below.
  AxisMap cols_map, rows_map;
  bool squeeze_x = fit_axis(frame.du_cx, across, kUnitsPerCol, screen.cols - 2, cols_map);
  bool squeeze_y = fit_axis(frame.du_cy, down, kUnitsPerRow, screen.rows - 2, rows_map);
  for (size_t i = 0; i < controls.size(); ++i) {
    Window& w = *controls[i];
    if (squeeze_x) {
      int a = cols_map.cells_at(across[i].first), b = cols_map.cells_at(across[i].last);
      w.x = a * kCellWidth;
      w.cx = std::max(1, b - a) * kCellWidth;
    } else {
      w.x = w.du_x * kDialogUnitPx;
      w.cx = w.du_cx * kDialogUnitPx;
    }
    if (squeeze_y) {
      int a = rows_map.cells_at(down[i].first), b = rows_map.cells_at(down[i].last);
      w.y = a * kCellHeight;
      w.cy = std::max(1, b - a) * kCellHeight;
    } else {
      w.y = w.du_y * kDialogUnitPx;
      w.cy = w.du_cy * kDialogUnitPx;
    }
  }
  frame.cx = squeeze_x ? cols_map.total * kCellWidth : frame.du_cx * kDialogUnitPx;
  frame.cy = squeeze_y ? rows_map.total * kCellHeight : frame.du_cy * kDialogUnitPx;
  // Centred on the screen, on cell boundaries; a dialog that still does not fit shows its top left.
  int width_cells = round_div(frame.cx, kCellWidth), height_cells = round_div(frame.cy, kCellHeight);
  int col = std::max(1, (screen.cols - width_cells) / 2);
  int row = std::max(1, (screen.rows - height_cells) / 2);
  POINTL parent = frame.parent == HWND_DESKTOP ? POINTL{0, 0} : screen_origin_locked(frame.parent);
  frame.x = col * kCellWidth - parent.x;
  frame.y = screen.height_px() - (row + height_cells) * kCellHeight - parent.y;
}

}  // namespace pm
