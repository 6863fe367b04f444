#include "pm/controls/item_list.h"

#include <algorithm>

#include "pl/win.h"

namespace pm {
namespace {

inline unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

bool equal_nocase(std::string_view a, std::string_view b) { return a.size() == b.size() && compare_nocase(a, b) == 0; }

bool contains_text(std::string_view hay, std::string_view needle, bool case_sensitive) {
  if (needle.size() > hay.size()) return false;
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    std::string_view part = hay.substr(i, needle.size());
    if (case_sensitive ? part == needle : compare_nocase(part, needle) == 0) return true;
  }
  return false;
}

bool matches(std::string_view item, std::string_view text, ULONG flags) {
  bool cs = flags & LSS_CASESENSITIVE;
  if (flags & LSS_SUBSTRING) return contains_text(item, text, cs);
  if (flags & LSS_PREFIX) {
    if (item.size() < text.size()) return false;
    std::string_view head = item.substr(0, text.size());
    return cs ? head == text : compare_nocase(head, text) == 0;
  }
  return cs ? item == text : equal_nocase(item, text);
}

}  // namespace

int compare_nocase(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = fold(static_cast<unsigned char>(a[i])), y = fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compare_items(std::string_view a, std::string_view b) {
  int c = compare_nocase(a, b);
  if (c != 0) return c;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int32_t ItemList::make_node(std::string text) {
  seed_ ^= seed_ << 13;
  seed_ ^= seed_ >> 17;
  seed_ ^= seed_ << 5;
  int32_t n;
  if (!free_.empty()) {
    n = free_.back();
    free_.pop_back();
    nodes_[n] = Node{};
  } else {
    n = static_cast<int32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  nodes_[n].text = std::move(text);
  nodes_[n].prio = seed_;
  return n;
}

void ItemList::free_node(int32_t n) {
  nodes_[n].text = std::string();
  free_.push_back(n);
}

void ItemList::update(int32_t n) {
  Node& x = nodes_[n];
  x.size = 1;
  x.selcount = x.sel ? 1 : 0;
  if (x.left >= 0) {
    x.size += nodes_[x.left].size;
    x.selcount += nodes_[x.left].selcount;
  }
  if (x.right >= 0) {
    x.size += nodes_[x.right].size;
    x.selcount += nodes_[x.right].selcount;
  }
}

int32_t ItemList::merge(int32_t a, int32_t b) {
  if (a < 0) return b;
  if (b < 0) return a;
  if (nodes_[a].prio > nodes_[b].prio) {
    nodes_[a].right = merge(nodes_[a].right, b);
    update(a);
    return a;
  }
  nodes_[b].left = merge(a, nodes_[b].left);
  update(b);
  return b;
}

void ItemList::split(int32_t t, int32_t k, int32_t& a, int32_t& b) {
  if (t < 0) {
    a = b = -1;
    return;
  }
  int32_t left_size = nodes_[t].left >= 0 ? nodes_[nodes_[t].left].size : 0;
  if (k <= left_size) {
    split(nodes_[t].left, k, a, nodes_[t].left);
    b = t;
  } else {
    split(nodes_[t].right, k - left_size - 1, nodes_[t].right, b);
    a = t;
  }
  update(t);
}

int32_t ItemList::node_at(int32_t index) const {
  if (index < 0 || index >= size()) return -1;
  int32_t t = root_;
  while (t >= 0) {
    int32_t left_size = nodes_[t].left >= 0 ? nodes_[nodes_[t].left].size : 0;
    if (index < left_size) {
      t = nodes_[t].left;
    } else if (index == left_size) {
      return t;
    } else {
      index -= left_size + 1;
      t = nodes_[t].right;
    }
  }
  return -1;
}

bool ItemList::fits_at(int32_t index, std::string_view text) const {
  if (index > 0 && compare_items(*this->text(index - 1), text) > 0) return false;
  if (index < size() && compare_items(text, *this->text(index)) > 0) return false;
  return true;
}

int32_t ItemList::insert(int32_t index, std::string text) {
  index = std::clamp(index, 0, size());
  if (sorted_ && !fits_at(index, text)) sorted_ = false;
  int32_t n = make_node(std::move(text));
  int32_t a, b;
  split(root_, index, a, b);
  root_ = merge(merge(a, n), b);
  return index;
}

int32_t ItemList::insert_sorted(std::string text, bool descending) {
  if (descending) {
    // Before the first item that sorts below it; only a list built this way stays searchable fast.
    int32_t index = 0;
    int32_t count = size();
    while (index < count && compare_items(*this->text(index), text) >= 0) ++index;
    sorted_ = sorted_ && count == 0;
    return insert(index, std::move(text));
  }
  int32_t index = sorted_ ? upper_bound_items(text) : 0;
  if (!sorted_) {
    // An unsorted list gets the item after the last one that does not sort after it.
    int32_t count = size();
    index = count;
    while (index > 0 && compare_items(*this->text(index - 1), text) > 0) --index;
  }
  return insert(index, std::move(text));
}

bool ItemList::erase(int32_t index) {
  if (index < 0 || index >= size()) return false;
  int32_t a, b, mid, c;
  split(root_, index, a, b);
  split(b, 1, mid, c);
  free_node(mid);
  root_ = merge(a, c);
  if (root_ < 0) sorted_ = true;
  return true;
}

void ItemList::clear() {
  nodes_.clear();
  nodes_.shrink_to_fit();
  free_.clear();
  root_ = -1;
  sorted_ = true;
}

const std::string* ItemList::text(int32_t index) const {
  int32_t n = node_at(index);
  return n < 0 ? nullptr : &nodes_[n].text;
}

bool ItemList::set_text(int32_t index, std::string text) {
  int32_t n = node_at(index);
  if (n < 0) return false;
  nodes_[n].text = std::move(text);
  if (sorted_) {
    bool ok = (index == 0 || compare_items(*this->text(index - 1), nodes_[n].text) <= 0) &&
              (index + 1 >= size() || compare_items(nodes_[n].text, *this->text(index + 1)) <= 0);
    if (!ok) sorted_ = false;
  }
  return true;
}

bool ItemList::handle(int32_t index, ULONG_PTR& out) const {
  int32_t n = node_at(index);
  if (n < 0) return false;
  out = nodes_[n].handle;
  return true;
}

bool ItemList::set_handle(int32_t index, ULONG_PTR handle) {
  int32_t n = node_at(index);
  if (n < 0) return false;
  nodes_[n].handle = handle;
  return true;
}

bool ItemList::selected(int32_t index) const {
  int32_t n = node_at(index);
  return n >= 0 && nodes_[n].sel;
}

void ItemList::recompute_path(int32_t index) {
  // Walk down to the item recording the path, then fix the counts bottom up.
  int32_t path[128];
  int depth = 0;
  int32_t t = root_;
  while (t >= 0 && depth < 128) {
    path[depth++] = t;
    int32_t left_size = nodes_[t].left >= 0 ? nodes_[nodes_[t].left].size : 0;
    if (index < left_size) {
      t = nodes_[t].left;
    } else if (index == left_size) {
      break;
    } else {
      index -= left_size + 1;
      t = nodes_[t].right;
    }
  }
  for (int i = depth - 1; i >= 0; --i) update(path[i]);
}

bool ItemList::set_selected(int32_t index, bool on) {
  int32_t n = node_at(index);
  if (n < 0 || nodes_[n].sel == on) return false;
  nodes_[n].sel = on;
  recompute_path(index);
  return true;
}

int32_t ItemList::clear_selection(int32_t n) {
  if (n < 0 || nodes_[n].selcount == 0) return 0;
  int32_t changed = clear_selection(nodes_[n].left) + clear_selection(nodes_[n].right);
  if (nodes_[n].sel) {
    nodes_[n].sel = false;
    ++changed;
  }
  update(n);
  return changed;
}

int32_t ItemList::set_all_selected(bool on) {
  if (!on) return clear_selection(root_);
  int32_t changed = size() - selected_count();
  // Every live node is selected, so each subtree's count equals its size; free slots stay clear.
  for (auto& node : nodes_) {
    node.sel = true;
    node.selcount = node.size;
  }
  for (int32_t f : free_) nodes_[f].sel = false;
  return changed;
}

int32_t ItemList::next_selected(int32_t after) const {
  // The first selected index in (after, size).
  int32_t t = root_;
  int32_t base = 0;
  int32_t best = -1;
  // Descend, preferring the leftmost subtree that holds a selected item beyond `after`.
  std::vector<std::pair<int32_t, int32_t>> pending;  // right subtrees still to look at, with their base
  while (t >= 0) {
    const Node& x = nodes_[t];
    int32_t left_size = x.left >= 0 ? nodes_[x.left].size : 0;
    int32_t idx = base + left_size;
    if (idx > after) {
      // This node and its right subtree come after `after`; remember them, then look left first.
      if (x.sel || (x.right >= 0 && nodes_[x.right].selcount > 0)) pending.emplace_back(t, base);
      if (x.left >= 0 && nodes_[x.left].selcount > 0) {
        t = x.left;
        continue;
      }
      break;
    }
    base = idx + 1;
    t = x.right;
  }
  while (!pending.empty() && best < 0) {
    auto [n, b] = pending.back();
    pending.pop_back();
    const Node& x = nodes_[n];
    int32_t left_size = x.left >= 0 ? nodes_[x.left].size : 0;
    if (x.sel) {
      best = b + left_size;
      break;
    }
    // The first selected item of the right subtree.
    int32_t r = x.right;
    int32_t rb = b + left_size + 1;
    while (r >= 0) {
      const Node& y = nodes_[r];
      int32_t ls = y.left >= 0 ? nodes_[y.left].size : 0;
      if (y.left >= 0 && nodes_[y.left].selcount > 0) {
        r = y.left;
      } else if (y.sel) {
        best = rb + ls;
        break;
      } else {
        rb += ls + 1;
        r = y.right;
      }
    }
  }
  return best;
}

int32_t ItemList::lower_bound_nocase(std::string_view key) const {
  int32_t t = root_, base = 0, result = size();
  while (t >= 0) {
    int32_t left_size = nodes_[t].left >= 0 ? nodes_[nodes_[t].left].size : 0;
    if (compare_nocase(nodes_[t].text, key) < 0) {
      base += left_size + 1;
      t = nodes_[t].right;
    } else {
      result = base + left_size;
      t = nodes_[t].left;
    }
  }
  return result;
}

int32_t ItemList::lower_bound_items(std::string_view key) const {
  int32_t t = root_, base = 0, result = size();
  while (t >= 0) {
    int32_t left_size = nodes_[t].left >= 0 ? nodes_[nodes_[t].left].size : 0;
    if (compare_items(nodes_[t].text, key) < 0) {
      base += left_size + 1;
      t = nodes_[t].right;
    } else {
      result = base + left_size;
      t = nodes_[t].left;
    }
  }
  return result;
}

int32_t ItemList::upper_bound_items(std::string_view key) const {
  int32_t t = root_, base = 0, result = size();
  while (t >= 0) {
    int32_t left_size = nodes_[t].left >= 0 ? nodes_[nodes_[t].left].size : 0;
    if (compare_items(nodes_[t].text, key) <= 0) {
      base += left_size + 1;
      t = nodes_[t].right;
    } else {
      result = base + left_size;
      t = nodes_[t].left;
    }
  }
  return result;
}

int32_t ItemList::search(std::string_view text, ULONG flags, int32_t start) const {
  int32_t count = size();
  if (count == 0) return -1;
  if (start < -1 || start >= count) start = -1;
  bool exact_nocase = (flags & (LSS_SUBSTRING | LSS_PREFIX | LSS_CASESENSITIVE)) == 0;
  bool prefix_nocase = (flags & LSS_PREFIX) && !(flags & (LSS_SUBSTRING | LSS_CASESENSITIVE));
  if (sorted_ && (exact_nocase || prefix_nocase)) {
    // Matches form one run in a sorted list: take the first after `start`, else wrap to the run's head.
    int32_t first = lower_bound_nocase(text);
    if (first >= count || !matches(*this->text(first), text, flags)) return -1;
    int32_t candidate = std::max(first, start + 1);
    if (candidate < count && matches(*this->text(candidate), text, flags)) return candidate;
    return first;
  }
  if (sorted_ && (flags & LSS_CASESENSITIVE) && !(flags & (LSS_SUBSTRING | LSS_PREFIX))) {
    int32_t first = lower_bound_items(text);
    if (first < count && *this->text(first) == text) {
      // Identical texts sit together; past `start` within the run, else its head.
      int32_t candidate = std::max(first, start + 1);
      if (candidate < count && *this->text(candidate) == text) return candidate;
      return first;
    }
    return -1;
  }
  // Unsorted lists and substring searches look at every item, in order from `start`.
  std::vector<int32_t> stack;
  int32_t t = root_;
  int32_t index = 0;
  int32_t wrapped_hit = -1;
  while (t >= 0 || !stack.empty()) {
    while (t >= 0) {
      stack.push_back(t);
      t = nodes_[t].left;
    }
    t = stack.back();
    stack.pop_back();
    if (matches(nodes_[t].text, text, flags)) {
      if (index > start) return index;
      if (wrapped_hit < 0) wrapped_hit = index;
    }
    ++index;
    t = nodes_[t].right;
  }
  return wrapped_hit;
}

}  // namespace pm
