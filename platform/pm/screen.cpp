// The core's side of the drivers: screen size, frame geometry, snapshots, routing of input to the
// thread that owns the target window, and starting the driver that can run here.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>

#include "pm/internal.h"

namespace pm {

namespace {

std::mutex g_screen_mutex;
ScreenSize g_screen;

struct PointerState {
  HWND capture = 0;
  bool single_pending = false;
  HWND capture2 = 0;
  HWND drag = 0;              // a frame dragged by its title bar
  int drag_col = 0, drag_row = 0;  // the cell held, from the frame's top left corner
};
PointerState g_pointer;  // guarded by the core lock

struct DriverTable {
  std::mutex mutex;
  std::vector<Driver> drivers;
  std::string preferred;
  std::string running;
};
DriverTable& drivers() {
  static auto* table = new DriverTable;
  return *table;
}

bool enabled_chain_locked(const Window& w) {
  const Window* x = &w;
  for (int depth = 0; x && depth < 64; ++depth) {
    if (x->style & WS_DISABLED) return false;
    if (x->parent == HWND_DESKTOP) return true;
    x = find_locked(x->parent);
  }
  return true;
}

HWND active_top_locked() {
  HWND f = focus_locked();
  if (f) {
    HWND t = top_frame_locked(f);
    Window* w = find_locked(t);
    if (w && w->kind == Kind::Frame) return t;
  }
  auto& tops = tops_locked();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    Window* w = find_locked(*it);
    if (w && w->kind == Kind::Frame && (w->style & WS_VISIBLE)) return *it;
  }
  return 0;
}

ULONG frame_flags_locked(const Window& w) {
  auto* fs = std::get_if<FrameState>(&w.state);
  return fs ? fs->frame_flags : 0;
}

// The dialog's default button at the moment: the focused push button, else the BS_DEFAULT one.
HWND current_default_locked(const Window& frame) {
  HWND f = focus_locked();
  Window* fw = find_locked(f);
  if (fw && fw->parent == frame.hwnd && fw->kind == Kind::Button && (fw->style & BS_PRIMARYSTYLES) == BS_PUSHBUTTON)
    return f;
  for (HWND c : frame.children) {
    Window* w = find_locked(c);
    if (w && w->kind == Kind::Button && (w->style & BS_PRIMARYSTYLES) == BS_PUSHBUTTON && (w->style & BS_DEFAULT))
      return c;
  }
  return 0;
}

void fill_list_rows(const ListState& s, int rows, WindowView& v) {
  v.item_count = s.items.size();
  v.top_index = s.top;
  v.cursor_index = s.cursor;
  v.hscroll = s.hscroll;
  for (int i = 0; i < rows; ++i) {
    auto t = s.items.text(s.top + i);
    if (!t) break;
    v.rows.push_back(ListRowView{std::string(*t), s.items.selected(s.top + i)});
  }
}

void fill_entry(const EntryState& e, WindowView& v) {
  v.cursor_pos = e.cursor;
  v.sel_first = e.sel_first;
  v.sel_last = e.sel_last;
  v.first_visible = e.first_visible;
}

WindowView view_locked(const Window& w, HWND active, HWND focus, HWND default_button, const ScreenSize& screen) {
  WindowView v;
  v.hwnd = w.hwnd;
  v.cls = w.cls;
  v.id = w.id;
  v.style = w.style;
  v.screen_px = screen_rect_locked(w);
  v.cells = to_cells(v.screen_px, screen);
  v.text = w.text;
  v.enabled = enabled_chain_locked(w);
  v.focused = focus == w.hwnd;
  v.colours = w.colours;
  HWND top = top_frame_locked(w.hwnd);
  v.active = active && top == active;
  v.is_default = default_button == w.hwnd;
  if (!w.icon_mark.empty()) v.icon_mark = w.icon_mark;
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, FrameState>) {
          v.frame_flags = s.frame_flags;
          v.minimised = s.minimised;
          v.icon_mark = !s.icon_mark.empty() ? s.icon_mark : pointer_mark(s.icon);
        } else if constexpr (std::is_same_v<S, ButtonState>) {
          v.check = s.check;
        } else if constexpr (std::is_same_v<S, SliderState>) {
          v.slider_value = s.value;
          v.slider_increments = s.increments;
        } else if constexpr (std::is_same_v<S, EntryState>) {
          fill_entry(s, v);
        } else if constexpr (std::is_same_v<S, ListState>) {
          fill_list_rows(s, list_rows_locked(w), v);
        } else if constexpr (std::is_same_v<S, ComboState>) {
          fill_entry(s.entry, v);
          v.dropped = s.dropped;
          v.item_count = s.list.items.size();
          v.top_index = s.list.top;
          v.cursor_index = s.list.cursor;
          if (s.dropped) fill_list_rows(s.list, std::max(1, v.cells.height - 1), v);
        } else if constexpr (std::is_same_v<S, MenuState>) {
          v.item_count = static_cast<int32_t>(s.items.size());
          v.cursor_index = s.cursor;
          for (size_t i = 0; i < s.items.size(); ++i) {
            const MenuEntry& e = s.items[i];
            ListRowView row{e.text, static_cast<int32_t>(i) == s.cursor};
            row.separator = e.item.afStyle & MIS_SEPARATOR;
            row.disabled = e.item.afAttribute & MIA_DISABLED;
            row.checked = e.item.afAttribute & MIA_CHECKED;
            row.submenu = e.item.afStyle & MIS_SUBMENU;
            v.rows.push_back(std::move(row));
          }
        }
      },
      w.state);
  // Children bottom to top; an open drop-down list lies over everything beside it.
  std::vector<const Window*> dropped;
  HWND child_default = w.kind == Kind::Frame ? current_default_locked(w) : 0;
  for (HWND c : w.children) {
    const Window* cw = find_locked(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    auto* combo = std::get_if<ComboState>(&cw->state);
    if (combo && combo->dropped) {
      dropped.push_back(cw);
      continue;
    }
    v.children.push_back(view_locked(*cw, active, focus, child_default, screen));
  }
  for (const Window* cw : dropped) v.children.push_back(view_locked(*cw, active, focus, child_default, screen));
  return v;
}

// The cells a window takes the pointer in: a closed combo box only its top row.
CellRect hit_cells_locked(const Window& w, const ScreenSize& screen) {
  CellRect c = to_cells(screen_rect_locked(w), screen);
  if (auto* combo = std::get_if<ComboState>(&w.state))
    if (!combo->dropped && !(w.style & CBS_SIMPLE)) c.height = 1;
  // A button is drawn on its middle row only: the blank rows around it are the dialog's.
  if (w.kind == Kind::Button) c = button_row(c);
  return c;
}

HWND child_at_locked(const Window& parent, int col, int row, const ScreenSize& screen) {
  // Open drop-down lists first, then from the top of the z-order down; static texts let the pointer through.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto it = parent.children.rbegin(); it != parent.children.rend(); ++it) {
      const Window* w = find_locked(*it);
      if (!w || !(w->style & WS_VISIBLE) || w->kind == Kind::Static) continue;
      auto* combo = std::get_if<ComboState>(&w->state);
      bool is_dropped = combo && combo->dropped;
      if ((pass == 0) != is_dropped) continue;
      if (!hit_cells_locked(*w, screen).contains(col, row)) continue;
      HWND deeper = child_at_locked(*w, col, row, screen);
      return deeper ? deeper : *it;
    }
  }
  return 0;
}

struct Posting {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1, mp2;
};

MPARAM point_param_locked(HWND hwnd, POINTL screen_pt) {
  POINTL o = screen_origin_locked(hwnd);
  return MPFROM2SHORT(screen_pt.x - o.x, screen_pt.y - o.y);
}

}  // namespace

FrameLayout frame_layout(const CellRect& client, ULONG) {
  FrameLayout l;
  l.client = client;
  l.outer = CellRect{client.col - 1, client.row - 1, client.width + 2, client.height + 2};
  l.sysmenu = CellRect{l.outer.col, l.outer.row, 3, 1};
  l.minimise = CellRect{l.outer.col + l.outer.width - 4, l.outer.row, 3, 1};
  int title_col = l.outer.col + 3;
  int title_end = l.outer.col + l.outer.width - 4;
  l.title = CellRect{title_col, l.outer.row, std::max(1, title_end - title_col), 1};
  return l;
}

FramePart frame_hit(const FrameLayout& layout, ULONG frame_flags, int col, int row) {
  if (!layout.outer.contains(col, row)) return FramePart::None;
  if (layout.client.contains(col, row)) return FramePart::Client;
  if (row == layout.outer.row) {
    if ((frame_flags & FCF_SYSMENU) && layout.sysmenu.contains(col, row)) return FramePart::SysMenu;
    if ((frame_flags & FCF_MINBUTTON) && layout.minimise.contains(col, row)) return FramePart::Minimise;
    return FramePart::Title;
  }
  return FramePart::Border;
}

void set_screen_size(ScreenSize size) {
  if (size.cols < 1) size.cols = 1;
  if (size.rows < 1) size.rows = 1;
  {
    std::lock_guard lock(g_screen_mutex);
    g_screen = size;
  }
  {
    std::lock_guard lock(core_mutex());
    for (HWND t : tops_locked()) {
      Window* w = find_locked(t);
      if (!w) continue;
      layout_dialog_locked(*w, size);
      if (w->style & WS_VISIBLE) keep_in_view_locked(*w);
    }
    touch_locked();
  }
  notify_damage();
}

ScreenSize screen_size() {
  std::lock_guard lock(g_screen_mutex);
  return g_screen;
}

ScreenView snapshot() {
  ScreenView view;
  view.size = screen_size();
  std::lock_guard lock(core_mutex());
  view.generation = generation();
  HWND active = active_top_locked();
  HWND focus = focus_locked();
  for (HWND t : tops_locked()) {
    Window* w = find_locked(t);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    // A frame inside a hidden parent is hidden with it.
    if (w->parent != HWND_DESKTOP) {
      Window* p = find_locked(w->parent);
      if (!p || !(p->style & WS_VISIBLE)) continue;
    }
    view.tops.push_back(view_locked(*w, active, focus, 0, view.size));
  }
  return view;
}

namespace {

// Input waits here, oldest first, until a thread takes it; what it means (which window, which
// focus) is decided only then, so that input typed ahead meets the focus and the dialogs that
// the input before it has made. Guarded by the core lock.
struct RawInput {
  bool key = false;
  ULONG vk = 0;
  uint32_t ch = 0;
  ULONG kc = 0;
  MouseEvent ev = MouseEvent::Move;
  POINTL pt{0, 0};
  ULONG time = 0;
};
std::deque<RawInput> g_input;

struct Resolution {
  std::vector<Posting> out;
  std::vector<std::pair<HWND, HWND>> ended_menus;  // (owner, menu) to tell
  HWND activate = 0;
  HWND target = 0;
  TID owner = 0;  // the thread that takes it; 0: nothing to deliver, anyone may take it
};

TID tid_of_locked(HWND hwnd) {
  Window* w = find_locked(hwnd);
  return w ? w->tid : 0;
}

// One mouse event being resolved: where it is in cells, and the pointer state it leaves behind.
struct MouseCase {
  const RawInput& in;
  ScreenSize screen;
  int col = -1, row = -1;
  bool press = false;
  PointerState pointer;
  Resolution r;
};

// A frame dragged by its title bar: the held cell follows the pointer.
void drag_locked(MouseCase& m, bool commit) {
  if (Window* w = find_locked(m.pointer.drag); w && commit) {
    CellRect outer = frame_layout(to_cells(screen_rect_locked(*w), m.screen), frame_flags_locked(*w)).outer;
    move_frame_locked(*w, m.col - m.pointer.drag_col - outer.col, m.row - m.pointer.drag_row - outer.row);
  }
  if (m.in.ev == MouseEvent::Button1Up) m.pointer.drag = 0;
}

// A release goes where its press went.
void captured_release_locked(MouseCase& m) {
  MouseEvent ev = m.in.ev;
  HWND to = ev == MouseEvent::Button1Up ? m.pointer.capture : m.pointer.capture2;
  if (find_locked(to)) {
    m.r.out.push_back({to, static_cast<ULONG>(ev == MouseEvent::Button1Up ? WM_BUTTON1UP : WM_BUTTON2UP),
                       point_param_locked(to, m.in.pt), MPFROM2SHORT(0, m.in.kc)});
    if (ev == MouseEvent::Button1Up && m.pointer.single_pending)
      m.r.out.push_back({to, WM_SINGLESELECT, point_param_locked(to, m.in.pt), MPFROM2SHORT(0, m.in.kc)});
    m.r.target = to;
  }
  if (ev == MouseEvent::Button1Up) m.pointer = PointerState{0, false, m.pointer.capture2};
  else m.pointer.capture2 = 0;
}

// The topmost visible top-level window under the pointer and the part of it hit.
std::pair<HWND, FramePart> top_at_locked(const MouseCase& m) {
  auto& tops = tops_locked();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    Window* w = find_locked(*it);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    if (w->parent != HWND_DESKTOP) {
      Window* p = find_locked(w->parent);
      if (!p || !(p->style & WS_VISIBLE)) continue;
    }
    CellRect cells = to_cells(screen_rect_locked(*w), m.screen);
    if (w->kind == Kind::Menu) {
      if (cells.contains(m.col, m.row)) return {*it, FramePart::Client};
      continue;
    }
    FrameLayout layout = frame_layout(cells, frame_flags_locked(*w));
    FramePart p = frame_hit(layout, frame_flags_locked(*w), m.col, m.row);
    if (p != FramePart::None) return {*it, p};
  }
  return {0, FramePart::None};
}

// The frame's own parts: the title bar activates and starts a drag, the system-menu mark opens
// the system menu (closes on a double-click), the minimise box minimises.
void frame_part_locked(MouseCase& m, HWND top, Window& tw, FramePart part) {
  MouseEvent ev = m.in.ev;
  if (ev != MouseEvent::Button1Down && ev != MouseEvent::Button1DoubleClick) return;
  m.r.activate = top;
  if (part == FramePart::Title && ev == MouseEvent::Button1Down) {
    CellRect outer = frame_layout(to_cells(screen_rect_locked(tw), m.screen), frame_flags_locked(tw)).outer;
    m.pointer.drag = top;
    m.pointer.drag_col = m.col - outer.col;
    m.pointer.drag_row = m.row - outer.row;
  }
  if (part == FramePart::SysMenu)
    m.r.out.push_back({top, WM_SYSCOMMAND, MPFROMSHORT(ev == MouseEvent::Button1Down ? SC_SYSMENU : SC_CLOSE),
                       MPFROM2SHORT(CMDSRC_OTHER, TRUE)});
  if (part == FramePart::Minimise)
    m.r.out.push_back({top, WM_SYSCOMMAND, MPFROMSHORT(SC_MINIMIZE), MPFROM2SHORT(CMDSRC_OTHER, TRUE)});
}

// Inside a window: the control under the pointer (a disabled one hands it to its parent) gets
// the button message, and a press captures the pointer for its release.
void client_locked(MouseCase& m, HWND top, Window& tw) {
  HWND& target = m.r.target;
  target = tw.kind == Kind::Menu ? top : child_at_locked(tw, m.col, m.row, m.screen);
  if (!target) target = top;
  for (int depth = 0; depth < 64; ++depth) {
    Window* x = find_locked(target);
    if (!x || !(x->style & WS_DISABLED) || x->hwnd == top) break;
    target = x->parent;
  }
  Window* x = find_locked(target);
  if (x && (x->style & WS_DISABLED)) target = 0;
  if (target && m.press && tw.kind == Kind::Frame && active_top_locked() != top) m.r.activate = top;
  if (!target) return;
  MPARAM p1 = point_param_locked(target, m.in.pt);
  MPARAM p2 = MPFROM2SHORT(0, m.in.kc);
  auto& out = m.r.out;
  switch (m.in.ev) {
    case MouseEvent::Button1Down:
      out.push_back({target, WM_BUTTON1DOWN, p1, p2});
      m.pointer.capture = target;
      m.pointer.single_pending = true;
      break;
    case MouseEvent::Button1DoubleClick:
      out.push_back({target, WM_BUTTON1DBLCLK, p1, p2});
      m.pointer.capture = target;
      m.pointer.single_pending = false;
      break;
    case MouseEvent::Button2Down:
      out.push_back({target, WM_BUTTON2DOWN, p1, p2});
      m.pointer.capture2 = target;
      break;
    case MouseEvent::WheelUp:
    case MouseEvent::WheelDown:
      out.push_back({target, WM_MOUSEWHEEL, p1, MPFROMSHORT(m.in.ev == MouseEvent::WheelUp ? -3 : 3)});
      break;
    case MouseEvent::Move:
      if (tw.kind == Kind::Menu) out.push_back({target, WM_MOUSEMOVE, p1, p2});
      break;
    default:
      out.push_back({target, static_cast<ULONG>(m.in.ev == MouseEvent::Button1Up ? WM_BUTTON1UP : WM_BUTTON2UP),
                     p1, p2});
      break;
  }
}

// An event no capture holds: found by what lies under the pointer.
void uncaptured_locked(MouseCase& m, bool commit) {
  MouseEvent ev = m.in.ev;
  auto [top, part] = top_at_locked(m);
  Window* tw = find_locked(top);
  // A press outside an open popup menu closes it and goes no further.
  if (m.press && open_popup_locked() && !(tw && tw->kind == Kind::Menu)) {
    if (commit) close_popup_menus_locked(m.r.ended_menus);
    // ...except the second press on a system-menu mark, whose first press opened the menu: it closes.
    if (!(ev == MouseEvent::Button1DoubleClick && part == FramePart::SysMenu)) tw = nullptr;
  }
  if (!tw || !input_allowed_locked(top)) return;
  auto* fs = std::get_if<FrameState>(&tw->state);
  if (fs && fs->minimised) {
    if (ev == MouseEvent::Button1Down) m.r.out.push_back({top, WM_SYSCOMMAND, MPFROMSHORT(SC_RESTORE), nullptr});
    return;
  }
  switch (part) {
    case FramePart::SysMenu:
    case FramePart::Minimise:
    case FramePart::Title:
    case FramePart::Border: frame_part_locked(m, top, *tw, part); break;
    case FramePart::Client: client_locked(m, top, *tw); break;
    case FramePart::None: break;
  }
}

// What a mouse event does with the windows as they are now; `commit` makes its changes to the
// pointer capture and to open menus (only when it is taken).
Resolution resolve_mouse_locked(const RawInput& in, bool commit) {
  MouseEvent ev = in.ev;
  ScreenSize screen = screen_size();
  int col = in.pt.x >= 0 ? in.pt.x / kCellWidth : -1;
  int row = (screen.height_px() - in.pt.y - 1) >= 0 ? (screen.height_px() - in.pt.y - 1) / kCellHeight : -1;
  bool press = ev == MouseEvent::Button1Down || ev == MouseEvent::Button2Down || ev == MouseEvent::Button1DoubleClick;
  MouseCase m{in, screen, col, row, press, g_pointer, Resolution{}};
  if (m.pointer.drag && (ev == MouseEvent::Move || ev == MouseEvent::Button1Up)) {
    drag_locked(m, commit);
    if (commit) g_pointer = m.pointer;
    return std::move(m.r);
  }
  if ((ev == MouseEvent::Button1Up && m.pointer.capture) || (ev == MouseEvent::Button2Up && m.pointer.capture2))
    captured_release_locked(m);
  else
    uncaptured_locked(m, commit);
  if (commit) g_pointer = m.pointer;
  if (!m.r.out.empty()) m.r.owner = tid_of_locked(m.r.out.front().hwnd);
  else if (m.r.activate) m.r.owner = tid_of_locked(m.r.activate);
  return std::move(m.r);
}

Resolution resolve_key_locked(const RawInput& in) {
  Resolution r;
  HWND target = open_popup_locked();
  if (!target) {
    target = focus_locked();
    if (!target) target = active_top_locked();
  }
  if (!target || !input_allowed_locked(target)) return r;
  // A frame being moved from its system menu takes the keys itself.
  if (Window* top = find_locked(top_frame_locked(target)))
    if (auto* fs = std::get_if<FrameState>(&top->state); fs && fs->moving) target = top->hwnd;
  r.target = target;
  // The frame's own keys, whatever control has the focus: Alt+F4 and F10 (which desktops leave to
  // the program) close, Alt+Space opens the system menu.
  bool shifts = in.kc & (KC_ALT | KC_CTRL | KC_SHIFT);
  bool close = (in.vk == VK_F4 && (in.kc & KC_ALT)) || (in.vk == VK_F10 && !shifts);
  bool system_menu = (in.kc & KC_ALT) && (in.vk == VK_SPACE || in.ch == ' ');
  Window* top = find_locked(top_frame_locked(target));
  if ((close || system_menu) && top && top->kind == Kind::Frame) {
    r.target = top->hwnd;
    r.out.push_back({r.target, WM_SYSCOMMAND, MPFROMSHORT(close ? SC_CLOSE : SC_SYSMENU),
                     MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE)});
  } else {
    ULONG flags = in.kc | (in.vk ? KC_VIRTUALKEY : 0) | (in.ch ? KC_CHAR : 0);
    USHORT c16 = in.ch > 0xFFFF ? 0xFFFD : static_cast<USHORT>(in.ch);
    r.out.push_back({target, WM_CHAR, MPFROMSH2CH(flags, 1, 0), MPFROM2SHORT(c16, in.vk)});
  }
  r.owner = tid_of_locked(r.out.front().hwnd);
  return r;
}

Resolution resolve_locked(const RawInput& in, bool commit) {
  Resolution r = in.key ? resolve_key_locked(in) : resolve_mouse_locked(in, commit);
  // A thread that can take no messages any more gets none: its input is dropped.
  if (r.owner && !queue_locked(r.owner)) {
    r.owner = 0;
    r.out.clear();
    r.activate = 0;
  }
  return r;
}

std::vector<std::shared_ptr<pl::ThreadState>> queue_threads_locked() {
  std::vector<std::shared_ptr<pl::ThreadState>> all;
  for (auto& [tid, q] : queues_locked())
    if (q->ts) all.push_back(q->ts);
  return all;
}

HWND enqueue_input(const RawInput& in) {
  std::vector<std::shared_ptr<pl::ThreadState>> wake;
  HWND predicted;
  {
    std::lock_guard lock(core_mutex());
    // The answer is where the input would go if it were taken now: right when the queue was empty.
    Resolution r = resolve_locked(in, false);
    predicted = r.target ? r.target : r.activate;
    g_input.push_back(in);
    wake = queue_threads_locked();
  }
  for (auto& ts : wake) ts->wake();
  return predicted;
}

ULONG now_ms() {
  using namespace std::chrono;
  return static_cast<ULONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

bool input_pending_locked() { return !g_input.empty(); }

TID input_owner_locked() { return g_input.empty() ? 0 : resolve_locked(g_input.front(), false).owner; }

InputTake take_input_locked(TID me, bool all_mine, TakenInput& taken) {
  InputTake answer = InputTake::None;
  while (!g_input.empty()) {
    Resolution look = resolve_locked(g_input.front(), false);
    if (look.owner && look.owner != me) {
      if (answer == InputTake::None) {
        if (Queue* q = queue_locked(look.owner)) taken.wake_owner = q->ts;
        answer = InputTake::Other;
      }
      break;
    }
    RawInput in = g_input.front();
    g_input.pop_front();
    Resolution r = resolve_locked(in, true);
    Queue* q = queue_locked(me);
    for (const Posting& p : r.out)
      if (q) q->posted.push_back(QMSG{p.hwnd, p.msg, p.mp1, p.mp2, in.time, in.pt});
    taken.any = true;
    if (r.activate) taken.activate.push_back(r.activate);
    for (auto& e : r.ended_menus) taken.ended_menus.push_back(e);
    answer = InputTake::Taken;
    // Only a message worth taking ends the look; input that went nowhere is gone.
    if (!r.out.empty() && !all_mine) break;
  }
  if (answer == InputTake::Taken) touch_locked();
  return answer;
}

void finish_taken_input(TakenInput& taken) {
  for (auto& [owner, menu] : taken.ended_menus) notify(owner, WM_MENUEND, MPFROMSHORT(0), MPFROMHWND(menu));
  for (HWND a : taken.activate) activate_frame(a);
  if (taken.wake_owner) taken.wake_owner->wake();
  if (taken.any) notify_damage();
  taken = TakenInput{};
}

void wake_for_input() {
  std::vector<std::shared_ptr<pl::ThreadState>> wake;
  {
    std::lock_guard lock(core_mutex());
    if (g_input.empty()) return;
    wake = queue_threads_locked();
  }
  for (auto& ts : wake) ts->wake();
}

HWND route_mouse(MouseEvent ev, POINTL pt, ULONG kc, ULONG time) {
  RawInput in;
  in.ev = ev;
  in.pt = pt;
  in.kc = kc;
  in.time = time;
  HWND predicted = enqueue_input(in);
  notify_damage();
  return predicted;
}

HWND route_key(ULONG vk, uint32_t ch, ULONG kc) {
  RawInput in;
  in.key = true;
  in.vk = vk;
  in.ch = ch;
  in.kc = kc;
  in.time = now_ms();
  return enqueue_input(in);
}

void input_mouse(MouseEvent ev, int col, int row, ULONG kc_flags, ULONG time_ms) {
  route_mouse(ev, cell_centre(col, row, screen_size()), kc_flags, time_ms);
}

void input_key(ULONG vk, uint32_t ch, ULONG kc_flags) { route_key(vk, ch, kc_flags); }

void input_next_window() {
  HWND next = 0;
  {
    std::lock_guard lock(core_mutex());
    HWND active = active_top_locked();
    auto& tops = tops_locked();
    // The frame just below the active one, wrapping round: the next to take the keyboard.
    std::vector<HWND> frames;
    for (HWND t : tops) {
      Window* w = find_locked(t);
      if (w && w->kind == Kind::Frame && (w->style & WS_VISIBLE) && input_allowed_locked(t)) frames.push_back(t);
    }
    if (frames.size() < 2) return;
    auto it = std::find(frames.begin(), frames.end(), active);
    next = it == frames.end() || it == frames.begin() ? frames.front() : *(it - 1);
    if (next == active) next = frames.back();
  }
  activate_frame(next);
}

void register_driver(Driver driver) {
  std::lock_guard lock(drivers().mutex);
  drivers().drivers.push_back(std::move(driver));
}

void prefer_driver(const std::string& name) {
  std::lock_guard lock(drivers().mutex);
  drivers().preferred = name;
}

bool start_driver() {
  std::vector<Driver> list;
  std::string asked;
  {
    std::lock_guard lock(drivers().mutex);
    list = drivers().drivers;
    asked = drivers().preferred;
  }
  if (asked.empty()) {
    const char* env = std::getenv("MIVOR_DRIVER");
    asked = env && *env ? env : "";
  }
  std::vector<std::pair<int, const Driver*>> able;
  for (auto& d : list) {
    int priority = d.priority ? d.priority(asked) : (d.name == asked ? 1 : 0);
    if (priority > 0) able.emplace_back(priority, &d);
  }
  std::stable_sort(able.begin(), able.end(), [](auto& a, auto& b) { return a.first > b.first; });
  for (auto& [priority, d] : able) {
    if (!d->start || d->start()) {
      std::lock_guard lock(drivers().mutex);
      drivers().running = d->name;
      return true;
    }
  }
  return false;
}

void stop_driver() {
  {
    // Input left when the window system ends was for windows that are gone.
    std::lock_guard lock(core_mutex());
    g_input.clear();
    g_pointer = PointerState{};
  }
  std::string running;
  std::vector<Driver> list;
  {
    std::lock_guard lock(drivers().mutex);
    running = drivers().running;
    drivers().running.clear();
    list = drivers().drivers;
  }
  for (auto& d : list)
    if (d.name == running && d.stop) d.stop();
}

}  // namespace pm
