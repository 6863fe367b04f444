/*
 * Turns the list messages of a list box or a combo box's list into calls on its ItemList and an
 * answer. list_message picks a handler by message. Each handler decodes its index from mp1,
 * through decode_list_index where 16-bit codes may appear, and its text from mp2. It then changes
 * the items and keeps the cursor and top row on the same items across inserts and deletes. Every
 * handled message comes back with handled set, its result and whether any selection state changed.
 */
#include "pm/controls/list.h"

#include <algorithm>
#include <cstring>

namespace pm {
namespace {

// Longest item text kept; longer texts are cut at a character boundary.
constexpr size_t kMaxItemText = 65535;

// Null gives an empty text. strnlen reads at most one byte past the limit, so a text is never
// scanned further. A longer text is cut to 65535 bytes, and the cut backs off over continuation
// bytes (10xxxxxx) until byte n starts a character, so no UTF-8 character is split.
std::string_view item_text(MPARAM mp) {
  const char* p = static_cast<const char*>(mp);
  if (!p) return {};
  size_t n = strnlen(p, kMaxItemText + 1);
  if (n > kMaxItemText) {
    n = kMaxItemText;
    while (n > 0 && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) --n;
  }
  return std::string_view(p, n);
}

}  // namespace

int32_t decode_list_index(MPARAM mp, int32_t count) {
  LONG v = LONG1FROMMP(mp);
  // Only 0xFFFD to 0xFFFF that are not existing items become negative codes: with 10 items 0xFFFF
  // gives -1, but with 70000 items it stays item 65535.
  if (v >= 0xFFFD && v <= 0xFFFF && v >= count) return v - 0x10000;
  return v;
}

void list_scroll_into_view(ListState& s, int32_t index, int rows) {
  if (rows < 1) rows = 1;
  if (index < 0) return;
  // An item above the view becomes the top row; one below it moves the view just far enough: top
  // 0, 5 rows and index 7 give top 3, so rows 3 to 7 show.
  if (index < s.top) s.top = index;
  else if (index >= s.top + rows) s.top = index - rows + 1;
}

int32_t list_item_at(const ListState& s, int rows, int row_in_list) {
  if (row_in_list < 0 || row_in_list >= rows) return -1;
  int32_t index = s.top + row_in_list;
  return index < s.items.size() ? index : -1;
}

namespace {

ListOutcome answer_result(MRESULT result, bool selection_changed = false) {
  ListOutcome out;
  out.handled = true;
  out.selection_changed = selection_changed;
  out.result = result;
  return out;
}

ListOutcome answer(LONG value, bool selection_changed = false) {
  return answer_result(MRFROMLONG(value), selection_changed);
}

// The cursor and the top row stay on items after items went.
void clamp_view(ListState& s) {
  int32_t n = s.items.size();
  if (s.cursor >= n) s.cursor = n - 1;
  s.top = std::clamp(s.top, 0, std::max(0, n - 1));
}

ListOutcome on_insert(ListState& s, MPARAM mp1, MPARAM mp2) {
  int32_t count = s.items.size();
  int32_t at = decode_list_index(mp1, count);
  int32_t index;
  // The special codes are tested before the range, so they never read as positions; any other
  // value outside [0, count] is an error.
  if (at == LIT_END) index = s.items.insert(count, item_text(mp2));
  else if (at == LIT_SORTASCENDING) index = s.items.insert_sorted(item_text(mp2), false);
  else if (at == LIT_SORTDESCENDING) index = s.items.insert_sorted(item_text(mp2), true);
  else if (at >= 0 && at <= count) index = s.items.insert(at, item_text(mp2));
  else return answer(LIT_ERROR);
  // The cursor keeps its item: with the cursor on 3, an insert at 2 moves it to 4.
  if (s.cursor >= index) ++s.cursor;
  return answer(index);
}

ListOutcome on_delete(ListState& s, MPARAM mp1) {
  int32_t at = decode_list_index(mp1, s.items.size());
  if (!s.items.erase(at)) return answer(LIT_ERROR);
  // A cursor after the deleted item moves up with its item. One on the deleted item keeps its
  // index, and clamp_view pulls it back if it fell off the end. The answer is the count left.
  if (s.cursor > at) --s.cursor;
  clamp_view(s);
  return answer(s.items.size());
}

ListOutcome on_delete_all(ListState& s) {
  s.items.clear();
  s.cursor = -1;
  s.top = 0;
  s.hscroll = 0;
  return answer(TRUE);
}

ListOutcome on_select(ListState& s, bool multiple, int rows, MPARAM mp1, MPARAM mp2) {
  int32_t count = s.items.size();
  int32_t at = decode_list_index(mp1, count);
  bool on = mp2 != nullptr;
  if (at == LIT_NONE) {
    // Selecting all acts only in a multiple-selection list; deselecting all acts in either. Only a
    // real change reports selection_changed.
    int32_t changed = on ? (multiple ? s.items.set_all_selected(true) : 0) : s.items.set_all_selected(false);
    return answer(TRUE, changed > 0);
  }
  if (at < 0 || at >= count) return answer(FALSE);
  if (!multiple && on) {
    // One selection at most: the old one goes.
    bool changed = false;
    // Choosing the item already selected changes nothing, but it still moves the cursor there and
    // scrolls to it.
    int32_t old = s.items.next_selected(-1);
    if (old != at) {
      if (old >= 0) s.items.set_all_selected(false);
      s.items.set_selected(at, true);
      changed = true;
    }
    s.cursor = at;
    list_scroll_into_view(s, at, rows);
    return answer(TRUE, changed);
  }
  return answer(TRUE, s.items.set_selected(at, on));
}

ListOutcome on_query_selection(const ListState& s, MPARAM mp1) {
  int32_t count = s.items.size();
  // LIT_CURSOR is compared on the raw value, before decoding; the cursor is answered only while it
  // names an item.
  if (static_cast<LONG>(LONGFROMMP(mp1)) == LIT_CURSOR)
    return answer(s.cursor >= 0 && s.cursor < count ? s.cursor : LIT_NONE);
  int32_t from = decode_list_index(mp1, count);
  // from -1 searches from the start; anything outside [-1, count) finds nothing.
  int32_t found = (from < -1 || from >= count) ? -1 : s.items.next_selected(from);
  return answer(found < 0 ? LIT_NONE : found);
}

ListOutcome on_query_text_length(const ListState& s, MPARAM mp1) {
  auto t = s.items.text(LONG1FROMMP(mp1));
  return answer(t ? static_cast<LONG>(t->size()) : LIT_ERROR);
}

ListOutcome on_query_text(const ListState& s, MPARAM mp1, MPARAM mp2) {
  auto t = s.items.text(LONG1FROMMP(mp1));
  LONG cb = LONG2FROMMP(mp1);
  char* buffer = static_cast<char*>(mp2);
  if (!t) {
    // An unknown index still leaves an empty string in a buffer that has room, and answers 0
    // bytes.
    if (buffer && cb > 0) buffer[0] = '\0';
    return answer(0);
  }
  return answer(copy_bounded(*t, buffer, cb));
}

ListOutcome on_query_handle(const ListState& s, MPARAM mp1) {
  ULONG_PTR h = 0;
  s.items.handle(LONG1FROMMP(mp1), h);
  return answer_result(reinterpret_cast<MRESULT>(h));
}

ListOutcome on_search(const ListState& s, MPARAM mp1, MPARAM mp2) {
  if (!mp2) return answer(LIT_ERROR);
  ULONG flags = static_cast<ULONG>(LONG1FROMMP(mp1));
  // The low half of mp1 holds the LSS_ flags and the high half the index to search after.
  int32_t start = LONG2FROMMP(mp1);
  int32_t found = s.items.search(static_cast<const char*>(mp2), flags, start);
  return answer(found < 0 ? LIT_NONE : found);
}

ListOutcome on_set_top(ListState& s, MPARAM mp1) {
  int32_t at = LONG1FROMMP(mp1);
  if (at < 0 || at >= s.items.size()) return answer(FALSE);
  s.top = at;
  return answer(TRUE);
}

}  // namespace

ListOutcome list_message(ListState& s, bool multiple, int rows, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case LM_QUERYITEMCOUNT: return answer(s.items.size());
    case LM_INSERTITEM: return on_insert(s, mp1, mp2);
    case LM_DELETEITEM: return on_delete(s, mp1);
    case LM_DELETEALL: return on_delete_all(s);
    case LM_SELECTITEM: return on_select(s, multiple, rows, mp1, mp2);
    case LM_QUERYSELECTION: return on_query_selection(s, mp1);
    case LM_SETITEMTEXT: return answer(s.items.set_text(LONG1FROMMP(mp1), item_text(mp2)));
    case LM_QUERYITEMTEXTLENGTH: return on_query_text_length(s, mp1);
    case LM_QUERYITEMTEXT: return on_query_text(s, mp1, mp2);
    case LM_SETITEMHANDLE: return answer(s.items.set_handle(LONG1FROMMP(mp1), reinterpret_cast<ULONG_PTR>(mp2)));
    case LM_QUERYITEMHANDLE: return on_query_handle(s, mp1);
    case LM_SEARCHSTRING: return on_search(s, mp1, mp2);
    case LM_SETTOPINDEX: return on_set_top(s, mp1);
    case LM_QUERYTOPINDEX: return answer(s.items.size() ? s.top : LIT_NONE);
    default: return ListOutcome{};
  }
}

}  // namespace pm
