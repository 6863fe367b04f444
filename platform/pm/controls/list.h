// List messages shared by the list box and the combo box's list. Runs under the core lock on the
// control's state; the caller sends the notifications afterwards.
#pragma once

#include "pm/internal.h"

namespace pm {

struct ListOutcome {
  bool handled = false;
  bool selection_changed = false;
  MRESULT result = nullptr;
};

// Indexes travel as 32-bit values; the 16-bit forms of the LIT_ codes are understood as well
// where they cannot name an existing item.
int32_t decode_list_index(MPARAM mp, int32_t count);
ListOutcome list_message(ListState& s, bool multiple, int rows, ULONG msg, MPARAM mp1, MPARAM mp2);
void list_scroll_into_view(ListState& s, int32_t index, int rows);
// The item under a cell row of the list area, or -1.
int32_t list_item_at(const ListState& s, int rows, int row_in_list);

}  // namespace pm
