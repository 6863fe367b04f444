// The combo box: a text field over a list that drops down below it. Its rectangle includes the
// list; while the list is closed only the top row shows and takes the pointer.
#include <algorithm>

#include "pm/controls/edit.h"
#include "pm/controls/list.h"

namespace pm {

namespace {

int drop_rows_locked(const Window& w) { return std::max(1, list_rows_locked(w) - 1); }

bool editable(ULONG style) { return !(style & CBS_DROPDOWNLIST); }

// The chosen item becomes the field's text.
void take_item_locked(ComboState& c, Window& w, int32_t index) {
  auto t = c.list.items.text(index);
  if (!t) return;
  if (!c.list.items.selected(index)) {
    c.list.items.set_all_selected(false);
    c.list.items.set_selected(index, true);
  }
  c.list.cursor = index;
  edit_set_text(c.entry, w.text, *t, field_width_locked(w));
  // Everything is selected, so that typing replaces it.
  c.entry.sel_first = 0;
  c.entry.sel_last = static_cast<int32_t>(utf8_decode(w.text).size());
}

// Closes the list through the window's procedure, so a subclass sees it, then reports the choice.
void choose(HWND hwnd) {
  send(hwnd, CBM_SHOWLIST, MPFROMLONG(FALSE), nullptr);
  notify_owner(hwnd, CBN_LBSELECT, MPFROMHWND(hwnd));
  notify_owner(hwnd, CBN_ENTER, MPFROMHWND(hwnd));
}

}  // namespace

MRESULT combo_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg >= LM_QUERYITEMCOUNT && msg <= LM_DELETEALL) {
    ListOutcome out;
    change_window(hwnd, [&](Window& w) {
      auto* c = std::get_if<ComboState>(&w.state);
      if (!c) return;
      out = list_message(c->list, false, drop_rows_locked(w), msg, mp1, mp2);
      // Selecting an item shows it in the field.
      if (msg == LM_SELECTITEM && mp2 && out.result) {
        int32_t at = decode_list_index(mp1, c->list.items.size());
        if (at >= 0) take_item_locked(*c, w, at);
      }
    });
    return out.handled ? out.result : nullptr;
  }
  if (is_edit_message(msg)) {
    EditOutcome out;
    change_window(hwnd, [&](Window& w) {
      if (auto* c = std::get_if<ComboState>(&w.state))
        out = edit_message(c->entry, w.text, msg, mp1, mp2, field_width_locked(w));
    });
    if (out.changed) notify_owner(hwnd, CBN_EFCHANGE, MPFROMHWND(hwnd));
    return out.result;
  }
  switch (msg) {
    case CBM_SHOWLIST: {
      bool show = mp1 != nullptr, changed = false;
      change_window(hwnd, [&](Window& w) {
        auto* c = std::get_if<ComboState>(&w.state);
        if (!c || c->dropped == show) return;
        c->dropped = show;
        changed = true;
        if (show) {
          int32_t sel = c->list.items.next_selected(-1);
          c->list.cursor = sel >= 0 ? sel : (c->list.items.size() ? 0 : -1);
          list_scroll_into_view(c->list, c->list.cursor, drop_rows_locked(w));
        }
      });
      if (changed && show) notify_owner(hwnd, CBN_SHOWLIST, MPFROMHWND(hwnd));
      return MRFROMLONG(TRUE);
    }
    case CBM_ISLISTSHOWING: {
      std::lock_guard lock(core_mutex());
      Window* w = find_locked(hwnd);
      auto* c = w ? std::get_if<ComboState>(&w->state) : nullptr;
      return MRFROMLONG(c && c->dropped);
    }
    case CBM_HILITE: return MRFROMLONG(TRUE);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: {
      LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1));
      LONG y = static_cast<SHORT>(SHORT2FROMMP(mp1));
      enum { Nothing, Toggle, Choose, Field } action = Nothing;
      bool dropped = false;
      change_window(hwnd, [&](Window& w) {
        auto* c = std::get_if<ComboState>(&w.state);
        if (!c || (w.style & WS_DISABLED)) return;
        dropped = c->dropped;
        int row = cell_row_in_window_locked(w, y);
        if (row <= 0) {
          int width = field_width_locked(w);
          int col = x / kCellWidth;
          // The drop-down button takes the last cells of the top row; a list-only box drops anywhere.
          if (!editable(w.style) || col >= width - 2) {
            action = Toggle;
          } else {
            edit_click(c->entry, w.text, x, width - 2);
            action = Field;
          }
          return;
        }
        if (!c->dropped) return;
        int32_t index = list_item_at(c->list, drop_rows_locked(w), row - 1);
        if (index < 0) return;
        take_item_locked(*c, w, index);
        action = Choose;
      });
      if (action == Nothing) return nullptr;
      if (WinQueryFocus(HWND_DESKTOP) != hwnd) set_focus(hwnd);
      if (action == Toggle) send(hwnd, CBM_SHOWLIST, MPFROMLONG(dropped ? FALSE : TRUE), nullptr);
      if (action == Choose) choose(hwnd);
      return MRFROMLONG(TRUE);
    }
    case WM_MOUSEWHEEL: {
      SHORT lines = static_cast<SHORT>(SHORT1FROMMP(mp2));
      change_state<ComboState>(hwnd, [&](ComboState& c, Window&) {
        if (c.dropped) c.list.top = std::clamp(c.list.top + lines, 0, std::max(0, c.list.items.size() - 1));
      });
      return MRFROMLONG(TRUE);
    }
    case WM_CHAR: {
      USHORT flags = SHORT1FROMMP(mp1);
      if (flags & KC_KEYUP) return WinDefWindowProc(hwnd, msg, mp1, mp2);
      USHORT vk = (flags & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
      char32_t ch = (flags & KC_CHAR) ? SHORT1FROMMP(mp2) : 0;
      enum { Pass, Used, Show, Hide, Choose, Enter, Changed } action = Pass;
      change_window(hwnd, [&](Window& w) {
        auto* c = std::get_if<ComboState>(&w.state);
        if (!c) return;
        int rows = drop_rows_locked(w);
        int32_t count = c->list.items.size();
        if (c->dropped) {
          if (vk == VK_UP || vk == VK_DOWN || vk == VK_PAGEUP || vk == VK_PAGEDOWN || vk == VK_HOME || vk == VK_END) {
            if (count == 0) {
              action = Used;
              return;
            }
            int32_t at = c->list.cursor < 0 ? 0 : c->list.cursor;
            int32_t step = (vk == VK_PAGEUP || vk == VK_PAGEDOWN) ? std::max(1, rows - 1) : 1;
            if (vk == VK_UP || vk == VK_PAGEUP) at -= step;
            else if (vk == VK_DOWN || vk == VK_PAGEDOWN) at += step;
            else at = vk == VK_HOME ? 0 : count - 1;
            at = std::clamp(at, 0, count - 1);
            c->list.cursor = at;
            list_scroll_into_view(c->list, at, rows);
            action = Used;
            return;
          }
          if (vk == VK_NEWLINE || vk == VK_ENTER) {
            if (c->list.cursor >= 0) take_item_locked(*c, w, c->list.cursor);
            action = Choose;
            return;
          }
          if (vk == VK_ESC || vk == VK_TAB || vk == VK_BACKTAB) {
            action = vk == VK_ESC ? Hide : Pass;
            if (vk != VK_ESC) c->dropped = false;
            return;
          }
        }
        if ((vk == VK_DOWN && (flags & KC_ALT)) || vk == VK_F4) {
          action = c->dropped ? Hide : Show;
          return;
        }
        if (vk == VK_NEWLINE || vk == VK_ENTER) {
          action = Enter;
          return;
        }
        if (!editable(w.style) && (vk == VK_UP || vk == VK_DOWN) && count > 0) {
          int32_t at = c->list.items.next_selected(-1);
          at = std::clamp(at < 0 ? 0 : at + (vk == VK_UP ? -1 : 1), 0, count - 1);
          take_item_locked(*c, w, at);
          action = Changed;
          return;
        }
        if (editable(w.style)) {
          EditOutcome out = edit_key(c->entry, w.text, flags, vk, ch, field_width_locked(w));
          if (out.handled) action = out.changed ? Changed : Used;
        }
      });
      switch (action) {
        case Pass: return WinDefWindowProc(hwnd, msg, mp1, mp2);
        case Show: send(hwnd, CBM_SHOWLIST, MPFROMLONG(TRUE), nullptr); break;
        case Hide: send(hwnd, CBM_SHOWLIST, MPFROMLONG(FALSE), nullptr); break;
        case Choose: choose(hwnd); break;
        case Enter: notify_owner(hwnd, CBN_ENTER, MPFROMHWND(hwnd)); break;
        case Changed: notify_owner(hwnd, CBN_EFCHANGE, MPFROMHWND(hwnd)); break;
        case Used: break;
      }
      return MRFROMLONG(TRUE);
    }
    case WM_SETFOCUS: {
      bool dropped = false;
      if (!SHORT1FROMMP(mp2)) {
        std::lock_guard lock(core_mutex());
        Window* w = find_locked(hwnd);
        auto* c = w ? std::get_if<ComboState>(&w->state) : nullptr;
        dropped = c && c->dropped;
      }
      if (dropped) send(hwnd, CBM_SHOWLIST, MPFROMLONG(FALSE), nullptr);
      return nullptr;
    }
    case WM_QUERYDLGCODE: {
      std::lock_guard lock(core_mutex());
      Window* w = find_locked(hwnd);
      return MRFROMLONG(w && editable(w->style) ? DLGC_ENTRYFIELD : 0);
    }
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace pm
