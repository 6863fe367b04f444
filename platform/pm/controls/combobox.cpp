// The combo box: a text field over a list that drops down below it. Its rectangle includes the
// list; while the list is closed only the top row shows and takes the pointer.
#include <algorithm>
#include <optional>

#include "pm/controls/edit.h"
#include "pm/controls/list.h"

namespace pm {

namespace {

// The top row belongs to the field, so the list shows one row fewer than the window, but never
// fewer than one. Example: 6 rows gives 5, and 1 row still gives 1.
int drop_rows_locked(const Window& w) { return std::max(1, list_rows_locked(w) - 1); }

// Without CBS_DROPDOWNLIST the field takes typing; with it, the arrow keys only step through the
// list.
bool editable(ULONG style) { return !(style & CBS_DROPDOWNLIST); }

// The chosen item becomes the field's text.
void take_item_locked(ComboState& c, Window& w, int32_t index) {
  // An index with no text leaves everything unchanged. An item that is already selected leaves the
  // selection as it is; otherwise that item becomes the only selected one.
  auto t = c.list.items.text(index);
  if (!t) return;
  if (!c.list.items.selected(index)) {
    c.list.items.set_all_selected(false);
    c.list.items.set_selected(index, true);
  }
  c.list.cursor = index;
  // edit_set_text also puts the cursor at the end and scrolls it into view.
  edit_set_text(c.entry, w.text, *t, field_width_locked(w));
  // Everything is selected, so that typing replaces it.
  c.entry.sel_first = 0;
  // The end is counted in decoded characters, not bytes: a 3-character text taking 4 bytes gives
  // sel_last 3.
  c.entry.sel_last = static_cast<int32_t>(utf8_decode(w.text).size());
}

// Closes the list through the window's procedure, so a subclass sees it, then reports the choice.
void choose(HWND hwnd) {
  send(hwnd, CBM_SHOWLIST, MPFROMLONG(FALSE), nullptr);
  // The owner gets CBN_LBSELECT and then CBN_ENTER, in that order, after the list has already
  // closed.
  notify_owner(hwnd, CBN_LBSELECT, MPFROMHWND(hwnd));
  notify_owner(hwnd, CBN_ENTER, MPFROMHWND(hwnd));
}

bool dropped_now(HWND hwnd) {
  return read_state<ComboState>(hwnd, false, [](const ComboState& c) { return c.dropped; });
}

// Hands the list messages to the shared list code with the drop's row count. A message it leaves
// unhandled answers null.
MRESULT on_list_message(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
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

MRESULT on_edit_message(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  EditOutcome out;
  change_window(hwnd, [&](Window& w) {
    if (auto* c = std::get_if<ComboState>(&w.state))
      out = edit_message(c->entry, w.text, msg, mp1, mp2, field_width_locked(w));
  });
  // The owner is notified after change_window has returned, not inside its callback.
  if (out.changed) notify_owner(hwnd, CBN_EFCHANGE, MPFROMHWND(hwnd));
  return out.result;
}

// Asking for the state the list already has changes nothing and sends no notice, but still answers
// TRUE. Only opening notifies the owner.
MRESULT on_show_list(HWND hwnd, bool show) {
  bool changed = false;
  change_window(hwnd, [&](Window& w) {
    auto* c = std::get_if<ComboState>(&w.state);
    if (!c || c->dropped == show) return;
    c->dropped = show;
    changed = true;
    if (show) {
      int32_t sel = c->list.items.next_selected(-1);
      // On opening, the cursor goes to the first selected item, or else to item 0, or to -1 for an
      // empty list.
      c->list.cursor = sel >= 0 ? sel : (c->list.items.size() ? 0 : -1);
      list_scroll_into_view(c->list, c->list.cursor, drop_rows_locked(w));
    }
  });
  if (changed && show) notify_owner(hwnd, CBN_SHOWLIST, MPFROMHWND(hwnd));
  return MRFROMLONG(TRUE);
}

MRESULT on_button1(HWND hwnd, MPARAM mp1) {
  // Casting through SHORT keeps the sign of coordinates left of or below the window.
  LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1));
  LONG y = static_cast<SHORT>(SHORT2FROMMP(mp1));
  enum { Nothing, Toggle, Choose, Field } action = Nothing;
  bool dropped = false;
  change_window(hwnd, [&](Window& w) {
    auto* c = std::get_if<ComboState>(&w.state);
    if (!c || (w.style & WS_DISABLED)) return;
    dropped = c->dropped;
    // Row 0 or less is the field row. List rows start at 1.
    int row = cell_row_in_window_locked(w, y);
    if (row <= 0) {
      int width = field_width_locked(w);
      int col = x / kCellWidth;
      // The drop-down button takes the last cells of the top row; a list-only box drops anywhere.
      if (!editable(w.style) || col >= width - 2) {
        action = Toggle;
      } else {
        // The field gets width - 2 cells. Example: with width 20, columns 18 and 19 open or close
        // the list, and column 5 places the cursor.
        edit_click(c->entry, w.text, x, width - 2);
        action = Field;
      }
      return;
    }
    // While the list is closed, a press below the top row does nothing.
    if (!c->dropped) return;
    // row - 1 turns a window row into a row of the drop. A row past the last item gives a negative
    // index, and nothing happens.
    int32_t index = list_item_at(c->list, drop_rows_locked(w), row - 1);
    if (index < 0) return;
    take_item_locked(*c, w, index);
    action = Choose;
  });
  if (action == Nothing) return nullptr;
  // Focus is taken after the callback, and only if the box does not already have it.
  if (WinQueryFocus(HWND_DESKTOP) != hwnd) set_focus(hwnd);
  // The toggle uses dropped as it was read at press time.
  if (action == Toggle) send(hwnd, CBM_SHOWLIST, MPFROMLONG(dropped ? FALSE : TRUE), nullptr);
  if (action == Choose) choose(hwnd);
  return MRFROMLONG(TRUE);
}

MRESULT on_wheel(HWND hwnd, MPARAM mp2) {
  SHORT lines = static_cast<SHORT>(SHORT1FROMMP(mp2));
  change_state<ComboState>(hwnd, [&](ComboState& c, Window&) {
    // Only an open list scrolls. top stays between 0 and the last item's index. Example: with 10
    // items, top 8 and 5 lines, top becomes 9.
    if (c.dropped) c.list.top = std::clamp(c.list.top + lines, 0, std::max(0, c.list.items.size() - 1));
  });
  return MRFROMLONG(TRUE);
}

// Pass hands the key to WinDefWindowProc. Used swallows it quietly. Each of the others becomes one
// message or notice in on_char.
enum class KeyAction { Pass, Used, Show, Hide, Choose, Enter, Changed };

// A key while the list is open: the cursor keys walk the list, Enter chooses, Esc closes it and
// Tab leaves it closed. Answer: empty for a key the open list leaves to the field.
std::optional<KeyAction> dropped_list_key_locked(ComboState& c, Window& w, USHORT vk) {
  int rows = drop_rows_locked(w);
  int32_t count = c.list.items.size();
  if (vk == VK_UP || vk == VK_DOWN || vk == VK_PAGEUP || vk == VK_PAGEDOWN || vk == VK_HOME || vk == VK_END) {
    // An empty list swallows the cursor keys.
    if (count == 0) return KeyAction::Used;
    int32_t at = c.list.cursor < 0 ? 0 : c.list.cursor;
    // Page keys move one row less than a page, and at least one row. Example: with 5 rows and the
    // cursor at 2, PageDown moves to 6, clamped to the last item.
    int32_t step = (vk == VK_PAGEUP || vk == VK_PAGEDOWN) ? std::max(1, rows - 1) : 1;
    if (vk == VK_UP || vk == VK_PAGEUP) at -= step;
    else if (vk == VK_DOWN || vk == VK_PAGEDOWN) at += step;
    else at = vk == VK_HOME ? 0 : count - 1;
    at = std::clamp(at, 0, count - 1);
    c.list.cursor = at;
    list_scroll_into_view(c.list, at, rows);
    return KeyAction::Used;
  }
  if (vk == VK_NEWLINE || vk == VK_ENTER) {
    // Enter with no cursor still closes the list and notifies the owner, leaving the text
    // unchanged.
    if (c.list.cursor >= 0) take_item_locked(c, w, c.list.cursor);
    return KeyAction::Choose;
  }
  if (vk == VK_ESC || vk == VK_TAB || vk == VK_BACKTAB) {
    // Tab closes the list by clearing dropped directly, without CBM_SHOWLIST and without a notice,
    // and the key then goes to WinDefWindowProc.
    if (vk != VK_ESC) c.dropped = false;
    return vk == VK_ESC ? KeyAction::Hide : KeyAction::Pass;
  }
  return std::nullopt;
}

KeyAction key_locked(ComboState& c, Window& w, USHORT flags, USHORT vk, char32_t ch) {
  if (c.dropped)
    if (auto done = dropped_list_key_locked(c, w, vk)) return *done;
  // Alt+Down and F4 toggle the list.
  if ((vk == VK_DOWN && (flags & KC_ALT)) || vk == VK_F4) return c.dropped ? KeyAction::Hide : KeyAction::Show;
  if (vk == VK_NEWLINE || vk == VK_ENTER) return KeyAction::Enter;
  int32_t count = c.list.items.size();
  // In a list-only box, Up and Down step the selection without opening the list. Example: with
  // item 3 selected, Up picks 2. With nothing selected, either key picks 0.
  if (!editable(w.style) && (vk == VK_UP || vk == VK_DOWN) && count > 0) {
    int32_t at = c.list.items.next_selected(-1);
    at = std::clamp(at < 0 ? 0 : at + (vk == VK_UP ? -1 : 1), 0, count - 1);
    take_item_locked(c, w, at);
    return KeyAction::Changed;
  }
  if (editable(w.style)) {
    EditOutcome out = edit_key(c.entry, w.text, flags, vk, ch, field_width_locked(w));
    if (out.handled) return out.changed ? KeyAction::Changed : KeyAction::Used;
  }
  return KeyAction::Pass;
}

MRESULT on_char(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  USHORT flags = SHORT1FROMMP(mp1);
  // Key releases are left to the default procedure.
  if (flags & KC_KEYUP) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  USHORT vk = (flags & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
  char32_t ch = (flags & KC_CHAR) ? SHORT1FROMMP(mp2) : 0;
  KeyAction action = KeyAction::Pass;
  change_state<ComboState>(hwnd, [&](ComboState& c, Window& w) { action = key_locked(c, w, flags, vk, ch); });
  // The actions that send messages run here, after change_state has returned.
  switch (action) {
    case KeyAction::Pass: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case KeyAction::Show: send(hwnd, CBM_SHOWLIST, MPFROMLONG(TRUE), nullptr); break;
    case KeyAction::Hide: send(hwnd, CBM_SHOWLIST, MPFROMLONG(FALSE), nullptr); break;
    case KeyAction::Choose: choose(hwnd); break;
    case KeyAction::Enter: notify_owner(hwnd, CBN_ENTER, MPFROMHWND(hwnd)); break;
    case KeyAction::Changed: notify_owner(hwnd, CBN_EFCHANGE, MPFROMHWND(hwnd)); break;
    case KeyAction::Used: break;
  }
  return MRFROMLONG(TRUE);
}

MRESULT on_set_focus(HWND hwnd, MPARAM mp2) {
  // Losing the focus closes the list.
  if (!SHORT1FROMMP(mp2) && dropped_now(hwnd)) send(hwnd, CBM_SHOWLIST, MPFROMLONG(FALSE), nullptr);
  return nullptr;
}

MRESULT on_query_dlg_code(HWND hwnd) {
  // A list-only box, or a window that cannot be found, answers 0.
  ULONG code = read_window(hwnd, ULONG{0}, [](const Window& w) { return editable(w.style) ? DLGC_ENTRYFIELD : 0; });
  return MRFROMLONG(code);
}

}  // namespace

MRESULT combo_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // This range check needs the list messages to be numbered in one unbroken run from
  // LM_QUERYITEMCOUNT to LM_DELETEALL.
  if (msg >= LM_QUERYITEMCOUNT && msg <= LM_DELETEALL) return on_list_message(hwnd, msg, mp1, mp2);
  if (is_edit_message(msg)) return on_edit_message(hwnd, msg, mp1, mp2);
  switch (msg) {
    // A non-null mp1 means show the list.
    case CBM_SHOWLIST: return on_show_list(hwnd, mp1 != nullptr);
    case CBM_ISLISTSHOWING: return MRFROMLONG(dropped_now(hwnd));
    // CBM_HILITE is answered TRUE and changes nothing.
    case CBM_HILITE: return MRFROMLONG(TRUE);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: return on_button1(hwnd, mp1);
    case WM_MOUSEWHEEL: return on_wheel(hwnd, mp2);
    case WM_CHAR: return on_char(hwnd, msg, mp1, mp2);
    case WM_SETFOCUS: return on_set_focus(hwnd, mp2);
    case WM_QUERYDLGCODE: return on_query_dlg_code(hwnd);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace pm
