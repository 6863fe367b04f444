/*
 * Single-line text entry logic that works on an EntryState and a UTF-8 text string owned by the
 * caller, so a combo box or another control can keep both in its own window state. Each operation
 * decodes the text into characters, edits those, encodes it back only when it changed, and then
 * moves first_visible so the cursor stays inside the field's width. edit_message serves program
 * messages, edit_key serves typing and edit_click places the cursor from the pointer. The
 * outcome's handled, changed and result fields tell the caller whether to answer, whether to
 * notify, and what to return. Cut, copy and paste share one clipboard string kept in this file.
 */
#include "pm/controls/edit.h"

#include <algorithm>

namespace pm {
namespace {

// Longest text a field keeps when a program sets it: far above any limit a person types to.
constexpr size_t kMaxProgramText = 65535;

// One string shared by every field's cut, copy and paste. It is allocated once and never freed.
std::string& clipboard() {
  static auto* text = new std::string;
  return *text;
}

// Positions are character indices and width is in cells. Text shorter than the field scrolls back
// to the start; otherwise the view moves as little as it can. Example: width 10, length 30, cursor
// 25 and first_visible 0 give first_visible 16.
void keep_cursor_visible(EntryState& e, int32_t length, int width) {
  if (width < 1) width = 1;
  if (length < width) {
    e.first_visible = 0;
    return;
  }
  if (e.cursor < e.first_visible) e.first_visible = e.cursor;
  if (e.cursor >= e.first_visible + width) e.first_visible = e.cursor - width + 1;
  e.first_visible = std::clamp(e.first_visible, 0, std::max(0, length - width + 1));
}

void replace_selection(EntryState& e, std::u32string& chars, std::u32string_view with) {
  // The selection can run either way, so its ends are put in order and kept within the text. The
  // cursor then lands after the inserted text, with no selection left.
  int32_t a = std::min(e.sel_first, e.sel_last), b = std::max(e.sel_first, e.sel_last);
  a = std::clamp(a, 0, static_cast<int32_t>(chars.size()));
  b = std::clamp(b, 0, static_cast<int32_t>(chars.size()));
  chars.replace(a, b - a, with);
  e.cursor = a + static_cast<int32_t>(with.size());
  e.sel_first = e.sel_last = e.cursor;
}

bool has_selection(const EntryState& e) { return e.sel_first != e.sel_last; }

}  // namespace

int field_width_locked(const Window& w) {
  CellRect c = to_cells(screen_rect_locked(w), screen_size());
  return c.width;
}

void edit_set_text(EntryState& e, std::string& text, std::string_view new_text, int width) {
  std::u32string chars = utf8_decode(new_text.substr(0, kMaxProgramText));
  text = utf8_encode(chars);
  // Text set by a program is limited only by kMaxProgramText, not by e.limit. The cursor goes to
  // the end, with no selection.
  e.cursor = static_cast<int32_t>(chars.size());
  e.sel_first = e.sel_last = 0;
  e.changed = true;
  keep_cursor_visible(e, static_cast<int32_t>(chars.size()), width);
}

bool is_edit_message(ULONG msg) {
  switch (msg) {
    case WM_SETWINDOWPARAMS:
    case EM_SETTEXTLIMIT:
    case EM_QUERYCHANGED:
    case EM_QUERYSEL:
    case EM_SETSEL:
    case EM_CUT:
    case EM_COPY:
    case EM_CLEAR:
    case EM_PASTE:
    case EM_QUERYFIRSTCHAR:
    case EM_SETFIRSTCHAR:
    case EM_QUERYREADONLY:
    case EM_SETREADONLY:
      return true;
    default:
      return false;
  }
}

// A message not listed here answers handled false.
EditOutcome edit_message(EntryState& e, std::string& text, ULONG msg, MPARAM mp1, MPARAM mp2, int width) {
  EditOutcome out;
  out.handled = true;
  std::u32string chars = utf8_decode(text);
  int32_t length = static_cast<int32_t>(chars.size());
  switch (msg) {
    case WM_SETWINDOWPARAMS: {
      // A null text pointer clears the field.
      const char* t = static_cast<const char*>(mp1);
      edit_set_text(e, text, t ? t : "", width);
      out.changed = true;
      out.result = MRFROMLONG(TRUE);
      return out;
    }
    case EM_SETTEXTLIMIT:
      e.limit = SHORT1FROMMP(mp1);
      out.result = MRFROMLONG(TRUE);
      return out;
    case EM_QUERYCHANGED:
      // Reading the changed flag also resets it.
      out.result = MRFROMLONG(e.changed);
      e.changed = false;
      return out;
    // The ends are answered as stored, in whichever order they run.
    case EM_QUERYSEL: out.result = MRFROM2SHORT(e.sel_first, e.sel_last); return out;
    case EM_SETSEL:
      e.sel_first = std::clamp<int32_t>(SHORT1FROMMP(mp1), 0, length);
      e.sel_last = std::clamp<int32_t>(SHORT2FROMMP(mp1), 0, length);
      // The cursor goes to the second end given.
      e.cursor = e.sel_last;
      keep_cursor_visible(e, length, width);
      out.result = MRFROMLONG(TRUE);
      return out;
    case EM_COPY:
    case EM_CUT:
    case EM_CLEAR: {
      // With no selection the message counts as handled but keeps the default result. A cut on a
      // read-only field still copies and then answers FALSE.
      if (!has_selection(e)) return out;
      int32_t a = std::min(e.sel_first, e.sel_last), b = std::max(e.sel_first, e.sel_last);
      if (msg != EM_CLEAR) clipboard() = utf8_encode(std::u32string_view(chars).substr(a, b - a));
      if (msg == EM_COPY || e.readonly) {
        out.result = MRFROMLONG(msg == EM_COPY);
        return out;
      }
      replace_selection(e, chars, U"");
      text = utf8_encode(chars);
      e.changed = out.changed = true;
      keep_cursor_visible(e, static_cast<int32_t>(chars.size()), width);
      out.result = MRFROMLONG(TRUE);
      return out;
    }
    case EM_PASTE: {
      if (e.readonly) return out;
      std::u32string paste = utf8_decode(clipboard());
      // room is the limit minus the length that stays after the selection is replaced. Example:
      // limit 10, length 8 and 3 selected give room 5, so a 7-character paste is cut to 5.
      int32_t room = e.limit - (length - std::abs(e.sel_last - e.sel_first));
      if (room <= 0) return out;
      paste.resize(std::min<size_t>(paste.size(), room));
      replace_selection(e, chars, paste);
      text = utf8_encode(chars);
      e.changed = out.changed = true;
      keep_cursor_visible(e, static_cast<int32_t>(chars.size()), width);
      out.result = MRFROMLONG(TRUE);
      return out;
    }
    case EM_QUERYFIRSTCHAR: out.result = MRFROMLONG(e.first_visible); return out;
    case EM_SETFIRSTCHAR:
      // This does not go through keep_cursor_visible, so the cursor may end up out of view.
      e.first_visible = std::clamp<int32_t>(SHORT1FROMMP(mp1), 0, length);
      out.result = MRFROMLONG(TRUE);
      return out;
    case EM_QUERYREADONLY: out.result = MRFROMLONG(e.readonly); return out;
    case EM_SETREADONLY: {
      bool old = e.readonly;
      e.readonly = SHORT1FROMMP(mp1) != 0;
      out.result = MRFROMLONG(old);
      return out;
    }
    case EM_SETINSERTMODE: out.result = MRFROMLONG(TRUE); return out;
    default: out.handled = false; return out;
  }
  (void)mp2;
}

EditOutcome edit_key(EntryState& e, std::string& text, USHORT flags, USHORT vk, char32_t ch, int width) {
  EditOutcome out;
  if (flags & KC_KEYUP) return out;
  std::u32string chars = utf8_decode(text);
  int32_t length = static_cast<int32_t>(chars.size());
  bool shift = flags & KC_SHIFT;
  // With Shift held, the selection grows from the cursor, or from its existing anchor; without
  // Shift it collapses. Example: cursor 4 with no selection, then Shift+Left, gives a selection
  // from 4 to 3 and cursor 3.
  auto move_to = [&](int32_t pos) {
    pos = std::clamp(pos, 0, length);
    if (shift) {
      if (!has_selection(e)) e.sel_first = e.cursor;
      e.sel_last = pos;
    } else {
      e.sel_first = e.sel_last = pos;
    }
    e.cursor = pos;
    out.handled = true;
  };
  switch (vk) {
    case VK_LEFT: move_to(e.cursor - 1); break;
    case VK_RIGHT: move_to(e.cursor + 1); break;
    case VK_HOME: move_to(0); break;
    case VK_END: move_to(length); break;
    case VK_BACKSPACE:
    case VK_DELETE:
      out.handled = true;
      if (e.readonly) break;
      if (!has_selection(e)) {
        // Without a selection, Backspace selects the character before the cursor and Delete the
        // one after it, and the deletion below removes it. At either end of the text nothing is
        // selected and nothing changes. A read-only field still reports handled.
        if (vk == VK_BACKSPACE && e.cursor > 0) e.sel_first = e.cursor - 1, e.sel_last = e.cursor;
        else if (vk == VK_DELETE && e.cursor < length) e.sel_first = e.cursor, e.sel_last = e.cursor + 1;
      }
      if (has_selection(e)) {
        replace_selection(e, chars, U"");
        out.changed = true;
      }
      break;
    default:
      // Other virtual keys are left unhandled; space falls through as a character.
      if (vk && vk != VK_SPACE) return out;
      // Control characters, DEL and Alt or Ctrl combinations are refused.
      if (!(flags & KC_CHAR) || ch < ' ' || ch == 0x7F || (flags & (KC_ALT | KC_CTRL))) return out;
      out.handled = true;
      if (e.readonly) break;
      {
        int32_t selected = std::abs(e.sel_last - e.sel_first);
        // Example: with limit 5 and length 5, but 2 characters selected, 3 < 5, so the typed
        // character replaces the selection.
        if (length - selected >= e.limit) break;  // the limit holds: further typing is refused
        std::u32string one(1, ch);
        if (!has_selection(e)) e.sel_first = e.sel_last = e.cursor;
        replace_selection(e, chars, one);
        out.changed = true;
      }
      break;
  }
  // The text is encoded back only when it changed.
  if (out.changed) {
    text = utf8_encode(chars);
    e.changed = true;
  }
  // This runs for every key press, even one left unhandled.
  keep_cursor_visible(e, static_cast<int32_t>(chars.size()), width);
  if (out.handled) out.result = MRFROMLONG(TRUE);
  return out;
}

void edit_click(EntryState& e, const std::string& text, LONG x_px, int width) {
  int32_t length = static_cast<int32_t>(utf8_decode(text).size());
  // Turns pixels into a column. A negative x gives column 0, and the cursor is kept within the
  // text.
  int32_t col = std::max<LONG>(0, x_px / kCellWidth);
  e.cursor = std::clamp(e.first_visible + col, 0, length);
  e.sel_first = e.sel_last = e.cursor;
  keep_cursor_visible(e, length, width);
}

}  // namespace pm
