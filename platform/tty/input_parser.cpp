#include "tty/input_parser.h"

#include <charconv>

#include "tty/text.h"

namespace tty {

namespace {

constexpr size_t kMaxSequence = 64;  // longer "sequences" are garbage, dropped whole

InputEvent key(ULONG vk, char32_t ch, ULONG kc) {
  InputEvent e;
  e.vk = vk;
  e.ch = ch;
  e.kc = kc | (vk ? KC_VIRTUALKEY : 0) | (ch ? KC_CHAR : 0);
  return e;
}

// xterm's modifier parameter: 1 + (shift 1, alt 2, ctrl 4, meta 8).
ULONG modifiers(int param) {
  if (param < 2) return 0;
  int m = param - 1;
  ULONG kc = 0;
  if (m & 1) kc |= KC_SHIFT;
  if (m & 10) kc |= KC_ALT;
  if (m & 4) kc |= KC_CTRL;
  return kc;
}

// Keys a terminal sends as CSI n ~: the number names the key.
struct TildeKey {
  int number;
  ULONG vk;
};
constexpr TildeKey kTildeKeys[] = {
    {1, VK_HOME},   {7, VK_HOME},    {2, VK_INSERT}, {3, VK_DELETE}, {4, VK_END},   {8, VK_END},
    {5, VK_PAGEUP}, {6, VK_PAGEDOWN}, {11, VK_F1},   {12, VK_F2},    {13, VK_F3},   {14, VK_F4},
    {15, VK_F5},    {17, VK_F6},     {18, VK_F7},    {19, VK_F8},    {20, VK_F9},   {21, VK_F10},
    {23, VK_F11},   {24, VK_F12},    {29, VK_MENU},
};

// Keys a terminal sends as CSI or SS3 and a final letter.
struct FinalKey {
  char final;
  ULONG vk;
};
constexpr FinalKey kFinalKeys[] = {
    {'A', VK_UP}, {'B', VK_DOWN}, {'C', VK_RIGHT}, {'D', VK_LEFT}, {'H', VK_HOME}, {'F', VK_END},
    {'P', VK_F1}, {'Q', VK_F2},   {'R', VK_F3},    {'S', VK_F4},
    {'M', VK_ENTER},  // keypad Enter in application mode
};

ULONG vk_of_tilde(int n) {
  for (const auto& k : kTildeKeys)
    if (k.number == n) return k.vk;
  return 0;
}

ULONG vk_of_final(char c) {
  for (const auto& k : kFinalKeys)
    if (k.final == c) return k.vk;
  return 0;
}

// Shift, Alt and Ctrl as both mouse protocols encode them in the button byte.
ULONG mouse_modifiers(int cb) {
  return ((cb & 4) ? KC_SHIFT : 0) | ((cb & 8) ? KC_ALT : 0) | ((cb & 16) ? KC_CTRL : 0);
}

// A control byte as a key; 0x1A (Ctrl-Z) is the suspend request.
InputEvent control_key(unsigned char b) {
  switch (b) {
    case 0x09: return key(VK_TAB, 0, 0);
    case 0x0D: case 0x0A: return key(VK_NEWLINE, 0, 0);
    case 0x08: case 0x7F: return key(VK_BACKSPACE, 0, 0);
    case 0x1B: return key(VK_ESC, 0, 0);
    case 0x00: return key(VK_SPACE, U' ', KC_CTRL);
    default: break;
  }
  if (b == 0x1A) {
    InputEvent e;
    e.type = InputEvent::Type::Suspend;
    return e;
  }
  if (b < 0x1B) return key(0, U'a' + b - 1, KC_CTRL);
  return key(0, U'\\' + b - 0x1C, KC_CTRL);
}

InputEvent char_key(char32_t c) {
  if (c == U' ') return key(VK_SPACE, U' ', 0);
  return key(0, c, 0);
}

// Numeric parameters of a CSI sequence ("1;5" and the like); false when anything else is there.
bool parse_params(std::string_view s, int* out, int max, int& count) {
  count = 0;
  if (s.empty()) return true;
  size_t i = 0;
  while (i <= s.size()) {
    size_t end = s.find(';', i);
    if (end == std::string_view::npos) end = s.size();
    int v = 0;
    if (end > i) {
      auto [p, ec] = std::from_chars(s.data() + i, s.data() + end, v);
      if (ec != std::errc() || p != s.data() + end) return false;
    }
    if (count < max) out[count] = v;
    ++count;
    i = end + 1;
  }
  return true;
}

}  // namespace

void InputParser::feed(std::string_view bytes, std::vector<InputEvent>& out) {
  buf_.append(bytes);
  drain(out, false);
}

void InputParser::timeout(std::vector<InputEvent>& out) { drain(out, true); }

void InputParser::drain(std::vector<InputEvent>& out, bool final) {
  size_t pos = 0;
  while (pos < buf_.size()) {
    std::string_view in(buf_.data() + pos, buf_.size() - pos);
    size_t used = 0;
    InputEvent ev;
    Step step = parse(in, used, ev);
    if (step == Step::NeedMore) {
      if (!final && in.size() < kMaxSequence) break;
      // Nothing more is coming: an Esc on its own is the key; anything else unfinished is dropped.
      if (in[0] == 0x1B) {
        out.push_back(key(VK_ESC, 0, 0));
        pos += 1;
      } else {
        pos += 1;
      }
      continue;
    }
    if (step == Step::Event) out.push_back(ev);
    pos += used;
  }
  buf_.erase(0, pos);
}

InputParser::Step InputParser::parse(std::string_view in, size_t& used, InputEvent& ev) const {
  unsigned char b = static_cast<unsigned char>(in[0]);
  if (b == 0x1B) return parse_escape(in, used, ev);
  if (b < 0x20 || b == 0x7F) {
    ev = control_key(b);
    used = 1;
    return Step::Event;
  }
  if (b < 0x80) {
    ev = char_key(b);
    used = 1;
    return Step::Event;
  }
  // A UTF-8 character: wait for all its bytes; a malformed one is dropped.
  int len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
  if (in.size() < static_cast<size_t>(len)) {
    for (size_t i = 1; i < in.size(); ++i)
      if ((static_cast<unsigned char>(in[i]) & 0xC0) != 0x80) {
        used = 1;
        return Step::Skip;
      }
    return Step::NeedMore;
  }
  std::string_view rest = in;
  char32_t c = next_char(rest);
  used = in.size() - rest.size();
  if (c == kReplacement || char_width(c) < 0) return Step::Skip;
  ev = char_key(c);
  return Step::Event;
}

// What follows an Esc prefix: a key becomes the same key with Alt; anything else is dropped.
InputParser::Step InputParser::with_alt(Step s, InputEvent& ev) {
  if (s == Step::NeedMore) return s;
  if (s != Step::Event || ev.type != InputEvent::Type::Key) return Step::Skip;
  ev.kc |= KC_ALT;
  return Step::Event;
}

InputParser::Step InputParser::parse_escape(std::string_view in, size_t& used, InputEvent& ev) const {
  if (in.size() < 2) return Step::NeedMore;
  switch (in[1]) {
    case '[':
      if (in.size() >= 3 && in[2] == 'M') return parse_x10_mouse(in, used, ev);
      return parse_control_sequence(in, false, used, ev);
    case 'O': return parse_control_sequence(in, true, used, ev);
    case 0x1B: return parse_alt_escape(in, used, ev);
    default: return parse_alt_key(in, used, ev);
  }
}

// CSI (Esc [) or SS3 (Esc O): parameter and intermediate bytes up to the final byte.
InputParser::Step InputParser::parse_control_sequence(std::string_view in, bool ss3, size_t& used,
                                                      InputEvent& ev) const {
  size_t i = 2;
  while (i < in.size()) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c >= 0x40 && c <= 0x7E) break;
    if (c < 0x20 || c > 0x7E) {  // not part of any sequence: drop what was seen
      used = i;
      return Step::Skip;
    }
    ++i;
  }
  if (i >= in.size()) return in.size() >= kMaxSequence ? (used = in.size(), Step::Skip) : Step::NeedMore;
  char final = in[i];
  used = i + 1;
  std::string_view params = in.substr(2, i - 2);
  if (!ss3 && !params.empty() && params[0] == '<') return parse_sgr_mouse(params.substr(1), final, ev);
  return parse_key_sequence(params, final, ss3, ev);
}

// X10 mouse report: Esc [ M and three raw bytes.
InputParser::Step InputParser::parse_x10_mouse(std::string_view in, size_t& used, InputEvent& ev) const {
  if (in.size() < 6) return Step::NeedMore;
  int cb = static_cast<unsigned char>(in[3]) - 32;
  int x = static_cast<unsigned char>(in[4]) - 33, y = static_cast<unsigned char>(in[5]) - 33;
  used = 6;
  if (x < 0 || y < 0 || cb < 0) return Step::Skip;
  ev = InputEvent{};
  ev.type = InputEvent::Type::Mouse;
  int low = cb & 3;
  ev.motion = (cb & 32) != 0;
  if (cb & 64) {
    ev.button = low == 0 ? 4 : 5;
    ev.press = true;
  } else {
    ev.button = low;  // 3: a release of whichever button was down
    ev.press = low != 3;
  }
  ev.col = x, ev.row = y;
  ev.kc = mouse_modifiers(cb);
  return Step::Event;
}

// SGR mouse report: Esc [ < button ; column ; row, then M (press) or m (release).
InputParser::Step InputParser::parse_sgr_mouse(std::string_view params, char final, InputEvent& ev) const {
  int p[3] = {0, 0, 0};
  int n = 0;
  if ((final != 'M' && final != 'm') || !parse_params(params, p, 3, n) || n != 3 || p[1] < 1 || p[2] < 1)
    return Step::Skip;
  ev = InputEvent{};
  ev.type = InputEvent::Type::Mouse;
  int cb = p[0];
  ev.motion = (cb & 32) != 0;
  if (cb & 64) {
    ev.button = (cb & 1) ? 5 : 4;
    ev.press = true;
  } else {
    ev.button = cb & 3;
    ev.press = final == 'M';
  }
  ev.col = p[1] - 1, ev.row = p[2] - 1;
  ev.kc = mouse_modifiers(cb);
  return Step::Event;
}

// A key as a control sequence: CSI n ~, CSI Z (back tab), or a final letter, with xterm's
// modifier parameter.
InputParser::Step InputParser::parse_key_sequence(std::string_view params, char final, bool ss3,
                                                  InputEvent& ev) const {
  int p[4] = {0, 0, 0, 0};
  int n = 0;
  if (!parse_params(params, p, 4, n)) return Step::Skip;
  ULONG vk = 0;
  ULONG kc = 0;
  if (final == '~') {
    vk = vk_of_tilde(p[0]);
    kc = modifiers(n >= 2 ? p[1] : 0);
  } else if (final == 'Z' && !ss3) {
    vk = VK_BACKTAB;
    kc = KC_SHIFT | modifiers(n >= 2 ? p[1] : 0);
  } else {
    vk = vk_of_final(final);
    if (vk == VK_ENTER && !ss3) vk = 0;
    kc = modifiers(n >= 2 ? p[1] : (ss3 && n == 1 ? p[0] : 0));
  }
  if (!vk) return Step::Skip;  // unknown, or a report such as focus in/out
  ev = key(vk, 0, kc);
  return Step::Event;
}

// Esc Esc: a key sequence with Alt, or Esc itself with Alt.
InputParser::Step InputParser::parse_alt_escape(std::string_view in, size_t& used, InputEvent& ev) const {
  if (in.size() < 3) return Step::NeedMore;
  if (in[2] == '[' || in[2] == 'O') {
    size_t inner_used = 0;
    Step s = with_alt(parse_escape(in.substr(1), inner_used, ev), ev);
    if (s != Step::NeedMore) used = 1 + inner_used;
    return s;
  }
  ev = key(VK_ESC, 0, KC_ALT);
  used = 2;
  return Step::Event;
}

// Esc before a key is that key with Alt.
InputParser::Step InputParser::parse_alt_key(std::string_view in, size_t& used, InputEvent& ev) const {
  size_t inner_used = 0;
  Step s = with_alt(parse(in.substr(1), inner_used, ev), ev);
  if (s != Step::NeedMore) used = 1 + inner_used;
  if (s == Step::Event && !ev.vk && ev.ch && (ev.kc & KC_CTRL) == 0) ev.kc |= KC_CHAR;
  return s;
}

}  // namespace tty
