#include "pm/controls/list.h"

#include <algorithm>
#include <cstring>

namespace pm {
namespace {

// Longest item text kept; longer texts are cut at a character boundary.
constexpr size_t kMaxItemText = 65535;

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
  if (v >= 0xFFFD && v <= 0xFFFF && v >= count) return v - 0x10000;
  return v;
}

void list_scroll_into_view(ListState& s, int32_t index, int rows) {
  if (rows < 1) rows = 1;
  if (index < 0) return;
  if (index < s.top) s.top = index;
  else if (index >= s.top + rows) s.top = index - rows + 1;
}

int32_t list_item_at(const ListState& s, int rows, int row_in_list) {
  if (row_in_list < 0 || row_in_list >= rows) return -1;
  int32_t index = s.top + row_in_list;
  return index < s.items.size() ? index : -1;
}

ListOutcome list_message(ListState& s, bool multiple, int rows, ULONG msg, MPARAM mp1, MPARAM mp2) {
  ListOutcome out;
  out.handled = true;
  int32_t count = s.items.size();
  auto clamp_view = [&] {
    int32_t n = s.items.size();
    if (s.cursor >= n) s.cursor = n - 1;
    s.top = std::clamp(s.top, 0, std::max(0, n - 1));
  };
  switch (msg) {
    case LM_QUERYITEMCOUNT: out.result = MRFROMLONG(count); return out;
    case LM_INSERTITEM: {
      int32_t at = decode_list_index(mp1, count);
      int32_t index;
      if (at == LIT_END) index = s.items.insert(count, item_text(mp2));
      else if (at == LIT_SORTASCENDING) index = s.items.insert_sorted(item_text(mp2), false);
      else if (at == LIT_SORTDESCENDING) index = s.items.insert_sorted(item_text(mp2), true);
      else if (at >= 0 && at <= count) index = s.items.insert(at, item_text(mp2));
      else {
        out.result = MRFROMLONG(LIT_ERROR);
        return out;
      }
      if (s.cursor >= index) ++s.cursor;
      out.result = MRFROMLONG(index);
      return out;
    }
    case LM_DELETEITEM: {
      int32_t at = decode_list_index(mp1, count);
      if (!s.items.erase(at)) {
        out.result = MRFROMLONG(LIT_ERROR);
        return out;
      }
      if (s.cursor > at) --s.cursor;
      clamp_view();
      out.result = MRFROMLONG(s.items.size());
      return out;
    }
    case LM_DELETEALL:
      s.items.clear();
      s.cursor = -1;
      s.top = 0;
      s.hscroll = 0;
      out.result = MRFROMLONG(TRUE);
      return out;
    case LM_SELECTITEM: {
      int32_t at = decode_list_index(mp1, count);
      bool on = mp2 != nullptr;
      if (at == LIT_NONE) {
        int32_t changed = on ? (multiple ? s.items.set_all_selected(true) : 0) : s.items.set_all_selected(false);
        out.selection_changed = changed > 0;
        out.result = MRFROMLONG(TRUE);
        return out;
      }
      if (at < 0 || at >= count) {
        out.result = MRFROMLONG(FALSE);
        return out;
      }
      if (!multiple && on) {
        // One selection at most: the old one goes.
        int32_t old = s.items.next_selected(-1);
        if (old != at) {
          if (old >= 0) s.items.set_all_selected(false);
          s.items.set_selected(at, true);
          out.selection_changed = true;
        }
        s.cursor = at;
        list_scroll_into_view(s, at, rows);
      } else {
        out.selection_changed = s.items.set_selected(at, on);
      }
      out.result = MRFROMLONG(TRUE);
      return out;
    }
    case LM_QUERYSELECTION: {
      if (static_cast<LONG>(LONGFROMMP(mp1)) == LIT_CURSOR) {
        out.result = MRFROMLONG(s.cursor >= 0 && s.cursor < count ? s.cursor : LIT_NONE);
        return out;
      }
      int32_t from = decode_list_index(mp1, count);
      int32_t found = (from < -1 || from >= count) ? -1 : s.items.next_selected(from);
      out.result = MRFROMLONG(found < 0 ? LIT_NONE : found);
      return out;
    }
    case LM_SETITEMTEXT: {
      int32_t at = LONG1FROMMP(mp1);
      out.result = MRFROMLONG(s.items.set_text(at, item_text(mp2)));
      return out;
    }
    case LM_QUERYITEMTEXTLENGTH: {
      auto t = s.items.text(LONG1FROMMP(mp1));
      out.result = MRFROMLONG(t ? static_cast<LONG>(t->size()) : LIT_ERROR);
      return out;
    }
    case LM_QUERYITEMTEXT: {
      auto t = s.items.text(LONG1FROMMP(mp1));
      LONG cb = LONG2FROMMP(mp1);
      char* buffer = static_cast<char*>(mp2);
      if (!t) {
        if (buffer && cb > 0) buffer[0] = '\0';
        out.result = MRFROMLONG(0);
        return out;
      }
      out.result = MRFROMLONG(copy_bounded(*t, buffer, cb));
      return out;
    }
    case LM_SETITEMHANDLE: out.result = MRFROMLONG(s.items.set_handle(LONG1FROMMP(mp1), reinterpret_cast<ULONG_PTR>(mp2))); return out;
    case LM_QUERYITEMHANDLE: {
      ULONG_PTR h = 0;
      s.items.handle(LONG1FROMMP(mp1), h);
      out.result = reinterpret_cast<MRESULT>(h);
      return out;
    }
    case LM_SEARCHSTRING: {
      if (!mp2) {
        out.result = MRFROMLONG(LIT_ERROR);
        return out;
      }
      ULONG flags = static_cast<ULONG>(LONG1FROMMP(mp1));
      int32_t start = LONG2FROMMP(mp1);
      int32_t found = s.items.search(static_cast<const char*>(mp2), flags, start);
      out.result = MRFROMLONG(found < 0 ? LIT_NONE : found);
      return out;
    }
    case LM_SETTOPINDEX: {
      int32_t at = LONG1FROMMP(mp1);
      if (at < 0 || at >= count) {
        out.result = MRFROMLONG(FALSE);
        return out;
      }
      s.top = at;
      out.result = MRFROMLONG(TRUE);
      return out;
    }
    case LM_QUERYTOPINDEX: out.result = MRFROMLONG(count ? s.top : LIT_NONE); return out;
    default: out.handled = false; return out;
  }
}

}  // namespace pm
