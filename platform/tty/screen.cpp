/*
 * Drives the terminal through ncursesw. open forces a UTF-8 character type, builds an ncurses
 * screen on duplicated descriptors, sets raw input and colour, picks the theme and turns mouse
 * reports on. flush compares the wanted grid with shown_, the grid last sent, and writes only the
 * differing cells through Impl::put, which turns a cell's attribute into ncurses attributes and a
 * colour pair made on first use. resize, come_back and any change of grid size leave shown_
 * unusable for comparison, so the next flush repaints everything. step_aside gives the terminal
 * back to the shell until come_back.
 */
#include "tty/screen.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace tty {

// The streams are over duplicates of the caller's descriptors, so closing them here leaves the
// caller's descriptors open.
struct Screen::Impl {
  SCREEN* screen = nullptr;
  FILE* in = nullptr;
  FILE* out = nullptr;
  int out_fd = -1;
  int colours = 0;
  // Pairs handed out so far, keyed by (fg, bg) with -1 for the terminal default; pair 0 is
  // ncurses' own, so numbering starts at 1.
  std::map<std::pair<int, int>, short> pairs;
  short next_pair = 1;
  bool cursor_on = false;

  // endwin comes before delscreen so the terminal modes are restored; the streams are closed
  // after, since the screen writes through out.
  ~Impl() {
    if (screen) {
      endwin();
      delscreen(screen);
    }
    if (in) fclose(in);
    if (out) fclose(out);
  }

  // Writes past ncurses' buffer, for sequences ncurses does not send itself; a short write goes on
  // with the rest, and an error or zero written stops it.
  void write_raw(std::string_view s) const {
    while (!s.empty()) {
      ssize_t n = ::write(out_fd, s.data(), s.size());
      if (n <= 0) return;
      s.remove_prefix(static_cast<size_t>(n));
    }
  }

  // Without colour, with both colours default, or once COLOR_PAIRS is reached, the answer is pair
  // 0. Example: the first (0, 7) gets pair 1 and later calls find 1 in the map.
  short pair_of(int fg, int bg) {
    if (colours == 0 || (fg < 0 && bg < 0)) return 0;
    auto key = std::make_pair(fg, bg);
    if (auto it = pairs.find(key); it != pairs.end()) return it->second;
    if (next_pair >= COLOR_PAIRS) return 0;
    short n = next_pair++;
    init_pair(n, static_cast<short>(fg), static_cast<short>(bg));
    pairs[key] = n;
    return n;
  }

  void put(int col, int row, const Cell& c) {
    attr_t a = A_NORMAL;
    // -1 is the terminal's own colour, which use_default_colors permits.
    int fg = c.attr.fg == kDefaultColour ? -1 : c.attr.fg;
    int bg = c.attr.bg == kDefaultColour ? -1 : c.attr.bg;
    // Eight-colour terminals: bright foregrounds become bold, bright backgrounds their base colour.
    if (colours < 16) {
      // Example: a foreground of 12 becomes 4 with A_BOLD.
      if (fg >= 8) fg -= 8, a |= A_BOLD;
      if (bg >= 8) bg -= 8;
    }
    if (c.attr.flags & kBold) a |= A_BOLD;
    if (c.attr.flags & kUnderline) a |= A_UNDERLINE;
    if (c.attr.flags & kReverse) a |= A_REVERSE;
    if (c.attr.flags & kDim) a |= A_DIM;
    short pair = pair_of(fg, bg);
    // A zero mark ends the wide string right after the character.
    wchar_t text[3] = {static_cast<wchar_t>(c.ch), static_cast<wchar_t>(c.mark), 0};
    cchar_t cc;
    setcchar(&cc, text, a, pair, nullptr);
    mvwadd_wch(stdscr, row, col, &cc);
  }
};

namespace {
// tigetstr answers (char*)-1 for a name that is no string capability and null when the entry is
// absent. Failing that, TERM decides by prefix: "xterm-256color" matches "xterm".
bool terminal_has_mouse() {
  const char* term = std::getenv("TERM");
  char name[] = "kmous";
  char* kmous = tigetstr(name);
  if (kmous != nullptr && kmous != reinterpret_cast<char*>(-1)) return true;
  if (!term) return false;
  std::string_view t(term);
  for (std::string_view prefix : {"xterm", "screen", "tmux", "rxvt", "alacritty", "foot", "kitty", "wezterm"})
    if (t.substr(0, prefix.size()) == prefix) return true;
  return false;
}
// ncursesw writes wide characters by the process's character type; cells are UTF-8 whatever the
// program's locale, so the character type is made a UTF-8 one.
void use_utf8_ctype() {
  // Keeps a character type that is already UTF-8, then tries the environment's locale, then
  // C.UTF-8.
  const char* now = setlocale(LC_CTYPE, nullptr);
  if (now && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  if (setlocale(LC_CTYPE, "") && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

// A failed fdopen or newterm answers null; the Impl destructor then closes whichever stream did
// open.
std::unique_ptr<Screen> Screen::open(int in_fd, int out_fd) {
  use_utf8_ctype();
  auto impl = std::make_unique<Impl>();
  impl->out_fd = out_fd;
  impl->in = fdopen(dup(in_fd), "r");
  impl->out = fdopen(dup(out_fd), "w");
  if (!impl->in || !impl->out) return nullptr;
  impl->screen = newterm(nullptr, impl->out, impl->in);
  if (!impl->screen) return nullptr;
  raw();
  noecho();
  nonl();
  typeahead(-1);  // the driver's own thread reads the input, ncurses never does
  intrflush(stdscr, FALSE);
  // With keypad off, function keys arrive as raw escape bytes for the driver's own parser.
  keypad(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  // NO_COLOR in the environment gives the mono theme even on a colour terminal.
  bool colour = has_colors() && std::getenv("NO_COLOR") == nullptr;
  if (colour) {
    start_color();
    use_default_colors();
    impl->colours = COLORS;
  }
  curs_set(0);
  // The constructor is private, hence new rather than make_unique.
  std::unique_ptr<Screen> s(new Screen(std::move(impl)));
  s->theme_ = colour ? colour_theme() : mono_theme();
  s->mouse_ = terminal_has_mouse();
  s->mouse_mode(true);
  return s;
}

Screen::Screen(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Runs before impl_ is destroyed, so reports are off and the cursor shown before endwin.
Screen::~Screen() {
  mouse_mode(false);
  if (impl_->screen) curs_set(1);
}

// Terminals judged to have no mouse never receive these sequences.
void Screen::mouse_mode(bool on) {
  if (!mouse_) return;
  // Press and release reports (wheel included), in the SGR form that carries any cell number.
  impl_->write_raw(on ? "\x1b[?1002h\x1b[?1006h" : "\x1b[?1006l\x1b[?1002l");
}

// Falls back to ncurses' COLS and LINES when ioctl fails or reports a zero size.
pm::ScreenSize Screen::size() const {
  winsize ws{};
  if (ioctl(impl_->out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    return pm::ScreenSize{ws.ws_col, ws.ws_row};
  return pm::ScreenSize{COLS, LINES};
}

// An empty shown_ differs in size from any painted grid, so the next flush repaints in full.
void Screen::resize(pm::ScreenSize size) {
  resize_term(size.rows, size.cols);
  shown_ = Grid();
  clearok(curscr, TRUE);
}

// Example: with shown_ and want both 80x24 and one cell changed, only that cell's row range from
// diff_row is sent; a want of 100x30 sends every cell of width other than 0.
int Screen::flush(const Grid& want, const PaintResult& cursor) {
  bool full = shown_.cols() != want.cols() || shown_.rows() != want.rows();
  if (full) {
    shown_ = Grid(want.cols(), want.rows());
    // Force every cell out: nothing is known about what the terminal shows.
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  int sent = 0;
  for (int row = 0; row < want.rows(); ++row) {
    RowDamage d = full ? RowDamage{0, want.cols() - 1} : shown_.diff_row(want, row);
    for (int col = d.first; col <= d.last; ++col) {
      const Cell& c = want.at(col, row);
      if (c.width == 0) continue;
      impl_->put(col, row, c);
      ++sent;
    }
  }
  shown_ = want;
  // The cursor shows only when painting asked for it and its position lies on the grid; curs_set
  // runs only when that changes.
  bool on = cursor.cursor && want.inside(cursor.cursor_col, cursor.cursor_row);
  if (on) wmove(stdscr, cursor.cursor_row, cursor.cursor_col);
  if (on != impl_->cursor_on) {
    curs_set(on ? 1 : 0);
    impl_->cursor_on = on;
  }
  wnoutrefresh(stdscr);
  doupdate();
  return sent;
}

// The cursor is recorded as shown so the next flush hides it again when no field wants it.
void Screen::step_aside() {
  mouse_mode(false);
  curs_set(1);
  impl_->cursor_on = true;
  endwin();
}

// reset_prog_mode restores the modes endwin saved; the empty shown_ and clearok make the next
// flush redraw the whole screen.
void Screen::come_back() {
  reset_prog_mode();
  shown_ = Grid();
  clearok(curscr, TRUE);
  mouse_mode(true);
}

}  // namespace tty
