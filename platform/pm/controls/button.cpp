// Push buttons, check boxes and radio buttons.
#include "pm/internal.h"

namespace pm {
namespace {

// Keeps only the BS_PRIMARYSTYLES bits, which choose the kind of button, and drops modifier bits
// such as BS_HELP or BS_SYSCOMMAND.
ULONG primary(ULONG style) { return style & BS_PRIMARYSTYLES; }

// What a click does to the button and its group; answer: what to tell the owner.
enum class ClickNotice { None, Command, Control, SysCommand, Help };

// Changes state under the core mutex and only decides which notice to give; click sends it after
// the lock is released. A missing window, a disabled one, or one whose state holds no ButtonState
// gives None, and then nothing is sent.
ClickNotice apply_click(HWND hwnd) {
  ClickNotice notice = ClickNotice::None;
  std::lock_guard lock(core_mutex());
  Window* w = find_locked(hwnd);
  if (!w || (w->style & WS_DISABLED)) return ClickNotice::None;
  auto* b = std::get_if<ButtonState>(&w->state);
  if (!b) return ClickNotice::None;
  switch (primary(w->style)) {
    case BS_PUSHBUTTON:
      // When both BS_SYSCOMMAND and BS_HELP are set, SysCommand wins.
      notice = (w->style & BS_SYSCOMMAND) ? ClickNotice::SysCommand
               : (w->style & BS_HELP)     ? ClickNotice::Help
                                          : ClickNotice::Command;
      break;
    case BS_AUTOCHECKBOX:
      // Toggles between 0 and 1. Any other nonzero value stored through BM_SETCHECK also goes to
      // 0.
      b->check = b->check ? 0 : 1;
      notice = ClickNotice::Control;
      break;
    case BS_AUTORADIOBUTTON: {
      b->check = 1;
      // The other automatic radio buttons of its group go off.
      Window* p = find_locked(w->parent);
      if (p) {
        const auto& ch = p->children;
        size_t at = 0;
        while (at < ch.size() && ch[at] != hwnd) ++at;
        // at is the clicked button's index among its parent's children.
        size_t first = at;
        // Walks back to the nearest sibling with WS_GROUP, which may be the button itself, or else
        // to the first child. Example: children A(WS_GROUP), B, C(WS_GROUP), D, with D clicked: at
        // is 3 and first stops at 2.
        while (first > 0) {
          Window* x = find_locked(ch[first]);
          if (x && (x->style & WS_GROUP)) break;
          --first;
        }
        // Clears siblings forward from the start of the group until the next WS_GROUP sibling. In
        // the example C is cleared and D stays on. Only automatic radio buttons are cleared; a
        // plain BS_RADIOBUTTON keeps its check.
        for (size_t i = first; i < ch.size(); ++i) {
          Window* x = find_locked(ch[i]);
          if (!x) continue;
          if (i > first && (x->style & WS_GROUP)) break;
          if (ch[i] != hwnd && x->kind == Kind::Button && primary(x->style) == BS_AUTORADIOBUTTON)
            if (auto* xb = std::get_if<ButtonState>(&x->state)) xb->check = 0;
        }
      }
      notice = ClickNotice::Control;
      break;
    }
    // Other kinds of button change nothing here but still report BN_CLICKED.
    default: notice = ClickNotice::Control; break;
  }
  touch_locked();
  return notice;
}

// Reports the click to the owner. When no owner is set, it reports to the parent, unless the
// parent is the desktop. pointer, which is true only for a mouse release, goes out in the
// command's second parameter.
void click(HWND hwnd, bool pointer) {
  ClickNotice notice = apply_click(hwnd);
  notify_damage();
  HWND owner = 0;
  ULONG id = 0;
  {
    // Takes a fresh lock because apply_click has released its own. If the window is gone by now,
    // nothing is sent.
    std::lock_guard lock(core_mutex());
    Window* w = find_locked(hwnd);
    if (!w) return;
    owner = w->owner ? w->owner : (w->parent != HWND_DESKTOP ? w->parent : 0);
    id = w->id;
  }
  if (!owner) return;
  switch (notice) {
    case ClickNotice::Command:
      // Commands are posted: the owner acts on them after the button has finished.
      post(owner, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, pointer ? TRUE : FALSE));
      break;
    case ClickNotice::SysCommand:
      post(owner, WM_SYSCOMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, pointer ? TRUE : FALSE));
      break;
    case ClickNotice::Help: post(owner, WM_HELP, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE)); break;
    // Unlike commands, control notices go out through send rather than post.
    case ClickNotice::Control: send(owner, WM_CONTROL, MPFROM2SHORT(id, BN_CLICKED), MPFROMHWND(hwnd)); break;
    case ClickNotice::None: break;
  }
}

}  // namespace

// A press arms and highlights the button, and the release clicks only if the button was armed, so
// a release with no press before it does nothing. The space key and BM_CLICK click at once, with
// pointer false.
MRESULT button_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: {
      bool focus = false, enabled = false;
      change_window(hwnd, [&](Window& w) {
        auto* b = std::get_if<ButtonState>(&w.state);
        // enabled is computed before the ButtonState check, so the return value reflects
        // WS_DISABLED even for a window without button state.
        enabled = !(w.style & WS_DISABLED);
        if (!b || !enabled) return;
        b->armed = true;
        b->hilite = true;
        focus = !(w.style & BS_NOPOINTERFOCUS);
      });
      // Focus is set after change_window returns, outside its callback.
      if (focus) set_focus(hwnd);
      return MRFROMLONG(enabled);
    }
    case WM_BUTTON1UP: {
      bool armed = false;
      change_window(hwnd, [&](Window& w) {
        auto* b = std::get_if<ButtonState>(&w.state);
        if (!b) return;
        // A release always clears the armed and highlighted state, even when it leads to no click.
        armed = b->armed;
        b->armed = false;
        b->hilite = false;
      });
      if (armed) click(hwnd, true);
      return MRFROMLONG(TRUE);
    }
    case WM_CHAR: {
      USHORT flags = SHORT1FROMMP(mp1);
      USHORT vk = (flags & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
      USHORT ch = (flags & KC_CHAR) ? SHORT1FROMMP(mp2) : 0;
      // Only a key press of space, with neither Alt nor Ctrl held, clicks. It counts whether it
      // arrives as VK_SPACE or as a plain ' ' character with no virtual key.
      if (!(flags & (KC_KEYUP | KC_ALT | KC_CTRL)) && (vk == VK_SPACE || (!vk && ch == ' '))) {
        click(hwnd, false);
        return MRFROMLONG(TRUE);
      }
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case BM_CLICK: click(hwnd, false); return MRFROMLONG(TRUE);
    case BM_SETCHECK: {
      int old = 0;
      change_state<ButtonState>(hwnd, [&](ButtonState& b, Window&) {
        old = b.check;
        // Stores the low 16 bits of mp1 as they are and answers the previous value.
        b.check = SHORT1FROMMP(mp1);
      });
      return MRFROMLONG(old);
    }
    case BM_QUERYCHECK: {
      return MRFROMLONG(read_state<ButtonState>(hwnd, 0, [](const ButtonState& b) { return b.check; }));
    }
    case BM_SETHILITE: {
      bool old = false;
      change_state<ButtonState>(hwnd, [&](ButtonState& b, Window&) {
        old = b.hilite;
        b.hilite = SHORT1FROMMP(mp1) != 0;
      });
      return MRFROMLONG(old);
    }
    case BM_QUERYHILITE: {
      return MRFROMLONG(read_state<ButtonState>(hwnd, false, [](const ButtonState& b) { return b.hilite; }));
    }
    case BM_SETDEFAULT:
      change_window(hwnd, [&](Window& w) {
        if (SHORT1FROMMP(mp1)) w.style |= BS_DEFAULT;
        else w.style &= ~BS_DEFAULT;
      });
      return MRFROMLONG(TRUE);
    case WM_QUERYDLGCODE:
      // A window that cannot be found answers 0. DLGC_DEFAULT is included only while BS_DEFAULT is
      // set, which BM_SETDEFAULT turns on and off.
      return MRFROMLONG(read_window(hwnd, ULONG{0}, [](const Window& w) -> ULONG {
        switch (primary(w.style)) {
          case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_PUSHBUTTON | ((w.style & BS_DEFAULT) ? DLGC_DEFAULT : 0);
          case BS_RADIOBUTTON:
          case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
          default: return DLGC_BUTTON | DLGC_CHECKBOX;
        }
      }));
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

MRESULT static_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // A static window answers only the dialog code; every other message goes to the default
  // procedure.
  if (msg == WM_QUERYDLGCODE) return MRFROMLONG(DLGC_STATIC);
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT slider_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case SLM_SETSLIDERINFO: {
      // For any attribute other than the arm position, the answer is TRUE only for
      // SMA_SHAFTDIMENSIONS, which is accepted but stores nothing.
      if (SHORT1FROMMP(mp1) != SMA_SLIDERARMPOSITION) return MRFROMLONG(SHORT1FROMMP(mp1) == SMA_SHAFTDIMENSIONS);
      LONG value = static_cast<LONG>(LONGFROMMP(mp2));
      change_state<SliderState>(hwnd, [&](SliderState& s, Window&) {
        // Past the scale the bar is simply full; below it, empty.
        int top = s.increments > 0 ? s.increments : 0x7FFF;
        s.value = value < 0 ? 0 : (value > top ? top : value);
      });
      return MRFROMLONG(TRUE);
    }
    case SLM_QUERYSLIDERINFO: {
      // Any attribute other than the arm position answers null.
      if (SHORT1FROMMP(mp1) != SMA_SLIDERARMPOSITION) return nullptr;
      return MRFROMLONG(read_state<SliderState>(hwnd, 0, [](const SliderState& s) { return s.value; }));
    }
    case WM_QUERYDLGCODE: return MRFROMLONG(DLGC_STATIC);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace pm
