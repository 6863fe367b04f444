/*
 * Builds the two themes and derives attributes from them: colour_theme sets a foreground and
 * background for every role, while mono_theme sets only the roles that need telling apart and
 * leaves the rest at the Attr default. mnemonic and cursor_row add emphasis to a role's attribute,
 * and nearest_colour maps a 24-bit colour to a terminal colour by least squared distance.
 */
#include "tty/theme.h"

#include <climits>

namespace tty {

namespace {
Attr a(uint8_t fg, uint8_t bg, uint8_t flags = 0) { return Attr{fg, bg, flags}; }
}  // namespace

// Always underlined. In colour the two tests exclude each other: on a blue or red background the
// letter turns bright yellow, on any other it turns red; a mono theme keeps base's colours.
Attr Theme::mnemonic(Attr base) const {
  base.flags |= kUnderline;
  if (colour && base.bg != kRed && base.bg != kBlue) base.fg = kRed;
  if (colour && (base.bg == kBlue || base.bg == kRed)) base.fg = kBrightYellow;
  return base;
}

// Only flags are added, so base's colours stay in both themes.
Attr Theme::cursor_row(Attr base) const {
  base.flags |= kUnderline | kBold;
  return base;
}

Theme colour_theme() {
  Theme t;
  t.colour = true;
  t[Role::Desktop] = a(kDefaultColour, kDefaultColour);
  t[Role::Window] = a(kBlack, kWhite);
  t[Role::Border] = a(kBlack, kWhite);
  t[Role::BorderActive] = a(kBlue, kWhite, kBold);
  t[Role::TitleActive] = a(kBrightWhite, kBlue, kBold);
  t[Role::TitleInactive] = a(kWhite, kGrey);
  t[Role::Text] = a(kBlack, kWhite);
  t[Role::TextDisabled] = a(kGrey, kWhite);
  t[Role::Focus] = a(kBlack, kCyan);
  t[Role::Icon] = a(kBrightWhite, kRed, kBold);
  t[Role::Button] = a(kBlack, kCyan);
  t[Role::ButtonFocused] = a(kBrightWhite, kBlue, kBold);
  t[Role::ButtonDisabled] = a(kGrey, kCyan);
  t[Role::Field] = a(kBlack, kCyan);
  t[Role::FieldReadOnly] = a(kBlue, kWhite);
  t[Role::FieldSelection] = a(kBrightWhite, kBlue);
  t[Role::List] = a(kBlack, kCyan);
  t[Role::ListSelected] = a(kBrightWhite, kBlue);
  t[Role::ScrollBar] = a(kBlue, kCyan);
  t[Role::Menu] = a(kBlack, kCyan);
  t[Role::MenuSelected] = a(kBrightWhite, kBlue, kBold);
  t[Role::MenuDisabled] = a(kGrey, kCyan);
  return t;
}

// Without colour every distinction a user needs is made by reverse, bold, underline and dim.
Theme mono_theme() {
  Theme t;
  t.colour = false;
  t[Role::BorderActive] = a(kDefaultColour, kDefaultColour, kBold);
  t[Role::TitleActive] = a(kDefaultColour, kDefaultColour, kReverse | kBold);
  t[Role::TitleInactive] = a(kDefaultColour, kDefaultColour, kReverse);
  t[Role::TextDisabled] = a(kDefaultColour, kDefaultColour, kDim);
  t[Role::Focus] = a(kDefaultColour, kDefaultColour, kReverse);
  t[Role::Icon] = a(kDefaultColour, kDefaultColour, kBold);
  t[Role::ButtonFocused] = a(kDefaultColour, kDefaultColour, kReverse | kBold);
  t[Role::ButtonDisabled] = a(kDefaultColour, kDefaultColour, kDim);
  t[Role::Field] = a(kDefaultColour, kDefaultColour, kUnderline);
  t[Role::FieldSelection] = a(kDefaultColour, kDefaultColour, kReverse);
  t[Role::ListSelected] = a(kDefaultColour, kDefaultColour, kReverse);
  t[Role::MenuSelected] = a(kDefaultColour, kDefaultColour, kReverse);
  t[Role::MenuDisabled] = a(kDefaultColour, kDefaultColour, kDim);
  return t;
}

// Example: 0x0000C0 is 64 from 0x000080 in blue (4096 squared) and 63 from 0x0000FF (3969), so
// entry 12 wins and answers kBlue.
uint8_t nearest_colour(uint32_t rgb) noexcept {
  static constexpr uint32_t kPalette[16] = {
      0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
      0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  // The terminal's "blue" is what a program asking for pure blue means.
  static constexpr uint8_t kIndex[16] = {kBlack, kRed, kGreen, kYellow, kBlue, kMagenta, kCyan, kWhite,
                                         kGrey, kBrightRed, kBrightGreen, kBrightYellow, kBlue, kBrightMagenta,
                                         kBrightCyan, kBrightWhite};
  int best = 0;
  // The strict comparison keeps the lower index on a tie.
  long best_d = LONG_MAX;
  for (int i = 0; i < 16; ++i) {
    long dr = static_cast<long>((rgb >> 16) & 0xFF) - ((kPalette[i] >> 16) & 0xFF);
    long dg = static_cast<long>((rgb >> 8) & 0xFF) - ((kPalette[i] >> 8) & 0xFF);
    long db = static_cast<long>(rgb & 0xFF) - (kPalette[i] & 0xFF);
    long d = dr * dr + dg * dg + db * db;
    if (d < best_d) best_d = d, best = i;
  }
  return kIndex[best];
}

}  // namespace tty
