// The items of a list box: positional insert and delete, selection walks and the case-ignoring
// exact search all in O(log n), so that a directory of a million names lists as fast per entry
// as one of a hundred.
#pragma once

#include <cstdint>
#include <deque>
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
  int32_t insert(int32_t index, std::string text);
  // After every item that does not sort after it (ascending) or before it (descending).
  int32_t insert_sorted(std::string text, bool descending);
  bool erase(int32_t index);
  void clear();

  const std::string* text(int32_t index) const;
  bool set_text(int32_t index, std::string text);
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
  // into its block in O(log n), and each block's last key lets a sorted search pick its block first.
  struct Key {
    uint64_t hi = 0, lo = 0;  // the first 16 bytes, letters folded, for comparisons without the text
  };
  struct Item {  // kept in a pool; blocks hold pool slots, so moving them shifts 20 bytes an item
    std::string text;
    ULONG_PTR handle = 0;
    bool sel = false;
  };
  struct Block {
    std::vector<uint32_t> ids;
    std::vector<Key> keys;
    int32_t selcount = 0;
  };
  static Key key_of(std::string_view text);
  static int compare_nocase(const Key& ka, std::string_view a, const Key& kb, std::string_view b);
  int compare_item(const Key& item_key, uint32_t id, const Key& k, std::string_view key) const;
  void locate(int32_t index, size_t& block, int32_t& offset) const;  // index in [0, size]
  int32_t prefix(size_t block) const;                                // items before the block
  void fen_add(size_t block, int32_t delta);
  void rebuild();
  Item* item_at(int32_t index);
  const Item* item_at(int32_t index) const;
  int32_t lower_bound_nocase(std::string_view key) const;  // first item not below key, case ignored
  int32_t upper_bound_items(std::string_view key) const;   // first item above key
  bool fits_at(int32_t index, std::string_view text) const;  // keeps the ascending order

  uint32_t make_item(std::string text);
  int32_t place(int32_t index, std::string text);  // inserts without looking at the order
  std::deque<Item> pool_;  // never moves its items as it grows
  std::vector<uint32_t> free_;
  std::vector<Block> blocks_;
  std::vector<int32_t> fen_;  // 1-based Fenwick tree of block sizes
  std::vector<Key> last_keys_;
  int32_t size_ = 0;
  // Where the last fruitless exact search would have found its text: listing a directory
  // searches for each name and then inserts it, and the insert starts from here.
  mutable std::string hint_text_;
  mutable int32_t hint_at_ = -1;
  mutable uint64_t hint_version_ = 0;
  uint64_t version_ = 1;
  int32_t selected_ = 0;
  bool sorted_ = true;
};

}  // namespace pm
