// The window system's inside, shared by the files of platform/pm and nothing else: window
// records, per-thread queues and the one lock that guards them. Window procedures never run with
// the lock held; they reach the state through the short locked sections of the helpers below.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/thread_core.h"
#include "pl/win.h"
#include "pm/controls/item_list.h"
#include "pm/driver.h"

namespace pm {

constexpr int kDialogUnitPx = 2;  // a dialog unit is 2 x 2 pixels

enum class Kind { Frame, Button, Static, Entry, ListBox, Combo, Slider, Menu, Custom };

struct FrameState {
  ULONG frame_flags = 0;
  HPOINTER icon = 0;
  bool is_dialog = false;
  bool in_modal_loop = false;
  bool dismissed = false;
  ULONG result = 0;
  HWND last_focus = 0;       // restored when the frame becomes active again
  bool minimised = false;
  LONG restore_cx = 0, restore_cy = 0;
  bool system_modal = false;
  std::string icon_mark;     // a message box's icon
  HWND system_menu = 0;      // made on its first showing
  bool moving = false;       // the arrow keys move the frame (the system menu's Move)
};

struct ButtonState {
  int check = 0;
  bool hilite = false;
  bool armed = false;        // button 1 went down on it
};

struct EntryState {
  int32_t limit = 32;        // characters
  int32_t cursor = 0;        // characters
  int32_t sel_first = 0, sel_last = 0;
  int32_t first_visible = 0;
  bool changed = false;
  bool readonly = false;
};

struct ListState {
  ItemList items;
  int32_t top = 0;
  int32_t cursor = -1;
  int32_t hscroll = 0;
  int32_t visible_rows = 1;  // rows that fit, kept from the window's height
};

struct ComboState {
  EntryState entry;
  ListState list;
  bool dropped = false;
};

struct SliderState {
  int increments = 0;
  int value = 0;
};

struct MenuEntry {
  MENUITEM item{};
  std::string text;
};
struct MenuState {
  std::vector<MenuEntry> items;
  int32_t cursor = -1;
  HWND open_sub = 0;         // the submenu shown beside this menu
  HWND popup_owner = 0;      // who receives the chosen command while the menu is up
  HWND parent_menu = 0;      // for a shown submenu: the menu it hangs from
  bool armed = false;
  bool system = false;       // a frame's system menu: the choice arrives as WM_SYSCOMMAND
};

using ControlState = std::variant<std::monostate, FrameState, ButtonState, EntryState, ListState, ComboState,
                                  SliderState, MenuState>;

struct Window {
  HWND hwnd = 0;
  std::string cls;
  Kind kind = Kind::Custom;
  PFNWP proc = nullptr;
  HWND parent = HWND_DESKTOP;
  HWND owner = 0;
  ULONG id = 0;
  LONG x = 0, y = 0, cx = 0, cy = 0;  // pixels, relative to the parent
  ULONG style = 0;
  std::string text;
  TID tid = 0;
  std::vector<HWND> children;         // bottom to top; also the tab order
  std::map<ULONG, ULONG> colours;
  std::string font;
  std::vector<unsigned char> words;   // window words: QWL_USER at offset 0, then the class bytes
  ControlState state;
  bool destroying = false;
  // A window made from a dialog template keeps its place in dialog units, so that the dialog can
  // be laid out again to fit whatever screen it is shown on.
  bool templated = false;
  SHORT du_x = 0, du_y = 0, du_cx = 0, du_cy = 0;
  std::string icon_mark;              // an icon static's picture: its text "#id" names a pointer
};

struct SentCall {
  HWND hwnd = 0;
  ULONG msg = 0;
  MPARAM mp1 = nullptr, mp2 = nullptr;
  MRESULT result = nullptr;
  bool done = false;        // guarded by the core lock
  bool abandoned = false;   // the sender was killed: nobody reads the result
  std::shared_ptr<pl::ThreadState> sender;
};

struct Queue {
  TID tid = 0;
  std::shared_ptr<pl::ThreadState> ts;
  std::deque<QMSG> posted;
  std::deque<std::shared_ptr<SentCall>> sent;
  bool waiting = false;               // blocked for input with nothing to do
  std::vector<HWND> modal;            // this thread's modal windows, innermost last
};

// The one lock over windows and queues.
std::mutex& core_mutex();

// Under the core lock.
Window* find_locked(HWND hwnd);
Queue* queue_locked(TID tid);
bool is_ancestor_locked(HWND ancestor, HWND hwnd);  // hwnd is ancestor or lies inside it
HWND child_from_id_locked(HWND parent, ULONG id);    // the child (not of the desktop) with that id, or 0
HWND top_frame_locked(HWND hwnd);                   // the top-level window (frame or menu) holding hwnd
RECTL screen_rect_locked(const Window& w);          // pixels, screen coordinates
POINTL screen_origin_locked(HWND hwnd);
std::vector<HWND>& tops_locked();                   // top-level windows, bottom to top
void touch_locked();                                // something visible changed
void raise_top_locked(HWND top);
HWND focus_locked();

// Registry internals for the files that create, focus and release windows and queues.
std::unordered_map<TID, std::unique_ptr<Queue>>& queues_locked();
std::unordered_map<HWND, std::unique_ptr<Window>>& windows_locked();
HWND next_handle_locked();
void set_focus_locked(HWND hwnd);

// Looks at the window's record under the lock. Nothing visible changes, so no damage is told.
// Answer: fn's answer, or `missing` when there is no such window.
template <class R, class Fn>
R read_window(HWND hwnd, R missing, Fn&& fn) {
  std::lock_guard lock(core_mutex());
  const Window* w = find_locked(hwnd);
  return w ? static_cast<R>(fn(*w)) : missing;
}

// The same for a control's own state: `missing` also when the window is of another kind.
template <class S, class R, class Fn>
R read_state(HWND hwnd, R missing, Fn&& fn) {
  return read_window(hwnd, missing, [&](const Window& w) -> R {
    auto* s = std::get_if<S>(&w.state);
    return s ? static_cast<R>(fn(*s)) : missing;
  });
}

// Runs fn on the window's record under the lock and tells the damage listener after it is
// released; false when there is no such window.
bool change_window(HWND hwnd, const std::function<void(Window&)>& fn);
template <class S>
bool change_state(HWND hwnd, const std::function<void(S&, Window&)>& fn) {
  return change_window(hwnd, [&](Window& w) {
    if (auto* s = std::get_if<S>(&w.state)) fn(*s, w);
  });
}

// Tells the damage listener, outside the lock.
void notify_damage();

// A call that gives something back: it finishes even for a killed caller, since a destructor
// on the way out may make it. A failure inside, running out of memory included, becomes the
// call's failure result; only a kill unwinds through it.
template <class R, class Body>
R win_release(R failure, Body&& body) {
  try {
    return body();
  } catch (const pl::KillUnwind&) {
    throw;
  } catch (...) {
    return failure;
  }
}

// The edge between the window system's C API and its inside, as the control program has it: a
// killed caller unwinds from here (never while it is already unwinding, so that a destructor may
// still give its windows back), and any other failure becomes the call's failure result.
template <class R, class Body>
R win_call(R failure, Body&& body) {
  if (std::uncaught_exceptions() == 0) pl::checkpoint();
  return win_release(failure, std::forward<Body>(body));
}

// Messaging helpers for the platform's own code.
MRESULT send(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr);
bool post(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr);
// Sends when the receiver runs on the calling thread, posts otherwise (never blocks on another thread).
void notify(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr);
MRESULT notify_owner(HWND control, USHORT code, MPARAM mp2 = nullptr);

// Message loops. Runs until stop() holds (true) or a message is taken (fills out).
struct GetFilter {
  HWND hwnd = 0;
  ULONG first = 0, last = 0;
};
bool get_message(QMSG* out, const GetFilter& filter, bool remove, bool block, const std::function<bool()>& stop);
bool is_input_message(ULONG msg);
// Whether input for hwnd may reach it now (modal dialogs, system-modal boxes, open menus).
bool input_allowed_locked(HWND hwnd);
MRESULT dispatch(const QMSG& qmsg);

// Windows.
HWND create_window(HWND parent, const std::string& cls, const std::string& text, ULONG style, LONG x, LONG y,
                   LONG cx, LONG cy, HWND owner, ULONG id, PVOID ctl_data);
void destroy_silently_locked(HWND hwnd, std::vector<HWND>& destroyed);
void set_focus(HWND hwnd);
void activate_frame(HWND frame);
void keep_in_view_locked(Window& w);
// Moves a top-level window by whole cells, keeping it on the screen.
void move_frame_locked(Window& w, int cols, int rows);
// Places a dialog made from a template and its controls for the screen: dialog units as the
// platform maps them when the dialog fits, else mapped to fewer cells (blank space first) so that
// every control is on the screen; the dialog centred. A control the program has moved stays.
void layout_dialog_locked(Window& frame, const ScreenSize& screen);
bool has_queue(TID tid);
HWND focus_target_locked(HWND frame);  // the control a frame's activation gives the focus to
// Runs a dialog's modal loop until it is dismissed; answer: its result.
ULONG run_modal_dialog(HWND dlg, HWND focus_before, HWND owner);
// Gives back the windows of a thread that ends or destroys its queue.
void release_thread_windows(TID tid);

// Built-in window classes.
struct BuiltinClass {
  Kind kind;
  PFNWP proc;
};
const BuiltinClass* builtin_class(const std::string& name);
MRESULT button_proc(HWND, ULONG, MPARAM, MPARAM);
MRESULT static_proc(HWND, ULONG, MPARAM, MPARAM);
MRESULT entry_proc(HWND, ULONG, MPARAM, MPARAM);
MRESULT listbox_proc(HWND, ULONG, MPARAM, MPARAM);
MRESULT combo_proc(HWND, ULONG, MPARAM, MPARAM);
MRESULT slider_proc(HWND, ULONG, MPARAM, MPARAM);
MRESULT menu_proc(HWND, ULONG, MPARAM, MPARAM);
MRESULT frame_proc(HWND, ULONG, MPARAM, MPARAM);

// Menus.
void close_popup_menus_locked(std::vector<std::pair<HWND, HWND>>& ended);  // (owner, menu) pairs to tell
HWND open_popup_locked();  // the innermost shown popup menu, 0 when none
int list_rows_locked(const Window& w);  // item rows a list box shows (its scroll bar row is not one)
int cell_row_in_window_locked(const Window& w, LONG y);  // the cell row of a window-relative y, 0 at its top
void show_system_menu(HWND frame);

// Text helpers.
std::u32string utf8_decode(std::string_view s);
std::string utf8_encode(std::u32string_view s);
std::string utf8_encode(char32_t c);
// Copies at most cb - 1 bytes and a terminator, never cutting a character; answer: bytes copied.
LONG copy_bounded(std::string_view text, char* buffer, LONG cb);
std::string strip_mnemonic(std::string_view text);
char32_t mnemonic_of(std::string_view text);  // the character after "~", lower-cased; 0 when none

// Resources.
const DLGT* find_dialog(HMODULE hmod, ULONG id);
const MENUT* find_menu(HMODULE hmod, ULONG id);
std::string pointer_mark(HPOINTER hptr);
std::string pointer_mark_of(HMODULE hmod, ULONG id);  // of the module's pointer resource id

// Input at a screen pixel (hit-tested in its cell, delivered with the exact point) and keys. Both
// wait in the one input queue until a thread takes them; answer: the window the input would go
// to if it were taken now (0: it would be dropped).
HWND route_mouse(MouseEvent ev, POINTL screen_px, ULONG kc, ULONG time_ms);
HWND route_key(ULONG vk, uint32_t ch, ULONG kc);

// Taking input (get_message): the oldest input is resolved against the windows as they are at
// that moment, and taken only by the thread that owns where it goes, as posted messages.
enum class InputTake { None, Other, Taken };
struct TakenInput {
  std::vector<HWND> activate;                          // frames the input activates
  std::vector<std::pair<HWND, HWND>> ended_menus;      // (owner, menu) to tell
  std::shared_ptr<pl::ThreadState> wake_owner;         // the thread whose turn it is
  bool any = false;                                    // something was taken
};
bool input_pending_locked();
TID input_owner_locked();  // the thread the oldest input would go to now; 0: anyone
// `all_mine`: take every input in a row that goes to this thread (a filtered look for a message).
InputTake take_input_locked(TID me, bool all_mine, TakenInput& taken);
void finish_taken_input(TakenInput& taken);  // outside the lock
// Lets the threads look at waiting input again after the focus or modality has changed.
void wake_for_input();

// The driver chosen at the first WinInitialize; false when none could start.
bool start_driver();
void stop_driver();

}  // namespace pm
