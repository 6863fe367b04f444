// How each part of a dialog looks: one attribute per role, in colour or for a monochrome terminal.
#pragma once

#include <array>
#include <cstdint>

#include "tty/cell_grid.h"

namespace tty {

enum class Role : uint8_t {
  Desktop, Window, Border, BorderActive, TitleActive, TitleInactive,
  Text, TextDisabled, Focus, Icon,
  Button, ButtonFocused, ButtonDisabled,
  Field, FieldReadOnly, FieldSelection,
  List, ListSelected, ScrollBar,
  Menu, MenuSelected, MenuDisabled,
  Count
};

struct Theme {
  bool colour = true;
  std::array<Attr, static_cast<size_t>(Role::Count)> attrs{};
  Attr operator[](Role r) const { return attrs[static_cast<size_t>(r)]; }
  Attr& operator[](Role r) { return attrs[static_cast<size_t>(r)]; }
  Attr mnemonic(Attr base) const;  // the marked letter of a "~" label on `base`
  Attr cursor_row(Attr base) const; // a list's focus cursor on `base`
};

Theme colour_theme();
Theme mono_theme();

// The terminal colour nearest to a 0x00RRGGBB presentation colour.
uint8_t nearest_colour(uint32_t rgb) noexcept;

}  // namespace tty
