// Text editing shared by the entry field and the combo box's field. Runs under the core lock on
// the control's state; the caller sends the notifications afterwards.
#pragma once

#include <string>

#include "pm/internal.h"

namespace pm {

struct EditOutcome {
  bool handled = false;
  bool changed = false;  // the text changed
  MRESULT result = nullptr;
};

// Cells the field shows, so that the cursor is kept in view.
int field_width_locked(const Window& w);
void edit_set_text(EntryState& e, std::string& text, std::string_view new_text, int width);
// EM_ messages and WM_SETWINDOWPARAMS.
// The messages a text field answers through edit_message, in an entry field and a combo box alike.
bool is_edit_message(ULONG msg);
EditOutcome edit_message(EntryState& e, std::string& text, ULONG msg, MPARAM mp1, MPARAM mp2, int width);
// Typing and cursor keys.
EditOutcome edit_key(EntryState& e, std::string& text, USHORT flags, USHORT vk, char32_t ch, int width);
void edit_click(EntryState& e, const std::string& text, LONG x_px, int width);

}  // namespace pm
