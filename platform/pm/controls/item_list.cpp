#include "pm/controls/item_list.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "pl/win.h"

namespace pm {
namespace {

constexpr size_t kChunkLeavesMax = 64;

inline unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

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
  return cs ? item == text : (item.size() == text.size() && compare_nocase(item, text) == 0);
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

// The helpers on the search path are inline, so that the compiler keeps them in the loops.
inline ItemList::Key ItemList::key_of(std::string_view text) {
  unsigned char bytes[16] = {};
  size_t n = std::min<size_t>(text.size(), 16);
  std::memcpy(bytes, text.data(), n);
  for (unsigned char& c : bytes) c = fold(c);
  uint64_t hi, lo;
  std::memcpy(&hi, bytes, 8);
  std::memcpy(&lo, bytes + 8, 8);
  return Key{__builtin_bswap64(hi), __builtin_bswap64(lo)};
}

inline int ItemList::compare_nocase(const Key& ka, std::string_view a, const Key& kb, std::string_view b) {
  if (ka.hi != kb.hi) return ka.hi < kb.hi ? -1 : 1;
  if (ka.lo != kb.lo) return ka.lo < kb.lo ? -1 : 1;
  // Texts hold no zero bytes, so equal keys of texts within 16 bytes mean equal texts.
  if (a.size() <= 16 && b.size() <= 16) return 0;
  return pm::compare_nocase(a, b);
}

// A key as one 128-bit number, so that an order comparison takes no branch.
inline bool ItemList::below(const Key& a, const Key& b) {
  __extension__ using Wide = unsigned __int128;
  return ((Wide{a.hi} << 64) | a.lo) < ((Wide{b.hi} << 64) | b.lo);
}

// Over keys, or over inner-node entries by their last keys.
inline const ItemList::Key& ItemList::key_in(const Key& key) { return key; }
inline const ItemList::Key& ItemList::key_in(const Kid& kid) { return kid.last; }

template <class T>
inline size_t ItemList::first_not_below(const T* keys, size_t n, const Key& k) {
  if (n == 0) return 0;
  const T* base = keys;
  while (n > 1) {
    size_t half = n / 2;
    base += below(key_in(base[half]), k) ? half : 0;
    n -= half;
  }
  return static_cast<size_t>(base - keys) + below(key_in(*base), k);
}

inline bool ItemList::key_at(const Place& at, const Key& k) const {
  if (at.index >= size_) return false;
  const Key& here = inners_[at.inner]->kids[at.leaf].leaf->keys[at.offset];
  return here.hi == k.hi && here.lo == k.lo;
}

inline std::string_view ItemList::text_of(uint32_t id) const {
  const Item& it = pool_[id];
  return std::string_view(arena_.data() + it.text_at, it.text_len);
}

// Compares an item with a key; the item's text is fetched only when the keys cannot tell, so
// that a search through the leaves' last keys never touches the leaves themselves.
template <class TextFn>
inline int ItemList::compare_item(const Key& item_key, TextFn item_text, const Key& k, std::string_view key) {
  if (item_key.hi != k.hi) return item_key.hi < k.hi ? -1 : 1;
  if (item_key.lo != k.lo) return item_key.lo < k.lo ? -1 : 1;
  return compare_nocase(item_key, item_text(), k, key);
}

inline int32_t ItemList::prefix(size_t inner) const {
  int32_t sum = 0;
  for (size_t i = inner; i > 0; i -= i & (~i + 1)) sum += fen_[i];
  return sum;
}

inline void ItemList::fen_add(size_t inner, int32_t delta) {
  for (size_t i = inner + 1; i < fen_.size(); i += i & (~i + 1)) fen_[i] += delta;
}

// From the inner nodes' totals alone; called only when inner nodes come or go.
void ItemList::rebuild_top() {
  fen_.assign(inners_.size() + 1, 0);
  for (size_t b = 0; b < inners_.size(); ++b) {
    fen_[b + 1] += inners_[b]->total;
    size_t parent = (b + 1) + ((b + 1) & (~(b + 1) + 1));
    if (parent < fen_.size()) fen_[parent] += fen_[b + 1];
  }
}

inline void ItemList::set_last_key(size_t i, int32_t c) {
  Inner& in = *inners_[i];
  in.kids[c].last = in.kids[c].leaf->keys[in.kids[c].count - 1];
  if (c == in.n - 1) top_last_[i] = in.kids[c].last;
}

inline ItemList::Place ItemList::locate(int32_t index) const {
  // Descend the Fenwick tree to the inner node that holds the index, then count through its leaves.
  size_t pos = 0;
  int32_t rest = index;
  size_t step = 1;
  while (step * 2 < fen_.size()) step *= 2;
  for (; step > 0; step /= 2) {
    if (pos + step < fen_.size() && fen_[pos + step] <= rest) {
      pos += step;
      rest -= fen_[pos];
    }
  }
  if (pos >= inners_.size()) return end_place();
  const Inner& in = *inners_[pos];
  int32_t c = 0;
  while (rest >= in.kids[c].count) rest -= in.kids[c++].count;
  return Place{pos, c, rest, index};
}

inline ItemList::Item* ItemList::item_at(int32_t index) {
  if (index < 0 || index >= size_) return nullptr;
  Place at = locate(index);
  return &pool_[inners_[at.inner]->kids[at.leaf].leaf->ids[at.offset]];
}

inline const ItemList::Item* ItemList::item_at(int32_t index) const {
  return const_cast<ItemList*>(this)->item_at(index);
}

template <class Fn>
inline void ItemList::for_each_leaf(Fn fn) const {
  for (const auto& in : inners_)
    for (int32_t c = 0; c < in->n; ++c) fn(*in, c);
}

bool ItemList::fits_at(int32_t index, std::string_view text) const {
  if (index > 0 && compare_items(*this->text(index - 1), text) > 0) return false;
  if (index < size_ && compare_items(text, *this->text(index)) > 0) return false;
  return true;
}

ItemList::Leaf* ItemList::new_leaf() {
  if (free_leaves_.empty()) {
    // Chunks double from one leaf, so that a dialog's short list costs little.
    size_t count = std::min(kChunkLeavesMax, size_t{1} << std::min<size_t>(chunks_.size(), 16));
    chunks_.push_back(std::make_unique_for_overwrite<Leaf[]>(count));
    for (size_t i = count; i-- > 0;) free_leaves_.push_back(&chunks_.back()[i]);
  }
  Leaf* leaf = free_leaves_.back();
  free_leaves_.pop_back();
  return leaf;
}

void ItemList::store_text(Item& item, std::string_view text) {
  // A text taken from this list itself would move with the arena as it grows.
  std::string copy;
  std::less<const char*> before;
  if (!before(text.data(), arena_.data()) && before(text.data(), arena_.data() + arena_.size())) {
    copy.assign(text);
    text = copy;
  }
  item.text_at = arena_.size();
  item.text_len = static_cast<uint32_t>(text.size());
  arena_.insert(arena_.end(), text.begin(), text.end());
}

void ItemList::drop_text(const Item& item) {
  garbage_ += item.text_len;
  // Deleted texts are reclaimed once they outweigh the live ones, so the arena stays within twice
  // what the items hold.
  if (garbage_ > 4096 && garbage_ * 2 > arena_.size()) compact_texts();
}

void ItemList::compact_texts() {
  std::vector<char> fresh;
  fresh.reserve(arena_.size() - garbage_);
  for_each_leaf([&](const Inner& in, int32_t c) {
    for (int32_t k = 0; k < in.kids[c].count; ++k) {
      Item& it = pool_[in.kids[c].leaf->ids[k]];
      size_t at = fresh.size();
      fresh.insert(fresh.end(), arena_.begin() + it.text_at, arena_.begin() + it.text_at + it.text_len);
      it.text_at = at;
    }
  });
  arena_ = std::move(fresh);
  garbage_ = 0;
}

uint32_t ItemList::make_item(std::string_view text) {
  uint32_t id;
  if (!free_.empty()) {
    id = free_.back();
    free_.pop_back();
    pool_[id] = Item{};
  } else {
    id = static_cast<uint32_t>(pool_.size());
    pool_.emplace_back();
  }
  store_text(pool_[id], text);
  return id;
}

int32_t ItemList::insert(int32_t index, std::string_view text) {
  index = std::clamp(index, 0, size_);
  if (sorted_ && !fits_at(index, text)) sorted_ = false;
  return place(index, text);
}

int32_t ItemList::place(int32_t index, std::string_view text) {
  return place_at(inners_.empty() ? Place{} : locate(index), text);
}

void ItemList::split_inner(size_t i) {
  Inner& in = *inners_[i];
  auto fresh = std::make_unique<Inner>();
  constexpr int32_t kHalf = kInnerMax / 2;
  int32_t moved = in.n - kHalf;
  std::copy_n(in.kids + kHalf, moved, fresh->kids);
  fresh->n = moved;
  in.n = kHalf;
  for (Inner* x : {&in, fresh.get()}) {
    x->total = x->selected = 0;
    for (int32_t c = 0; c < x->n; ++c) {
      x->total += x->kids[c].count;
      x->selected += x->kids[c].sels;
    }
  }
  inners_.insert(inners_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(fresh));
  top_last_.insert(top_last_.begin() + static_cast<std::ptrdiff_t>(i) + 1, top_last_[i]);
  top_last_[i] = in.kids[kHalf - 1].last;
  rebuild_top();
}

void ItemList::split_leaf(Place& at) {
  if (inners_[at.inner]->n == kInnerMax) {
    split_inner(at.inner);
    if (at.leaf >= kInnerMax / 2) {
      ++at.inner;
      at.leaf -= kInnerMax / 2;
    }
  }
  Inner& in = *inners_[at.inner];
  int32_t c = at.leaf;
  Leaf& old = *in.kids[c].leaf;
  Leaf* fresh = new_leaf();
  constexpr int32_t kHalf = kLeafMax / 2;
  int32_t moved = in.kids[c].count - kHalf;
  std::memcpy(fresh->keys, old.keys + kHalf, moved * sizeof(Key));
  std::memcpy(fresh->ids, old.ids + kHalf, moved * sizeof(uint32_t));
  std::copy_backward(in.kids + c + 1, in.kids + in.n, in.kids + in.n + 1);
  ++in.n;
  in.kids[c + 1].leaf = fresh;
  in.kids[c + 1].count = moved;
  in.kids[c].count = kHalf;
  in.kids[c + 1].last = in.kids[c].last;
  in.kids[c].last = old.keys[kHalf - 1];
  in.kids[c + 1].sels = 0;
  if (in.kids[c].sels > 0) {  // only then are the items' own flags worth reading
    in.kids[c].sels = 0;
    for (int32_t k = 0; k < kHalf; ++k) in.kids[c].sels += pool_[old.ids[k]].sel;
    for (int32_t k = 0; k < moved; ++k) in.kids[c + 1].sels += pool_[fresh->ids[k]].sel;
  }
  if (at.offset > kHalf) {
    ++at.leaf;
    at.offset -= kHalf;
  }
}

int32_t ItemList::place_at(Place at, std::string_view text) {
  ++version_;
  Key key = key_of(text);
  uint32_t id = make_item(text);
  if (inners_.empty()) {
    auto first = std::make_unique<Inner>();
    first->n = 1;
    first->kids[0].count = first->kids[0].sels = 0;
    first->kids[0].last = key;
    first->kids[0].leaf = new_leaf();
    inners_.push_back(std::move(first));
    top_last_.assign(1, key);
    rebuild_top();
    at = Place{};
  }
  if (inners_[at.inner]->kids[at.leaf].count == kLeafMax) split_leaf(at);
  Inner& in = *inners_[at.inner];
  Leaf& leaf = *in.kids[at.leaf].leaf;
  int32_t& count = in.kids[at.leaf].count;
  int32_t off = at.offset;
  std::memmove(leaf.ids + off + 1, leaf.ids + off, (count - off) * sizeof *leaf.ids);
  std::memmove(leaf.keys + off + 1, leaf.keys + off, (count - off) * sizeof *leaf.keys);
  leaf.ids[off] = id;
  leaf.keys[off] = key;
  ++count;
  ++in.total;
  ++size_;
  fen_add(at.inner, 1);
  if (off == count - 1) set_last_key(at.inner, at.leaf);
  return at.index;
}

int32_t ItemList::insert_sorted(std::string_view text, bool descending) {
  if (descending) {
    // Before the first item that sorts below it; only a list built this way stays searchable fast.
    int32_t index = 0;
    while (index < size_ && compare_items(*this->text(index), text) >= 0) ++index;
    sorted_ = sorted_ && size_ == 0;
    return insert(index, text);
  }
  if (sorted_) {
    Place at = (hint_version_ == version_ && hint_text_ == text) ? hint_ : upper_bound_items(text);
    return place_at(at, text);
  }
  // An unsorted list gets the item after the last one that does not sort after it.
  int32_t index = size_;
  while (index > 0 && compare_items(*this->text(index - 1), text) > 0) --index;
  return insert(index, text);
}

// Takes leaf c out of inner node i (its items are gone or moved), and the inner node with it when
// that was its last leaf.
void ItemList::drop_leaf(size_t i, int32_t c) {
  Inner& in = *inners_[i];
  free_leaf(in.kids[c].leaf);
  std::copy(in.kids + c + 1, in.kids + in.n, in.kids + c);
  --in.n;
  if (in.n == 0) {
    inners_.erase(inners_.begin() + static_cast<std::ptrdiff_t>(i));
    top_last_.erase(top_last_.begin() + static_cast<std::ptrdiff_t>(i));
    rebuild_top();
  } else if (c == in.n) {
    top_last_[i] = in.kids[in.n - 1].last;
  }
}

// Appends leaf left + 1 to leaf left, both in inner node i.
void ItemList::merge_leaves(size_t i, int32_t left) {
  Inner& in = *inners_[i];
  Leaf& a = *in.kids[left].leaf;
  const Leaf& b = *in.kids[left + 1].leaf;
  int32_t na = in.kids[left].count, nb = in.kids[left + 1].count;
  std::memcpy(a.keys + na, b.keys, nb * sizeof(Key));
  std::memcpy(a.ids + na, b.ids, nb * sizeof(uint32_t));
  in.kids[left].count = na + nb;
  in.kids[left].sels += in.kids[left + 1].sels;
  in.kids[left].last = in.kids[left + 1].last;
  in.kids[left + 1].count = 0;
  drop_leaf(i, left + 1);
}

// Appends inner node left + 1 to inner node left.
void ItemList::merge_inners(size_t left) {
  Inner& a = *inners_[left];
  const Inner& b = *inners_[left + 1];
  std::copy_n(b.kids, b.n, a.kids + a.n);
  a.n += b.n;
  a.total += b.total;
  a.selected += b.selected;
  top_last_[left] = top_last_[left + 1];
  inners_.erase(inners_.begin() + static_cast<std::ptrdiff_t>(left) + 1);
  top_last_.erase(top_last_.begin() + static_cast<std::ptrdiff_t>(left) + 1);
  rebuild_top();
}

// A leaf below a quarter full joins a neighbour when both fit in half a leaf, and so do inner
// nodes: deletes leave the tree as dense as inserts made it, and a merged node has room for half
// its size before it splits again.
void ItemList::shrink_after_erase(size_t i, int32_t c) {
  Inner& in = *inners_[i];
  if (in.kids[c].count == 0) {
    drop_leaf(i, c);
  } else if (in.kids[c].count < kLeafMax / 4) {
    if (c + 1 < in.n && in.kids[c].count + in.kids[c + 1].count <= kLeafMax / 2) merge_leaves(i, c);
    else if (c > 0 && in.kids[c - 1].count + in.kids[c].count <= kLeafMax / 2) merge_leaves(i, c - 1);
  }
  if (i >= inners_.size() || inners_[i]->n >= kInnerMax / 4) return;
  int32_t n = inners_[i]->n;
  if (i + 1 < inners_.size() && n + inners_[i + 1]->n <= kInnerMax / 2) merge_inners(i);
  else if (i > 0 && inners_[i - 1]->n + n <= kInnerMax / 2) merge_inners(i - 1);
}

bool ItemList::erase(int32_t index) {
  if (index < 0 || index >= size_) return false;
  ++version_;
  Place at = locate(index);
  Inner& in = *inners_[at.inner];
  Leaf& leaf = *in.kids[at.leaf].leaf;
  int32_t& count = in.kids[at.leaf].count;
  int32_t off = at.offset;
  uint32_t id = leaf.ids[off];
  if (pool_[id].sel) {
    --in.kids[at.leaf].sels;
    --in.selected;
    --selected_;
  }
  Item gone = pool_[id];
  pool_[id] = Item{};
  free_.push_back(id);
  std::memmove(leaf.ids + off, leaf.ids + off + 1, (count - off - 1) * sizeof *leaf.ids);
  std::memmove(leaf.keys + off, leaf.keys + off + 1, (count - off - 1) * sizeof *leaf.keys);
  --count;
  --in.total;
  --size_;
  fen_add(at.inner, -1);
  if (count > 0 && off == count) set_last_key(at.inner, at.leaf);
  shrink_after_erase(at.inner, at.leaf);
  if (size_ == 0) {
    sorted_ = true;
    arena_.clear();
    garbage_ = 0;
    pool_.clear();
    free_.clear();
  } else {
    drop_text(gone);
  }
  return true;
}

void ItemList::clear() {
  ++version_;
  arena_.clear();
  arena_.shrink_to_fit();
  garbage_ = 0;
  pool_.clear();
  pool_.shrink_to_fit();
  free_.clear();
  inners_.clear();
  inners_.shrink_to_fit();
  top_last_.clear();
  top_last_.shrink_to_fit();
  free_leaves_.clear();
  chunks_.clear();
  fen_.assign(1, 0);
  size_ = 0;
  selected_ = 0;
  sorted_ = true;
}

std::optional<std::string_view> ItemList::text(int32_t index) const {
  if (index < 0 || index >= size_) return std::nullopt;
  Place at = locate(index);
  return text_of(inners_[at.inner]->kids[at.leaf].leaf->ids[at.offset]);
}

bool ItemList::set_text(int32_t index, std::string_view text) {
  if (index < 0 || index >= size_) return false;
  ++version_;
  Place at = locate(index);
  Inner& in = *inners_[at.inner];
  Leaf& leaf = *in.kids[at.leaf].leaf;
  Item& it = pool_[leaf.ids[at.offset]];
  leaf.keys[at.offset] = key_of(text);
  Item old = it;
  store_text(it, text);
  if (at.offset == in.kids[at.leaf].count - 1) set_last_key(at.inner, at.leaf);
  if (sorted_) {
    text = text_of(leaf.ids[at.offset]);
    bool ok = (index == 0 || compare_items(*this->text(index - 1), text) <= 0) &&
              (index + 1 >= size_ || compare_items(text, *this->text(index + 1)) <= 0);
    if (!ok) sorted_ = false;
  }
  drop_text(old);
  return true;
}

bool ItemList::handle(int32_t index, ULONG_PTR& out) const {
  const Item* it = item_at(index);
  if (!it) return false;
  out = it->handle;
  return true;
}

bool ItemList::set_handle(int32_t index, ULONG_PTR handle) {
  Item* it = item_at(index);
  if (!it) return false;
  it->handle = handle;
  return true;
}

bool ItemList::selected(int32_t index) const {
  const Item* it = item_at(index);
  return it && it->sel;
}

bool ItemList::set_selected(int32_t index, bool on) {
  if (index < 0 || index >= size_) return false;
  Place at = locate(index);
  Inner& in = *inners_[at.inner];
  Item& it = pool_[in.kids[at.leaf].leaf->ids[at.offset]];
  if (it.sel == on) return false;
  it.sel = on;
  int32_t delta = on ? 1 : -1;
  in.kids[at.leaf].sels += delta;
  in.selected += delta;
  selected_ += delta;
  return true;
}

int32_t ItemList::set_all_selected(bool on) {
  int32_t changed = on ? size_ - selected_ : selected_;
  for (auto& in : inners_) {
    if (!on && in->selected == 0) continue;
    for (int32_t c = 0; c < in->n; ++c) {
      if (on ? in->kids[c].sels == in->kids[c].count : in->kids[c].sels == 0) continue;
      for (int32_t k = 0; k < in->kids[c].count; ++k) pool_[in->kids[c].leaf->ids[k]].sel = on;
      in->kids[c].sels = on ? in->kids[c].count : 0;
    }
    in->selected = on ? in->total : 0;
  }
  selected_ = on ? size_ : 0;
  return changed;
}

int32_t ItemList::next_selected(int32_t after) const {
  int32_t from = after + 1;
  if (from < 0) from = 0;
  if (from >= size_ || selected_ == 0) return -1;
  Place at = locate(from);
  int32_t base = at.index - at.offset;  // the index of the leaf's first item
  int32_t off = at.offset;
  int32_t c = at.leaf;
  for (size_t i = at.inner; i < inners_.size(); ++i, c = 0) {
    const Inner& in = *inners_[i];
    if (c == 0 && in.selected == 0) {
      base += in.total;
      continue;
    }
    for (; c < in.n; ++c, off = 0) {
      if (in.kids[c].sels > 0) {
        const Leaf& leaf = *in.kids[c].leaf;
        for (int32_t k = off; k < in.kids[c].count; ++k)
          if (pool_[leaf.ids[k]].sel) return base + k;
      }
      base += in.kids[c].count;
    }
  }
  return -1;
}

inline std::string_view ItemList::last_text(const Inner& in, int32_t c) const {
  return text_of(in.kids[c].leaf->ids[in.kids[c].count - 1]);
}

// The first item not `before` the place sought, by full comparisons: the inner node by the top
// array of last keys, the leaf by the inner node's, then the item by the leaf's keys.
template <class Before>
ItemList::Place ItemList::find(Before before) const {
  size_t lo = 0, hi = top_last_.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (before(top_last_[mid], [&] { return last_text(*inners_[mid], inners_[mid]->n - 1); })) lo = mid + 1;
    else hi = mid;
  }
  if (lo == inners_.size()) return end_place();
  size_t i = lo;
  const Inner& in = *inners_[i];
  int32_t a = 0, z = in.n;
  while (a < z) {
    int32_t m = (a + z) / 2;
    if (before(in.kids[m].last, [&] { return last_text(in, m); })) a = m + 1;
    else z = m;
  }
  int32_t c = a;
  const Leaf& leaf = *in.kids[c].leaf;
  a = 0;
  z = in.kids[c].count;
  while (a < z) {
    int32_t m = (a + z) / 2;
    if (before(leaf.keys[m], [&] { return text_of(leaf.ids[m]); })) a = m + 1;
    else z = m;
  }
  return Place{i, c, a, index_of(i, c, a)};
}

// The first item whose key is not below k, by the keys alone and without a branch on their
// order: a search's steps cannot be guessed, and a wrong guess costs more than the compare. Only
// the leaf is likely to be out of the caches in a large list, so all its lines are asked for at
// once, before the search in it needs them one after the other.
ItemList::Place ItemList::find_key(const Key& k) const {
  size_t i = first_not_below(top_last_.data(), top_last_.size(), k);
  if (i == inners_.size()) return end_place();
  const Inner& in = *inners_[i];
  for (int32_t at = 0; at < in.n; at += 64 / sizeof(Kid)) __builtin_prefetch(in.kids + at);
  int32_t c = static_cast<int32_t>(first_not_below(in.kids, static_cast<size_t>(in.n), k));
  const Leaf& leaf = *in.kids[c].leaf;
  int32_t count = in.kids[c].count;
  for (int32_t at = 0; at < count; at += 64 / sizeof(Key)) __builtin_prefetch(leaf.keys + at);
  for (int32_t at = 0; at < count; at += 64 / sizeof(uint32_t)) __builtin_prefetch(leaf.ids + at);
  int32_t a = static_cast<int32_t>(first_not_below(leaf.keys, static_cast<size_t>(count), k));
  return Place{i, c, a, index_of(i, c, a)};
}

inline int32_t ItemList::index_of(size_t inner, int32_t leaf, int32_t offset) const {
  const Inner& in = *inners_[inner];
  int32_t index = prefix(inner) + offset;
  for (int32_t c = 0; c < leaf; ++c) index += in.kids[c].count;
  return index;
}

ItemList::Place ItemList::lower_bound_nocase(std::string_view key) const {
  Key k = key_of(key);
  // Items with a lower key are below it and items with a higher one are not; an item with the same
  // key is not below a text of at most 16 bytes (it is equal or longer), so only a longer text
  // needs the full comparisons.
  Place at = find_key(k);
  if (key.size() <= 16 || !key_at(at, k)) return at;
  return find([&](const Key& item_key, auto item_text) { return compare_item(item_key, item_text, k, key) < 0; });
}

ItemList::Place ItemList::upper_bound_items(std::string_view key) const {
  Key k = key_of(key);
  Place at = find_key(k);
  if (!key_at(at, k)) return at;
  return find([&](const Key& item_key, auto item_text) {
    int c = compare_item(item_key, item_text, k, key);
    if (c != 0) return c < 0;
    return item_text().compare(key) <= 0;
  });
}

ItemList::Place ItemList::end_place() const {
  if (inners_.empty()) return Place{};
  const Inner& in = *inners_.back();
  return Place{inners_.size() - 1, in.n - 1, in.kids[in.n - 1].count, size_};
}

int32_t ItemList::search(std::string_view text, ULONG flags, int32_t start) const {
  int32_t count = size_;
  if (count == 0) return -1;
  if (start < -1 || start >= count) start = -1;
  bool exact_nocase = (flags & (LSS_SUBSTRING | LSS_PREFIX | LSS_CASESENSITIVE)) == 0;
  bool prefix_nocase = (flags & LSS_PREFIX) && !(flags & (LSS_SUBSTRING | LSS_CASESENSITIVE));
  if (sorted_ && (exact_nocase || prefix_nocase)) {
    // Matches form one run in a sorted list: take the first after `start`, else wrap to the run's head.
    Place at = lower_bound_nocase(text);
    int32_t first = at.index;
    if (exact_nocase) {
      // The folded key settles most misses without touching the item's text.
      if (!key_at(at, key_of(text))) {
        // No item equals it, case ignored: this is also where it sorts in, and the insert that
        // usually follows starts from here. Its leaf's ids are fetched now; the keys already are.
        hint_text_.assign(text);
        hint_ = at;
        hint_version_ = version_;
        if (first < count) __builtin_prefetch(inners_[at.inner]->kids[at.leaf].leaf->ids + at.offset, 1);
        return -1;
      }
    }
    if (first >= count) return -1;
    if (!matches(*this->text(first), text, flags)) return -1;
    int32_t candidate = std::max(first, start + 1);
    if (candidate < count && matches(*this->text(candidate), text, flags)) return candidate;
    return first;
  }
  // Unsorted lists and the other kinds of search look at every item, in order from `start`.
  int32_t index = 0;
  int32_t wrapped_hit = -1;
  for (const auto& in : inners_) {
    for (int32_t c = 0; c < in->n; ++c) {
      const Leaf& leaf = *in->kids[c].leaf;
      for (int32_t k = 0; k < in->kids[c].count; ++k, ++index) {
        if (!matches(text_of(leaf.ids[k]), text, flags)) continue;
        if (index > start) return index;
        if (wrapped_hit < 0) wrapped_hit = index;
      }
    }
  }
  return wrapped_hit;
}

}  // namespace pm
