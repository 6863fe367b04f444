// The items of a list box: positional insert and delete, selection walks and the case-ignoring
// exact search all in O(log n), so that a directory of a million names lists as fast per entry
// as one of a hundred.
#pragma once

#include <cstdint>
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
  int32_t size() const { return root_ < 0 ? 0 : nodes_[root_].size; }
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
  int32_t selected_count() const { return root_ < 0 ? 0 : nodes_[root_].selcount; }
  // The first selected index after `after` (-1: from the start), or -1.
  int32_t next_selected(int32_t after) const;

  // LSS_ flags; the search starts after `start` (-1: at the first item) and wraps; -1 when none.
  int32_t search(std::string_view text, ULONG flags, int32_t start) const;
  bool sorted() const { return sorted_; }

 private:
  struct Node {
    std::string text;
    ULONG_PTR handle = 0;
    int32_t left = -1, right = -1;
    uint32_t prio = 0;
    int32_t size = 1;
    int32_t selcount = 0;
    bool sel = false;
  };
  int32_t make_node(std::string text);
  void free_node(int32_t n);
  void update(int32_t n);
  int32_t merge(int32_t a, int32_t b);
  void split(int32_t t, int32_t k, int32_t& a, int32_t& b);  // a: the first k items
  int32_t node_at(int32_t index) const;
  int32_t lower_bound_nocase(std::string_view key) const;   // first item not below key, case ignored
  int32_t upper_bound_items(std::string_view key) const;    // first item above key
  int32_t lower_bound_items(std::string_view key) const;    // first item not below key
  void recompute_path(int32_t index);
  int32_t clear_selection(int32_t n);
  bool fits_at(int32_t index, std::string_view text) const;  // keeps the ascending order

  std::vector<Node> nodes_;
  std::vector<int32_t> free_;
  int32_t root_ = -1;
  uint32_t seed_ = 0x9E3779B9u;
  bool sorted_ = true;
};

}  // namespace pm
