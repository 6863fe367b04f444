// Bytes from the terminal to keys and mouse events. The bytes are untrusted: unknown or
// malformed sequences are dropped whole, never passed on as keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pl/win.h"

namespace tty {

struct InputEvent {
  enum class Type { Key, Mouse, Suspend };
  Type type = Type::Key;
  // Key: the VK_ code (0 for a plain character), the character (0 for none) and the KC_ flags.
  ULONG vk = 0;
  char32_t ch = 0;
  ULONG kc = 0;
  // Mouse: button 0 left, 1 middle, 2 right, 3 none (a move), 4 wheel up, 5 wheel down; cell 0-based.
  int button = 0;
  bool press = false;
  bool motion = false;
  int col = 0, row = 0;
  bool operator==(const InputEvent&) const = default;
};

class InputParser {
 public:
  // Takes the bytes read; complete events are appended to `out`.
  void feed(std::string_view bytes, std::vector<InputEvent>& out);
  // Some bytes wait for the rest of their sequence.
  bool pending() const noexcept { return !buf_.empty(); }
  // No more bytes came within the short wait: a waiting Esc is the Esc key itself.
  void timeout(std::vector<InputEvent>& out);

 private:
  enum class Step { Event, Skip, NeedMore };
  Step parse(std::string_view in, size_t& used, InputEvent& ev) const;
  // Esc and what follows: one parser per protocol.
  Step parse_escape(std::string_view in, size_t& used, InputEvent& ev) const;
  Step parse_control_sequence(std::string_view in, bool ss3, size_t& used, InputEvent& ev) const;
  Step parse_x10_mouse(std::string_view in, size_t& used, InputEvent& ev) const;
  Step parse_sgr_mouse(std::string_view params, char final, InputEvent& ev) const;
  Step parse_key_sequence(std::string_view params, char final, bool ss3, InputEvent& ev) const;
  Step parse_alt_escape(std::string_view in, size_t& used, InputEvent& ev) const;
  Step parse_alt_key(std::string_view in, size_t& used, InputEvent& ev) const;
  static Step with_alt(Step s, InputEvent& ev);
  void drain(std::vector<InputEvent>& out, bool final);
  std::string buf_;
};

}  // namespace tty
