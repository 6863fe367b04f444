/*
 * Keeps every window and message queue of the process in one registry behind one mutex, together
 * with the order of top-level windows, the focus and a change counter. Functions named _locked
 * expect the caller to hold core_mutex(). change_window takes the lock, runs a change on a live
 * window and bumps the counter. Once the lock is free, it calls the damage listener, which has its
 * own mutex. The rest are text helpers: UTF-8 decoding and encoding, bounded copies and the tilde
 * mnemonics of labels.
 */
#include "pm/internal.h"

#include <algorithm>

namespace pm {
namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  std::unordered_map<TID, std::unique_ptr<Queue>> queues;
  std::vector<HWND> tops;
  HWND next_handle = 0x10000;
  HWND focus = 0;
  // Atomic so that generation() can read it without the lock.
  std::atomic<uint64_t> generation{1};
  std::mutex listener_mutex;
  std::function<void()> listener;
};

Registry& reg() {
  static Registry* r = new Registry;  // lives to the end of the process: threads may outlast statics
  return *r;
}

}  // namespace

std::mutex& core_mutex() { return reg().mutex; }

Window* find_locked(HWND hwnd) {
  auto& windows = reg().windows;
  auto it = windows.find(hwnd);
  // A window being destroyed reads as gone to every lookup.
  return it == windows.end() || it->second->destroying ? nullptr : it->second.get();
}

Queue* queue_locked(TID tid) {
  auto it = reg().queues.find(tid);
  return it == reg().queues.end() ? nullptr : it->second.get();
}

std::unordered_map<TID, std::unique_ptr<Queue>>& queues_locked() { return reg().queues; }
std::unordered_map<HWND, std::unique_ptr<Window>>& windows_locked() { return reg().windows; }
HWND next_handle_locked() { return reg().next_handle++; }
void set_focus_locked(HWND hwnd) { reg().focus = hwnd; }

// A window counts as its own ancestor. The walk stops at a top-level window, so no window is
// reported under HWND_DESKTOP; it also stops after 64 levels.
bool is_ancestor_locked(HWND ancestor, HWND hwnd) {
  for (int depth = 0; hwnd && depth < 64; ++depth) {
    if (hwnd == ancestor) return true;
    Window* w = find_locked(hwnd);
    if (!w || w->parent == HWND_DESKTOP) return false;
    hwnd = w->parent;
  }
  return false;
}

HWND child_from_id_locked(HWND parent, ULONG id) {
  Window* p = find_locked(parent);
  if (!p) return 0;
  for (HWND c : p->children) {
    Window* w = find_locked(c);
    if (w && w->id == id) return c;
  }
  return 0;
}

HWND top_frame_locked(HWND hwnd) {
  for (int depth = 0; depth < 64; ++depth) {
    Window* w = find_locked(hwnd);
    if (!w) return 0;
    if (w->kind == Kind::Frame || w->kind == Kind::Menu || w->parent == HWND_DESKTOP) return hwnd;
    hwnd = w->parent;
  }
  return 0;
}

POINTL screen_origin_locked(HWND hwnd) {
  POINTL p{0, 0};
  // Positions are relative to the parent, so the offsets of every window up to the desktop add up.
  for (int depth = 0; hwnd && hwnd != HWND_DESKTOP && depth < 64; ++depth) {
    Window* w = find_locked(hwnd);
    if (!w) break;
    p.x += w->x;
    p.y += w->y;
    hwnd = w->parent;
  }
  return p;
}

RECTL screen_rect_locked(const Window& w) {
  POINTL o = screen_origin_locked(w.hwnd);
  return RECTL{o.x, o.y, o.x + w.cx, o.y + w.cy};
}

std::vector<HWND>& tops_locked() { return reg().tops; }

void touch_locked() { reg().generation.fetch_add(1, std::memory_order_relaxed); }

uint64_t generation() { return reg().generation.load(std::memory_order_relaxed); }

void set_damage_listener(std::function<void()> listener) {
  std::lock_guard lock(reg().listener_mutex);
  reg().listener = std::move(listener);
}

// The listener is copied under its own mutex and called after that mutex is released, so a
// listener that calls set_damage_listener does not lock a mutex it already holds.
void notify_damage() {
  std::function<void()> listener;
  {
    std::lock_guard lock(reg().listener_mutex);
    listener = reg().listener;
  }
  if (listener) listener();
}

void raise_top_locked(HWND top) {
  auto& tops = reg().tops;
  auto it = std::find(tops.begin(), tops.end(), top);
  if (it == tops.end()) return;
  // Windows it owns (dialogs and menus opened over it, on any thread) stay above it.
  auto owned_by_top = [&](HWND h) {
    for (int depth = 0; h && depth < 16; ++depth) {
      Window* w = find_locked(h);
      if (!w) return false;
      if (w->owner == top) return true;
      h = w->owner;
    }
    return false;
  };
  // top and every top-level window it owns, directly or through up to 16 owners, move to the end
  // of tops in their old order, top first. With tops [A, B, D, C] and D owned by B, raising B
  // gives [A, C, B, D].
  std::vector<HWND> above{top};
  for (HWND h : tops)
    if (h != top && owned_by_top(h)) above.push_back(h);
  tops.erase(std::remove_if(tops.begin(), tops.end(),
                            [&](HWND h) { return std::find(above.begin(), above.end(), h) != above.end(); }),
             tops.end());
  tops.insert(tops.end(), above.begin(), above.end());
  touch_locked();
}

HWND focus_locked() {
  HWND f = reg().focus;
  return f && find_locked(f) ? f : 0;
}

bool change_window(HWND hwnd, const std::function<void(Window&)>& fn) {
  bool found = false;
  {
    std::lock_guard lock(core_mutex());
    if (Window* w = find_locked(hwnd)) {
      // fn runs under the core mutex, so it must not lock it again; notify_damage waits until the
      // lock is released.
      fn(*w);
      touch_locked();
      found = true;
    }
  }
  if (found) notify_damage();
  return found;
}

bool has_queue(TID tid) {
  std::lock_guard lock(core_mutex());
  return queue_locked(tid) != nullptr;
}

// ---- Text ----------------------------------------------------------------------------------

std::u32string utf8_decode(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // extra is the count of continuation bytes a lead byte announces. A byte that is no lead, or a
    // sequence running past the end, gives U+FFFD, and the next byte is then tried on its own.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // 0x3F >> extra keeps the payload bits of the lead byte: C3 A9 gives (0xC3 & 0x1F) << 6 | 0x29
    // = 0xE9.
    char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

std::string utf8_encode(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x110000) {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

std::string utf8_encode(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) out += utf8_encode(c);
  return out;
}

LONG copy_bounded(std::string_view text, char* buffer, LONG cb) {
  // One byte is kept for the terminator. For "ab" followed by bytes E2 82 AC with cb 4, n is 3,
  // which lands on 82; n backs off to 2, and "ab" is copied.
  if (!buffer || cb <= 0) return 0;
  size_t n = std::min(text.size(), static_cast<size_t>(cb - 1));
  // Never end inside a multi-byte character.
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::copy_n(text.data(), n, buffer);
  buffer[n] = '\0';
  return static_cast<LONG>(n);
}

// A tilde marks the next character and is dropped, "~~" keeps one tilde, and a tilde at the very
// end stays: "E~xit" gives "Exit".
std::string strip_mnemonic(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '~' && i + 1 < text.size()) {
      if (text[i + 1] == '~') ++i;  // "~~" shows a tilde
      else continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

char32_t mnemonic_of(std::string_view text) {
  // The character after the first single tilde, with ASCII capitals folded to lower case, or 0:
  // "Save ~As" gives 'a'.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '~') continue;
    if (text[i + 1] == '~') {
      ++i;
      continue;
    }
    std::u32string rest = utf8_decode(text.substr(i + 1));
    if (rest.empty()) return 0;
    char32_t c = rest[0];
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  }
  return 0;
}

}  // namespace pm
