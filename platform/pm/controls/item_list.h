// The items of a list box: positional insert and delete, selection walks and the case-ignoring
// exact search all in O(log n), so that a directory of a million names lists as fast per entry
// as one of a hundred.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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
  // Items live in a two-level tree: leaves of up to kLeafMax consecutive items (their folded keys
  // and pool ids, one small stretch of memory a search reads a few lines of), grouped in order
  // under inner nodes that hold each leaf's last key, size and selection count. The inner nodes'
  // last keys lie in one short array, and a Fenwick tree over their sizes turns an index into its
  // inner node in O(log n). A full leaf splits inside its inner node, so a split shifts at most
  // kInnerMax entries, and only the rarer split of an inner node touches the top arrays.
  static constexpr int32_t kLeafMax = 64;
  static constexpr int32_t kInnerMax = 64;
  struct Key {
    uint64_t hi = 0, lo = 0;  // the first 16 bytes, letters folded, for comparisons without the text
  };
  struct Item {  // kept in a pool; leaves hold pool slots, so moving them shifts 20 bytes an item
    uint64_t text_at = 0;  // in the text arena
    uint32_t text_len = 0;
    bool sel = false;
    ULONG_PTR handle = 0;
  };
  struct alignas(64) Leaf {  // its size is kept by its inner node
    Key keys[kLeafMax];
    uint32_t ids[kLeafMax];
  };
  struct Kid {  // a leaf as its inner node knows it: what the search ends on gives the rest in the same line
    Key last;  // the leaf's last key
    Leaf* leaf;
    int32_t count;
    int32_t sels;  // selected items
  };
  struct Inner {
    int32_t n = 0;         // leaves
    int32_t total = 0;     // items in its leaves
    int32_t selected = 0;  // selected items in its leaves
    Kid kids[kInnerMax];
  };
  struct Place {  // an index and where it lies: inner node, leaf in it, offset in the leaf
    size_t inner = 0;
    int32_t leaf = 0;
    int32_t offset = 0;
    int32_t index = 0;
  };
  static Key key_of(std::string_view text);
  static int compare_nocase(const Key& ka, std::string_view a, const Key& kb, std::string_view b);
  // The item's key against k; item_text() is called only on equal keys.
  template <class TextFn>
  static int compare_item(const Key& item_key, TextFn item_text, const Key& k, std::string_view key);
  std::string_view text_of(uint32_t id) const;
  std::string_view last_text(const Inner& inner, int32_t leaf) const;
  static bool below(const Key& a, const Key& b);
  static const Key& key_in(const Key& key);
  static const Key& key_in(const Kid& kid);
  template <class T>
  static size_t first_not_below(const T* keys, size_t n, const Key& k);
  bool key_at(const Place& at, const Key& k) const;  // whether the item at `at` has key k
  template <class Before>
  Place find(Before before) const;   // the first item not `before` the place sought
  Place find_key(const Key& k) const;  // the first item whose key is not below k
  int32_t index_of(size_t inner, int32_t leaf, int32_t offset) const;
  void set_last_key(size_t inner, int32_t leaf);
  Place locate(int32_t index) const;  // index in [0, size], the list not empty
  int32_t prefix(size_t inner) const;  // items before the inner node
  void fen_add(size_t inner, int32_t delta);
  void rebuild_top();
  Item* item_at(int32_t index);
  const Item* item_at(int32_t index) const;
  Place lower_bound_nocase(std::string_view key) const;  // first item not below key, case ignored
  Place upper_bound_items(std::string_view key) const;   // first item above key
  Place end_place() const;
  bool fits_at(int32_t index, std::string_view text) const;  // keeps the ascending order
  template <class Fn>
  void for_each_leaf(Fn fn) const;  // fn(inner, leaf index) in list order

  Leaf* new_leaf();
  void free_leaf(Leaf* leaf) { free_leaves_.push_back(leaf); }
  void split_leaf(Place& at);  // the leaf at `at` is full; `at` follows its item
  void split_inner(size_t inner);
  void drop_leaf(size_t inner, int32_t leaf);  // an emptied or merged leaf
  void merge_leaves(size_t inner, int32_t left);
  void merge_inners(size_t left);
  void shrink_after_erase(size_t inner, int32_t leaf);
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
  std::vector<std::unique_ptr<Inner>> inners_;
  std::vector<Key> top_last_;  // each inner node's last key: the first step of a search
  std::vector<int32_t> fen_;   // 1-based Fenwick tree of the inner nodes' sizes
  // Leaves come from chunks of many, so that a million names cost thousands of allocations, not
  // tens of thousands.
  std::vector<std::unique_ptr<Leaf[]>> chunks_;
  std::vector<Leaf*> free_leaves_;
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
