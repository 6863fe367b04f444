#include "pm/controls/item_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "pl/win.h"

namespace pm {
namespace {

constexpr int32_t kBlockMax = 512;  // a full block splits in two halves
constexpr size_t kKeyBytes = 16;
// A block slot: room for one item more than a full block (it splits right after), keys then ids.
constexpr size_t kSlotBytes = ((kBlockMax + 1) * (kKeyBytes + sizeof(uint32_t)) + 63) / 64 * 64;
constexpr size_t kChunkSlotsMax = 64;
constexpr size_t kSummitStride = 16;  // blocks per summit key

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

inline std::string_view ItemList::text_of(uint32_t id) const {
  const Item& it = pool_[id];
  return std::string_view(arena_.data() + it.text_at, it.text_len);
}

// Compares an item with a key; the item's text is fetched only when the keys cannot tell, so
// that a search through the blocks' last keys never touches the blocks themselves.
template <class TextFn>
inline int ItemList::compare_item(const Key& item_key, TextFn item_text, const Key& k, std::string_view key) {
  if (item_key.hi != k.hi) return item_key.hi < k.hi ? -1 : 1;
  if (item_key.lo != k.lo) return item_key.lo < k.lo ? -1 : 1;
  return compare_nocase(item_key, item_text(), k, key);
}

inline int32_t ItemList::prefix(size_t block) const {
  int32_t sum = 0;
  for (size_t i = block; i > 0; i -= i & (~i + 1)) sum += fen_[i];
  return sum;
}

inline void ItemList::fen_add(size_t block, int32_t delta) {
  for (size_t i = block + 1; i < fen_.size(); i += i & (~i + 1)) fen_[i] += delta;
}

// From the block sizes and last keys alone: a split or a vanished block never reads the other
// blocks' items.
void ItemList::rebuild() {
  fen_.assign(blocks_.size() + 1, 0);
  for (size_t b = 0; b < blocks_.size(); ++b) {
    fen_[b + 1] += static_cast<int32_t>(blocks_[b].count);
    size_t parent = (b + 1) + ((b + 1) & (~(b + 1) + 1));
    if (parent < fen_.size()) fen_[parent] += fen_[b + 1];
  }
  summit_.clear();
  for (size_t b = kSummitStride - 1; b < last_keys_.size(); b += kSummitStride) summit_.push_back(last_keys_[b]);
}

inline void ItemList::set_last_key(size_t b) {
  const Block& block = blocks_[b];
  last_keys_[b] = block.keys[block.count - 1];
  if (b % kSummitStride == kSummitStride - 1) summit_[b / kSummitStride] = last_keys_[b];
}

inline void ItemList::locate(int32_t index, size_t& block, int32_t& offset) const {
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
    offset = static_cast<int32_t>(blocks_[block].count);
  }
}

inline ItemList::Item* ItemList::item_at(int32_t index) {
  if (index < 0 || index >= size_) return nullptr;
  size_t b;
  int32_t off;
  locate(index, b, off);
  return &pool_[blocks_[b].ids[off]];
}

inline const ItemList::Item* ItemList::item_at(int32_t index) const {
  return const_cast<ItemList*>(this)->item_at(index);
}

bool ItemList::fits_at(int32_t index, std::string_view text) const {
  if (index > 0 && compare_items(*this->text(index - 1), text) > 0) return false;
  if (index < size_ && compare_items(text, *this->text(index)) > 0) return false;
  return true;
}

void ItemList::ChunkFree::operator()(char* chunk) const noexcept { std::free(chunk); }

ItemList::Block ItemList::new_block() {
  if (free_slots_.empty()) {
    // Chunks double from one slot, so that a dialog's short list costs little.
    size_t slots = std::min(kChunkSlotsMax, size_t{1} << std::min<size_t>(chunks_.size(), 16));
    char* chunk = static_cast<char*>(std::aligned_alloc(64, slots * kSlotBytes));
    if (!chunk) throw std::bad_alloc();
    chunks_.emplace_back(chunk);
    for (size_t i = slots; i-- > 0;) free_slots_.push_back(chunk + i * kSlotBytes);
  }
  char* slot = free_slots_.back();
  free_slots_.pop_back();
  Block block;
  static_assert(sizeof(Key) == kKeyBytes);
  block.keys = reinterpret_cast<Key*>(slot);
  block.ids = reinterpret_cast<uint32_t*>(block.keys + kBlockMax + 1);
  return block;
}

void ItemList::free_block(const Block& block) { free_slots_.push_back(reinterpret_cast<char*>(block.keys)); }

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
  for (const Block& block : blocks_) {
    for (uint32_t id : block.id_list()) {
      Item& it = pool_[id];
      size_t at = fresh.size();
      fresh.insert(fresh.end(), arena_.begin() + it.text_at, arena_.begin() + it.text_at + it.text_len);
      it.text_at = at;
    }
  }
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
  Place at{0, 0, index};
  if (!blocks_.empty()) locate(index, at.block, at.offset);
  return place_at(at, text);
}

int32_t ItemList::place_at(Place at, std::string_view text) {
  ++version_;
  Key key = key_of(text);
  uint32_t id = make_item(text);
  if (blocks_.empty()) {
    blocks_.push_back(new_block());
    last_keys_.assign(1, key);
    fen_.assign(2, 0);
    at = Place{};
  }
  size_t b = at.block;
  int32_t off = at.offset;
  int32_t index = at.index;
  Block& block = blocks_[b];
  std::memmove(block.ids + off + 1, block.ids + off, (block.count - off) * sizeof *block.ids);
  std::memmove(block.keys + off + 1, block.keys + off, (block.count - off) * sizeof *block.keys);
  block.ids[off] = id;
  block.keys[off] = key;
  ++block.count;
  ++size_;
  if (block.count > kBlockMax) {
    Block tail = new_block();
    constexpr int32_t kHalf = kBlockMax / 2;
    tail.count = block.count - kHalf;
    std::memcpy(tail.ids, block.ids + kHalf, tail.count * sizeof *tail.ids);
    std::memcpy(tail.keys, block.keys + kHalf, tail.count * sizeof *tail.keys);
    block.count = kHalf;
    if (block.selcount > 0) {  // only then are the items' own flags worth reading
      block.selcount = 0;
      for (uint32_t i : block.id_list()) block.selcount += pool_[i].sel;
      for (uint32_t i : tail.id_list()) tail.selcount += pool_[i].sel;
    }
    last_keys_[b] = block.keys[block.count - 1];
    last_keys_.insert(last_keys_.begin() + b + 1, tail.keys[tail.count - 1]);  // summit rebuilt below
    blocks_.insert(blocks_.begin() + b + 1, std::move(tail));
    rebuild();
  } else {
    fen_add(b, 1);
    set_last_key(b);
  }
  return index;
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
  Item gone = pool_[id];
  pool_[id] = Item{};
  free_.push_back(id);
  std::memmove(block.ids + off, block.ids + off + 1, (block.count - off - 1) * sizeof *block.ids);
  std::memmove(block.keys + off, block.keys + off + 1, (block.count - off - 1) * sizeof *block.keys);
  --block.count;
  --size_;
  if (block.count == 0) {
    free_block(block);
    blocks_.erase(blocks_.begin() + b);
    last_keys_.erase(last_keys_.begin() + b);
    rebuild();
  } else {
    fen_add(b, -1);
    set_last_key(b);
  }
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
  blocks_.clear();
  blocks_.shrink_to_fit();
  free_slots_.clear();
  chunks_.clear();
  fen_.assign(1, 0);
  last_keys_.clear();
  summit_.clear();
  size_ = 0;
  selected_ = 0;
  sorted_ = true;
}

std::optional<std::string_view> ItemList::text(int32_t index) const {
  if (index < 0 || index >= size_) return std::nullopt;
  size_t b;
  int32_t off;
  locate(index, b, off);
  return text_of(blocks_[b].ids[off]);
}

bool ItemList::set_text(int32_t index, std::string_view text) {
  if (index < 0 || index >= size_) return false;
  ++version_;
  size_t b;
  int32_t off;
  locate(index, b, off);
  Block& block = blocks_[b];
  Item& it = pool_[block.ids[off]];
  block.keys[off] = key_of(text);
  Item old = it;
  store_text(it, text);
  set_last_key(b);
  if (sorted_) {
    text = text_of(block.ids[off]);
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
    for (uint32_t id : block.id_list()) pool_[id].sel = on;
    block.selcount = on ? static_cast<int32_t>(block.count) : 0;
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
      for (int32_t i = off; i < block.count; ++i)
        if (pool_[block.ids[i]].sel) return base + static_cast<int32_t>(i);
    }
    base += static_cast<int32_t>(block.count);
  }
  return -1;
}

inline std::string_view ItemList::last_text(size_t block) const {
  const Block& b = blocks_[block];
  return text_of(b.ids[b.count - 1]);
}

// The first block whose last item is not `before` the place sought: first among the summit keys
// (few enough to stay in the nearest cache), then among the blocks of that stretch.
template <class Before>
inline size_t ItemList::first_block(Before before) const {
  size_t lo = 0, hi = summit_.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    size_t b = mid * kSummitStride + kSummitStride - 1;
    if (before(summit_[mid], [&] { return last_text(b); })) lo = mid + 1;
    else hi = mid;
  }
  lo *= kSummitStride;
  hi = std::min(lo + kSummitStride, blocks_.size());
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (before(last_keys_[mid], [&] { return last_text(mid); })) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

ItemList::Place ItemList::lower_bound_nocase(std::string_view key) const {
  Key k = key_of(key);
  auto below = [&](const Key& item_key, auto item_text) { return compare_item(item_key, item_text, k, key) < 0; };
  size_t b = first_block(below);
  if (b == blocks_.size()) return end_place();
  const Block& block = blocks_[b];
  const Key* keys = block.keys;
  int32_t a = 0, z = block.count;
  while (a < z) {
    int32_t m = (a + z) / 2;
    // The four places the step after next may look at are fetched now: a large list's block is
    // seldom in the cache, and misses in flight together cost little more than one.
    int32_t l = (a + m) / 2, r = (m + 1 + z) / 2;
    __builtin_prefetch(keys + (a + l) / 2);
    __builtin_prefetch(keys + (l + 1 + m) / 2);
    __builtin_prefetch(keys + (m + 1 + r) / 2);
    __builtin_prefetch(keys + (r + 1 + z) / 2);
    if (below(keys[m], [&] { return text_of(block.ids[m]); })) a = m + 1;
    else z = m;
  }
  return Place{b, a, prefix(b) + a};
}

ItemList::Place ItemList::upper_bound_items(std::string_view key) const {
  Key k = key_of(key);
  auto not_above = [&](const Key& item_key, auto item_text) {
    int c = compare_item(item_key, item_text, k, key);
    if (c != 0) return c < 0;
    return item_text().compare(key) <= 0;
  };
  size_t b = first_block(not_above);
  if (b == blocks_.size()) return end_place();
  const Block& block = blocks_[b];
  size_t a = 0, z = block.count;
  while (a < z) {
    size_t m = (a + z) / 2;
    if (not_above(block.keys[m], [&] { return text_of(block.ids[m]); })) a = m + 1;
    else z = m;
  }
  return Place{b, static_cast<int32_t>(a), prefix(b) + static_cast<int32_t>(a)};
}

ItemList::Place ItemList::end_place() const {
  if (blocks_.empty()) return Place{};
  return Place{blocks_.size() - 1, blocks_.back().count, size_};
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
      Key k = key_of(text);
      const Block* block = first < count ? &blocks_[at.block] : nullptr;
      if (!block || block->keys[at.offset].hi != k.hi || block->keys[at.offset].lo != k.lo) {
        // No item equals it, case ignored: this is also where it sorts in. The insert that
        // usually follows shifts the block's tail from its end, so that end is fetched now.
        hint_text_.assign(text);
        hint_ = at;
        hint_version_ = version_;
        if (block) {
          __builtin_prefetch(block->ids + block->count, 1);
          __builtin_prefetch(block->ids + at.offset, 1);
          __builtin_prefetch(block->keys + block->count, 1);
        }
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
  for (const Block& block : blocks_) {
    for (uint32_t id : block.id_list()) {
      if (matches(text_of(id), text, flags)) {
        if (index > start) return index;
        if (wrapped_hit < 0) wrapped_hit = index;
      }
      ++index;
    }
  }
  return wrapped_hit;
}

}  // namespace pm
