/*
 * Checks terminal input decoding and double-click timing. Each case feeds raw bytes to a fresh
 * InputParser and then calls timeout(), and compares the events that come out with an expected
 * key, mouse or suspend event. Other cases check that the parser drops malformed input but keeps
 * what follows it. They also check that it rebuilds sequences split across one-byte feeds and
 * holds a lone ESC until the timeout. ClickTimer cases check, press by press, when a second press
 * counts as a double-click, including across a wrap of the 32-bit clock.
 */
#include "tty/input_parser.h"

#include <gtest/gtest.h>

#include "tty/click_timer.h"

namespace {

using tty::InputEvent;
using tty::InputParser;

// Builds an expected key event from the virtual key, character and KC_ flags. Type keeps
// InputEvent's default, and only mouse() changes it.
InputEvent key(ULONG vk, char32_t ch, ULONG kc) {
  InputEvent e;
  e.vk = vk;
  e.ch = ch;
  e.kc = kc;
  return e;
}

// Column and row are zero-based: the "sgr press" case sends 10;5 and expects col 9, row 4.
// Modifiers go in kc, so an SGR button code of 16 expects button 0 with KC_CTRL.
InputEvent mouse(int button, bool press, int col, int row, ULONG kc = 0) {
  InputEvent e;
  e.type = InputEvent::Type::Mouse;
  e.button = button;
  e.press = press;
  e.col = col;
  e.row = row;
  e.kc = kc;
  return e;
}

// The timeout() after feed() flushes whatever the parser still holds. A trailing lone ESC then
// becomes a key, and incomplete input is dropped. Each call uses a new parser, so no state carries
// over between cases.
std::vector<InputEvent> parse_all(std::string_view bytes) {
  InputParser p;
  std::vector<InputEvent> out;
  p.feed(bytes, out);
  p.timeout(out);
  return out;
}

// Short names keep the expected flag sets in the tables readable.
constexpr ULONG VK = KC_VIRTUALKEY;
constexpr ULONG CH = KC_CHAR;

TEST(InputParser, KeySequencesBecomeMessages) {
  struct Case {
    const char* name;
    std::string bytes;
    InputEvent want;
  } cases[] = {
      {"letter", "a", key(0, U'a', CH)},
      {"utf8", "\xc3\xa9", key(0, U'é', CH)},
      {"space", " ", key(VK_SPACE, U' ', VK | CH)},
      {"tab", "\t", key(VK_TAB, 0, VK)},
      {"shift-tab", "\x1b[Z", key(VK_BACKTAB, 0, VK | KC_SHIFT)},
      {"enter", "\r", key(VK_NEWLINE, 0, VK)},
      {"backspace", "\x7f", key(VK_BACKSPACE, 0, VK)},
      {"lone esc", "\x1b", key(VK_ESC, 0, VK)},
      {"up", "\x1b[A", key(VK_UP, 0, VK)},
      {"down ss3", "\x1bOB", key(VK_DOWN, 0, VK)},
      {"right", "\x1b[C", key(VK_RIGHT, 0, VK)},
      {"left", "\x1b[D", key(VK_LEFT, 0, VK)},
      {"shift-up", "\x1b[1;2A", key(VK_UP, 0, VK | KC_SHIFT)},
      {"ctrl-right", "\x1b[1;5C", key(VK_RIGHT, 0, VK | KC_CTRL)},
      {"home", "\x1b[H", key(VK_HOME, 0, VK)},
      {"home vt", "\x1b[1~", key(VK_HOME, 0, VK)},
      {"end", "\x1b[F", key(VK_END, 0, VK)},
      {"end vt", "\x1b[4~", key(VK_END, 0, VK)},
      {"pgup", "\x1b[5~", key(VK_PAGEUP, 0, VK)},
      {"pgdn", "\x1b[6~", key(VK_PAGEDOWN, 0, VK)},
      {"delete", "\x1b[3~", key(VK_DELETE, 0, VK)},
      {"f1", "\x1bOP", key(VK_F1, 0, VK)},
      {"f4", "\x1bOS", key(VK_F4, 0, VK)},
      {"f5", "\x1b[15~", key(VK_F5, 0, VK)},
      {"f6", "\x1b[17~", key(VK_F6, 0, VK)},
      {"f12", "\x1b[24~", key(VK_F12, 0, VK)},
      {"alt-f4 xterm", "\x1b[1;3S", key(VK_F4, 0, VK | KC_ALT)},
      {"alt-f4 esc prefix", "\x1b\x1bOS", key(VK_F4, 0, VK | KC_ALT)},
      {"alt-f5", "\x1b[15;3~", key(VK_F5, 0, VK | KC_ALT)},
      {"alt-letter", "\x1bx", key(0, U'x', CH | KC_ALT)},
      {"alt-space", "\x1b ", key(VK_SPACE, U' ', VK | CH | KC_ALT)},
      {"alt-tab", "\x1b\t", key(VK_TAB, 0, VK | KC_ALT)},
      {"ctrl-a", "\x01", key(0, U'a', CH | KC_CTRL)},
      {"sgr press", "\x1b[<0;10;5M", mouse(0, true, 9, 4)},
      {"sgr release", "\x1b[<0;10;5m", mouse(0, false, 9, 4)},
      {"sgr right", "\x1b[<2;1;1M", mouse(2, true, 0, 0)},
      {"sgr wheel up", "\x1b[<64;3;4M", mouse(4, true, 2, 3)},
      {"sgr wheel down", "\x1b[<65;3;4M", mouse(5, true, 2, 3)},
      {"sgr ctrl click", "\x1b[<16;2;2M", mouse(0, true, 1, 1, KC_CTRL)},
  };
  // Every case must yield exactly one event. The wheel cases show the mapping: SGR code 64 becomes
  // button 4 and 65 becomes button 5.
  for (const Case& c : cases) {
    auto got = parse_all(c.bytes);
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0], c.want) << c.name;
  }
  // Ctrl-Z gives a Suspend event instead of a key event.
  auto z = parse_all("\x1a");
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0].type, InputEvent::Type::Suspend);
}

TEST(InputParser, GarbageIsDroppedWholeAndWhatFollowsSurvives) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"unknown csi", "\x1b[99;99;99q"},
      {"focus report", "\x1b[I"},
      {"bad sgr", "\x1b[<0;5M"},
      {"sgr zero cell", "\x1b[<0;0;0M"},
      {"invalid utf8", "\xff\xfe"},
      {"overlong", "\xc0\xaf"},
      {"endless csi", "\x1b[" + std::string(200, '1')},
      {"truncated utf8", "\xe6\x97"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(parse_all(c.bytes).empty()) << c.name;
    // Appending an up arrow and 'q' checks that the parser recovers after the bad bytes. Only the
    // last two events are pinned down, because ASSERT_GE allows anything before them.
    auto after = parse_all(c.bytes + "\x1b[A" + "q");
    ASSERT_GE(after.size(), 2u) << c.name;
    EXPECT_EQ(after[after.size() - 2], key(VK_UP, 0, VK)) << c.name;
    EXPECT_EQ(after.back(), key(0, U'q', CH)) << c.name;
  }
}

TEST(InputParser, SplitSequencesWaitForTheirRestAndLoneEscWaitsForTheTimeout) {
  InputParser p;
  std::vector<InputEvent> out;
  std::string seq = "\x1b[<0;12;7M\xe6\x97\xa5";
  // One byte per feed forces both the SGR report and the three-byte UTF-8 character to wait for
  // their remaining bytes. Here 12;7 becomes col 11, row 6.
  for (char c : seq) p.feed(std::string_view(&c, 1), out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], mouse(0, true, 11, 6));
  EXPECT_EQ(out[1], key(0, U'日', CH));
  out.clear();
  p.feed("\x1b", out);
  EXPECT_TRUE(out.empty());
  // pending() reports the held ESC, and timeout() turns it into the key and clears it.
  EXPECT_TRUE(p.pending());
  p.timeout(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], key(VK_ESC, 0, VK));
  EXPECT_FALSE(p.pending());
}

TEST(ClickTimer, SecondPressOnTheSameCellWithinTheTimeIsADoubleClick) {
  struct Press {
    int col, row;
    uint32_t t;
    bool dbl;
  };
  struct Case {
    const char* name;
    std::vector<Press> presses;
  } cases[] = {
      {"quick pair", {{5, 5, 1000, false}, {5, 5, 1200, true}}},
      {"at the limit", {{5, 5, 1000, false}, {5, 5, 1000 + tty::ClickTimer::kDoubleClickMs, true}}},
      {"too slow", {{5, 5, 1000, false}, {5, 5, 1001 + tty::ClickTimer::kDoubleClickMs, false}}},
      {"other cell", {{5, 5, 1000, false}, {6, 5, 1100, false}, {6, 5, 1200, true}}},
      {"triple starts anew", {{1, 1, 0, false}, {1, 1, 100, true}, {1, 1, 200, false}, {1, 1, 300, true}}},
      {"clock wrap", {{1, 1, 0xFFFFFF00u, false}, {1, 1, 0x40, true}}},
  };
  for (const Case& c : cases) {
    // A new timer for each case, so no earlier press can pair with the first press of a case.
    tty::ClickTimer timer;
    for (size_t i = 0; i < c.presses.size(); ++i) {
      const Press& p = c.presses[i];
      // The limit is inclusive: a gap of exactly kDoubleClickMs is still a double-click, and one
      // more is not. A press that completes a double-click starts a new pair. Across the wrap,
      // 0x40 minus 0xFFFFFF00 modulo 2^32 is 0x140, which is 320 ms.
      EXPECT_EQ(timer.press(p.col, p.row, p.t), p.dbl) << c.name << " press " << i;
    }
  }
}

}  // namespace
