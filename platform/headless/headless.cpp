// The headless driver: no screen. Tests give input through the core's input routing, exactly as
// a terminal would, and wait for the thread that owns the target to finish with it.
#include <chrono>

#include "dos/sessions.h"
#include "pl/headless.h"
#include "pm/internal.h"

namespace pm {
namespace {

using Clock = std::chrono::steady_clock;

// Only when asked for: a program started without a terminal would otherwise wait, unseen, for
// input that never comes.
const DriverRegistration g_registration{Driver{"headless", [] { return true; }, [] {}, {}}};

ULONG now_ms() {
  using namespace std::chrono;
  return static_cast<ULONG>(duration_cast<milliseconds>(Clock::now().time_since_epoch()).count());
}

// Polls the condition on this thread's own wait until it holds or the time is up.
bool wait_for(const std::function<bool()>& condition, ULONG timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    pl::wait_until(condition, std::min(deadline, Clock::now() + std::chrono::milliseconds(2)));
  }
}

bool thread_idle_locked(TID tid) {
  Queue* q = queue_locked(tid);
  return !q || (q->waiting && q->posted.empty() && q->sent.empty() && !input_pending_locked());
}

constexpr ULONG kInputTimeoutMs = 10000;

bool wait_idle_of(HWND hwnd, ULONG timeout_ms) {
  TID tid = 0;
  {
    std::lock_guard lock(core_mutex());
    Window* w = find_locked(hwnd);
    if (!w) return true;
    tid = w->tid;
  }
  // Done when the thread waits for input again, or when the window is gone: a click that closes
  // a worker's dialog lets the worker go on with long work, and that work is not the click's.
  return wait_for(
      [&] {
        std::lock_guard lock(core_mutex());
        return thread_idle_locked(tid) || !find_locked(hwnd);
      },
      timeout_ms);
}

POINTL window_point(HWND hwnd, LONG x, LONG y, bool& ok) {
  std::lock_guard lock(core_mutex());
  ok = find_locked(hwnd) != nullptr;
  POINTL o = ok ? screen_origin_locked(hwnd) : POINTL{0, 0};
  return POINTL{o.x + x, o.y + y};
}

bool cells_of(HWND hwnd, CellRect& cells) {
  std::lock_guard lock(core_mutex());
  Window* w = find_locked(hwnd);
  if (!w) return false;
  cells = to_cells(screen_rect_locked(*w), screen_size());
  return true;
}

// Presses at a screen point; the target's thread has handled it when this returns.
bool press(std::initializer_list<MouseEvent> events, POINTL pt) {
  HWND target = 0;
  for (MouseEvent ev : events) {
    HWND t = route_mouse(ev, pt, 0, now_ms());
    if (!target) target = t;
  }
  if (!target) return false;
  return wait_idle_of(target, kInputTimeoutMs);
}

bool press_cell(std::initializer_list<MouseEvent> events, int col, int row) {
  return press(events, cell_centre(col, row, screen_size()));
}

std::initializer_list<MouseEvent> kClick = {MouseEvent::Button1Down, MouseEvent::Button1Up};
std::initializer_list<MouseEvent> kDoubleClick = {MouseEvent::Button1Down, MouseEvent::Button1Up,
                                                  MouseEvent::Button1DoubleClick, MouseEvent::Button1Up};

// The cell of a list's item, scrolling it into view first; -1 row when there is no such item.
bool item_cell(HWND hwnd, LONG index, int& col, int& row) {
  bool combo = false, dropped = false;
  int32_t top = 0, count = 0;
  {
    std::lock_guard lock(core_mutex());
    Window* w = find_locked(hwnd);
    if (!w) return false;
    if (auto* l = std::get_if<ListState>(&w->state)) {
      top = l->top;
      count = l->items.size();
    } else if (auto* c = std::get_if<ComboState>(&w->state)) {
      combo = true;
      dropped = c->dropped;
      top = c->list.top;
      count = c->list.items.size();
    } else {
      return false;
    }
  }
  if (index < 0 || index >= count) return false;
  CellRect cells;
  if (!cells_of(hwnd, cells)) return false;
  if (combo && !dropped) {
    // Open the list with its button first, as a person would.
    if (!press_cell(kClick, cells.col + cells.width - 1, cells.row)) return false;
    std::lock_guard lock(core_mutex());
    Window* w = find_locked(hwnd);
    auto* c = w ? std::get_if<ComboState>(&w->state) : nullptr;
    if (!c || !c->dropped) return false;
    top = c->list.top;
  }
  int rows = combo ? std::max(1, cells.height - 1) : cells.height;
  {
    std::lock_guard lock(core_mutex());
    if (Window* w = find_locked(hwnd); w && !combo) rows = list_rows_locked(*w);
  }
  if (index < top || index >= top + rows) {
    WinSendMsg(hwnd, LM_SETTOPINDEX, MPFROMLONG(index), nullptr);
    top = index;
  }
  col = cells.col + std::min(1, cells.width - 1);
  row = cells.row + (combo ? 1 : 0) + (index - top);
  return true;
}

}  // namespace
}  // namespace pm

using namespace pm;

void PlhUseHeadless(int cols, int rows) {
  prefer_driver("headless");
  set_screen_size(ScreenSize{cols, rows});
}

HWND PlhWaitDialog(PCSZ pszTitle, ULONG idDlg, ULONG timeoutMs) {
  std::string title = pszTitle ? pszTitle : "";
  HWND found = 0;
  wait_for(
      [&] {
        std::lock_guard lock(core_mutex());
        found = 0;
        for (HWND t : tops_locked()) {
          Window* w = find_locked(t);
          if (!w || w->kind != Kind::Frame || !(w->style & WS_VISIBLE)) continue;
          bool match = pszTitle ? w->text == title : w->id == idDlg;
          if (match && thread_idle_locked(w->tid)) found = t;
        }
        return found != 0;
      },
      timeoutMs);
  return found;
}

BOOL PlhWaitClosed(HWND hwnd, ULONG timeoutMs) {
  return wait_for(
      [&] {
        std::lock_guard lock(core_mutex());
        return find_locked(hwnd) == nullptr;
      },
      timeoutMs);
}

BOOL PlhWaitIdle(HWND hwnd, ULONG timeoutMs) { return wait_idle_of(hwnd, timeoutMs); }

BOOL PlhClick(HWND hwndDlg, ULONG idCtl) {
  HWND ctl = WinWindowFromID(hwndDlg, idCtl);
  CellRect cells;
  if (!ctl || !WinIsWindowVisible(ctl) || !cells_of(ctl, cells)) return FALSE;
  bool combo, button;
  {
    std::lock_guard lock(core_mutex());
    Window* w = find_locked(ctl);
    combo = w && w->kind == Kind::Combo;
    button = w && w->kind == Kind::Button;
  }
  int row = combo ? cells.row : button ? button_row(cells).row : cells.row + cells.height / 2;
  int col = combo ? cells.col + cells.width - 1 : cells.col + cells.width / 2;
  return press_cell(kClick, col, row);
}

BOOL PlhClickAt(HWND hwnd, LONG x, LONG y) {
  bool ok;
  POINTL pt = window_point(hwnd, x, y, ok);
  return ok && press(kClick, pt);
}

BOOL PlhRightClickAt(HWND hwnd, LONG x, LONG y) {
  bool ok;
  POINTL pt = window_point(hwnd, x, y, ok);
  return ok && press({MouseEvent::Button2Down, MouseEvent::Button2Up}, pt);
}

BOOL PlhDoubleClickAt(HWND hwnd, LONG x, LONG y) {
  bool ok;
  POINTL pt = window_point(hwnd, x, y, ok);
  return ok && press(kDoubleClick, pt);
}

BOOL PlhClickItem(HWND hwndList, LONG index) {
  int col, row;
  return item_cell(hwndList, index, col, row) && press_cell(kClick, col, row);
}

BOOL PlhDoubleClickItem(HWND hwndList, LONG index) {
  int col, row;
  return item_cell(hwndList, index, col, row) && press_cell(kDoubleClick, col, row);
}

BOOL PlhKey(ULONG vk, ULONG ch, ULONG kcFlags) {
  HWND target = route_key(vk, ch, kcFlags);
  return target && wait_idle_of(target, kInputTimeoutMs);
}

BOOL PlhType(PCSZ pszText) {
  if (!pszText) return FALSE;
  for (char32_t c : utf8_decode(pszText)) {
    HWND target = route_key(0, c, 0);
    if (!target || !wait_idle_of(target, kInputTimeoutMs)) return FALSE;
  }
  return TRUE;
}

BOOL PlhChooseMenuItem(ULONG idItem) {
  // Find the item in the open popup or its submenus; open the submenu that holds it first.
  for (int depth = 0; depth < 8; ++depth) {
    HWND menu = 0, sub = 0;
    int index = -1, sub_index = -1;
    {
      std::lock_guard lock(core_mutex());
      HWND root = open_popup_locked();
      // The root popup: the shown menu that hangs from no other.
      for (HWND t : tops_locked()) {
        Window* w = find_locked(t);
        auto* m = w ? std::get_if<MenuState>(&w->state) : nullptr;
        if (m && (w->style & WS_VISIBLE) && !m->parent_menu) root = t;
      }
      if (!root) return FALSE;
      std::function<bool(HWND, int)> search = [&](HWND h, int level) -> bool {
        Window* w = find_locked(h);
        auto* m = w ? std::get_if<MenuState>(&w->state) : nullptr;
        if (!m || level > 8) return false;
        for (size_t i = 0; i < m->items.size(); ++i) {
          const MENUITEM& it = m->items[i].item;
          if (!(it.afStyle & (MIS_SEPARATOR | MIS_SUBMENU)) && it.id == idItem) {
            menu = h;
            index = static_cast<int>(i);
            return true;
          }
          if ((it.afStyle & MIS_SUBMENU) && it.hwndSubMenu && search(it.hwndSubMenu, level + 1)) {
            if (!sub) {
              sub = h;
              sub_index = static_cast<int>(i);
            }
            return true;
          }
        }
        return false;
      };
      sub = 0;
      if (!search(root, 0)) return FALSE;
      // Walk down: the first submenu on the path that is not shown yet must be opened.
      HWND at = root;
      sub = 0;
      for (int level = 0; level < 8 && at != menu; ++level) {
        Window* w = find_locked(at);
        auto& m = std::get<MenuState>(w->state);
        HWND next = 0;
        for (size_t i = 0; i < m.items.size(); ++i) {
          const MENUITEM& it = m.items[i].item;
          std::function<bool(HWND)> holds = [&](HWND h) -> bool {
            if (h == menu) return true;
            Window* x = find_locked(h);
            auto* xm = x ? std::get_if<MenuState>(&x->state) : nullptr;
            if (!xm) return false;
            for (auto& e : xm->items)
              if ((e.item.afStyle & MIS_SUBMENU) && e.item.hwndSubMenu && holds(e.item.hwndSubMenu)) return true;
            return false;
          };
          if ((it.afStyle & MIS_SUBMENU) && it.hwndSubMenu && holds(it.hwndSubMenu)) {
            next = it.hwndSubMenu;
            Window* nw = find_locked(next);
            if (!nw || !(nw->style & WS_VISIBLE)) {
              sub = at;
              sub_index = static_cast<int>(i);
            }
            break;
          }
        }
        if (!next || sub) break;
        at = next;
      }
    }
    HWND press_in = sub ? sub : menu;
    int row_index = sub ? sub_index : index;
    CellRect cells;
    if (!cells_of(press_in, cells)) return FALSE;
    if (!press_cell(kClick, cells.col + 1, cells.row + row_index)) return FALSE;
    if (!sub) return TRUE;
  }
  return FALSE;
}

extern "C" void PlhRecordSessions(PLHSESSIONRECORDER recorder) { pl::dos::set_session_recorder(recorder); }
