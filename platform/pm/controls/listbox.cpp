// The list box: one row per item in its cells, mouse and keyboard selection, notifications.
#include <algorithm>

#include "pm/controls/list.h"

namespace pm {

// Division rounding toward minus infinity for a positive d: floor_div(-17, 16) is -2 where -17 /
// 16 gives -1, so a point just above the screen's top lands on row -1, not 0.
int floor_div(long v, long d) { return static_cast<int>(v >= 0 ? v / d : -((-v + d - 1) / d)); }

// The cell row of a window point, counted from the window's top cell row.
int cell_row_in_window_locked(const Window& w, LONG y) {
  // y counts up from the window's bottom. Adding the window's bottom gives a screen y, and
  // height_px - sy - 1 turns it into a pixel row counted down from the screen's top. Subtracting
  // the window's top cell row gives the answer.
  ScreenSize screen = screen_size();
  RECTL r = screen_rect_locked(w);
  CellRect c = to_cells(r, screen);
  LONG sy = r.yBottom + y;
  return floor_div(screen.height_px() - sy - 1, kCellHeight) - c.row;
}

int list_rows_locked(const Window& w) {
  int height = to_cells(screen_rect_locked(w), screen_size()).height;
  // A list box showing a horizontal scroll bar gives its bottom row to the bar; other kinds keep
  // every row.
  return w.kind == Kind::ListBox && has_hscroll_bar(w.style, height) ? height - 1 : height;
}

namespace {

bool multiple_style(ULONG style) { return style & (LS_MULTIPLESEL | LS_EXTENDEDSEL); }

struct Notices {
  bool select = false;
  bool enter = false;
};

void send_notices(HWND hwnd, const Notices& n) {
  if (n.select) notify_owner(hwnd, LN_SELECT, MPFROMHWND(hwnd));
  if (n.enter) notify_owner(hwnd, LN_ENTER, MPFROMHWND(hwnd));
}

// Moves the keyboard cursor; in a single-selection list the selection follows it.
bool move_cursor(ListState& s, bool multiple, int rows, int32_t to) {
  int32_t count = s.items.size();
  // An empty list moves nothing; any other target is clamped to the items, so Up on item 0 stays
  // on 0.
  if (count == 0) return false;
  to = std::clamp(to, 0, count - 1);
  s.cursor = to;
  list_scroll_into_view(s, to, rows);
  if (multiple) return false;
  // Answers true only when a single-selection list's selection moved; callers turn that into
  // LN_SELECT.
  if (s.items.selected(to)) return false;
  s.items.set_all_selected(false);
  s.items.set_selected(to, true);
  return true;
}

}  // namespace

MRESULT listbox_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // The list messages run in list_message under the core lock through change_window; LN_SELECT
  // goes out only after the lock is released.
  if (msg >= LM_QUERYITEMCOUNT && msg <= LM_DELETEALL) {
    ListOutcome out;
    change_window(hwnd, [&](Window& w) {
      if (auto* s = std::get_if<ListState>(&w.state))
        out = list_message(*s, multiple_style(w.style), list_rows_locked(w), msg, mp1, mp2);
    });
    if (out.selection_changed) notify_owner(hwnd, LN_SELECT, MPFROMHWND(hwnd));
    return out.handled ? out.result : nullptr;
  }
  switch (msg) {
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: {
      Notices n;
      bool enabled = false;
      LONG y = static_cast<SHORT>(SHORT2FROMMP(mp1));
      change_window(hwnd, [&](Window& w) {
        auto* s = std::get_if<ListState>(&w.state);
        enabled = !(w.style & WS_DISABLED);
        if (!s || !enabled) return;
        int rows = list_rows_locked(w);
        int row = cell_row_in_window_locked(w, y);
        // Row rows is the one just under the list area. It is the scroll bar only when the full
        // height, rows + 1, shows one, and only a single press scrolls it.
        if (row == rows && has_hscroll_bar(w.style, rows + 1) && msg == WM_BUTTON1DOWN) {
          // The scroll bar: its left half scrolls half a list to the left, its right half to the right.
          int width = to_cells(screen_rect_locked(w), screen_size()).width;
          LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1));
          int step = std::max(1, width / 2);
          // hscroll stays in [0, 255]. With a width of 40 cells the step is 20, so a press on the
          // left half turns 30 into 10.
          s->hscroll = x / kCellWidth < width / 2 ? std::max(0, s->hscroll - step) : std::min(255, s->hscroll + step);
          return;
        }
        int32_t index = list_item_at(*s, rows, row);
        // A press below the last item changes nothing in the list, yet the list still takes the
        // focus below.
        if (index < 0) return;
        s->cursor = index;
        if (msg == WM_BUTTON1DBLCLK) {
          // The second press opens the item; it never takes back the first press's selection.
          if (!s->items.selected(index)) {
            if (!multiple_style(w.style)) s->items.set_all_selected(false);
            n.select = s->items.set_selected(index, true);
          }
          n.enter = true;
        } else if (multiple_style(w.style)) {
          // In a multiple-selection list a press toggles its item without touching the others.
          n.select = s->items.set_selected(index, !s->items.selected(index));
        } else {
          n.select = move_cursor(*s, false, rows, index);
        }
      });
      if (!enabled) return nullptr;
      if (WinQueryFocus(HWND_DESKTOP) != hwnd) set_focus(hwnd);
      send_notices(hwnd, n);
      return MRFROMLONG(TRUE);
    }
    case WM_MOUSEWHEEL: {
      SHORT lines = static_cast<SHORT>(SHORT1FROMMP(mp2));
      change_state<ListState>(hwnd, [&](ListState& s, Window&) {
        // lines is signed, so the wheel scrolls both ways; the top row stays on an item.
        s.top = std::clamp(s.top + lines, 0, std::max(0, s.items.size() - 1));
      });
      return MRFROMLONG(TRUE);
    }
    case WM_CHAR: {
      USHORT flags = SHORT1FROMMP(mp1);
      if (flags & KC_KEYUP) return WinDefWindowProc(hwnd, msg, mp1, mp2);
      USHORT vk = (flags & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
      char32_t ch = (flags & KC_CHAR) ? SHORT1FROMMP(mp2) : 0;
      bool used = false;
      Notices n;
      change_window(hwnd, [&](Window& w) {
        auto* s = std::get_if<ListState>(&w.state);
        if (!s) return;
        bool multiple = multiple_style(w.style);
        int rows = list_rows_locked(w);
        // Without a cursor the keys start from the first selected item, or from item 0.
        int32_t at = s->cursor < 0 ? std::max(0, s->items.next_selected(-1)) : s->cursor;
        // Alt with a key is the dialog's (Alt+Down opens a history beside the list).
        if (flags & KC_ALT) return;
        // Alt keys return before this point, unused, so the default processing passes them on to
        // the owner.
        used = true;
        switch (vk) {
          case VK_UP: n.select = move_cursor(*s, multiple, rows, at - 1); return;
          // Down with no cursor yet lands on the starting item itself, not the one after it.
          case VK_DOWN: n.select = move_cursor(*s, multiple, rows, s->cursor < 0 ? at : at + 1); return;
          // A page moves by one row fewer than the view, so one row stays in sight, and by at
          // least one item.
          case VK_PAGEUP: n.select = move_cursor(*s, multiple, rows, at - std::max(1, rows - 1)); return;
          case VK_PAGEDOWN: n.select = move_cursor(*s, multiple, rows, at + std::max(1, rows - 1)); return;
          case VK_HOME: n.select = move_cursor(*s, multiple, rows, 0); return;
          case VK_END: n.select = move_cursor(*s, multiple, rows, s->items.size() - 1); return;
          case VK_LEFT:
          case VK_RIGHT:
            // Without LS_HORZSCROLL the arrows fall through to the letter test. A virtual key
            // never passes that test, so they go to the default processing.
            if (!(w.style & LS_HORZSCROLL)) break;
            s->hscroll = std::clamp(s->hscroll + (vk == VK_LEFT ? -1 : 1), 0, 255);
            return;
          case VK_NEWLINE:
          case VK_ENTER: n.enter = true; return;
          case VK_SPACE:
            if (s->items.size() == 0) return;
            s->cursor = at;
            if (multiple) n.select = s->items.set_selected(at, !s->items.selected(at));
            else n.select = move_cursor(*s, false, rows, at);
            return;
          default: break;
        }
        // A letter jumps to the next item that begins with it.
        if (!vk && ch > ' ' && !(flags & (KC_ALT | KC_CTRL))) {
          std::string prefix = utf8_encode(ch);
          // The search starts after the cursor and wraps, so pressing the same letter again steps
          // through the items that begin with it.
          int32_t found = s->items.search(prefix, LSS_PREFIX, s->cursor);
          if (found >= 0) n.select = move_cursor(*s, multiple, rows, found);
          return;
        }
        // Any other key is unused and goes to the default processing, which passes keys to the
        // owner.
        used = false;
      });
      if (!used) return WinDefWindowProc(hwnd, msg, mp1, mp2);
      send_notices(hwnd, n);
      return MRFROMLONG(TRUE);
    }
    case WM_SETFOCUS: {
      bool gaining = SHORT1FROMMP(mp2) != 0;
      if (gaining) {
        change_state<ListState>(hwnd, [&](ListState& s, Window&) {
          // Gaining the focus gives the cursor a place: the first selected item, else 0.
          if (s.cursor < 0 && s.items.size() > 0) s.cursor = std::max(0, s.items.next_selected(-1));
        });
      }
      notify_owner(hwnd, gaining ? LN_SETFOCUS : LN_KILLFOCUS, MPFROMHWND(hwnd));
      return nullptr;
    }
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace pm
