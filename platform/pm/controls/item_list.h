// The items of a list box: positional insert and delete, selection walks and the case-ignoring
// exact search all in O(log n), so that a directory of a million names lists as fast per entry
// as one of a hundred.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pl/types.h"

namespace pm {

// Case-ignoring order of list texts (ASCII letters folded), ties broken by the bytes.
int compare_nocase(std::string_view a, std::string_view b);
int compare_items(std::string_view a, std::string_view b);

class ItemList {
 public:
  int32_t size() const { return size_; }
  // index in [0, size]; answer: the index given
  int32_t insert(int32_t index, std::string_view text);
  // After every item that does not sort after it (ascending) or before it (descending).
  int32_t insert_sorted(std::string_view text, bool descending);
  bool erase(int32_t index);
  void clear();

  // None for an index outside the list; the text stays valid until the list next changes.
  std::optional<std::string_view> text(int32_t index) const;
  bool set_text(int32_t index, std::string_view text);
  bool handle(int32_t index, ULONG_PTR& out) const;
  bool set_handle(int32_t index, ULONG_PTR handle);
  bool selected(int32_t index) const;
  // Answer: whether the state changed.
  bool set_selected(int32_t index, bool on);
  // Answer: how many items changed.
  int32_t set_all_selected(bool on);
  int32_t selected_count() const { return selected_; }
  // The first selected index after `after` (-1: from the start), or -1.
  int32_t next_selected(int32_t after) const;

  // LSS_ flags; the search starts after `start` (-1: at the first item) and wraps; -1 when none.
  int32_t search(std::string_view text, ULONG flags, int32_t start) const;
  bool sorted() const { return sorted_; }

 private:
  // Items live in blocks of consecutive indexes; a Fenwick tree over the block sizes turns an index
  // into its block in O(log n), and each block's last key (and every 16th of those, in a summit
  // small enough to stay cached) lets a sorted search pick its block before it reads one.
  struct Key {
    uint64_t hi = 0, lo = 0;  // the first 16 bytes, letters folded, for comparisons without the text
  };
  struct Item {  // kept in a pool; blocks hold pool slots, so moving them shifts 20 bytes an item
    uint64_t text_at = 0;  // in the text arena
    uint32_t text_len = 0;
    bool sel = false;
    ULONG_PTR handle = 0;
  };
  struct Block {  // one slot of the block store: the keys and pool ids of consecutive items
    Key* keys = nullptr;
    uint32_t* ids = nullptr;
    int32_t count = 0;
    int32_t selcount = 0;
    std::span<const uint32_t> id_list() const { return {ids, static_cast<size_t>(count)}; }
  };
  struct ChunkFree {
    void operator()(char* chunk) const noexcept;
  };
  static Key key_of(std::string_view text);
  static int compare_nocase(const Key& ka, std::string_view a, const Key& kb, std::string_view b);
  struct Place {  // an index and where it lies: block, offset in the block
    size_t block = 0;
    int32_t offset = 0;
    int32_t index = 0;
  };
  // The item's key against k; item_text() is called only on equal keys.
  template <class TextFn>
  static int compare_item(const Key& item_key, TextFn item_text, const Key& k, std::string_view key);
  std::string_view text_of(uint32_t id) const;
  std::string_view last_text(size_t block) const;
  template <class Before>
  size_t first_block(Before before) const;
  void set_last_key(size_t block);
  void locate(int32_t index, size_t& block, int32_t& offset) const;  // index in [0, size]
  int32_t prefix(size_t block) const;                                // items before the block
  void fen_add(size_t block, int32_t delta);
  void rebuild();
  Item* item_at(int32_t index);
  const Item* item_at(int32_t index) const;
  Place lower_bound_nocase(std::string_view key) const;  // first item not below key, case ignored
  Place upper_bound_items(std::string_view key) const;   // first item above key
  Place end_place() const;
  bool fits_at(int32_t index, std::string_view text) const;  // keeps the ascending order

  Block new_block();
  void free_block(const Block& block);
  void store_text(Item& item, std::string_view text);  // appends to the arena
  void drop_text(const Item& item);                     // its bytes become garbage
  void compact_texts();
  uint32_t make_item(std::string_view text);
  int32_t place(int32_t index, std::string_view text);  // inserts without looking at the order
  int32_t place_at(Place at, std::string_view text);
  // Texts live end to end in one arena and items are offsets into it: a million names cost no
  // million allocations, and their bytes lie together.
  std::vector<char> arena_;
  size_t garbage_ = 0;  // arena bytes of deleted or replaced texts
  std::vector<Item> pool_;
  std::vector<uint32_t> free_;
  std::vector<Block> blocks_;
  // Block slots come from chunks of many: a block is two fixed arrays, not two vectors of its own,
  // and the blocks' table moves as plain bytes when a block splits.
  std::vector<std::unique_ptr<char, ChunkFree>> chunks_;
  std::vector<char*> free_slots_;
  std::vector<int32_t> fen_;  // 1-based Fenwick tree of block sizes
  std::vector<Key> last_keys_;
  std::vector<Key> summit_;  // the last key of every 16th block: the first step of a search
  int32_t size_ = 0;
  // Where the last fruitless exact search would have found its text: listing a directory
  // searches for each name and then inserts it, and the insert starts from here.
  mutable std::string hint_text_;
  mutable Place hint_;
  mutable uint64_t hint_version_ = 0;
  uint64_t version_ = 1;
  int32_t selected_ = 0;
  bool sorted_ = true;
};

}  // namespace pm
