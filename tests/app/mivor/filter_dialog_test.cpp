// The attribute-mask dialog: check-box rules, the Mask caption, masks joining the list, Cancel.
#include <gtest/gtest.h>

#include "fixture.h"

using Texts = std::vector<std::string>;

// Ticked reports boxes in this array's order, so every expected list below names the include boxes
// first and then the must-have boxes, each group in archived, directory, system, hidden, read-only
// order.
static const ULONG kBoxes[] = {ID_INC_ARCHIVED, ID_INC_DIRECTORY, ID_INC_SYSTEM,  ID_INC_HIDDEN,  ID_INC_READONLY,
                               ID_MUST_ARCHIVED, ID_MUST_DIRECTORY, ID_MUST_SYSTEM, ID_MUST_HIDDEN, ID_MUST_READONLY};

// Asks each box for BM_QUERYCHECK; any nonzero answer counts as ticked.
static std::vector<ULONG> Ticked(HWND attr) {
  std::vector<ULONG> on;
  for (ULONG id : kBoxes)
    if (LONGFROMMR(WinSendDlgItemMsg(attr, id, BM_QUERYCHECK, MPVOID, MPVOID))) on.push_back(id);
  return on;
}

// The main dialog's click already waits for idle; this then waits up to five seconds for the
// dialog by its title and answers 0 if none appears, which every caller asserts against.
static HWND Open_Filter(const Mivor& m) {
  m.click(ID_MASK);
  return PlhWaitDialog("Attribute-Mask", 0, 5000);
}

TEST(FilterDialog, CheckBoxRules) {
  Drives d({"C", "E"});
  Mivor m;
  HWND attr = Open_Filter(m);
  ASSERT_NE(attr, 0u);
  // Steps run in order on one open dialog, so each expected list is the whole state after this
  // click and all earlier ones; a click of 0 only reads the starting state.
  struct Step {
    ULONG click;
    std::vector<ULONG> ticked;
  } steps[] = {
      {0, {ID_INC_DIRECTORY}},                                                // the default word 0x10
      {ID_MUST_ARCHIVED, {ID_INC_ARCHIVED, ID_INC_DIRECTORY, ID_MUST_ARCHIVED}},  // ticks its include box
      {ID_INC_ARCHIVED, {ID_INC_ARCHIVED, ID_INC_DIRECTORY, ID_MUST_ARCHIVED}},   // held by the must-have box
      {ID_MUST_ARCHIVED, {ID_INC_ARCHIVED, ID_INC_DIRECTORY}},                // unticking leaves it ticked
      {ID_INC_ARCHIVED, {ID_INC_DIRECTORY}},
      {ID_INC_HIDDEN, {ID_INC_DIRECTORY, ID_INC_HIDDEN}},
      {ID_INC_DIRECTORY, {ID_INC_HIDDEN}},
      {ID_MUST_READONLY, {ID_INC_HIDDEN, ID_INC_READONLY, ID_MUST_READONLY}},
  };
  for (const auto& s : steps) {
    if (s.click) {
      PlhClick(attr, s.click);
      PlhWaitIdle(attr, 5000);
    }
    EXPECT_EQ(Ticked(attr), s.ticked) << "after clicking " << s.click;
  }
  // Cancel puts the attribute word back.
  PlhClick(attr, ID_ATTR_CANCEL);
  PlhWaitClosed(attr, 5000);
  // Cancel must discard the step clicks, which had unticked the directory box and ticked
  // read-only, so the word is back to FILE_DIRECTORY and the caption stays plain.
  EXPECT_EQ(Use_Attribute(0, 0, 0), (ULONG_PTR)FILE_DIRECTORY);
  EXPECT_EQ(m.text(ID_MASK), "~Mask");
}

TEST(FilterDialog, CaptionShowsARestrictingFilter) {
  Drives d({"C", "E"});
  Mivor m;
  struct Case {
    const char* mask;
    ULONG must_box;
    const char* caption;
  } cases[] = {
      {"*.*", 0, "~Mask"},
      {"*.*;", 0, ">~Mask<"},
      {"*.* ", 0, ">~Mask<"},
      {"*.TXT", 0, ">~Mask<"},
      {"*.*", ID_MUST_READONLY, ">~Mask<"},
  };
  for (const auto& c : cases) {
    HWND attr = Open_Filter(m);
    ASSERT_NE(attr, 0u);
    // Each case types its mask over whatever text the previous case left in the field.
    WinSetDlgItemText(attr, ID_ATTR_MASK, c.mask);
    if (c.must_box) PlhClick(attr, c.must_box);
    PlhClick(attr, ID_ATTR_OK);
    PlhWaitClosed(attr, 5000);
    m.idle();
    EXPECT_EQ(m.text(ID_MASK), c.caption) << "'" << c.mask << "' " << c.must_box;
    // The file_mask flag must be set exactly for the cases whose caption is marked.
    EXPECT_EQ(file_mask != 0, std::string(c.caption) != "~Mask");
    if (c.must_box) {  // untick it again for the next case
      attr = Open_Filter(m);
      PlhClick(attr, c.must_box);
      PlhClick(attr, ID_ATTR_OK);
      PlhWaitClosed(attr, 5000);
    }
  }
}

TEST(FilterDialog, TypedMasksJoinTheListOnceWhateverTheirCase) {
  Drives d({"C", "E"});
  // The literal is split after "\xF5" because F is a hex digit and would otherwise join the
  // escape.
  d.text("E", "MIVOR.CNF", "\xF5" "File-Mask\n*.C;*.H\n*.*\n#\n");
  Mivor m;
  HWND attr = Open_Filter(m);
  ASSERT_NE(attr, 0u);
  // "*.*" from the program and again from the file
  EXPECT_EQ(m.items(ID_ATTR_MASK, attr), (Texts{"*.*", "*.*", "*.C;*.H"}));
  WinSetDlgItemText(attr, ID_ATTR_MASK, "*.c;*.h");
  PlhClick(attr, ID_ATTR_OK);
  PlhWaitClosed(attr, 5000);
  m.idle();
  EXPECT_STREQ((PSZ)Use_Attribute(0, 2, 0), "*.c;*.h");
  attr = Open_Filter(m);
  // Typing "*.c;*.h" added nothing, as "*.C;*.H" is already listed in another case, while the mask
  // buffer keeps the case as typed.
  EXPECT_EQ(m.items(ID_ATTR_MASK, attr).size(), 3u);
  WinSetDlgItemText(attr, ID_ATTR_MASK, "*.TXT");
  PlhClick(attr, ID_ATTR_OK);
  PlhWaitClosed(attr, 5000);
  attr = Open_Filter(m);
  // A new mask is appended at the end of the list rather than sorted in.
  EXPECT_EQ(m.items(ID_ATTR_MASK, attr), (Texts{"*.*", "*.*", "*.C;*.H", "*.TXT"}));
  PlhClick(attr, ID_ATTR_CANCEL);
  PlhWaitClosed(attr, 5000);
}
