// The window system's face towards its drivers (terminal, headless). The core hands out
// snapshots of what is on the screen and takes input in screen cells; it knows no terminal.
//
// Geometry: the screen is cols x rows character cells of 8 x 16 virtual pixels, origin of the
// pixel space at the lower left, cell (0, 0) at the top left. Every conversion between the two
// goes through the functions below, so that what a driver paints and what the core hit-tests
// are the same cells.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pl/win.h"

namespace pm {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

struct ScreenSize {
  int cols = 100;
  int rows = 26;
  int height_px() const { return rows * kCellHeight; }
  int width_px() const { return cols * kCellWidth; }
};

// A window's place in cells: columns [col, col + width), rows [row, row + height); row 0 is the
// top of the screen. Never empty: a window narrower or lower than a cell still gets one.
struct CellRect {
  int col = 0, row = 0, width = 1, height = 1;
  bool contains(int c, int r) const { return c >= col && c < col + width && r >= row && r < row + height; }
};

// Screen pixel rectangle (inclusive left/bottom, exclusive right/top) to cells, rounding edges
// to the nearest cell boundary.
inline CellRect to_cells(const RECTL& screen_px, const ScreenSize& screen) {
  auto round_div = [](long v, long d) { return (v >= 0 ? v + d / 2 : v - d / 2 + 1) / d; };
  CellRect r;
  r.col = static_cast<int>(round_div(screen_px.xLeft, kCellWidth));
  int col_end = static_cast<int>(round_div(screen_px.xRight, kCellWidth));
  r.width = col_end > r.col ? col_end - r.col : 1;
  r.row = static_cast<int>(round_div(screen.height_px() - screen_px.yTop, kCellHeight));
  int row_end = static_cast<int>(round_div(screen.height_px() - screen_px.yBottom, kCellHeight));
  r.height = row_end > r.row ? row_end - r.row : 1;
  return r;
}

// The one row a button is drawn on and takes the pointer in: the middle of its cells.
inline CellRect button_row(CellRect cells) {
  cells.row += (cells.height - 1) / 2;
  cells.height = 1;
  return cells;
}

// A list box with LS_HORZSCROLL and room for it shows its horizontal scroll bar on its last row.
inline bool has_hscroll_bar(ULONG style, int height) { return (style & LS_HORZSCROLL) && height >= 4; }

// The pixel at the centre of a cell, in screen coordinates.
inline POINTL cell_centre(int col, int row, const ScreenSize& screen) {
  return POINTL{col * kCellWidth + kCellWidth / 2, screen.height_px() - row * kCellHeight - kCellHeight / 2};
}

// The frame of a top-level window lies around its client rectangle: one column left and right,
// the title bar row above, one row below. On the title bar, the system-menu box takes the three
// cells from the frame's left corner, the minimise box the three cells before the right corner.
struct FrameLayout {
  CellRect outer;      // the whole frame
  CellRect client;     // the window's own rectangle
  CellRect title;      // title bar row between the boxes
  CellRect sysmenu;    // system-menu box
  CellRect minimise;   // minimise box (present only with FCF_MINBUTTON)
};
FrameLayout frame_layout(const CellRect& client, ULONG frame_flags);

enum class FramePart { None, Client, Border, Title, SysMenu, Minimise };
FramePart frame_hit(const FrameLayout& layout, ULONG frame_flags, int col, int row);

// What a driver sees of one window. Coordinates are screen cells.
// A list box shows its rows one per cell row from the top of its cells; a combo box shows its
// field on its top cell row and, while dropped, its list rows on the rows below (closed, only the
// top row shows and takes the pointer); a menu shows one item per row.
struct ListRowView {
  std::string text;
  bool selected = false;
  // Menu items (a menu's rows are its items).
  bool separator = false;
  bool submenu = false;
  bool checked = false;
  bool disabled = false;
};
struct WindowView {
  HWND hwnd = 0;
  std::string cls;          // WC_ class name, or the registered class name
  ULONG id = 0;
  ULONG style = 0;          // WS_ and class styles
  ULONG frame_flags = 0;    // FCF_ flags of a top-level window
  CellRect cells;           // the window's rectangle (for top-levels: the client area)
  RECTL screen_px{};        // the same in screen pixels
  std::string text;         // window text ("~" mnemonics left in)
  bool enabled = true;      // this window and all its parents enabled
  bool focused = false;     // has the keyboard focus
  bool active = false;      // top-level: the active window; control: inside the active window
  bool minimised = false;   // top-level shown as an icon bar
  bool is_default = false;  // button: the dialog's default button at the moment
  int check = 0;            // check box / radio button state
  int slider_value = 0;     // slider: arm position in increments
  int slider_increments = 0;
  std::string icon_mark;    // top-level: the mark of its icon (WM_SETICON), message box icon mark
  std::map<ULONG, ULONG> colours; // PP_ colour parameters that were set
  // List boxes (and the list of an open combo box): only the rows that fit are filled.
  int32_t item_count = 0;
  int32_t top_index = 0;
  int32_t cursor_index = -1; // the item with the keyboard cursor
  int32_t hscroll = 0;      // columns scrolled to the left
  std::vector<ListRowView> rows;
  // Entry fields and the text field of a combo box.
  int32_t cursor_pos = 0;   // in characters
  int32_t sel_first = 0, sel_last = 0;
  int32_t first_visible = 0; // first character shown (auto-scroll)
  bool dropped = false;     // combo box: its list is open
  std::vector<WindowView> children; // bottom to top
};

struct ScreenView {
  ScreenSize size;
  std::vector<WindowView> tops;  // top-level windows (dialogs, menus, message boxes), bottom to top
  uint64_t generation = 0;       // changes whenever anything visible changes
};

// The screen's size; the driver sets it (and again on every resize). Top-level windows are
// moved into view when it shrinks.
void set_screen_size(ScreenSize size);
ScreenSize screen_size();

// A consistent picture of everything visible; callable from any thread.
ScreenView snapshot();
uint64_t generation();

// Called, from whatever thread made the change, each time something visible changes. The
// listener must only note the damage and return (a driver wakes its own thread).
void set_damage_listener(std::function<void()> listener);

// Input from a driver, in screen cells. The core hit-tests, handles frames (title, system menu,
// minimise, focus between top-level windows, modality) and posts the window system's input
// messages to the thread that owns the target window.
// A driver reports the second press of a double-click as Button1DoubleClick (it times the presses).
enum class MouseEvent { Button1Down, Button1Up, Button1DoubleClick, Button2Down, Button2Up, Move, WheelUp, WheelDown };
void input_mouse(MouseEvent ev, int col, int row, ULONG kc_flags, ULONG time_ms);
// A key: VK_ code (0 for a plain character), the character (Unicode scalar, 0 for none), KC_ shifts.
void input_key(ULONG vk, uint32_t ch, ULONG kc_flags);
// Moves the focus to the next top-level window that accepts input (F6 / Alt+Tab in a terminal).
void input_next_window();

// Drivers register themselves when the platform library loads, each from its own folder by a
// DriverRegistration object. The first WinInitialize of a process asks every driver whether it
// can run here and how much it is preferred, and starts the most preferred one that starts;
// when none can, WinInitialize answers NULLHANDLE. WinTerminate of the last anchor block stops
// it (a thread that ends without WinTerminate gives its anchor blocks back at its end).
//
// A driver may have been asked for by name (PlhUseHeadless, or MIVOR_DRIVER in the
// environment); `asked` is that name, empty when none was asked for.
struct Driver {
  std::string name;
  std::function<bool()> start;  // false: could not start after all
  std::function<void()> stop;
  // Above 0: can run here, the higher the more preferred; 0 or below: not here. Left empty, the
  // driver runs only when asked for by its name.
  std::function<int(const std::string& asked)> priority;
};
void register_driver(Driver driver);
struct DriverRegistration {
  explicit DriverRegistration(Driver driver) { register_driver(std::move(driver)); }
};
// Asks for the driver that the next first WinInitialize starts (as MIVOR_DRIVER does).
void prefer_driver(const std::string& name);

}  // namespace pm
