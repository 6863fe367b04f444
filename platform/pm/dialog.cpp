// Default window and dialog processing, dialogs from templates, the modal loop and the dialog
// manager's keyboard (tab stops, groups, default button, Esc, mnemonics).
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "pm/internal.h"

namespace pm {

namespace {

// Visible and enabled; a null window is never usable.
bool usable_locked(const Window* w) {
  return w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

bool is_push_button_locked(const Window* w) {
  return w && w->kind == Kind::Button && (w->style & BS_PRIMARYSTYLES) == BS_PUSHBUTTON;
}

// The child of dlg that holds the focus, or 0.
HWND focus_child_locked(HWND dlg) {
  // Walks up from the focused window to the direct child of dlg, so a focus inside a nested
  // control answers with that control. Answers 0 when the focus is dlg itself or lies outside it.
  HWND f = focus_locked();
  if (!f || f == dlg || !is_ancestor_locked(dlg, f)) return 0;
  for (int depth = 0; depth < 64; ++depth) {
    Window* w = find_locked(f);
    if (!w) return 0;
    if (w->parent == dlg) return f;
    f = w->parent;
  }
  return 0;
}

HWND next_tab_stop(HWND dlg, HWND from, bool backwards) {
  std::lock_guard lock(core_mutex());
  Window* d = find_locked(dlg);
  if (!d || d->children.empty()) return 0;
  const auto& ch = d->children;
  int n = static_cast<int>(ch.size());
  int start = static_cast<int>(std::find(ch.begin(), ch.end(), from) - ch.begin());
  // When from is not a child, the start sits just before the first child when going forward, or
  // just after the last when going back.
  if (start >= n) start = backwards ? 0 : n - 1;
  for (int step = 1; step <= n; ++step) {
    // Adding n before the second modulo keeps a backward step in range: start 0 going back gives n
    // - 1. Step n comes back to from, so the only tab stop finds itself.
    int i = ((start + (backwards ? -step : step)) % n + n) % n;
    Window* w = find_locked(ch[i]);
    if (usable_locked(w) && (w->style & WS_TABSTOP)) return ch[i];
  }
  return 0;
}

HWND next_in_group(HWND dlg, HWND from, bool backwards) {
  std::lock_guard lock(core_mutex());
  Window* d = find_locked(dlg);
  if (!d) return 0;
  const auto& ch = d->children;
  int n = static_cast<int>(ch.size());
  int at = static_cast<int>(std::find(ch.begin(), ch.end(), from) - ch.begin());
  if (at >= n) return 0;
  // The group runs from the control marked WS_GROUP up to the next one.
  int first = at;
  // first walks back until a child marked WS_GROUP or the first child. last walks on until the
  // child after it is marked. For children a(group), b, c, d(group) with from c, the group is a to
  // c.
  while (first > 0) {
    Window* w = find_locked(ch[first]);
    if (w && (w->style & WS_GROUP)) break;
    --first;
  }
  int last = at;
  while (last + 1 < n) {
    Window* w = find_locked(ch[last + 1]);
    if (w && (w->style & WS_GROUP)) break;
    ++last;
  }
  int size = last - first + 1;
  // Steps wrap inside the group and stop before reaching from again: from c going forward tries a,
  // then b. Statics and unusable controls are passed over, and 0 comes back when nothing else
  // qualifies.
  for (int step = 1; step < size; ++step) {
    int i = first + ((at - first + (backwards ? -step : step)) % size + size) % size;
    Window* w = find_locked(ch[i]);
    if (usable_locked(w) && w->kind != Kind::Static) return ch[i];
  }
  return 0;
}

HWND default_button(HWND dlg, HWND focus_child) {
  std::lock_guard lock(core_mutex());
  Window* f = find_locked(focus_child);
  // A focused usable push button is the default itself; otherwise it is the first usable push
  // button with BS_DEFAULT in child order.
  if (is_push_button_locked(f) && usable_locked(f)) return focus_child;
  Window* d = find_locked(dlg);
  if (!d) return 0;
  for (HWND c : d->children) {
    Window* w = find_locked(c);
    if (is_push_button_locked(w) && (w->style & BS_DEFAULT) && usable_locked(w)) return c;
  }
  return 0;
}

// The usable drop-down combo box whose middle is nearest across, then up and down, to the focus.
HWND nearest_drop_down(HWND dlg, HWND focus) {
  std::lock_guard lock(core_mutex());
  Window* d = find_locked(dlg);
  if (!d) return 0;
  Window* f = find_locked(focus);
  HWND best = 0;
  long best_distance = 0;
  for (HWND c : d->children) {
    Window* w = find_locked(c);
    if (!usable_locked(w) || w->kind != Kind::Combo || (w->style & CBS_SIMPLE)) continue;
    long distance = 0;
    if (f) {
      // The combo box's own row is its top one: the list hangs below it.
      long dx = std::abs((w->x + w->cx / 2) - (f->x + f->cx / 2));
      long dy = std::abs((w->y + w->cy - kCellHeight / 2) - (f->y + f->cy / 2));
      // Distance across counts four times distance up or down: dx 10 with dy 40 scores 80 and
      // beats dx 30 with dy 0 at 120. Without a focus window every distance is 0, and the first
      // combo box wins, as earlier ones do on ties.
      distance = dx * 4 + dy;
    }
    if (!best || distance < best_distance) best = c, best_distance = distance;
  }
  return best;
}

// The button Esc presses: the one with the id DID_CANCEL, else the one labelled Cancel.
HWND cancel_button(HWND dlg) {
  std::lock_guard lock(core_mutex());
  Window* d = find_locked(dlg);
  if (!d) return 0;
  HWND labelled = 0;
  for (HWND c : d->children) {
    Window* w = find_locked(c);
    if (!is_push_button_locked(w) || !usable_locked(w)) continue;
    // An id of DID_CANCEL wins even after a labelled button was seen. The label is compared
    // without its tilde and lower-cased in ASCII, so "~Cancel" matches.
    if (w->id == DID_CANCEL) return c;
    std::string label = strip_mnemonic(w->text);
    for (char& ch : label) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (!labelled && label == "cancel") labelled = c;
  }
  return labelled;
}

// Enter or a double-click in a list, or Enter in a combo box, that the dialog's procedure leaves
// to the default processing chooses, as Enter does elsewhere in the dialog: the default button is
// pressed. A procedure that answers the notification itself keeps Enter for its own use.
void choose_by_default(HWND dlg, USHORT id, USHORT code) {
  {
    // The lock is held only to check the control. It is dropped before default_button, which takes
    // it itself, and before the click is sent.
    std::lock_guard lock(core_mutex());
    Window* control = find_locked(child_from_id_locked(dlg, id));
    if (!control || !((control->kind == Kind::ListBox && code == LN_ENTER) ||
                      (control->kind == Kind::Combo && code == CBN_ENTER)))
      return;
  }
  // With 0 for the focus, only a BS_DEFAULT button is pressed.
  if (HWND button = default_button(dlg, 0)) send(button, BM_CLICK);
}

// The control a mnemonic names; a static label hands over to the next control that takes the
// focus. The search runs from the focused control onward, wrapping; of several controls with the
// same letter (one per pane) the one nearest across to the focus wins, so the letter acts on the
// pane in use.
HWND mnemonic_target(HWND dlg, char32_t key, bool& click) {
  std::lock_guard lock(core_mutex());
  Window* d = find_locked(dlg);
  if (!d) return 0;
  const auto& ch = d->children;
  const size_t n = ch.size();
  HWND focus = focus_child_locked(dlg);
  // A focus outside the dialog's children starts the search at the first child.
  size_t start = static_cast<size_t>(std::find(ch.begin(), ch.end(), focus) - ch.begin());
  if (start >= n) start = 0;
  Window* fw = find_locked(focus);
  struct Found {
    HWND hwnd;
    bool click;
    LONG distance;
  };
  std::vector<Found> found;
  for (size_t step = 0; step < n; ++step) {
    size_t i = (start + step) % n;
    Window* w = find_locked(ch[i]);
    if (!usable_locked(w) || mnemonic_of(w->text) != key) continue;
    LONG distance = fw ? std::abs((w->x + w->cx / 2) - (fw->x + fw->cx / 2)) : 0;
    if (w->kind == Kind::Button) {
      found.push_back({ch[i], true, distance});
    } else if (w->kind == Kind::Static) {
      // A static's target is the next usable non-static child after it, without wrapping, and it
      // keeps the static's distance; a static with no such child after it names nothing.
      for (size_t j = i + 1; j < n; ++j) {
        Window* next = find_locked(ch[j]);
        if (usable_locked(next) && next->kind != Kind::Static) {
          found.push_back({ch[j], false, distance});
          break;
        }
      }
    } else {
      found.push_back({ch[i], false, distance});
    }
  }
  if (found.empty()) return 0;
  LONG nearest = found.front().distance;
  for (const Found& f : found) nearest = std::min(nearest, f.distance);
  // Within a cell counts as a tie: the order from the focus decides.
  for (const Found& f : found) {
    // Candidates lie in search order from the focus, and the first within one cell width of the
    // nearest wins. If the nearest were at 8 and a cell 8 wide, a candidate at 12 found first
    // would beat the one at 8.
    if (f.distance > nearest + kCellWidth) continue;
    click = f.click;
    return f.hwnd;
  }
  return 0;
}

bool dialog_key(HWND dlg, MPARAM mp1, MPARAM mp2) {
  USHORT flags = SHORT1FROMMP(mp1);
  // The answer tells whether the key was used; false makes WinDefDlgProc answer FALSE.
  if (flags & KC_KEYUP) return false;
  USHORT vk = (flags & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
  char32_t ch = (flags & KC_CHAR) ? SHORT1FROMMP(mp2) : 0;
  HWND focus;
  bool focus_is_button;
  {
    // While the system menu's Move is on, the arrows move the dialog and Enter or Esc ends it.
    std::lock_guard lock(core_mutex());
    Window* d = find_locked(dlg);
    auto* fs = d ? std::get_if<FrameState>(&d->state) : nullptr;
    // While moving, every key is taken; each arrow moves the frame one step.
    if (fs && fs->moving) {
      if (vk == VK_LEFT || vk == VK_RIGHT) move_frame_locked(*d, vk == VK_LEFT ? -1 : 1, 0);
      if (vk == VK_UP || vk == VK_DOWN) move_frame_locked(*d, 0, vk == VK_UP ? -1 : 1);
      if (vk == VK_ENTER || vk == VK_NEWLINE || vk == VK_ESC) fs->moving = false;
      touch_locked();
      return true;
    }
  }
  notify_damage();
  {
    std::lock_guard lock(core_mutex());
    // The focused child is read once; whether it is a button decides below whether a bare letter
    // counts as a mnemonic.
    focus = focus_child_locked(dlg);
    Window* f = find_locked(focus);
    focus_is_button = f && f->kind == Kind::Button;
  }
  // Arrowing onto an auto radio button clicks it, so in a radio group the choice follows the
  // focus. The style is read under the lock, and BM_CLICK is sent after the lock is released.
  auto move_focus = [&](HWND to) {
    if (!to) return;
    set_focus(to);
    bool radio;
    {
      std::lock_guard lock(core_mutex());
      Window* w = find_locked(to);
      radio = w && w->kind == Kind::Button && (w->style & BS_PRIMARYSTYLES) == BS_AUTORADIOBUTTON;
    }
    if (radio) send(to, BM_CLICK);
  };
  if (vk == VK_TAB || vk == VK_BACKTAB) {
    // Shift with Tab counts as Back Tab; Tab is used even when no control takes it.
    bool back = vk == VK_BACKTAB || (flags & KC_SHIFT);
    HWND to = next_tab_stop(dlg, focus, back);
    if (to) set_focus(to);
    return true;
  }
  if (vk == VK_DOWN && (flags & KC_ALT)) {
    // Alt+Down opens the drop-down list nearest the focus, tab stop or not: a pane's history.
    HWND combo = nearest_drop_down(dlg, focus);
    if (!combo) return false;
    set_focus(combo);
    send(combo, CBM_SHOWLIST, MPFROMLONG(TRUE));
    return true;
  }
  if (vk == VK_LEFT || vk == VK_UP || vk == VK_RIGHT || vk == VK_DOWN) {
    // Without a focused child the arrows stay unused. A control answering DLGC_SCROLLBAR keeps
    // them; otherwise Left and Up go back in the group, and Right and Down go forward.
    if (!focus) return false;
    ULONG code = LONGFROMMR(send(focus, WM_QUERYDLGCODE));
    if (code & DLGC_SCROLLBAR) return false;
    move_focus(next_in_group(dlg, focus, vk == VK_LEFT || vk == VK_UP));
    return true;
  }
  if (vk == VK_NEWLINE || vk == VK_ENTER) {
    // A focused push button is pressed itself, otherwise the BS_DEFAULT button; with neither,
    // Enter stays unused.
    HWND button = default_button(dlg, focus);
    if (!button) return false;
    send(button, BM_CLICK);
    return true;
  }
  if (vk == VK_ESC) {
    // Esc presses the dialog's Cancel button, whatever its id; without one it is DID_CANCEL.
    if (HWND cancel = cancel_button(dlg)) send(cancel, BM_CLICK);
    else post(dlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    return true;
  }
  // Posted to a dialog by a program: F10 closes as Alt+F4 does (the input routing sends both, and
  // Alt+Space, to the frame before any control sees them).
  if ((vk == VK_F4 && (flags & KC_ALT)) || (vk == VK_F10 && !(flags & (KC_ALT | KC_CTRL | KC_SHIFT)))) {
    post(dlg, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    return true;
  }
  // Alt+Space arrives either as a virtual key or as a character, and both open the system menu.
  if ((flags & KC_ALT) && (vk == VK_SPACE || ch == ' ')) {
    post(dlg, WM_SYSCOMMAND, MPFROMSHORT(SC_SYSMENU), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    return true;
  }
  // Mnemonics: with Alt always; a letter alone only where the focus does not take typing.
  if (ch && ch > ' ' && ((flags & KC_ALT) || focus_is_button || !focus)) {
    // Folded as mnemonic_of folds, so Alt+X and Alt+x find the same control.
    char32_t key = (ch >= 'A' && ch <= 'Z') ? ch + 32 : ch;
    bool click = false;
    HWND target = mnemonic_target(dlg, key, click);
    if (!target) return false;
    bool takes_focus;
    {
      std::lock_guard lock(core_mutex());
      Window* w = find_locked(target);
      // BS_NOPOINTERFOCUS is tested on any target. A target with it keeps the focus where it is,
      // but a button is still clicked.
      takes_focus = w && !(w->style & BS_NOPOINTERFOCUS);
    }
    if (takes_focus) set_focus(target);
    if (click) send(target, BM_CLICK);
    return true;
  }
  return false;
}

void wake_owner_thread(HWND hwnd) {
  // The thread state is copied under the lock, and the shared pointer keeps it alive, so it is
  // woken after the lock is released.
  std::shared_ptr<pl::ThreadState> ts;
  {
    std::lock_guard lock(core_mutex());
    Window* w = find_locked(hwnd);
    if (!w) return;
    if (Queue* q = queue_locked(w->tid)) ts = q->ts;
  }
  if (ts) ts->wake();
}

bool dialog_over(HWND dlg) {
  std::lock_guard lock(core_mutex());
  Window* w = find_locked(dlg);
  // A destroyed dialog, or a window without frame state, counts as over, so a modal loop also ends
  // when its dialog goes away.
  if (!w) return true;
  auto* fs = std::get_if<FrameState>(&w->state);
  return !fs || fs->dismissed;
}

// Pops the thread's modal entry however the loop ends (a kill unwinds through it).
struct ModalEntry {
  HWND dlg;
  TID tid;
  ModalEntry(HWND d, TID t) : dlg(d), tid(t) {
    std::lock_guard lock(core_mutex());
    if (Queue* q = queue_locked(tid)) q->modal.push_back(dlg);
    if (Window* w = find_locked(dlg))
      if (auto* fs = std::get_if<FrameState>(&w->state)) fs->in_modal_loop = true;
  }
  ~ModalEntry() {
    std::lock_guard lock(core_mutex());
    if (Queue* q = queue_locked(tid)) {
      auto it = std::find(q->modal.rbegin(), q->modal.rend(), dlg);
      // Removes the last entry for dlg, the innermost if the dialog was entered twice;
      // std::next(it).base() turns the reverse iterator into one on the same element.
      if (it != q->modal.rend()) q->modal.erase(std::next(it).base());
    }
    if (Window* w = find_locked(dlg))
      if (auto* fs = std::get_if<FrameState>(&w->state)) fs->in_modal_loop = false;
  }
};

}  // namespace

// Input is refused to a window whose top frame does not lead to a visible, undismissed
// system-modal frame, or to the innermost modal dialog of its own thread while one runs.
bool input_allowed_locked(HWND hwnd) {
  Window* w = find_locked(hwnd);
  if (!w) return false;
  HWND top = top_frame_locked(hwnd);
  auto leads_to = [&](HWND from, HWND to) {
    for (int depth = 0; from && depth < 16; ++depth) {
      if (from == to) return true;
      Window* x = find_locked(from);
      if (!x) return false;
      // The walk follows the owner first, else the parent, and stops at an unowned top-level
      // window or after 16 steps. A dialog D owned by frame F leads to F, not the reverse, so F
      // gets no input while D is modal.
      from = x->owner ? x->owner : (x->parent != HWND_DESKTOP ? x->parent : 0);
    }
    return false;
  };
  for (HWND t : tops_locked()) {
    Window* tw = find_locked(t);
    if (!tw || !(tw->style & WS_VISIBLE)) continue;
    auto* fs = std::get_if<FrameState>(&tw->state);
    if (fs && fs->system_modal && !fs->dismissed && !leads_to(top, t)) return false;
  }
  Queue* q = queue_locked(w->tid);
  if (!q || q->modal.empty()) return true;
  return leads_to(top, q->modal.back());
}

MRESULT frame_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

// Runs the modal loop, gives the focus back where it was, and destroys the dialog.
ULONG run_modal_dialog(HWND dlg, HWND focus_before, HWND owner) {
  ULONG result = WinProcessDlg(dlg);
  bool held_focus;
  {
    std::lock_guard lock(core_mutex());
    HWND f = focus_locked();
    // The focus is given back only while it is still inside the dialog or nowhere, so a focus
    // moved elsewhere stays; if the old focus is gone, the owner gets it.
    held_focus = !f || is_ancestor_locked(dlg, f);
  }
  if (held_focus) {
    if (focus_before && WinIsWindow(0, focus_before)) set_focus(focus_before);
    else if (owner && WinIsWindow(0, owner)) WinSetFocus(HWND_DESKTOP, owner);
  }
  WinDestroyWindow(dlg);
  return result;
}

}  // namespace pm

using namespace pm;

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return win_call(MRESULT{nullptr}, [&]() -> MRESULT {
    switch (msg) {
      case WM_SETWINDOWPARAMS: {
        const char* text = static_cast<const char*>(mp1);
        change_window(hwnd, [&](Window& w) { w.text = text ? text : ""; });
        return MRFROMLONG(TRUE);
      }
      case WM_CHAR:
      case WM_BUTTON2DOWN:
      case WM_BUTTON2UP:
      case WM_BUTTON2DBLCLK:
      case WM_MOUSEWHEEL: {
        // What a control does not use goes up: keys to its owner, pointer messages to its parent.
        HWND to = 0;
        MPARAM p1 = mp1;
        {
          std::lock_guard lock(core_mutex());
          Window* w = find_locked(hwnd);
          // Frames, menus and top-level windows end the chain and answer nullptr.
          if (!w || w->kind == Kind::Frame || w->kind == Kind::Menu || w->parent == HWND_DESKTOP) return nullptr;
          if (msg == WM_CHAR) {
            to = w->owner ? w->owner : w->parent;
          } else {
            to = w->parent;
            // Pointer positions move into the parent's coordinates by the window's own offset; the
            // casts through SHORT keep negative positions negative.
            LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1)) + w->x;
            LONG y = static_cast<SHORT>(SHORT2FROMMP(mp1)) + w->y;
            p1 = MPFROM2SHORT(x, y);
          }
        }
        // Sent after the lock is released, so the receiver can take it.
        return to ? send(to, msg, p1, mp2) : nullptr;
      }
      case WM_SYSCOMMAND: {
        USHORT cmd = SHORT1FROMMP(mp1);
        if (cmd == SC_CLOSE) {
          send(hwnd, WM_CLOSE);
        } else if (cmd == SC_SYSMENU) {
          show_system_menu(hwnd);
        } else if (cmd == SC_MOVE) {
          change_window(hwnd, [&](Window& w) {
            // Move turns on the keyboard move that dialog_key carries out; a minimised frame is
            // not moved.
            if (auto* fs = std::get_if<FrameState>(&w.state)) fs->moving = !fs->minimised;
          });
        } else if (cmd == SC_MINIMIZE || cmd == SC_RESTORE) {
          change_window(hwnd, [&](Window& w) {
            auto* fs = std::get_if<FrameState>(&w.state);
            if (!fs) return;
            if (cmd == SC_MINIMIZE && !fs->minimised) {
              fs->minimised = true;
              // The full size is kept for Restore; a second Minimize keeps the first saved size.
              fs->restore_cx = w.cx;
              fs->restore_cy = w.cy;
              // An icon bar: narrower than any usable window, as programs test for.
              w.cx = 10 * kCellWidth;
              w.cy = 0;
            } else if (cmd == SC_RESTORE && fs->minimised) {
              fs->minimised = false;
              w.cx = fs->restore_cx;
              w.cy = fs->restore_cy;
              keep_in_view_locked(w);
            }
          });
        }
        return nullptr;
      }
      case WM_CLOSE: {
        bool frame = false;
        {
          std::lock_guard lock(core_mutex());
          Window* w = find_locked(hwnd);
          frame = w && w->kind == Kind::Frame;
        }
        // Only a frame answers close, by posting WM_QUIT; other windows ignore it.
        if (frame) post(0, WM_QUIT);
        return nullptr;
      }
      case WM_SETICON: {
        change_window(hwnd, [&](Window& w) {
          if (auto* fs = std::get_if<FrameState>(&w.state)) fs->icon = reinterpret_cast<HPOINTER>(mp1);
        });
        return MRFROMLONG(TRUE);
      }
      case WM_QUERYICON: {
        return reinterpret_cast<MRESULT>(
            read_state<FrameState>(hwnd, HPOINTER{0}, [](const FrameState& fs) { return fs.icon; }));
      }
      default: return nullptr;
    }
  });
}

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return win_call(MRESULT{nullptr}, [&]() -> MRESULT {
    switch (msg) {
      case WM_INITDLG: return MRFROMLONG(FALSE);
      // Any command dismisses the dialog with the command's id as its result, and close dismisses
      // it with DID_CANCEL.
      case WM_COMMAND: WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1)); return nullptr;
      case WM_CLOSE: WinDismissDlg(hwndDlg, DID_CANCEL); return nullptr;
      case WM_CHAR: return MRFROMLONG(dialog_key(hwndDlg, mp1, mp2) ? TRUE : FALSE);
      // Every WM_CONTROL reaches choose_by_default, which acts only on a list's LN_ENTER or a
      // combo box's CBN_ENTER.
      case WM_CONTROL: choose_by_default(hwndDlg, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)); return nullptr;
      default: return WinDefWindowProc(hwndDlg, msg, mp1, mp2);
    }
  });
}

HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams) {
  return win_call(HWND{0}, [&]() -> HWND {
    const DLGT* t = find_dialog(hmod, idDlg);
    if (!t) return 0;
    if (hwndParent == 0) hwndParent = HWND_DESKTOP;
    // The frame is created hidden, so its controls and layout are in place before it shows.
    // Template units are scaled by kDialogUnitPx and also kept in the du_ fields.
    HWND dlg = create_window(hwndParent, WC_FRAME, t->pszTitle ? t->pszTitle : "", t->flStyle & ~WS_VISIBLE,
                             t->x * kDialogUnitPx, t->y * kDialogUnitPx, t->cx * kDialogUnitPx, t->cy * kDialogUnitPx,
                             hwndOwner, t->id, nullptr);
    if (!dlg) return 0;
    change_window(dlg, [&](Window& w) {
      w.proc = pfnDlgProc ? pfnDlgProc : WinDefDlgProc;
      auto& fs = std::get<FrameState>(w.state);
      fs.is_dialog = true;
      fs.frame_flags = t->flFrame;
      w.templated = true;
      w.du_x = t->x, w.du_y = t->y, w.du_cx = t->cx, w.du_cy = t->cy;
    });
    for (ULONG i = 0; t->pItems && i < t->cItems; ++i) {
      const DLGITEMT& it = t->pItems[i];
      if (!it.pszClass) continue;
      HWND c = create_window(dlg, it.pszClass, it.pszText ? it.pszText : "", it.flStyle, it.x * kDialogUnitPx,
                             it.y * kDialogUnitPx, it.cx * kDialogUnitPx, it.cy * kDialogUnitPx, dlg, it.id,
                             const_cast<void*>(it.pCtlData));
      // An icon static names the module's pointer resource by "#" and its id.
      std::string icon;
      if (std::string(it.pszClass) == WC_STATIC && (it.flStyle & 0x000F) == SS_ICON && it.pszText &&
          it.pszText[0] == '#')
        icon = pointer_mark_of(hmod, static_cast<ULONG>(std::strtoul(it.pszText + 1, nullptr, 10)));
      change_window(c, [&](Window& w) {
        w.templated = true;
        w.du_x = it.x, w.du_y = it.y, w.du_cx = it.cx, w.du_cy = it.cy;
        w.icon_mark = icon;
      });
    }
    HWND first;
    {
      std::lock_guard lock(core_mutex());
      if (Window* w = find_locked(dlg)) layout_dialog_locked(*w, screen_size());
      first = focus_target_locked(dlg);
    }
    // A non-null answer to WM_INITDLG skips activate_frame; a dialog dismissed during WM_INITDLG
    // is never shown.
    bool set_own_focus = send(dlg, WM_INITDLG, MPFROMHWND(first), pCreateParams) != nullptr;
    if ((t->flStyle & WS_VISIBLE) && !dialog_over(dlg)) {
      WinShowWindow(dlg, TRUE);
      if (!set_own_focus) activate_frame(dlg);
    }
    return dlg;
  });
}

ULONG WinProcessDlg(HWND hwndDlg) {
  return win_call(ULONG{DID_ERROR}, [&]() -> ULONG {
    TID me = pl::current_tid();
    {
      std::lock_guard lock(core_mutex());
      Window* w = find_locked(hwndDlg);
      // Only the dialog's own thread, with a message queue, may run the loop, and only for a
      // frame; otherwise the answer is DID_ERROR.
      if (!w || w->tid != me || !queue_locked(me) || !std::holds_alternative<FrameState>(w->state)) return DID_ERROR;
    }
    // ModalEntry puts this dialog on the thread's modal stack, which input_allowed_locked checks,
    // and takes it off however the loop ends.
    ModalEntry modal(hwndDlg, me);
    if (!dialog_over(hwndDlg)) {
      bool had_focus;
      {
        std::lock_guard lock(core_mutex());
        HWND f = focus_locked();
        had_focus = f && is_ancestor_locked(hwndDlg, f);
      }
      WinShowWindow(hwndDlg, TRUE);
      // A dialog that already holds the focus is only raised, so its focused control keeps the
      // focus.
      if (!had_focus) activate_frame(hwndDlg);
      else {
        std::lock_guard lock(core_mutex());
        raise_top_locked(hwndDlg);
      }
    }
    while (!dialog_over(hwndDlg)) {
      QMSG m{};
      // get_message is given dialog_over for this dialog, and WinDismissDlg wakes this thread
      // after a dismissal.
      if (!get_message(&m, GetFilter{}, true, true, [&] { return dialog_over(hwndDlg); })) continue;
      // WM_QUIT does not end the modal loop; only the dialog's end does.
      if (m.msg == WM_QUIT) continue;
      if (is_input_message(m.msg)) {
        std::lock_guard lock(core_mutex());
        // Input messages for windows the modal state refuses are dropped.
        if (!input_allowed_locked(m.hwnd)) continue;
      }
      dispatch(m);
    }
    std::lock_guard lock(core_mutex());
    Window* w = find_locked(hwndDlg);
    auto* fs = w ? std::get_if<FrameState>(&w->state) : nullptr;
    // The dialog is not destroyed here, so its result can still be read.
    return fs ? fs->result : DID_ERROR;
  });
}

BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult) {
  return win_call(FALSE, [&]() -> BOOL {
    bool ok = false;
    change_window(hwndDlg, [&](Window& w) {
      auto* fs = std::get_if<FrameState>(&w.state);
      if (!fs) return;
      fs->dismissed = true;
      fs->result = usResult;
      // Dismissing also hides the dialog; the loop then sees dismissed and returns result.
      w.style &= ~WS_VISIBLE;
      ok = true;
    });
    if (ok) wake_owner_thread(hwndDlg);
    return ok;
  });
}

ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams) {
  return win_call(ULONG{DID_ERROR}, [&]() -> ULONG {
    // The focus is read before the dialog loads, so that run_modal_dialog can give it back.
    if (!has_queue(pl::current_tid())) return DID_ERROR;
    HWND before = WinQueryFocus(HWND_DESKTOP);
    HWND dlg = WinLoadDlg(hwndParent, hwndOwner, pfnDlgProc, hmod, idDlg, pCreateParams);
    if (!dlg) return DID_ERROR;
    return run_modal_dialog(dlg, before, hwndOwner);
  });
}
