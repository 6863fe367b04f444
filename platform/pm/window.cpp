// Window records: classes, creation and destruction, geometry, state, text and the focus.
#include <algorithm>
#include <cstring>

#include "pm/internal.h"

namespace pm {

namespace {

// A class a program registered: its window procedure and the count of extra window bytes each
// window gets. WinRegisterClass caps that count at 4096.
struct RegisteredClass {
  PFNWP proc = nullptr;
  ULONG bytes = 0;
};

// Guards the registered-class map only. create_window releases it before it takes core_mutex, so
// the two locks are never held together there.
std::mutex g_class_mutex;
// The map is created on first use and never deleted, so it stays valid through static destruction.
std::map<std::string, RegisteredClass>& registered_classes() {
  static auto* classes = new std::map<std::string, RegisteredClass>;
  return *classes;
}

// Built-in class names with their kind and procedure. create_window looks a name up here before
// the registered map, and WinRegisterClass refuses any name found here.
const std::map<std::string, BuiltinClass>& builtins() {
  static const std::map<std::string, BuiltinClass> table = {
      {WC_FRAME, {Kind::Frame, frame_proc}},       {WC_BUTTON, {Kind::Button, button_proc}},
      {WC_STATIC, {Kind::Static, static_proc}},    {WC_ENTRYFIELD, {Kind::Entry, entry_proc}},
      {WC_LISTBOX, {Kind::ListBox, listbox_proc}}, {WC_COMBOBOX, {Kind::Combo, combo_proc}},
      {WC_SLIDER, {Kind::Slider, slider_proc}},    {WC_MENU, {Kind::Menu, menu_proc}},
  };
  return table;
}

// Builds the kind-specific state a new window starts with. An entry is read-only under
// ES_READONLY, and a combo's field under CBS_DROPDOWNLIST. Kinds without a case, such as Static
// and Custom, hold std::monostate.
ControlState initial_state(Kind kind, ULONG style, PVOID ctl_data) {
  switch (kind) {
    case Kind::Frame: return FrameState{};
    case Kind::Button: return ButtonState{};
    case Kind::Entry: {
      EntryState e;
      e.readonly = style & ES_READONLY;
      return e;
    }
    case Kind::ListBox: return ListState{};
    case Kind::Combo: {
      ComboState c;
      c.entry.readonly = style & CBS_DROPDOWNLIST;
      return c;
    }
    case Kind::Slider: {
      SliderState s;
      // With no control data the slider keeps SliderState's default increments.
      if (ctl_data) {
        const auto* d = static_cast<const SLDCDATA*>(ctl_data);
        s.increments = d->usScale1Increments;
      }
      return s;
    }
    case Kind::Menu: return MenuState{};
    default: return std::monostate{};
  }
}

// Pixels a frame's border and title take around its client area.
void frame_margins(const Window& w, LONG& left, LONG& right, LONG& top, LONG& bottom) {
  // One cell width left and right and one cell height above and below. A menu has no border, so
  // all four are zero.
  left = right = kCellWidth;
  top = bottom = kCellHeight;
  if (w.kind == Kind::Menu) left = right = top = bottom = 0;
}

// The control of frame w whose place decides what of a too-large frame is shown: the focus when
// it lies inside w, else the control that gets it back when w is active again.
const Window* focused_control_locked(const Window& w) {
  // Only a frame that is not minimised has a control to keep in view.
  auto* fs = std::get_if<FrameState>(&w.state);
  if (!fs || fs->minimised) return nullptr;
  HWND f = focus_locked();
  // The focus counts only when it lies strictly inside w; otherwise last_focus is tried, and it
  // must pass the same check.
  if (!f || f == w.hwnd || !is_ancestor_locked(w.hwnd, f)) f = fs->last_focus;
  if (!f || f == w.hwnd || !is_ancestor_locked(w.hwnd, f)) return nullptr;
  return find_locked(f);
}

// The shift that brings [low, high) inside [0, extent) and is nearest to want; a span longer
// than the screen keeps its start (left, or top when start_at_high) in view.
LONG shift_to_show(LONG want, LONG low, LONG high, LONG extent, bool start_at_high) {
  // least puts low at 0 and most puts high at extent. For low -10, high 50, extent 100, least is
  // 10 and most is 50, so a wanted 0 becomes 10. For low 0, high 150, least 0 exceeds most -50, so
  // the result is 0 (start at low) or -50 (start at high).
  LONG least = -low, most = extent - high;
  if (least > most) return start_at_high ? most : least;
  return std::clamp(want, least, most);
}

}  // namespace

// The pointer refers into the static table and stays valid for the program's life; it is null when
// the name is not built in.
const BuiltinClass* builtin_class(const std::string& name) {
  auto it = builtins().find(name);
  return it == builtins().end() ? nullptr : &it->second;
}

// Shifts a frame or menu, counting its margins, back onto the screen, where y grows upward. Other
// kinds are left alone. Each axis is checked far edge first; the near edge is checked second and
// overrides it.
void keep_in_view_locked(Window& w) {
  if (w.kind != Kind::Frame && w.kind != Kind::Menu) return;
  ScreenSize screen = screen_size();
  RECTL r = screen_rect_locked(w);
  LONG ml, mr, mt, mb;
  frame_margins(w, ml, mr, mt, mb);
  LONG dx = 0, dy = 0;
  if (r.xRight + mr > screen.width_px()) dx = screen.width_px() - (r.xRight + mr);
  if (r.xLeft + dx - ml < 0) dx = ml - r.xLeft;
  if (r.yBottom - mb < 0) dy = mb - r.yBottom;
  // The title bar wins over the bottom edge: a window taller than the screen keeps its top in view.
  if (r.yTop + dy + mt > screen.height_px()) dy = screen.height_px() - (r.yTop + mt);
  // ...unless that hides the focused control: a clipped dialog must stay usable from the keyboard.
  bool fits = r.xRight + mr - (r.xLeft - ml) <= screen.width_px() &&
              r.yTop + mt - (r.yBottom - mb) <= screen.height_px();
  // fits measures the outer size, margins included. Only a frame larger than the screen may trade
  // the dx and dy above for a shift that shows its focused control; those values are passed on as
  // the preferred shift.
  if (w.kind == Kind::Frame && !fits) {
    if (const Window* c = focused_control_locked(w)) {
      RECTL cr = screen_rect_locked(*c);
      // A closed drop-down shows only its field, on its top row.
      if (auto* combo = std::get_if<ComboState>(&c->state); combo && !combo->dropped && !(c->style & CBS_SIMPLE))
        cr.yBottom = std::max(cr.yBottom, cr.yTop - kCellHeight);
      // A control wider than the screen keeps its left edge in view, and a taller one keeps its
      // top row.
      dx = shift_to_show(dx, cr.xLeft, cr.xRight, screen.width_px(), false);
      dy = shift_to_show(dy, cr.yBottom, cr.yTop, screen.height_px(), true);
    }
  }
  w.x += dx;
  w.y += dy;
}

// Moves by whole cells; positive rows move the frame down because y grows upward. The result is
// then pulled back into view.
void move_frame_locked(Window& w, int cols, int rows) {
  w.x += cols * kCellWidth;
  w.y -= rows * kCellHeight;
  keep_in_view_locked(w);
  touch_locked();
}

// Resolves the class, built-ins first, and returns 0 for an unknown name. It then builds and links
// the record under core_mutex and sends WM_CREATE once the lock is released. A true reply from
// WM_CREATE destroys the window, and 0 is returned.
HWND create_window(HWND parent, const std::string& cls, const std::string& text, ULONG style, LONG x, LONG y,
                   LONG cx, LONG cy, HWND owner, ULONG id, PVOID ctl_data) {
  Kind kind = Kind::Custom;
  PFNWP proc = nullptr;
  ULONG bytes = 0;
  if (const BuiltinClass* b = builtin_class(cls)) {
    kind = b->kind;
    proc = b->proc;
  } else {
    std::lock_guard lock(g_class_mutex);
    auto it = registered_classes().find(cls);
    if (it == registered_classes().end()) return 0;
    proc = it->second.proc;
    bytes = it->second.bytes;
  }
  HWND hwnd;
  {
    std::lock_guard lock(core_mutex());
    // A parent of 0 or HWND_OBJECT makes the window a child of the desktop.
    if (parent == 0 || parent == HWND_OBJECT) parent = HWND_DESKTOP;
    Window* p = parent == HWND_DESKTOP ? nullptr : find_locked(parent);
    if (parent != HWND_DESKTOP && !p) return 0;
    // An owner that does not exist is dropped rather than failing the call, and the desktop as
    // owner is stored as 0.
    if (owner && owner != HWND_DESKTOP && !find_locked(owner)) owner = 0;
    if (owner == HWND_DESKTOP) owner = 0;
    auto w = std::make_unique<Window>();
    hwnd = next_handle_locked();
    w->hwnd = hwnd;
    w->cls = cls;
    w->kind = kind;
    w->proc = proc;
    w->parent = parent;
    w->owner = owner;
    w->id = id;
    w->x = x;
    w->y = y;
    // Negative sizes become zero.
    w->cx = std::max<LONG>(cx, 0);
    w->cy = std::max<LONG>(cy, 0);
    w->style = style;
    w->text = text;
    w->tid = pl::current_tid();
    // The extra bytes are zero-filled and never fewer than sizeof(ULONG_PTR). A class registered
    // with 2 bytes still gets a whole pointer-sized slot at offset 0, as do built-in classes.
    w->words.assign(std::max<ULONG>(bytes, sizeof(ULONG_PTR)), 0);
    w->state = initial_state(kind, style, ctl_data);
    if (kind == Kind::Entry || kind == Kind::Combo) {
      EntryState& e = kind == Kind::Entry ? std::get<EntryState>(w->state) : std::get<ComboState>(w->state).entry;
      // The caret starts after the last character, counted by decoded characters rather than
      // bytes.
      e.cursor = static_cast<int32_t>(utf8_decode(text).size());
    }
    // Frames and menus join the top-level list even when they have a parent; their parent field
    // still records it.
    bool top_level = kind == Kind::Frame || kind == Kind::Menu || !p;
    // The reference is taken before the move; the map's unique_ptr owns the same object, so it
    // stays valid.
    Window& ref = *w;
    windows_locked()[hwnd] = std::move(w);
    if (top_level) tops_locked().push_back(hwnd);
    else p->children.push_back(hwnd);
    if (top_level && (style & WS_VISIBLE)) keep_in_view_locked(ref);
    touch_locked();
  }
  // Sent without core_mutex held, so a procedure that calls back into these functions, which take
  // that mutex, does not block on it.
  if (send(hwnd, WM_CREATE, ctl_data, nullptr)) {
    WinDestroyWindow(hwnd);
    return 0;
  }
  notify_damage();
  return hwnd;
}

// Removes records without sending any message. Children go first, then frames and menus it owns on
// its own thread, then the window itself. destroyed therefore lists each window after everything
// removed with it.
void destroy_silently_locked(HWND hwnd, std::vector<HWND>& destroyed) {
  Window* w = find_locked(hwnd);
  if (!w) return;
  // Marked first, so the owned-window scan skips windows already being removed. If two windows own
  // each other, the recursion stops there.
  w->destroying = true;
  // Copied because each recursive call erases its handle from w->children.
  std::vector<HWND> children = w->children;
  for (HWND c : children) destroy_silently_locked(c, destroyed);
  // Windows it owns go with it (menus, and frames of the same thread).
  std::vector<HWND> owned;
  for (auto& [h, other] : windows_locked())
    if (!other->destroying && other->owner == hwnd && (other->kind == Kind::Frame || other->kind == Kind::Menu) &&
        other->tid == w->tid)
      owned.push_back(h);
  for (HWND o : owned) destroy_silently_locked(o, destroyed);
  if (w->parent != HWND_DESKTOP) {
    auto& all = windows_locked();
    auto pit = all.find(w->parent);
    if (pit != all.end()) {
      auto& ch = pit->second->children;
      ch.erase(std::remove(ch.begin(), ch.end(), hwnd), ch.end());
    }
  }
  auto& tops = tops_locked();
  tops.erase(std::remove(tops.begin(), tops.end(), hwnd), tops.end());
  // Descendants were removed first and cleared the focus themselves if they held it, so only this
  // window is checked here.
  if (focus_locked() == hwnd || !focus_locked()) set_focus_locked(0);
  destroyed.push_back(hwnd);
  // Erasing frees the record; w must not be used after this line.
  windows_locked().erase(hwnd);
  touch_locked();
}

// Does nothing when the focus is unchanged or the target does not exist; a handle of 0 clears the
// focus. The new focus's top frame remembers it, is raised, and is pulled into view if visible.
// WM_SETFOCUS then goes to the old and the new window after the lock is released.
void set_focus(HWND hwnd) {
  HWND old;
  {
    std::lock_guard lock(core_mutex());
    old = focus_locked();
    if (old == hwnd) return;
    if (hwnd && !find_locked(hwnd)) return;
    set_focus_locked(hwnd);
    if (hwnd) {
      HWND top = top_frame_locked(hwnd);
      if (Window* t = find_locked(top)) {
        if (auto* fs = std::get_if<FrameState>(&t->state)) {
          if (top != hwnd) fs->last_focus = hwnd;
          raise_top_locked(top);
          if (t->style & WS_VISIBLE) keep_in_view_locked(*t);
        }
      }
    }
    touch_locked();
  }
  if (old) notify(old, WM_SETFOCUS, MPFROMHWND(hwnd), MPFROMLONG(FALSE));
  if (hwnd) notify(hwnd, WM_SETFOCUS, MPFROMHWND(old), MPFROMLONG(TRUE));
  notify_damage();
  // Typed-ahead keys may now belong to a thread that sleeps.
  wake_for_input();
}

// The control a frame gives the focus to: where it last had it, else its first tab stop.
HWND focus_target_locked(HWND frame) {
  Window* f = find_locked(frame);
  if (!f) return 0;
  if (auto* fs = std::get_if<FrameState>(&f->state)) {
    if (fs->last_focus && find_locked(fs->last_focus) && is_ancestor_locked(frame, fs->last_focus))
      return fs->last_focus;
  }
  for (HWND c : f->children) {
    Window* w = find_locked(c);
    if (w && (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED)) return c;
  }
  for (HWND c : f->children) {
    Window* w = find_locked(c);
    if (w && w->kind != Kind::Static && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED)) return c;
  }
  return frame;
}

// Chooses the target and raises the frame under one lock, then calls set_focus, which takes the
// lock itself.
void activate_frame(HWND frame) {
  HWND target;
  {
    std::lock_guard lock(core_mutex());
    target = focus_target_locked(frame);
    raise_top_locked(frame);
  }
  if (target) set_focus(target);
}

}  // namespace pm

using namespace pm;

// Fails for a null or empty name, a null procedure, or a built-in name. Registering a name again
// replaces its procedure and byte count.
BOOL WinRegisterClass(HAB, PCSZ pszClass, PFNWP pfnWndProc, ULONG, ULONG cbWindowData) {
  return win_call(FALSE, [&]() -> BOOL {
    if (!pszClass || !*pszClass || !pfnWndProc || builtin_class(pszClass)) return FALSE;
    std::lock_guard lock(g_class_mutex);
    registered_classes()[pszClass] = RegisteredClass{pfnWndProc, std::min<ULONG>(cbWindowData, 4096)};
    return TRUE;
  });
}

// A null class fails; null text becomes an empty string.
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszText, ULONG flStyle, LONG x, LONG y, LONG cx, LONG cy,
                     HWND hwndOwner, HWND, ULONG id, PVOID pCtlData, PVOID) {
  return win_call(HWND{0}, [&]() -> HWND {
    if (!pszClass) return 0;
    return create_window(hwndParent, pszClass, pszText ? pszText : "", flStyle, x, y, cx, cy, hwndOwner, id, pCtlData);
  });
}

// First sends WM_DESTROY without the lock, parents before children. The records are then removed,
// and if the focused window went with them, the topmost visible frame is activated. Windows
// removed only because they were owned get no WM_DESTROY.
BOOL WinDestroyWindow(HWND hwnd) {
  return win_call(FALSE, [&]() -> BOOL {
    // Parents hear of it before their children, as the platform does it.
    std::vector<HWND> order;
    {
      std::lock_guard lock(core_mutex());
      if (!find_locked(hwnd)) return FALSE;
      std::vector<HWND> stack{hwnd};
      while (!stack.empty()) {
        HWND h = stack.back();
        stack.pop_back();
        Window* w = find_locked(h);
        if (!w) continue;
        order.push_back(h);
        // Children are pushed in reverse, so they pop in list order: children [a, b] push b then
        // a, and a is handled first.
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
      }
    }
    for (HWND h : order) send(h, WM_DESTROY);
    HWND refocus = 0;
    {
      std::lock_guard lock(core_mutex());
      HWND old_focus = focus_locked();
      std::vector<HWND> destroyed;
      destroy_silently_locked(hwnd, destroyed);
      if (old_focus && !find_locked(old_focus)) {
        auto& tops = tops_locked();
        // The back of the top-level list is the top of the z-order, so the search goes from the
        // top down.
        for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
          Window* t = find_locked(*it);
          if (t && t->kind == Kind::Frame && (t->style & WS_VISIBLE)) {
            refocus = *it;
            break;
          }
        }
      }
    }
    if (refocus) activate_frame(refocus);
    notify_damage();
    return TRUE;
  });
}

// A null procedure changes nothing and returns null. Otherwise returns the replaced procedure, or
// null if the window is unknown.
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp) {
  return win_call(PFNWP{nullptr}, [&]() -> PFNWP {
    PFNWP old = nullptr;
    if (!pfnwp) return nullptr;
    change_window(hwnd, [&](Window& w) {
      old = w.proc;
      w.proc = pfnwp;
    });
    return old;
  });
}

// TRUE exactly when the handle names a live record; the anchor argument is ignored.
BOOL WinIsWindow(HAB, HWND hwnd) {
  return win_call(FALSE, [&]() -> BOOL {
    return read_window(hwnd, FALSE, [](const Window&) { return TRUE; });
  });
}

namespace {

// A static text nobody has subclassed only stores its text, so a worker's status updates need
// not wait for the dialog's thread each time (a copy sets the status line once per file). Stores
// the text and returns true for such a window; false for any other, which the caller sends the
// text to. Takes the lock once and tells the damage listener after it is released.
bool set_plain_static_text(std::unique_lock<std::mutex>& lock, Window& w, PCSZ text) {
  if (w.proc != static_proc) return false;
  w.text = text ? text : "";
  touch_locked();
  // The lock is released before the damage listener is told. The caller's unique_lock then owns
  // nothing and must not touch window records again.
  lock.unlock();
  notify_damage();
  return true;
}

}  // namespace

// For the desktop, the first top-level window in list order whose parent is the desktop and whose
// id matches. Frames with a real parent are skipped even though they sit on that list.
HWND WinWindowFromID(HWND hwndParent, ULONG id) {
  return win_call(HWND{0}, [&]() -> HWND {
    std::lock_guard lock(core_mutex());
    if (hwndParent == HWND_DESKTOP) {
      for (HWND t : tops_locked()) {
        Window* w = find_locked(t);
        if (w && w->parent == HWND_DESKTOP && w->id == id) return t;
      }
      return 0;
    }
    return child_from_id_locked(hwndParent, id);
  });
}

HWND WinQueryWindow(HWND hwnd, LONG cmd) {
  return win_call(HWND{0}, [&]() -> HWND {
    std::lock_guard lock(core_mutex());
    Window* w = find_locked(hwnd);
    if (!w) return 0;
    // Frames, menus and desktop children are siblings on the top-level list; others are siblings
    // among their parent's children.
    auto siblings = [&]() -> const std::vector<HWND>* {
      if (w->parent == HWND_DESKTOP || w->kind == Kind::Frame || w->kind == Kind::Menu) return &tops_locked();
      Window* p = find_locked(w->parent);
      return p ? &p->children : nullptr;
    };
    switch (cmd) {
      case QW_PARENT: return w->parent;
      case QW_OWNER:
      case QW_FRAMEOWNER: return w->owner;
      // The end of a children list is the top, matching the top-level list.
      case QW_TOP: return w->children.empty() ? 0 : w->children.back();
      case QW_BOTTOM: return w->children.empty() ? 0 : w->children.front();
      case QW_NEXT:
      case QW_PREV: {
        const auto* sib = siblings();
        if (!sib) return 0;
        auto it = std::find(sib->begin(), sib->end(), hwnd);
        if (it == sib->end()) return 0;
        if (cmd == QW_NEXT) return it == sib->begin() ? 0 : *(it - 1);  // next lower in the z-order
        // QW_PREV returns the next higher window.
        return it + 1 == sib->end() ? 0 : *(it + 1);
      }
      default: return 0;
    }
  });
}

// The id and the style are read directly. Any other index is a byte offset into the extra bytes
// and must fit a whole ULONG: with 8 bytes, index 4 reads bytes 4 to 7, and index 5 returns 0.
ULONG WinQueryWindowULong(HWND hwnd, LONG index) {
  return win_call(ULONG{0}, [&]() -> ULONG {
    return read_window(hwnd, ULONG{0}, [&](const Window& w) -> ULONG {
      if (index == QWS_ID) return w.id;
      if (index == QWL_STYLE) return w.style;
      if (index < 0 || static_cast<size_t>(index) + sizeof(ULONG) > w.words.size()) return 0;
      ULONG v;
      // memcpy allows offsets that are not aligned.
      std::memcpy(&v, w.words.data() + index, sizeof v);
      return v;
    });
  });
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index) {
  return win_call(USHORT{0}, [&]() -> USHORT {
    // The id is truncated to 16 bits. Other indexes must fit a whole USHORT.
    if (index == QWS_ID) return static_cast<USHORT>(WinQueryWindowULong(hwnd, QWS_ID));
    return read_window(hwnd, USHORT{0}, [&](const Window& w) -> USHORT {
      if (index < 0 || static_cast<size_t>(index) + sizeof(USHORT) > w.words.size()) return 0;
      USHORT v;
      std::memcpy(&v, w.words.data() + index, sizeof v);
      return v;
    });
  });
}

// Style and id are replaced directly with no message sent. FALSE means the window is unknown or
// the offset does not fit.
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul) {
  return win_call(FALSE, [&]() -> BOOL {
    bool ok = false;
    change_window(hwnd, [&](Window& w) {
      if (index == QWL_STYLE) {
        w.style = ul;
        ok = true;
      } else if (index == QWS_ID) {
        w.id = ul;
        ok = true;
      } else if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG) <= w.words.size()) {
        std::memcpy(w.words.data() + index, &ul, sizeof ul);
        ok = true;
      }
    });
    return ok;
  });
}

PVOID WinQueryWindowPtr(HWND hwnd, LONG index) {
  return win_call(PVOID{nullptr}, [&]() -> PVOID {
    return read_window(hwnd, PVOID{nullptr}, [&](const Window& w) -> PVOID {
      if (index < 0 || static_cast<size_t>(index) + sizeof(PVOID) > w.words.size()) return nullptr;
      PVOID v;
      std::memcpy(&v, w.words.data() + index, sizeof v);
      return v;
    });
  });
}

// The whole pointer must fit inside the extra bytes, or nothing is written.
BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p) {
  return win_call(FALSE, [&]() -> BOOL {
    bool ok = false;
    change_window(hwnd, [&](Window& w) {
      if (index >= 0 && static_cast<size_t>(index) + sizeof(PVOID) <= w.words.size()) {
        std::memcpy(w.words.data() + index, &p, sizeof p);
        ok = true;
      }
    });
    return ok;
  });
}

// Window-relative: the origin is always 0,0, with the window's size. The desktop gives the
// screen's size in pixels.
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl) {
  return win_call(FALSE, [&]() -> BOOL {
    if (!prcl) return FALSE;
    if (hwnd == HWND_DESKTOP) {
      ScreenSize s = screen_size();
      *prcl = RECTL{0, 0, s.width_px(), s.height_px()};
      return TRUE;
    }
    return read_window(hwnd, FALSE, [&](const Window& w) {
      *prcl = RECTL{0, 0, w.cx, w.cy};
      return TRUE;
    });
  });
}

// Flags are applied in a fixed order, and SWP_HIDE after SWP_SHOW leaves the window hidden. A
// negative size is ignored. Only HWND_TOP and HWND_BOTTOM reorder frames and menus. WM_SIZE goes
// out only when the size really changed, and only after the lock is released.
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  return win_call(FALSE, [&]() -> BOOL {
    bool found = false, sized = false;
    change_window(hwnd, [&](Window& w) {
      found = true;
      // A control the program places itself keeps its place; a frame it sizes keeps its size.
      if (w.kind != Kind::Frame ? (fl & (SWP_MOVE | SWP_SIZE)) != 0 : (fl & SWP_SIZE) != 0) w.templated = false;
      if (fl & SWP_MOVE) {
        w.x = x;
        w.y = y;
      }
      if ((fl & SWP_SIZE) && cx >= 0 && cy >= 0) {
        sized = w.cx != cx || w.cy != cy;
        w.cx = cx;
        w.cy = cy;
      }
      if (fl & SWP_SHOW) w.style |= WS_VISIBLE;
      if (fl & SWP_HIDE) w.style &= ~WS_VISIBLE;
      if ((fl & SWP_ZORDER) && (w.kind == Kind::Frame || w.kind == Kind::Menu)) {
        auto& tops = tops_locked();
        if (hwndInsertBehind == HWND_TOP) {
          raise_top_locked(hwnd);
        } else if (hwndInsertBehind == HWND_BOTTOM) {
          tops.erase(std::remove(tops.begin(), tops.end(), hwnd), tops.end());
          tops.insert(tops.begin(), hwnd);
        }
      }
      if (w.style & WS_VISIBLE) keep_in_view_locked(w);
    });
    if (!found) return FALSE;
    if (sized) send(hwnd, WM_SIZE);
    if (fl & SWP_ACTIVATE) activate_frame(hwnd);
    if (fl & SWP_MINIMIZE) send(hwnd, WM_SYSCOMMAND, MPFROMSHORT(SC_MINIMIZE));
    if (fl & SWP_RESTORE) send(hwnd, WM_SYSCOMMAND, MPFROMSHORT(SC_RESTORE));
    return TRUE;
  });
}

// Adds the difference of the two screen origins, the desktop's being 0,0. From an origin of
// (100,50) to one of (30,20), the point (5,5) becomes (75,35). Both handles are checked before any
// point changes.
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL pptl, LONG cwpt) {
  return win_call(FALSE, [&]() -> BOOL {
    if (!pptl || cwpt < 0) return FALSE;
    std::lock_guard lock(core_mutex());
    if ((hwndFrom != HWND_DESKTOP && !find_locked(hwndFrom)) || (hwndTo != HWND_DESKTOP && !find_locked(hwndTo)))
      return FALSE;
    POINTL from = hwndFrom == HWND_DESKTOP ? POINTL{0, 0} : screen_origin_locked(hwndFrom);
    POINTL to = hwndTo == HWND_DESKTOP ? POINTL{0, 0} : screen_origin_locked(hwndTo);
    for (LONG i = 0; i < cwpt; ++i) {
      pptl[i].x += from.x - to.x;
      pptl[i].y += from.y - to.y;
    }
    return TRUE;
  });
}

// WM_ENABLE is sent only when the disabled bit actually flips. The result tells whether the window
// exists, not its old state.
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable) {
  return win_call(FALSE, [&]() -> BOOL {
    bool changed = false;
    bool found = change_window(hwnd, [&](Window& w) {
      ULONG before = w.style;
      if (fEnable) w.style &= ~WS_DISABLED;
      else w.style |= WS_DISABLED;
      changed = before != w.style;
    });
    if (changed) notify(hwnd, WM_ENABLE, MPFROMLONG(fEnable ? TRUE : FALSE));
    return found;
  });
}

BOOL WinIsWindowEnabled(HWND hwnd) {
  return win_call(FALSE, [&]() -> BOOL {
    return read_window(hwnd, FALSE, [](const Window& w) { return (w.style & WS_DISABLED) ? FALSE : TRUE; });
  });
}

// Showing pulls a frame or menu into view even when it was already visible. WM_SHOW goes out only
// on a change.
BOOL WinShowWindow(HWND hwnd, BOOL fShow) {
  return win_call(FALSE, [&]() -> BOOL {
    bool changed = false;
    bool found = change_window(hwnd, [&](Window& w) {
      ULONG before = w.style;
      if (fShow) w.style |= WS_VISIBLE;
      else w.style &= ~WS_VISIBLE;
      changed = before != w.style;
      if (fShow) keep_in_view_locked(w);
    });
    if (changed) notify(hwnd, WM_SHOW, MPFROMLONG(fShow ? TRUE : FALSE));
    return found;
  });
}

// Visible only if the window and every ancestor up to the desktop have WS_VISIBLE. A chain deeper
// than 64 reports FALSE.
BOOL WinIsWindowVisible(HWND hwnd) {
  return win_call(FALSE, [&]() -> BOOL {
    std::lock_guard lock(core_mutex());
    for (int depth = 0; depth < 64; ++depth) {
      Window* w = find_locked(hwnd);
      if (!w || !(w->style & WS_VISIBLE)) return FALSE;
      if (w->parent == HWND_DESKTOP) return TRUE;
      hwnd = w->parent;
    }
    return FALSE;
  });
}

// A plain static text is stored directly. Any other window gets WM_SETWINDOWPARAMS after the lock
// is released, and a null text becomes an empty string.
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
  return win_call(FALSE, [&]() -> BOOL {
    {
      std::unique_lock lock(core_mutex());
      Window* w = find_locked(hwnd);
      if (!w) return FALSE;
      if (set_plain_static_text(lock, *w, pszText)) return TRUE;
    }
    // Through the window's procedure, so that each class (and a subclass) applies its own rules.
    send(hwnd, WM_SETWINDOWPARAMS, MPFROMP(pszText ? pszText : ""), nullptr);
    return TRUE;
  });
}

// An unknown window leaves an empty string in any usable buffer.
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
  return win_call(LONG{0}, [&]() -> LONG {
    std::lock_guard lock(core_mutex());
    Window* w = find_locked(hwnd);
    if (!w) {
      if (pchBuffer && cchBufferMax > 0) pchBuffer[0] = '\0';
      return 0;
    }
    return copy_bounded(w->text, pchBuffer, cchBufferMax);
  });
}

// Counts bytes of the stored text, not characters.
LONG WinQueryWindowTextLength(HWND hwnd) {
  return win_call(LONG{0}, [&]() -> LONG {
    return read_window(hwnd, LONG{0}, [](const Window& w) { return static_cast<LONG>(w.text.size()); });
  });
}

// The font name stops at its first NUL or at 256 bytes. A colour needs an id in the range and at
// least 4 bytes, and only its low 24 bits are kept. WM_PRESPARAMCHANGED is sent only when
// something was stored.
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam) {
  return win_call(FALSE, [&]() -> BOOL {
    if (!pbParam || cbParam == 0) return FALSE;
    bool ok = false;
    change_window(hwnd, [&](Window& w) {
      if (id == PP_FONTNAMESIZE) {
        const char* p = static_cast<const char*>(pbParam);
        w.font.assign(p, strnlen(p, std::min<ULONG>(cbParam, 256)));
        ok = true;
      } else if (id >= PP_FOREGROUNDCOLOR && id <= PP_BORDERCOLOR && cbParam >= sizeof(ULONG)) {
        ULONG colour;
        std::memcpy(&colour, pbParam, sizeof colour);
        w.colours[id] = colour & 0x00FFFFFF;
        ok = true;
      }
    });
    if (ok) notify(hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(id));
    return ok;
  });
}

// The focus is one shared value; the desktop argument is ignored.
HWND WinQueryFocus(HWND) {
  return win_call(HWND{0}, [&]() -> HWND {
    std::lock_guard lock(core_mutex());
    return focus_locked();
  });
}

// A frame is activated, so the focus goes to its chosen control. Any other window takes the focus
// itself.
BOOL WinSetFocus(HWND, HWND hwndNewFocus) {
  return win_call(FALSE, [&]() -> BOOL {
    enum { Missing, Frame, Other } kind = read_window(hwndNewFocus, Missing, [](const Window& w) {
      return w.kind == Kind::Frame ? Frame : Other;
    });
    if (kind == Missing) return FALSE;
    if (kind == Frame) activate_frame(hwndNewFocus);
    else set_focus(hwndNewFocus);
    return TRUE;
  });
}

// The frame holding the focus; failing that, the topmost visible frame.
HWND WinQueryActiveWindow(HWND) {
  return win_call(HWND{0}, [&]() -> HWND {
    std::lock_guard lock(core_mutex());
    HWND f = focus_locked();
    HWND top = f ? top_frame_locked(f) : 0;
    if (top) return top;
    auto& tops = tops_locked();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
      Window* w = find_locked(*it);
      if (w && w->kind == Kind::Frame && (w->style & WS_VISIBLE)) return *it;
    }
    return 0;
  });
}

// The unique_lock is released at the end of its block, before WinSetWindowText takes the lock
// again. A desktop parent uses the top-level lookup instead.
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText) {
  return win_call(FALSE, [&]() -> BOOL {
    HWND item = 0;
    if (hwndDlg != HWND_DESKTOP) {
      // The item is found and a plain static text set under one taking of the lock.
      std::unique_lock lock(core_mutex());
      item = child_from_id_locked(hwndDlg, idItem);
      if (!item) return FALSE;
      if (set_plain_static_text(lock, *find_locked(item), pszText)) return TRUE;
    } else {
      item = WinWindowFromID(hwndDlg, idItem);
    }
    return item ? WinSetWindowText(item, pszText) : FALSE;
  });
}

// A missing item leaves an empty string and returns 0; the lookup and the copy take the lock
// separately.
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer) {
  return win_call(ULONG{0}, [&]() -> ULONG {
    HWND item = WinWindowFromID(hwndDlg, idItem);
    if (!item) {
      if (pchBuffer && cchBufferMax > 0) pchBuffer[0] = '\0';
      return 0;
    }
    return static_cast<ULONG>(WinQueryWindowText(item, cchBufferMax, pchBuffer));
  });
}

// Returns null when the item is missing, else WinSendMsg's result.
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return win_call(MRESULT{nullptr}, [&]() -> MRESULT {
    HWND item = WinWindowFromID(hwndDlg, idItem);
    return item ? WinSendMsg(item, msg, mp1, mp2) : nullptr;
  });
}
