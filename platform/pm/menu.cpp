// Menus from templates and items, and popup menus: shown at once, the choice arrives later as a
// WM_COMMAND to the owner.
#include <algorithm>
#include <cstring>

#include "pm/internal.h"

namespace pm {

namespace {

// Returns the index of the first item with this id that is not a separator, or -1; a separator
// sharing the id never matches, and among duplicate ids the earliest wins.
int find_item(const MenuState& m, USHORT id) {
  for (size_t i = 0; i < m.items.size(); ++i)
    if (m.items[i].item.id == id && !(m.items[i].item.afStyle & MIS_SEPARATOR)) return static_cast<int>(i);
  return -1;
}

// The menu (this one or a submenu below it) that holds the item.
HWND holder_locked(HWND menu, USHORT id, bool deep, int depth = 0) {
  // Gives 0 when the window is not a menu or the search is more than eight levels below the first
  // menu, which also bounds a chain of submenus that leads back to itself.
  Window* w = find_locked(menu);
  auto* m = w ? std::get_if<MenuState>(&w->state) : nullptr;
  if (!m || depth > 8) return 0;
  // This menu's own items are checked before any submenu, and submenus are searched in item order,
  // so the shallowest and earliest holder is returned.
  if (find_item(*m, id) >= 0) return menu;
  if (!deep) return 0;
  for (auto& e : m->items)
    if ((e.item.afStyle & MIS_SUBMENU) && e.item.hwndSubMenu)
      if (HWND h = holder_locked(e.item.hwndSubMenu, id, true, depth + 1)) return h;
  return 0;
}

// Width is the longest label in decoded characters, mnemonic mark removed, plus four cells, never
// under eight; height is one row per item, separators included, and one row for an empty menu.
// Example: "~Move" and "~Close" give 5 + 4 = 9 columns and 2 rows.
void size_menu_locked(Window& w, const MenuState& m) {
  size_t cols = 8;
  for (auto& e : m.items) cols = std::max(cols, utf8_decode(strip_mnemonic(e.text)).size() + 4);
  w.cx = static_cast<LONG>(cols) * kCellWidth;
  w.cy = static_cast<LONG>(std::max<size_t>(m.items.size(), 1)) * kCellHeight;
}

// Separators and disabled items can neither hold the cursor nor be activated.
bool selectable(const MenuEntry& e) {
  return !(e.item.afStyle & MIS_SEPARATOR) && !(e.item.afAttribute & MIA_DISABLED);
}

// Shows a submenu beside the item that opens it.
void open_submenu_locked(HWND menu, int index) {
  // Does nothing when the index is out of range or the item's hwndSubMenu is not a menu window.
  Window* w = find_locked(menu);
  auto* m = w ? std::get_if<MenuState>(&w->state) : nullptr;
  if (!m || index < 0 || index >= static_cast<int>(m->items.size())) return;
  HWND sub = m->items[index].item.hwndSubMenu;
  Window* sw = find_locked(sub);
  auto* sm = sw ? std::get_if<MenuState>(&sw->state) : nullptr;
  if (!sm) return;
  // A different submenu already open from this menu is hidden first, so this menu shows one
  // submenu at a time; reopening the same one just moves it.
  if (m->open_sub && m->open_sub != sub)
    if (Window* old = find_locked(m->open_sub)) old->style &= ~WS_VISIBLE;
  size_menu_locked(*sw, *sm);
  RECTL r = screen_rect_locked(*w);
  sw->parent = HWND_DESKTOP;
  sw->x = r.xRight;
  // Lines the submenu's top row up with the item: the parent's top less index + 1 rows is the
  // item's lower edge, less cy minus one row is the submenu's bottom. Example: index 2 and a 3-row
  // submenu give bottom = top - 5 rows, so its top is 2 rows down, level with the item's top.
  sw->y = r.yTop - (index + 1) * kCellHeight - (sw->cy - kCellHeight);
  sw->style |= WS_VISIBLE;
  // The parent link lets root_of_locked find the popup that owns the chain and lets Esc and Left
  // close only this submenu.
  sm->parent_menu = menu;
  sm->cursor = -1;
  m->open_sub = sub;
  // Keeping it on screen may move it away from the position just computed.
  keep_in_view_locked(*sw);
  raise_top_locked(sub);
  touch_locked();
}

HWND root_of_locked(HWND menu) {
  // Follows parent_menu links up at most eight steps and returns the last menu reached, or the
  // starting handle when it is not a menu.
  for (int depth = 0; depth < 8; ++depth) {
    Window* w = find_locked(menu);
    auto* m = w ? std::get_if<MenuState>(&w->state) : nullptr;
    if (!m || !m->parent_menu) return menu;
    menu = m->parent_menu;
  }
  return menu;
}

void end_menus(const std::vector<std::pair<HWND, HWND>>& ended) {
  for (auto& [owner, menu] : ended) {
    std::lock_guard lock(core_mutex());
    Window* w = find_locked(menu);
    if (!w) continue;
  }
  // Each owner gets WM_MENUEND with the menu's id, read under the lock, or 0 when the menu window
  // is gone; the lock is not held while notifying.
  for (auto& [owner, menu] : ended) {
    ULONG id = 0;
    {
      std::lock_guard lock(core_mutex());
      if (Window* w = find_locked(menu)) id = w->id;
    }
    notify(owner, WM_MENUEND, MPFROMSHORT(id), MPFROMHWND(menu));
  }
  notify_damage();
}

// Caller must not hold the lock. Owner and system flag come from the root of the chain, where
// WinPopupMenu stored them; every popup is closed and WM_MENUEND sent before the command is
// posted, so the owner receives its WM_COMMAND or WM_SYSCOMMAND with no menu showing.
void choose(HWND menu, USHORT id) {
  HWND owner = 0;
  bool system = false;
  std::vector<std::pair<HWND, HWND>> ended;
  {
    std::lock_guard lock(core_mutex());
    HWND root = root_of_locked(menu);
    Window* w = find_locked(root);
    auto* m = w ? std::get_if<MenuState>(&w->state) : nullptr;
    owner = m ? m->popup_owner : 0;
    system = m && m->system;
    close_popup_menus_locked(ended);
  }
  end_menus(ended);
  if (owner) post(owner, system ? WM_SYSCOMMAND : WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, TRUE));
}

// Acts on the item at index: a submenu opens, a command is chosen.
void activate_item(HWND menu, int index) {
  // An out-of-range or unselectable index changes nothing; otherwise the cursor moves to the item,
  // and choose, which takes the lock itself, runs only after this block releases it.
  USHORT id = 0;
  bool command = false;
  {
    std::lock_guard lock(core_mutex());
    Window* w = find_locked(menu);
    auto* m = w ? std::get_if<MenuState>(&w->state) : nullptr;
    if (!m || index < 0 || index >= static_cast<int>(m->items.size()) || !selectable(m->items[index])) return;
    m->cursor = index;
    if (m->items[index].item.afStyle & MIS_SUBMENU) {
      open_submenu_locked(menu, index);
    } else {
      id = m->items[index].item.id;
      command = true;
    }
  }
  notify_damage();
  if (command) choose(menu, id);
}

}  // namespace

// Returns the last visible menu in the order tops_locked yields, or 0 when none is visible.
HWND open_popup_locked() {
  HWND found = 0;
  for (HWND t : tops_locked()) {
    Window* w = find_locked(t);
    if (w && w->kind == Kind::Menu && (w->style & WS_VISIBLE)) found = t;
  }
  return found;
}

// Hides every visible top-level menu and clears its links and armed state; only a root popup with
// an owner is added to ended, so each chain yields one WM_MENUEND once the caller passes ended to
// end_menus after releasing the lock.
void close_popup_menus_locked(std::vector<std::pair<HWND, HWND>>& ended) {
  for (HWND t : tops_locked()) {
    Window* w = find_locked(t);
    auto* m = w ? std::get_if<MenuState>(&w->state) : nullptr;
    if (!m || !(w->style & WS_VISIBLE)) continue;
    w->style &= ~WS_VISIBLE;
    m->open_sub = 0;
    m->armed = false;
    if (!m->parent_menu && m->popup_owner) ended.emplace_back(m->popup_owner, t);
    m->parent_menu = 0;
  }
  touch_locked();
}

namespace {

// mp1 is the MENUITEM and mp2 its text, read up to 1024 bytes; separators keep no text. A negative
// iPosition or one past the end appends. Returns the new index, or MIT_ERROR when mp1 is null.
MRESULT on_insert_item(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  const MENUITEM* mi = static_cast<const MENUITEM*>(mp1);
  if (!mi) return MRFROMLONG(static_cast<ULONG>(MIT_ERROR));
  LONG index = MIT_ERROR;
  change_state<MenuState>(hwnd, [&](MenuState& m, Window& w) {
    MenuEntry e;
    e.item = *mi;
    const char* text = static_cast<const char*>(mp2);
    if (text && !(mi->afStyle & MIS_SEPARATOR)) e.text.assign(text, strnlen(text, 1024));
    size_t at = (mi->iPosition < 0 || static_cast<size_t>(mi->iPosition) > m.items.size()) ? m.items.size()
                                                                                          : mi->iPosition;
    m.items.insert(m.items.begin() + at, std::move(e));
    index = static_cast<LONG>(at);
    size_menu_locked(w, m);
  });
  return MRFROMLONG(index);
}

// Low word of mp1 is the id, a nonzero high word searches submenus too. Returns the item count of
// this menu, not of the submenu that lost the item; an unknown id changes nothing.
MRESULT on_delete_item(HWND hwnd, MPARAM mp1) {
  USHORT id = SHORT1FROMMP(mp1);
  bool deep = SHORT2FROMMP(mp1) != 0;
  bool changed = false;
  LONG left = 0;
  {
    std::lock_guard lock(core_mutex());
    HWND holder = holder_locked(hwnd, id, deep);
    Window* w = find_locked(holder);
    auto* m = w ? std::get_if<MenuState>(&w->state) : nullptr;
    if (m) {
      // holder_locked returns only a menu where find_item succeeded, so this index is valid.
      m->items.erase(m->items.begin() + find_item(*m, id));
      size_menu_locked(*w, *m);
      touch_locked();
      changed = true;
    }
    Window* self = find_locked(hwnd);
    auto* sm = self ? std::get_if<MenuState>(&self->state) : nullptr;
    left = sm ? static_cast<LONG>(sm->items.size()) : 0;
  }
  if (changed) notify_damage();
  return MRFROMLONG(left);
}

MRESULT on_query_item_count(HWND hwnd) {
  return MRFROMLONG(read_state<MenuState>(hwnd, ULONG{0}, [](const MenuState& m) { return m.items.size(); }));
}

// Low word of mp1 is the id, high word the buffer size; submenus are always searched. An unknown
// id leaves an empty string when the buffer has room.
MRESULT on_query_item_text(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  USHORT id = SHORT1FROMMP(mp1);
  LONG cb = SHORT2FROMMP(mp1);
  char* buffer = static_cast<char*>(mp2);
  std::lock_guard lock(core_mutex());
  Window* w = find_locked(holder_locked(hwnd, id, true));
  auto* m = w ? std::get_if<MenuState>(&w->state) : nullptr;
  if (!m) {
    if (buffer && cb > 0) buffer[0] = '\0';
    return nullptr;
  }
  return MRFROMLONG(copy_bounded(m->items[find_item(*m, id)].text, buffer, cb));
}

// MM_SETITEMTEXT, MM_SETITEMATTR and MM_QUERYITEM: one item found by its id, in this menu or
// (where the message asks for it) in a submenu below it.
MRESULT on_item(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  USHORT id = SHORT1FROMMP(mp1);
  bool ok = false, changed = false;
  {
    std::lock_guard lock(core_mutex());
    // MM_SETITEMTEXT searches submenus only when the high word of mp1 is nonzero; the other two
    // always do.
    Window* w = find_locked(holder_locked(hwnd, id, msg != MM_SETITEMTEXT || SHORT2FROMMP(mp1)));
    auto* m = w ? std::get_if<MenuState>(&w->state) : nullptr;
    if (m) {
      MenuEntry& e = m->items[find_item(*m, id)];
      ok = true;
      if (msg == MM_SETITEMTEXT) {
        const char* text = static_cast<const char*>(mp2);
        e.text = text ? std::string(text, strnlen(text, 1024)) : std::string();
        size_menu_locked(*w, *m);
        changed = true;
      } else if (msg == MM_SETITEMATTR) {
        // Only the bits in the mask change. Example: mask MIA_DISABLED with value 0 enables the
        // item and leaves its other attributes alone.
        USHORT mask = SHORT1FROMMP(mp2), value = SHORT2FROMMP(mp2);
        e.item.afAttribute = static_cast<USHORT>((e.item.afAttribute & ~mask) | (value & mask));
        changed = true;
      } else if (mp2) {
        *static_cast<MENUITEM*>(mp2) = e.item;
      } else {
        ok = false;
      }
      if (changed) touch_locked();
    }
  }
  if (changed) notify_damage();
  return MRFROMLONG(ok);
}

// The pointer's row picks the item, and the cursor follows it onto selectable items on every
// listed message. Only a button-up after a press in this menu, which arms it, activates; a row
// outside the items gives -1, which activate_item ignores.
MRESULT on_mouse(HWND hwnd, ULONG msg, MPARAM mp1) {
  LONG y = static_cast<SHORT>(SHORT2FROMMP(mp1));
  int index = -1;
  bool act = false;
  change_state<MenuState>(hwnd, [&](MenuState& m, Window& w) {
    int row = cell_row_in_window_locked(w, y);
    index = (row >= 0 && row < static_cast<int>(m.items.size())) ? row : -1;
    if (index >= 0 && selectable(m.items[index])) m.cursor = index;
    if (msg == WM_BUTTON1DOWN || msg == WM_BUTTON1DBLCLK) m.armed = true;
    if (msg == WM_BUTTON1UP) {
      act = m.armed;
      m.armed = false;
    }
  });
  if (act) activate_item(hwnd, index);
  return MRFROMLONG(TRUE);
}

struct KeyOutcome {
  int activate = -1;
  bool close_all = false, close_sub = false;
};

// Up and Down walk the selectable items, Enter (Right on a submenu) takes one, Esc closes the
// menu (a submenu: only itself), Left closes a submenu, a character takes the item it marks.
KeyOutcome key_locked(MenuState& m, USHORT vk, char32_t ch) {
  KeyOutcome out;
  int n = static_cast<int>(m.items.size());
  if (vk == VK_UP || vk == VK_DOWN) {
    for (int step = 1; step <= n; ++step) {
      // With no cursor, Down starts just before the first item and Up at the first, so Up lands on
      // the last; adding 2n keeps the modulo non-negative. Example: n = 4, Up from none gives (0 -
      // 1 + 8) % 4 = 3. An empty menu skips the loop.
      int i = ((m.cursor < 0 ? (vk == VK_DOWN ? -1 : 0) : m.cursor) + (vk == VK_DOWN ? step : -step) + n * 2) % n;
      if (selectable(m.items[i])) {
        m.cursor = i;
        break;
      }
    }
  } else if (vk == VK_NEWLINE || vk == VK_ENTER || vk == VK_RIGHT) {
    // Enter takes any item under the cursor; Right takes it only when it opens a submenu.
    if (m.cursor >= 0 && (vk != VK_RIGHT || (m.items[m.cursor].item.afStyle & MIS_SUBMENU))) out.activate = m.cursor;
  } else if (vk == VK_ESC) {
    out.close_all = !m.parent_menu;
    out.close_sub = m.parent_menu != 0;
  } else if (vk == VK_LEFT) {
    out.close_sub = m.parent_menu != 0;
  } else if (ch) {
    // ASCII capitals are folded to lower case; when several items share a mnemonic the last one
    // wins.
    char32_t key = (ch >= 'A' && ch <= 'Z') ? ch + 32 : ch;
    for (int i = 0; i < n; ++i)
      if (selectable(m.items[i]) && mnemonic_of(m.items[i].text) == key) out.activate = i;
  }
  return out;
}

void close_submenu(HWND hwnd) {
  change_window(hwnd, [&](Window& w) {
    // Hides only this submenu and tells its parent none is open.
    w.style &= ~WS_VISIBLE;
    auto& m = std::get<MenuState>(w.state);
    if (Window* p = find_locked(m.parent_menu))
      if (auto* pm = std::get_if<MenuState>(&p->state)) pm->open_sub = 0;
    m.parent_menu = 0;
  });
}

MRESULT on_char(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  USHORT flags = SHORT1FROMMP(mp1);
  // Key releases are ignored; vk and ch are zero unless the flags mark them valid.
  if (flags & KC_KEYUP) return MRFROMLONG(TRUE);
  USHORT vk = (flags & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
  char32_t ch = (flags & KC_CHAR) ? SHORT1FROMMP(mp2) : 0;
  KeyOutcome out;
  change_state<MenuState>(hwnd, [&](MenuState& m, Window&) { out = key_locked(m, vk, ch); });
  // Closing a submenu is checked before closing all, and Esc on a root menu closes every popup.
  if (out.close_sub) {
    close_submenu(hwnd);
  } else if (out.close_all) {
    std::vector<std::pair<HWND, HWND>> ended;
    {
      std::lock_guard lock(core_mutex());
      close_popup_menus_locked(ended);
    }
    end_menus(ended);
  } else if (out.activate >= 0) {
    activate_item(hwnd, out.activate);
  }
  notify_damage();
  return MRFROMLONG(TRUE);
}

}  // namespace

// Any other message goes to the default window procedure.
MRESULT menu_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case MM_INSERTITEM: return on_insert_item(hwnd, mp1, mp2);
    case MM_DELETEITEM: return on_delete_item(hwnd, mp1);
    case MM_QUERYITEMCOUNT: return on_query_item_count(hwnd);
    case MM_QUERYITEMTEXT: return on_query_item_text(hwnd, mp1, mp2);
    case MM_SETITEMTEXT:
    case MM_SETITEMATTR:
    case MM_QUERYITEM: return on_item(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON1UP:
    case WM_MOUSEMOVE: return on_mouse(hwnd, msg, mp1);
    case WM_CHAR: return on_char(hwnd, mp1, mp2);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// The system menu of a frame, shown below its mark: Move and Close.
void show_system_menu(HWND frame) {
  HWND menu = 0;
  {
    std::lock_guard lock(core_mutex());
    Window* w = find_locked(frame);
    auto* fs = w ? std::get_if<FrameState>(&w->state) : nullptr;
    // The menu is created on first use, owned by the frame, and kept in FrameState; it is made
    // again when that window no longer exists.
    if (!fs || !(fs->frame_flags & FCF_SYSMENU)) return;
    menu = find_locked(fs->system_menu) ? fs->system_menu : 0;
  }
  if (!menu) {
    menu = create_window(HWND_DESKTOP, WC_MENU, "", 0, 0, 0, 0, 0, frame, 0, nullptr);
    if (!menu) return;
    static const MENUITEM items[] = {{MIT_END, MIS_TEXT, 0, SC_MOVE, 0, 0}, {MIT_END, MIS_TEXT, 0, SC_CLOSE, 0, 0}};
    send(menu, MM_INSERTITEM, MPFROMP(&items[0]), MPFROMP("~Move"));
    send(menu, MM_INSERTITEM, MPFROMP(&items[1]), MPFROMP("~Close"));
    std::lock_guard lock(core_mutex());
    // Marking it a system menu makes choose post WM_SYSCOMMAND instead of WM_COMMAND.
    if (Window* m = find_locked(menu)) std::get<MenuState>(m->state).system = true;
    if (Window* w = find_locked(frame)) std::get<FrameState>(w->state).system_menu = menu;
  }
  RECTL r;
  {
    std::lock_guard lock(core_mutex());
    Window* w = find_locked(frame);
    if (!w) return;
    r = screen_rect_locked(*w);
  }
  // Its top row is the one under the title bar, its left edge the frame's.
  WinPopupMenu(HWND_DESKTOP, frame, menu, r.xLeft - kCellWidth, r.yTop - 2 * kCellHeight, SC_MOVE,
               PU_SELECTITEM | PU_KEYBOARD);
}

}  // namespace pm

using namespace pm;

// Returns 0 when no template is found or the menu cannot be made; a desktop frame gives a menu
// with no owner. Items go in through MM_INSERTITEM in template order, each at its own iPosition,
// with text only when the template has a text table.
HWND WinLoadMenu(HWND hwndFrame, HMODULE hmod, ULONG idMenu) {
  return win_call(HWND{0}, [&]() -> HWND {
    const MENUT* t = find_menu(hmod, idMenu);
    if (!t) return 0;
    HWND owner = hwndFrame == HWND_DESKTOP ? 0 : hwndFrame;
    HWND menu = create_window(HWND_DESKTOP, WC_MENU, "", 0, 0, 0, 0, 0, owner, idMenu, nullptr);
    if (!menu) return 0;
    for (ULONG i = 0; t->pItems && i < t->cItems; ++i) {
      PCSZ text = t->ppszText ? t->ppszText[i] : nullptr;
      send(menu, MM_INSERTITEM, MPFROMP(&t->pItems[i]), MPFROMP(text));
    }
    return menu;
  });
}

// x and y are relative to the parent's origin. Fails when hwndMenu is not a menu or the parent
// does not exist; earlier popups are closed first.
BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem, ULONG fs) {
  return win_call(FALSE, [&]() -> BOOL {
    std::vector<std::pair<HWND, HWND>> ended;
    {
      std::lock_guard lock(core_mutex());
      Window* w = find_locked(hwndMenu);
      auto* m = w ? std::get_if<MenuState>(&w->state) : nullptr;
      if (!m) return FALSE;
      if (hwndParent != HWND_DESKTOP && !find_locked(hwndParent)) return FALSE;
      close_popup_menus_locked(ended);
      if (m->items.empty()) return TRUE;  // nothing to choose from: nothing is shown
      POINTL origin = hwndParent == HWND_DESKTOP ? POINTL{0, 0} : screen_origin_locked(hwndParent);
      size_menu_locked(*w, *m);
      // The point is the menu's lower left corner, or the chosen item's place with PU_POSITIONONITEM.
      w->parent = HWND_DESKTOP;
      w->x = origin.x + x;
      w->y = origin.y + y;
      m->cursor = -1;
      int at = find_item(*m, static_cast<USHORT>(idItem));
      if (at >= 0 && (fs & (PU_POSITIONONITEM | PU_SELECTITEM))) m->cursor = at;
      // The point becomes the item's lower edge. Example: a 3-row menu with at = 0 gives bottom y
      // - 2 rows, so item 0 spans from y up one row.
      if (at >= 0 && (fs & PU_POSITIONONITEM)) w->y = origin.y + y - (w->cy - (at + 1) * kCellHeight);
      // With the keyboard and no chosen item, the cursor starts on the first selectable one.
      if (m->cursor < 0 && (fs & PU_KEYBOARD)) {
        for (size_t i = 0; i < m->items.size(); ++i)
          if (selectable(m->items[i])) {
            m->cursor = static_cast<int32_t>(i);
            break;
          }
      }
      // The owner falls back to the parent and is stored on this root, where choose and
      // close_popup_menus_locked read it.
      m->popup_owner = hwndOwner ? hwndOwner : hwndParent;
      m->parent_menu = 0;
      m->open_sub = 0;
      m->armed = false;
      w->style |= WS_VISIBLE;
      keep_in_view_locked(*w);
      raise_top_locked(hwndMenu);
      touch_locked();
    }
    // WM_MENUEND for popups closed above is sent only after the lock is released.
    end_menus(ended);
    return TRUE;
  });
}
