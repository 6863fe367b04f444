#include "tty/cell_grid.h"

#include <gtest/gtest.h>

namespace {

using tty::Attr;
using tty::Canvas;
using tty::Grid;

TEST(CellGrid, TextClipsToCanvasAndKeepsWideCharactersWhole) {
  Grid g(10, 2);
  Canvas all(g, {0, 0, 10, 2});
  EXPECT_EQ(all.text(0, 0, "ab日本c", Attr{}, 10), 7);
  EXPECT_EQ(g.text(), "ab日本c\n");
  // A wide character that would straddle the limit is left out, not cut.
  Grid h(10, 1);
  Canvas c(h, {0, 0, 10, 1});
  EXPECT_EQ(c.text(0, 0, "ab日", Attr{}, 3), 2);
  EXPECT_EQ(h.text(), "ab");
  // Clipped on the right edge of the canvas: the visible half is blanked.
  Grid k(10, 1);
  Canvas narrow(k, {0, 0, 3, 1});
  narrow.text(0, 0, "ab日", Attr{}, 10);
  EXPECT_EQ(k.text(), "ab");
}

TEST(CellGrid, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
  Grid g(6, 1);
  Canvas c(g, {0, 0, 6, 1});
  c.text(0, 0, "日本語", Attr{}, 6);
  c.put(1, 0, U'x', Attr{});  // second half of 日
  EXPECT_EQ(g.text(), " x本語");
  c.put(2, 0, U'y', Attr{});  // first half of 本
  EXPECT_EQ(g.text(), " xy 語");
}

TEST(CellGrid, ControlsAndBadBytesShowAsReplacementCharacters) {
  Grid g(12, 1);
  Canvas c(g, {0, 0, 12, 1});
  c.text(0, 0, "a\x1b[2Jb\xff", Attr{}, 12);
  EXPECT_EQ(g.text(), "a\uFFFD[2Jb\uFFFD");
}

TEST(CellGrid, CombiningMarkRidesOnItsCharacter) {
  Grid g(4, 1);
  Canvas c(g, {0, 0, 4, 1});
  EXPECT_EQ(c.text(0, 0, "e\xcc\x81x", Attr{}, 4), 2);
  EXPECT_EQ(g.text(), "e\xcc\x81x");
}

TEST(CellGrid, RowDamageCoversOnlyChangedCells) {
  Grid a(20, 3), b(20, 3);
  Canvas cb(b, {0, 0, 20, 3});
  cb.text(5, 1, "xyz", Attr{}, 3);
  cb.put(2, 2, U' ', Attr{tty::kRed, tty::kBlue, 0});  // same character, other colour
  EXPECT_TRUE(a.diff_row(b, 0).empty());
  auto d1 = a.diff_row(b, 1);
  EXPECT_EQ(d1.first, 5);
  EXPECT_EQ(d1.last, 7);
  auto d2 = a.diff_row(b, 2);
  EXPECT_EQ(d2.first, 2);
  EXPECT_EQ(d2.last, 2);
  // A changed wide character is damaged over both its cells.
  Grid w(20, 1), w2(20, 1);
  Canvas(w2, {0, 0, 20, 1}).text(4, 0, "日", Attr{}, 2);
  Canvas(w, {0, 0, 20, 1}).text(4, 0, "本", Attr{}, 2);
  auto dw = w.diff_row(w2, 0);
  EXPECT_EQ(dw.first, 4);
  EXPECT_EQ(dw.last, 5);
}

}  // namespace
