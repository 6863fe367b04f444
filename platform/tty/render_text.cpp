// A window's picture as text, as the terminal would show it: what tests read instead of a screen.
#include <algorithm>
#include <cstring>

#include "pl/headless.h"
#include "pm/driver.h"
#include "tty/painter.h"

namespace {

const pm::WindowView* find_view(const std::vector<pm::WindowView>& views, HWND hwnd) {
  for (const pm::WindowView& v : views) {
    if (v.hwnd == hwnd) return &v;
    if (const pm::WindowView* inner = find_view(v.children, hwnd)) return inner;
  }
  return nullptr;
}

}  // namespace

LONG PlhRender(HWND hwnd, PSZ pszBuf, ULONG cbBuf) {
  pm::ScreenView screen = pm::snapshot();
  std::string text;
  if (const pm::WindowView* view = find_view(screen.tops, hwnd)) {
    bool top_level = std::any_of(screen.tops.begin(), screen.tops.end(),
                                 [&](const pm::WindowView& t) { return t.hwnd == hwnd; });
    tty::Grid grid;
    tty::paint_screen(screen, grid, tty::mono_theme());
    text = grid.text(tty::window_area(*view, top_level));
  }
  if (pszBuf && cbBuf > 0) {
    size_t n = std::min<size_t>(text.size(), cbBuf - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;  // whole characters only
    std::memcpy(pszBuf, text.data(), n);
    pszBuf[n] = '\0';
  }
  return static_cast<LONG>(std::min<size_t>(text.size(), 0x7FFFFFFF));
}
