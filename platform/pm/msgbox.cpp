// Message boxes: a small modal dialog built from the style bits, run on the calling thread.
#include <algorithm>
#include <cstring>

#include "pm/internal.h"

namespace pm {

namespace {

// A button's label and the id the message box answers with when that button is chosen.
struct ButtonSpec {
  const char* text;
  ULONG id;
};

// The low four style bits pick the button set, and any value not listed gets a lone OK. MB_HELP
// adds Help after the others, so MB_YESNO | MB_HELP gives Yes, No, Help.
std::vector<ButtonSpec> buttons_for(ULONG style) {
  std::vector<ButtonSpec> b;
  switch (style & 0x000F) {
    case MB_OKCANCEL: b = {{"OK", MBID_OK}, {"Cancel", MBID_CANCEL}}; break;
    case MB_RETRYCANCEL: b = {{"~Retry", MBID_RETRY}, {"Cancel", MBID_CANCEL}}; break;
    case MB_ABORTRETRYIGNORE: b = {{"~Abort", MBID_ABORT}, {"~Retry", MBID_RETRY}, {"~Ignore", MBID_IGNORE}}; break;
    case MB_YESNO: b = {{"~Yes", MBID_YES}, {"~No", MBID_NO}}; break;
    case MB_YESNOCANCEL: b = {{"~Yes", MBID_YES}, {"~No", MBID_NO}, {"Cancel", MBID_CANCEL}}; break;
    case MB_CANCEL: b = {{"Cancel", MBID_CANCEL}}; break;
    case MB_ENTER: b = {{"~Enter", MBID_ENTER}}; break;
    default: b = {{"OK", MBID_OK}}; break;
  }
  if (style & MB_HELP) b.push_back({"Help", MBID_HELP});
  return b;
}

// Bits 4 to 7 pick a one-character mark for the frame. Any other value gives the empty string.
const char* icon_mark(ULONG style) {
  switch (style & 0x00F0) {
    case MB_ICONQUESTION: return "?";
    case MB_ICONEXCLAMATION: return "!";
    case MB_ICONASTERISK: return "i";
    case MB_ICONHAND: return "X";
    default: return "";
  }
}

// Lines of the text wrapped at spaces to width columns.
int wrapped_lines(const std::u32string& text, int width, int& widest) {
  int lines = 0;
  widest = 0;
  size_t i = 0;
  // The loop runs while i <= size, so empty text counts as one empty line and a trailing newline
  // adds one. For example, "ab\n" gives 2 lines.
  while (i <= text.size()) {
    size_t end = text.find(U'\n', i);
    if (end == std::u32string::npos) end = text.size();
    std::u32string_view para(text.data() + i, end - i);
    do {
      size_t take = para.size();
      if (take > static_cast<size_t>(width)) {
        // The last space within width + 1 characters is taken, so a space falling just past the
        // limit still breaks there. With no space, or a space at position 0, the cut is hard at
        // width. For width 5, "hello world" gives "hello" and then "world": 2 lines, widest 5.
        size_t space = para.substr(0, width + 1).rfind(U' ');
        take = (space == std::u32string_view::npos || space == 0) ? width : space;
      }
      widest = std::max(widest, static_cast<int>(std::min<size_t>(take, width)));
      ++lines;
      para.remove_prefix(std::min(para.size(), take));
      while (!para.empty() && para.front() == U' ') para.remove_prefix(1);
    } while (!para.empty());
    // Moves past the newline. When end == size this makes i == size + 1, which ends the loop.
    i = end + 1;
  }
  return std::max(lines, 1);
}

MRESULT msgbox_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND || msg == WM_CLOSE) {
    // Closing the box is handled as if a DID_CANCEL command had arrived.
    ULONG id = msg == WM_COMMAND ? SHORT1FROMMP(mp1) : DID_CANCEL;
    // Leaving without a choice answers Cancel where there is one, else No, else the only answer.
    std::vector<ULONG> ids;
    {
      // Only the ids of Button children are collected, and the core lock is released before the
      // dialog is dismissed.
      std::lock_guard lock(core_mutex());
      if (Window* w = find_locked(hwnd))
        for (HWND c : w->children)
          if (Window* b = find_locked(c); b && b->kind == Kind::Button) ids.push_back(b->id);
    }
    auto has = [&](ULONG v) { return std::find(ids.begin(), ids.end(), v) != ids.end(); };
    // Help never ends the box. Any other id that no button has is mapped instead: for example,
    // closing an MB_YESNO box answers MBID_NO.
    if (!has(id) || id == MBID_HELP) {
      if (id == MBID_HELP) return nullptr;
      id = has(MBID_CANCEL) ? MBID_CANCEL : has(MBID_NO) ? MBID_NO : (ids.empty() ? MBID_OK : ids.front());
    }
    WinDismissDlg(hwnd, id);
    return nullptr;
  }
  // Every other message gets the default dialog handling.
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

}  // namespace
}  // namespace pm

using namespace pm;

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle) {
  return win_call(ULONG{MBID_ERROR}, [&]() -> ULONG {
    // Returns MBID_ERROR if the calling thread has no message queue.
    if (!has_queue(pl::current_tid())) return MBID_ERROR;
    if (hwndParent == 0) hwndParent = HWND_DESKTOP;
    // A zero parent, or one that is no longer a window, falls back to the desktop.
    if (hwndParent != HWND_DESKTOP && !WinIsWindow(0, hwndParent)) hwndParent = HWND_DESKTOP;
    // Reads at most 4096 bytes of text and 256 of caption. A null caption becomes "Error".
    std::string text = pszText ? std::string(pszText, strnlen(pszText, 4096)) : std::string();
    std::string caption = pszCaption ? std::string(pszCaption, strnlen(pszCaption, 256)) : std::string("Error");
    auto buttons = buttons_for(flStyle);
    const int button_cols = 10;
    int widest = 0;
    ScreenSize screen = screen_size();
    // Keeps the wrap width between 20 and 60 columns. An 80-column screen gives 60; a 20-column
    // screen gives 20, not 14.
    int max_cols = std::max(20, std::min(60, screen.cols - 6));
    int lines = wrapped_lines(utf8_decode(text), max_cols, widest);
    // Takes the widest of four needs: the text plus a margin, 11 columns per button plus 3, the
    // caption plus 8, and 24. For example, three buttons need 36.
    int cols = std::max({widest + 4, static_cast<int>(buttons.size()) * (button_cols + 1) + 3,
                         static_cast<int>(utf8_decode(caption).size()) + 8, 24});
    int rows = lines + 3;  // text, a gap, the buttons and a gap
    LONG cx = cols * kCellWidth, cy = rows * kCellHeight;
    // Centred over the parent window (the screen for the desktop), on cells, inside the screen.
    RECTL over{0, 0, screen.width_px(), screen.height_px()};
    POINTL origin{0, 0};
    if (hwndParent != HWND_DESKTOP) {
      std::lock_guard lock(core_mutex());
      origin = screen_origin_locked(hwndParent);
      if (Window* p = find_locked(hwndParent)) over = screen_rect_locked(*p);
    }
    auto centre_on_cells = [](LONG low, LONG high, LONG size, LONG cell, LONG screen_extent) {
      // Adding half a cell rounds to the nearest cell. With cell 8, size 300 and an extent of
      // 0..640: (320 - 150 + 4) / 8 * 8 = 168.
      LONG at = ((low + high) / 2 - size / 2 + cell / 2) / cell * cell;
      // Keeps the box at least one cell from each screen edge. The max puts a box larger than the
      // screen at one cell.
      return std::clamp<LONG>(at, cell, std::max<LONG>(cell, screen_extent - size - cell));
    };
    LONG sx = centre_on_cells(over.xLeft, over.xRight, cx, kCellWidth, screen.width_px());
    LONG sy = centre_on_cells(over.yBottom, over.yTop, cy, kCellHeight, screen.height_px());
    HWND before = WinQueryFocus(HWND_DESKTOP);
    // Child positions are relative to the parent, so the parent's screen origin is subtracted.
    HWND box = create_window(hwndParent, WC_FRAME, caption, 0, sx - origin.x, sy - origin.y, cx, cy, hwndOwner,
                             idWindow, nullptr);
    if (!box) return MBID_ERROR;
    std::string mark = icon_mark(flStyle);
    change_window(box, [&](Window& w) {
      w.proc = msgbox_proc;
      auto& fs = std::get<FrameState>(w.state);
      fs.is_dialog = true;
      fs.frame_flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
      fs.system_modal = flStyle & MB_SYSTEMMODAL;
      fs.icon_mark = std::move(mark);
    });
    // The buttons sit on row 0, so the text starts at row 2, leaving a one-row gap.
    create_window(box, WC_STATIC, text, WS_VISIBLE | SS_TEXT | DT_CENTER | DT_WORDBREAK, 2 * kCellWidth,
                  2 * kCellHeight, (cols - 4) * kCellWidth, lines * kCellHeight, box, 0xFFFF, nullptr);
    // DEFBUTTON3 is tested before DEFBUTTON2. An index past the last button falls back to the
    // first, so MB_OK | MB_DEFBUTTON2 defaults to OK.
    int default_index = (flStyle & MB_DEFBUTTON3) ? 2 : (flStyle & MB_DEFBUTTON2) ? 1 : 0;
    if (default_index >= static_cast<int>(buttons.size())) default_index = 0;
    // Buttons are 10 columns wide with a one-column gap between them. For example, two buttons
    // span 21 columns, and in 36 columns they start at column 7.
    int total = static_cast<int>(buttons.size()) * (button_cols + 1) - 1;
    int left = (cols - total) / 2;
    for (size_t i = 0; i < buttons.size(); ++i) {
      ULONG style = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | (i == 0 ? WS_GROUP : 0) |
                    (static_cast<int>(i) == default_index ? BS_DEFAULT : 0);
      LONG x = (left + static_cast<int>(i) * (button_cols + 1)) * kCellWidth;
      create_window(box, WC_BUTTON, buttons[i].text, style, x, 0, button_cols * kCellWidth, kCellHeight, box,
                    buttons[i].id, nullptr);
    }
    change_window(box, [&](Window& w) {
      // The default button takes the focus first.
      if (default_index + 1 < static_cast<int>(w.children.size()))
        std::get<FrameState>(w.state).last_focus = w.children[default_index + 1];
    });
    return run_modal_dialog(box, before, hwndOwner);
  });
}
