#include "pm/controls/item_list.h"

#include <algorithm>
#include <cstring>

#include "pl/win.h"

namespace pm {
namespace {

constexpr size_t kBlockMax = 512;  // a full block splits in two halves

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

ItemList::Key ItemList::key_of(std::string_view text) {
  unsigned char bytes[16] = {};
  size_t n = std::min<size_t>(text.size(), 16);
  std::memcpy(bytes, text.data(), n);
  for (unsigned char& c : bytes) c = fold(c);
  uint64_t hi, lo;
  std::memcpy(&hi, bytes, 8);
  std::memcpy(&lo, bytes + 8, 8);
  return Key{__builtin_bswap64(hi), __builtin_bswap64(lo)};
}

int ItemList::compare_nocase(const Key& ka, std::string_view a, const Key& kb, std::string_view b) {
  if (ka.hi != kb.hi) return ka.hi < kb.hi ? -1 : 1;
  if (ka.lo != kb.lo) return ka.lo < kb.lo ? -1 : 1;
  // Texts hold no zero bytes, so equal keys of texts within 16 bytes mean equal texts.
  if (a.size() <= 16 && b.size() <= 16) return 0;
  return pm::compare_nocase(a, b);
}

// Compares an item with a key, reading the item's text only when the keys cannot tell.
int ItemList::compare_item(const Key& item_key, uint32_t id, const Key& k, std::string_view key) const {
  if (item_key.hi != k.hi) return item_key.hi < k.hi ? -1 : 1;
  if (item_key.lo != k.lo) return item_key.lo < k.lo ? -1 : 1;
  return compare_nocase(item_key, pool_[id].text, k, key);
}

int32_t ItemList::prefix(size_t block) const {
  int32_t sum = 0;
  for (size_t i = block; i > 0; i -= i & (~i + 1)) sum += fen_[i];
  return sum;
}

void ItemList::fen_add(size_t block, int32_t delta) {
  for (size_t i = block + 1; i < fen_.size(); i += i & (~i + 1)) fen_[i] += delta;
}

void ItemList::rebuild() {
  fen_.assign(blocks_.size() + 1, 0);
  last_keys_.resize(blocks_.size());
  for (size_t b = 0; b < blocks_.size(); ++b) {
    fen_[b + 1] += static_cast<int32_t>(blocks_[b].ids.size());
    size_t parent = (b + 1) + ((b + 1) & (~(b + 1) + 1));
    if (parent < fen_.size()) fen_[parent] += fen_[b + 1];
    last_keys_[b] = blocks_[b].keys.back();
  }
}

void ItemList::locate(int32_t index, size_t& block, int32_t& offset) const {
  // Descend the Fenwick tree to the block that holds the index.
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
  block = pos;
  offset = rest;
  if (block >= blocks_.size() && !blocks_.empty()) {
    block = blocks_.size() - 1;
    offset = static_cast<int32_t>(blocks_[block].ids.size());
  }
}

ItemList::Item* ItemList::item_at(int32_t index) {
  if (index < 0 || index >= size_) return nullptr;
  size_t b;
  int32_t off;
  locate(index, b, off);
  return &pool_[blocks_[b].ids[off]];
}

const ItemList::Item* ItemList::item_at(int32_t index) const {
  return const_cast<ItemList*>(this)->item_at(index);
}

bool ItemList::fits_at(int32_t index, std::string_view text) const {
  if (index > 0 && compare_items(item_at(index - 1)->text, text) > 0) return false;
  if (index < size_ && compare_items(text, item_at(index)->text) > 0) return false;
  return true;
}

uint32_t ItemList::make_item(std::string text) {
  uint32_t id;
  if (!free_.empty()) {
    id = free_.back();
    free_.pop_back();
    pool_[id] = Item{};
  } else {
    id = static_cast<uint32_t>(pool_.size());
    pool_.emplace_back();
  }
  pool_[id].text = std::move(text);
  return id;
}

int32_t ItemList::insert(int32_t index, std::string text) {
  index = std::clamp(index, 0, size_);
  if (sorted_ && !fits_at(index, text)) sorted_ = false;
  return place(index, std::move(text));
}

int32_t ItemList::place(int32_t index, std::string text) {
  ++version_;
  Key key = key_of(text);
  uint32_t id = make_item(std::move(text));
  if (blocks_.empty()) {
    blocks_.emplace_back();
    blocks_.back().ids.reserve(kBlockMax + 1);
    blocks_.back().keys.reserve(kBlockMax + 1);
  }
  size_t b;
  int32_t off;
  locate(index, b, off);
  if (b >= blocks_.size()) b = 0, off = 0;
  Block& block = blocks_[b];
  block.ids.insert(block.ids.begin() + off, id);
  block.keys.insert(block.keys.begin() + off, key);
  ++size_;
  if (block.ids.size() > kBlockMax) {
    Block tail;
    tail.ids.reserve(kBlockMax + 1);
    tail.keys.reserve(kBlockMax + 1);
    tail.ids.assign(block.ids.begin() + kBlockMax / 2, block.ids.end());
    tail.keys.assign(block.keys.begin() + kBlockMax / 2, block.keys.end());
    block.ids.resize(kBlockMax / 2);
    block.keys.resize(kBlockMax / 2);
    block.selcount = 0;
    for (uint32_t i : block.ids) block.selcount += pool_[i].sel;
    for (uint32_t i : tail.ids) tail.selcount += pool_[i].sel;
    blocks_.insert(blocks_.begin() + b + 1, std::move(tail));
    rebuild();
  } else if (fen_.size() != blocks_.size() + 1) {
    rebuild();
  } else {
    fen_add(b, 1);
    last_keys_[b] = block.keys.back();
  }
  return index;
}

int32_t ItemList::insert_sorted(std::string text, bool descending) {
  if (descending) {
    // Before the first item that sorts below it; only a list built this way stays searchable fast.
    int32_t index = 0;
    while (index < size_ && compare_items(item_at(index)->text, text) >= 0) ++index;
    sorted_ = sorted_ && size_ == 0;
    return insert(index, std::move(text));
  }
  int32_t index;
  if (sorted_) {
    int32_t at = (hint_version_ == version_ && hint_text_ == text) ? hint_at_ : upper_bound_items(text);
    return place(at, std::move(text));
  } else {
    // An unsorted list gets the item after the last one that does not sort after it.
    index = size_;
    while (index > 0 && compare_items(item_at(index - 1)->text, text) > 0) --index;
  }
  return insert(index, std::move(text));
}

bool ItemList::erase(int32_t index) {
  if (index < 0 || index >= size_) return false;
  ++version_;
  size_t b;
  int32_t off;
  locate(index, b, off);
  Block& block = blocks_[b];
  uint32_t id = block.ids[off];
  if (pool_[id].sel) {
    --block.selcount;
    --selected_;
  }
  pool_[id] = Item{};
  free_.push_back(id);
  block.ids.erase(block.ids.begin() + off);
  block.keys.erase(block.keys.begin() + off);
  --size_;
  if (block.ids.empty()) {
    blocks_.erase(blocks_.begin() + b);
    rebuild();
  } else {
    fen_add(b, -1);
    last_keys_[b] = block.keys.back();
  }
  if (size_ == 0) sorted_ = true;
  return true;
}

void ItemList::clear() {
  ++version_;
  pool_.clear();
  pool_.shrink_to_fit();
  free_.clear();
  blocks_.clear();
  blocks_.shrink_to_fit();
  fen_.assign(1, 0);
  last_keys_.clear();
  size_ = 0;
  selected_ = 0;
  sorted_ = true;
}

const std::string* ItemList::text(int32_t index) const {
  const Item* it = item_at(index);
  return it ? &it->text : nullptr;
}

bool ItemList::set_text(int32_t index, std::string text) {
  if (index < 0 || index >= size_) return false;
  ++version_;
  size_t b;
  int32_t off;
  locate(index, b, off);
  Block& block = blocks_[b];
  Item& it = pool_[block.ids[off]];
  block.keys[off] = key_of(text);
  it.text = std::move(text);
  last_keys_[b] = block.keys.back();
  if (sorted_) {
    bool ok = (index == 0 || compare_items(item_at(index - 1)->text, it.text) <= 0) &&
              (index + 1 >= size_ || compare_items(it.text, item_at(index + 1)->text) <= 0);
    if (!ok) sorted_ = false;
  }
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
  size_t b;
  int32_t off;
  locate(index, b, off);
  Item& it = pool_[blocks_[b].ids[off]];
  if (it.sel == on) return false;
  it.sel = on;
  int32_t delta = on ? 1 : -1;
  blocks_[b].selcount += delta;
  selected_ += delta;
  return true;
}

int32_t ItemList::set_all_selected(bool on) {
  int32_t changed = on ? size_ - selected_ : selected_;
  for (Block& block : blocks_) {
    if (!on && block.selcount == 0) continue;
    for (uint32_t id : block.ids) pool_[id].sel = on;
    block.selcount = on ? static_cast<int32_t>(block.ids.size()) : 0;
  }
  selected_ = on ? size_ : 0;
  return changed;
}

int32_t ItemList::next_selected(int32_t after) const {
  int32_t from = after + 1;
  if (from < 0) from = 0;
  if (from >= size_ || selected_ == 0) return -1;
  size_t b;
  int32_t off;
  locate(from, b, off);
  int32_t base = prefix(b);
  for (; b < blocks_.size(); ++b, off = 0) {
    const Block& block = blocks_[b];
    if (block.selcount > 0) {
      for (size_t i = off; i < block.ids.size(); ++i)
        if (pool_[block.ids[i]].sel) return base + static_cast<int32_t>(i);
    }
    base += static_cast<int32_t>(block.ids.size());
  }
  return -1;
}

int32_t ItemList::lower_bound_nocase(std::string_view key) const {
  Key k = key_of(key);
  // The first block whose last item is not below the key, then inside it.
  size_t lo = 0, hi = blocks_.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (compare_item(last_keys_[mid], blocks_[mid].ids.back(), k, key) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo == blocks_.size()) return size_;
  const Block& block = blocks_[lo];
  size_t a = 0, z = block.ids.size();
  while (a < z) {
    size_t m = (a + z) / 2;
    if (compare_item(block.keys[m], block.ids[m], k, key) < 0) a = m + 1;
    else z = m;
  }
  return prefix(lo) + static_cast<int32_t>(a);
}

int32_t ItemList::upper_bound_items(std::string_view key) const {
  Key k = key_of(key);
  auto not_above = [&](const Key& xk, uint32_t id) {
    int c = compare_item(xk, id, k, key);
    if (c != 0) return c < 0;
    return pool_[id].text.compare(key) <= 0;
  };
  size_t lo = 0, hi = blocks_.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (not_above(last_keys_[mid], blocks_[mid].ids.back())) lo = mid + 1;
    else hi = mid;
  }
  if (lo == blocks_.size()) return size_;
  const Block& block = blocks_[lo];
  size_t a = 0, z = block.ids.size();
  while (a < z) {
    size_t m = (a + z) / 2;
    if (not_above(block.keys[m], block.ids[m])) a = m + 1;
    else z = m;
  }
  return prefix(lo) + static_cast<int32_t>(a);
}

int32_t ItemList::search(std::string_view text, ULONG flags, int32_t start) const {
  int32_t count = size_;
  if (count == 0) return -1;
  if (start < -1 || start >= count) start = -1;
  bool exact_nocase = (flags & (LSS_SUBSTRING | LSS_PREFIX | LSS_CASESENSITIVE)) == 0;
  bool prefix_nocase = (flags & LSS_PREFIX) && !(flags & (LSS_SUBSTRING | LSS_CASESENSITIVE));
  if (sorted_ && (exact_nocase || prefix_nocase)) {
    // Matches form one run in a sorted list: take the first after `start`, else wrap to the run's head.
    int32_t first = lower_bound_nocase(text);
    if (first >= count) return -1;
    if (exact_nocase) {
      // The folded key settles most misses without touching the item's text.
      size_t b;
      int32_t off;
      locate(first, b, off);
      Key k = key_of(text);
      const Key& found = blocks_[b].keys[off];
      if (found.hi != k.hi || found.lo != k.lo) {
        // No item equals it, case ignored: this is also where it sorts in.
        hint_text_.assign(text);
        hint_at_ = first;
        hint_version_ = version_;
        return -1;
      }
    }
    if (!matches(item_at(first)->text, text, flags)) return -1;
    int32_t candidate = std::max(first, start + 1);
    if (candidate < count && matches(item_at(candidate)->text, text, flags)) return candidate;
    return first;
  }
  // Unsorted lists and the other kinds of search look at every item, in order from `start`.
  int32_t index = 0;
  int32_t wrapped_hit = -1;
  for (const Block& block : blocks_) {
    for (uint32_t id : block.ids) {
      if (matches(pool_[id].text, text, flags)) {
        if (index > start) return index;
        if (wrapped_hit < 0) wrapped_hit = index;
      }
      ++index;
    }
  }
  return wrapped_hit;
}

}  // namespace pm
