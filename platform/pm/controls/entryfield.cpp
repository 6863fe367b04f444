// The entry field: one line of text with a limit, a selection and automatic scrolling.
#include "pm/controls/edit.h"

namespace pm {

MRESULT entry_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // EM_SETINSERTMODE goes through edit_message along with the shared edit messages. The edit runs
  // inside change_state, and EN_CHANGE is sent only after change_state has returned.
  if (is_edit_message(msg) || msg == EM_SETINSERTMODE) {
    EditOutcome out;
    change_state<EntryState>(hwnd, [&](EntryState& e, Window& w) {
      out = edit_message(e, w.text, msg, mp1, mp2, field_width_locked(w));
    });
    if (out.changed) notify_owner(hwnd, EN_CHANGE, MPFROMHWND(hwnd));
    return out.result;
  }
  switch (msg) {
    case WM_CHAR: {
      USHORT flags = SHORT1FROMMP(mp1);
      // Each field is read only when its flag says the message carries it, and is zero otherwise.
      USHORT vk = (flags & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
      char32_t ch = (flags & KC_CHAR) ? SHORT1FROMMP(mp2) : 0;
      EditOutcome out;
      change_state<EntryState>(hwnd, [&](EntryState& e, Window& w) {
        out = edit_key(e, w.text, flags, vk, ch, field_width_locked(w));
      });
      if (out.changed) notify_owner(hwnd, EN_CHANGE, MPFROMHWND(hwnd));
      // Keys that edit_key does not handle fall through to the default window procedure.
      if (out.handled) return out.result;
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: {
      // The x coordinate is the low word of mp1, cast through SHORT so that a position left of the
      // window stays negative.
      LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1));
      change_state<EntryState>(hwnd, [&](EntryState& e, Window& w) { edit_click(e, w.text, x, field_width_locked(w)); });
      set_focus(hwnd);
      return MRFROMLONG(TRUE);
    }
    case WM_SETFOCUS:
      // A nonzero low word of mp2 means focus is arriving and sends EN_SETFOCUS; zero sends
      // EN_KILLFOCUS.
      notify_owner(hwnd, SHORT1FROMMP(mp2) ? EN_SETFOCUS : EN_KILLFOCUS, MPFROMHWND(hwnd));
      return nullptr;
    case WM_QUERYDLGCODE: return MRFROMLONG(DLGC_ENTRYFIELD);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace pm
