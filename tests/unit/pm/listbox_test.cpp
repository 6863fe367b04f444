// The list box's messages, and its item store checked against a plain vector under random work.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "pm/controls/item_list.h"
#include "pm_fixture.h"

using namespace pmtest;

namespace {

// Each test gets a frame holding two lists: multi_ (id 2, LS_MULTIPLESEL) on the left and single_
// (id 3) on the right.
class ListBoxTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    frame_ = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Lists", WS_VISIBLE, 0, 0, 400, 300, 0, HWND_TOP, 1, nullptr, nullptr);
    multi_ = WinCreateWindow(frame_, WC_LISTBOX, "", WS_VISIBLE | LS_MULTIPLESEL, 0, 0, 200, 160, frame_, HWND_TOP, 2,
                             nullptr, nullptr);
    single_ = WinCreateWindow(frame_, WC_LISTBOX, "", WS_VISIBLE, 200, 0, 200, 160, frame_, HWND_TOP, 3, nullptr, nullptr);
  }
  void TearDown() override {
    // The frame is destroyed before the base TearDown runs.
    WinDestroyWindow(frame_);
    WindowTest::TearDown();
  }
  // Replies are compared as signed LONG, so LIT_NONE and LIT_ERROR are checked as the LONG values
  // the list returns.
  LONG send(HWND h, ULONG msg, MPARAM a, MPARAM b = nullptr) { return static_cast<LONG>(LONGFROMMR(WinSendMsg(h, msg, a, b))); }
  // By default an item is inserted in ascending sorted place.
  LONG insert(HWND h, const char* text, LONG where = LIT_SORTASCENDING) {
    return send(h, LM_INSERTITEM, MPFROMLONG(where), MPFROMP(text));
  }
  // The helper asks for the count first and then reads each text into 64 bytes, so longer texts
  // would come back cut short.
  std::vector<std::string> items(HWND h) {
    std::vector<std::string> out;
    for (LONG i = 0, n = send(h, LM_QUERYITEMCOUNT, 0); i < n; ++i) {
      char buf[64];
      send(h, LM_QUERYITEMTEXT, MPFROM2LONG(i, sizeof buf), MPFROMP(buf));
      out.push_back(buf);
    }
    return out;
  }
  std::vector<LONG> selection(HWND h) {
    // LM_QUERYSELECTION from LIT_FIRST returns the first selected index, and each later call from
    // the last index returns the next one, until LIT_NONE.
    std::vector<LONG> out;
    for (LONG i = send(h, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST)); i != LIT_NONE;
         i = send(h, LM_QUERYSELECTION, MPFROMLONG(i)))
      out.push_back(i);
    return out;
  }
  HWND frame_ = 0, multi_ = 0, single_ = 0;
};

TEST_F(ListBoxTest, SortedInsertSearchAndSelectionWalk) {
  // Sorting ignores case, with '!' and '[' placed before letters. "BETA" lands before "beta" even
  // though it was inserted after it.
  for (const char* t : {"beta", "[SUB]", "Alpha", "!hidden", "[..]", "gamma", "BETA"}) insert(multi_, t);
  // Case is ignored, so directory entries ("[") sort before names.
  EXPECT_EQ(items(multi_), (std::vector<std::string>{"!hidden", "[..]", "[SUB]", "Alpha", "BETA", "beta", "gamma"}));
  // LIT_END appends after the seven items, at index 7.
  EXPECT_EQ(insert(multi_, "zulu", LIT_END), 7);
  // Inserting at 0 shifts everything by one. The list becomes first, !hidden, [..], [SUB], Alpha,
  // BETA, beta, gamma, zulu, which the search table below indexes.
  EXPECT_EQ(insert(multi_, "first", 0), 0);  // out of order: searches no longer rely on the order

  struct Search {
    const char* text;
    ULONG flags;
    LONG start;
    LONG expected;
  } searches[] = {
      {"ALPHA", 0, LIT_FIRST, 4},        {"beta", 0, LIT_FIRST, 5},         {"beta", 0, 5, 6},
      {"beta", 0, 6, 5},                 {"beta", LSS_CASESENSITIVE, LIT_FIRST, 6},
      {"bet", 0, LIT_FIRST, LIT_NONE},   {"bet", LSS_PREFIX, LIT_FIRST, 5}, {"amm", LSS_SUBSTRING, LIT_FIRST, 7},
      {"[sub]", 0, LIT_FIRST, 3},        {"nothing", 0, LIT_FIRST, LIT_NONE},
  };
  for (const Search& s : searches)
    EXPECT_EQ(send(multi_, LM_SEARCHSTRING, MPFROM2LONG(s.flags, s.start), MPFROMP(s.text)), s.expected)
        << s.text << " from " << s.start;

  // Selections made in the order 6, 1, 3 are still walked in ascending order.
  for (LONG i : {6, 1, 3}) send(multi_, LM_SELECTITEM, MPFROMLONG(i), MPFROMLONG(TRUE));
  EXPECT_EQ(selection(multi_), (std::vector<LONG>{1, 3, 6}));
  send(multi_, LM_SELECTITEM, MPFROMLONG(3), MPFROMLONG(FALSE));
  EXPECT_EQ(selection(multi_), (std::vector<LONG>{1, 6}));
  // Deleting item 0 moves the selections at 1 and 6 to 0 and 5.
  send(multi_, LM_DELETEITEM, MPFROMLONG(0));  // selections move with their items
  EXPECT_EQ(selection(multi_), (std::vector<LONG>{0, 5}));
  send(multi_, LM_SELECTITEM, MPFROMSHORT(LIT_NONE), MPFROMLONG(FALSE));  // the 16-bit form of LIT_NONE
  EXPECT_EQ(selection(multi_), std::vector<LONG>{});

  // A single-selection list keeps one at most.
  for (const char* t : {"a", "b", "c"}) insert(single_, t, LIT_END);
  // In the single-selection list, selecting item 2 drops item 0.
  send(single_, LM_SELECTITEM, MPFROMLONG(0), MPFROMLONG(TRUE));
  send(single_, LM_SELECTITEM, MPFROMLONG(2), MPFROMLONG(TRUE));
  EXPECT_EQ(selection(single_), std::vector<LONG>{2});
}

TEST_F(ListBoxTest, BadIndexesAndShortBuffersHaveDefinedAnswers) {
  insert(multi_, "0123456789");
  char buf[8];
  memset(buf, 'x', sizeof buf);
  // A 4-byte buffer gets three characters and a NUL, and the reply is 3. Byte 4 keeps its 'x', so
  // nothing was written past the given size.
  EXPECT_EQ(send(multi_, LM_QUERYITEMTEXT, MPFROM2LONG(0, 4), MPFROMP(buf)), 3);
  EXPECT_STREQ(buf, "012");
  EXPECT_EQ(buf[4], 'x');
  // Index 5 is out of range, so the reply is 0 and the buffer is left empty.
  EXPECT_EQ(send(multi_, LM_QUERYITEMTEXT, MPFROM2LONG(5, sizeof buf), MPFROMP(buf)), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(send(multi_, LM_QUERYITEMTEXT, MPFROM2LONG(0, 0), MPFROMP(buf)), 0);
  EXPECT_EQ(send(multi_, LM_QUERYITEMTEXT, MPFROM2LONG(0, 8), nullptr), 0);
  EXPECT_EQ(send(multi_, LM_DELETEITEM, MPFROMLONG(9)), LIT_ERROR);
  EXPECT_EQ(send(multi_, LM_SELECTITEM, MPFROMLONG(-7), MPFROMLONG(TRUE)), FALSE);
  EXPECT_EQ(send(multi_, LM_QUERYSELECTION, MPFROMLONG(99)), LIT_NONE);
  // Position 50 is past the count, so nothing is inserted; the count check that follows shows that
  // none of the failing calls changed the list.
  EXPECT_EQ(send(multi_, LM_INSERTITEM, MPFROMLONG(50), MPFROMP("late")), LIT_ERROR);
  EXPECT_EQ(send(multi_, LM_SEARCHSTRING, MPFROM2LONG(0, LIT_FIRST), nullptr), LIT_ERROR);
  EXPECT_EQ(send(multi_, LM_QUERYITEMCOUNT, 0), 1);

  HWND gone = multi_;
  // After destruction, sends return null, posts fail, and text queries return 0 with an empty
  // buffer. An unknown id likewise yields no window.
  WinDestroyWindow(gone);
  EXPECT_EQ(WinSendMsg(gone, LM_QUERYITEMCOUNT, 0, 0), nullptr);
  EXPECT_FALSE(WinPostMsg(gone, LM_DELETEALL, 0, 0));
  EXPECT_EQ(WinWindowFromID(frame_, 999), 0u);
  EXPECT_EQ(WinSendDlgItemMsg(frame_, 999, LM_QUERYITEMCOUNT, 0, 0), nullptr);
  EXPECT_EQ(WinQueryWindowText(gone, sizeof buf, buf), 0);
  EXPECT_STREQ(buf, "");
}

// Subclass procedures see messages first, newest first, and pass the rest on.
std::vector<std::string> g_trace;
// Each subclass must forward to the procedure that WinSubclassWindow returned when that subclass
// was installed.
PFNWP g_inner_prev = nullptr, g_outer_prev = nullptr;

MRESULT InnerSubclass(HWND h, ULONG msg, MPARAM a, MPARAM b) {
  if (msg == LM_INSERTITEM) g_trace.push_back("inner");
  // Returning here without forwarding means LM_SELECTITEM never reaches the list.
  if (msg == LM_SELECTITEM) return 0;  // swallowed: the program's selections have no effect
  return g_inner_prev(h, msg, a, b);
}
MRESULT OuterSubclass(HWND h, ULONG msg, MPARAM a, MPARAM b) {
  if (msg == LM_INSERTITEM) g_trace.push_back("outer");
  // WM_QUERYDLGCODE is answered here and never reaches the inner procedure or the list.
  if (msg == WM_QUERYDLGCODE) return MRFROMLONG(DLGC_SCROLLBAR);
  return g_outer_prev(h, msg, a, b);
}

TEST_F(ListBoxTest, SubclassChainsRunNewestFirst) {
  g_trace.clear();
  g_inner_prev = WinSubclassWindow(single_, InnerSubclass);
  // The outer procedure goes on last, so the procedure it replaces is InnerSubclass.
  g_outer_prev = WinSubclassWindow(single_, OuterSubclass);
  EXPECT_EQ(g_outer_prev, InnerSubclass);
  insert(single_, "x");
  // The insert passes through the outer procedure, then the inner one, then the list, which still
  // stores the item.
  EXPECT_EQ(g_trace, (std::vector<std::string>{"outer", "inner"}));
  EXPECT_EQ(items(single_), std::vector<std::string>{"x"});
  send(single_, LM_SELECTITEM, MPFROMLONG(0), MPFROMLONG(TRUE));
  EXPECT_EQ(selection(single_), std::vector<LONG>{});
  EXPECT_EQ(send(single_, WM_QUERYDLGCODE, 0), DLGC_SCROLLBAR);
  // Putting back the procedure saved before the inner subclass removes both subclasses; the call
  // returns the outermost one that was replaced.
  EXPECT_EQ(WinSubclassWindow(single_, g_inner_prev), OuterSubclass);
}

TEST(ItemList, MatchesAPlainVectorUnderRandomWork) {
  std::mt19937 rng(12345);
  pm::ItemList list;
  std::vector<std::pair<std::string, bool>> model;
  // Words are one to four characters drawn from a small set of case pairs and punctuation, so
  // case-blind ties and duplicates are frequent.
  auto word = [&] {
    std::string s;
    int n = 1 + rng() % 4;
    for (int i = 0; i < n; ++i) s.push_back("aAbBc[!"[rng() % 7]);
    return s;
  };
  for (int step = 0; step < 4000; ++step) {
    // Ops 0–3 insert, 4 erases, 5–7 select, 8 searches, and 9 walks the selection. When the list
    // is empty, ops 4–7 fall through to the walk.
    int op = rng() % 10;
    int32_t n = static_cast<int32_t>(model.size());
    if (op < 4) {
      std::string w = word();
      int32_t at = list.insert_sorted(w, false);
      // upper_bound places a text after any equal ones, and insert_sorted must report that same
      // index.
      auto it = std::upper_bound(model.begin(), model.end(), w,
                                 [](const std::string& a, const auto& b) { return pm::compare_items(a, b.first) < 0; });
      ASSERT_EQ(at, it - model.begin());
      model.insert(it, {w, false});
    } else if (op == 4 && n > 0) {
      int32_t at = rng() % n;
      list.erase(at);
      model.erase(model.begin() + at);
    } else if (op < 8 && n > 0) {
      int32_t at = rng() % n;
      bool on = rng() % 2;
      list.set_selected(at, on);
      model[at].second = on;
    } else if (op == 8) {
      std::string w = word();
      // The start runs from −1 to n−1, and the search begins after it and wraps. With n = 5 and
      // start = 3 it tries 4, 0, 1, 2, 3; a start of −1 tries 0 to 4.
      int32_t start = n ? static_cast<int32_t>(rng() % (n + 1)) - 1 : -1;
      int32_t expected = -1;
      for (int32_t k = 1; k <= n && expected < 0; ++k) {
        int32_t i = (start + k) % n;
        if (pm::compare_nocase(model[i].first, w) == 0) expected = i;
      }
      ASSERT_EQ(list.search(w, 0, start), expected) << w;
    } else {
      std::vector<int32_t> walk, want;
      // next_selected(-1) gives the first selected index, and each later call gives the next one
      // until it returns −1.
      for (int32_t i = list.next_selected(-1); i >= 0; i = list.next_selected(i)) walk.push_back(i);
      for (int32_t i = 0; i < n; ++i)
        if (model[i].second) want.push_back(i);
      ASSERT_EQ(walk, want);
    }
    ASSERT_EQ(list.size(), static_cast<int32_t>(model.size()));
  }
  for (int32_t i = 0; i < list.size(); ++i) ASSERT_EQ(*list.text(i), model[i].first);
  list.set_all_selected(true);
  EXPECT_EQ(list.selected_count(), list.size());
  // Deselecting everything reports how many items changed, which here is all of them.
  EXPECT_EQ(list.set_all_selected(false), list.size());
  EXPECT_EQ(list.next_selected(-1), -1);
}

// A directory listing's pattern at a size that spans many blocks: search each name, insert it
// when absent, now and then a duplicate, a delete, a renamed item or a delete-all; every answer
// is checked against a sorted vector. Long names share more than the 16 bytes the store compares
// first, so ties fall back to the texts.
TEST(ItemList, ListingPatternMatchesASortedVectorAcrossManyBlocks) {
  struct Shape {
    const char* name;
    std::string (*make)(uint32_t n);
  } shapes[] = {
      {"short", [](uint32_t n) { return "f" + std::to_string(n % 50021) + (n % 3 ? ".txt" : ".TXT"); }},
      {"long", [](uint32_t n) { return "a_very_long_common_prefix_" + std::to_string(n % 50021) + (n % 2 ? "x" : "X"); }},
  };
  for (const Shape& shape : shapes) {
    std::mt19937 rng(99);
    pm::ItemList list;
    std::vector<std::string> model;
    // This is the answer search(w, 0, -1) must give: the first item equal to w ignoring case, or
    // −1 if there is none.
    auto first_equal = [&](const std::string& w) -> int32_t {
      auto it = std::lower_bound(model.begin(), model.end(), w,
                                 [](const std::string& a, const std::string& b) { return pm::compare_nocase(a, b) < 0; });
      return it != model.end() && pm::compare_nocase(*it, w) == 0 ? static_cast<int32_t>(it - model.begin()) : -1;
    };
    auto insert_model = [&](const std::string& w) {
      auto it = std::upper_bound(model.begin(), model.end(), w,
                                 [](const std::string& a, const std::string& b) { return pm::compare_items(a, b) < 0; });
      auto at = static_cast<int32_t>(it - model.begin());
      model.insert(it, w);
      return at;
    };
    for (int step = 0; step < 16000; ++step) {
      int op = rng() % 100;
      int32_t n = static_cast<int32_t>(model.size());
      std::string w = shape.make(rng());
      if (op < 85) {
        int32_t found = list.search(w, 0, -1);
        ASSERT_EQ(found, first_equal(w)) << shape.name << " " << w;
        // Ops below 5 insert even a text that is already there, which creates runs of duplicates.
        if (found < 0 || op < 5) {  // sometimes a duplicate all the same
          int32_t expected = insert_model(w);
          ASSERT_EQ(list.insert_sorted(w, false), expected) << shape.name << " " << w;
        }
      } else if (op < 93 && n > 0) {
        int32_t at = rng() % n;
        ASSERT_TRUE(list.erase(at));
        model.erase(model.begin() + at);
      } else if (op < 99 && n > 0) {
        // A new text that keeps the order: the item's own text in another case.
        int32_t at = rng() % n;
        std::string renamed = model[at];
        for (char& c : renamed) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The upper-case text is used only if, under compare_items, it still sorts between its
        // neighbours; otherwise the step is skipped.
        bool keeps = (at == 0 || pm::compare_items(model[at - 1], renamed) <= 0) &&
                     (at + 1 == n || pm::compare_items(renamed, model[at + 1]) <= 0);
        if (!keeps) continue;
        ASSERT_TRUE(list.set_text(at, renamed));
        model[at] = renamed;
      }
      if (step == 3000) {  // a delete-all, and the store starts over
        list.clear();
        model.clear();
      }
      ASSERT_EQ(list.size(), static_cast<int32_t>(model.size()));
      ASSERT_TRUE(list.sorted()) << shape.name;
    }
    // More than 9000 items are expected to remain at the end.
    EXPECT_GT(model.size(), 9000u) << shape.name << ": the store should span more than 16 full blocks";
    for (int32_t i = 0; i < list.size(); ++i) ASSERT_EQ(*list.text(i), model[i]) << shape.name << " at " << i;
    for (const std::string& w : model) ASSERT_EQ(list.search(w, 0, -1), first_equal(w)) << shape.name << " " << w;
  }
}

// Grown far enough for inner nodes to split (a few thousand items), emptied far enough for leaves
// and inner nodes to merge, and grown again, once kept sorted and once by positions: each answer, and now and then
// the whole list with its selections and handles, against a vector.
TEST(ItemList, SplitsAndMergesKeepEveryAnswerOfAPlainVector) {
  struct Entry {
    std::string text;
    bool sel = false;
    ULONG_PTR handle = 0;
  };
  // The first pass inserts in sorted order; the second inserts at random positions, so sorted() is
  // not checked there.
  for (bool by_order : {true, false}) {
    std::mt19937 rng(by_order ? 2024 : 2025);
    pm::ItemList list;
    std::vector<Entry> model;
    auto name = [&] {
      std::string s = "n" + std::to_string(rng() % 40000);
      if (rng() % 2) s[0] = 'N';
      // One name in eight gets a tail longer than the 16-byte key, so comparisons have to fall
      // back to the full texts.
      if (rng() % 8 == 0) s += "_a_name_longer_than_the_sixteen_bytes_of_a_key";
      return s;
    };
    auto check_all = [&] {
      ASSERT_EQ(list.size(), static_cast<int32_t>(model.size()));
      std::vector<int32_t> want, walk;
      for (int32_t i = 0; i < list.size(); ++i) {
        ASSERT_EQ(*list.text(i), model[i].text) << i;
        ASSERT_EQ(list.selected(i), model[i].sel) << i;
        ULONG_PTR h = 1;
        ASSERT_TRUE(list.handle(i, h));
        ASSERT_EQ(h, model[i].handle) << i;
        if (model[i].sel) want.push_back(i);
      }
      for (int32_t i = list.next_selected(-1); i >= 0; i = list.next_selected(i)) walk.push_back(i);
      ASSERT_EQ(walk, want);
      ASSERT_EQ(list.selected_count(), static_cast<int32_t>(want.size()));
      ASSERT_TRUE(!by_order || list.sorted());
    };
    int steps = 0;
    // The list grows to 10000, shrinks to 40, grows to 6000, then empties. While growing, ops 0–12
    // insert and 13–15 erase; while shrinking, 0–2 insert and 3–15 erase.
    for (size_t target : {10000u, 40u, 6000u, 0u}) {
      bool grow = model.size() < target;
      while (grow ? model.size() < target : model.size() > target) {
        int32_t n = static_cast<int32_t>(model.size());
        int op = static_cast<int>(rng() % 20);
        bool insert = grow ? op < 13 : op < 3;
        bool erase = grow ? (op >= 13 && op < 16) : (op >= 3 && op < 16);
        if (insert || n == 0) {
          std::string w = name();
          int32_t at;
          if (by_order) {
            auto it = std::upper_bound(model.begin(), model.end(), w, [](const std::string& a, const Entry& b) {
              return pm::compare_items(a, b.text) < 0;
            });
            at = static_cast<int32_t>(it - model.begin());
            ASSERT_EQ(list.insert_sorted(w, false), at) << w;
          } else {
            at = static_cast<int32_t>(rng() % (n + 1));
            ASSERT_EQ(list.insert(at, w), at);
          }
          model.insert(model.begin() + at, Entry{w});
        } else if (erase) {
          int32_t at = static_cast<int32_t>(rng() % n);
          ASSERT_TRUE(list.erase(at));
          model.erase(model.begin() + at);
        } else if (op == 16) {
          int32_t at = static_cast<int32_t>(rng() % n);
          bool on = rng() % 2;
          // set_selected returns whether the item's selection actually changed.
          ASSERT_EQ(list.set_selected(at, on), model[at].sel != on);
          model[at].sel = on;
          ULONG_PTR h = rng();
          ASSERT_TRUE(list.set_handle(at, h));
          model[at].handle = h;
        } else if (op == 17) {
          // A new text; kept in order only where the order allows it.
          int32_t at = static_cast<int32_t>(rng() % n);
          // Appending '~' keeps the text after its own old text, but the step is skipped if that
          // would pass the next item.
          std::string w = by_order ? model[at].text + "~" : name();
          if (by_order && at + 1 < n && pm::compare_items(w, model[at + 1].text) > 0) continue;
          ASSERT_TRUE(list.set_text(at, w));
          model[at].text = w;
        } else if (op == 18) {
          std::string w = rng() % 2 ? model[rng() % n].text : name();
          int32_t start = static_cast<int32_t>(rng() % (n + 1)) - 1;
          int32_t expected = -1;
          for (int32_t k = 1; k <= n && expected < 0; ++k) {
            int32_t i = (start + k) % n;
            if (pm::compare_nocase(model[i].text, w) == 0) expected = i;
          }
          // In the unsorted pass a search may scan every item, so it is checked only about one
          // time in 16.
          if (by_order) {  // the run of equal items is found from its head or after `start`
            ASSERT_EQ(list.search(w, 0, start), expected) << w << " from " << start;
          } else if (rng() % 16 == 0) {  // a walk through every item: now and then
            ASSERT_EQ(list.search(w, 0, start), expected) << w << " from " << start;
          }
        } else if (rng() % 64 == 0) {
          bool on = rng() % 2;
          int32_t changed = 0;
          for (Entry& e : model) {
            changed += e.sel != on;
            e.sel = on;
          }
          ASSERT_EQ(list.set_all_selected(on), changed);
        }
        // The whole list is compared every 4000 steps, and again at each target.
        if (++steps % 4000 == 0) {
          ASSERT_NO_FATAL_FAILURE(check_all());
        }
      }
      ASSERT_NO_FATAL_FAILURE(check_all());
    }
  }
}

// Renaming an item can change the key its block is found by (its last item's); every item of a
// list of many blocks is renamed in place and must then be found under its new text only.
TEST(ItemList, RenamedItemsAreFoundUnderTheirNewTextAcrossManyBlocks) {
  pm::ItemList list;
  constexpr int32_t kCount = 20000;
  // Names are zero-padded to six digits, so inserting in numeric order is also sorted order, and
  // each insert returns its loop index.
  auto name = [](int32_t i) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "n%06d", i);
    return std::string(buffer);
  };
  for (int32_t i = 0; i < kCount; ++i) ASSERT_EQ(list.insert_sorted(name(i), false), i);
  for (int32_t i = 0; i < kCount; ++i) {
    // "n000001~" still sorts before "n000002" because they already differ at the last digit.
    std::string renamed = name(i) + "~";  // still before the next name
    ASSERT_TRUE(list.set_text(i, renamed));
    ASSERT_EQ(list.search(renamed, 0, -1), i) << renamed;
    ASSERT_EQ(list.search(name(i), 0, -1), -1) << name(i);
  }
  ASSERT_TRUE(list.sorted());
  for (int32_t i = 0; i < kCount; i += 97) ASSERT_EQ(list.search(name(i) + "~", 0, -1), i);
  // Deleting from the end shrinks the last blocks away; what remains stays findable.
  for (int32_t i = kCount - 1; i >= kCount / 2; --i) ASSERT_TRUE(list.erase(i));
  for (int32_t i = 0; i < kCount / 2; i += 89) ASSERT_EQ(list.search(name(i) + "~", 0, -1), i);
  // The first erased name, from index 10000, must no longer be found.
  EXPECT_EQ(list.search(name(kCount / 2) + "~", 0, -1), -1);
}

}  // namespace
