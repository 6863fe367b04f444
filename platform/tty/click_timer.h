// Double-clicks made from the times of button 1 presses: the terminal reports only presses.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace tty {

class ClickTimer {
 public:
  static constexpr uint32_t kDoubleClickMs = 500;
  // True when this press completes a double-click: the second press on the same cell within the
  // double-click time. The press after a double-click starts a new count.
  bool press(int col, int row, uint32_t time_ms) noexcept {
    bool dbl = armed_ && col == col_ && row == row_ && time_ms - time_ <= kDoubleClickMs;
    armed_ = !dbl;
    col_ = col, row_ = row, time_ = time_ms;
    return dbl;
  }
  void reset() noexcept { armed_ = false; }

 private:
  bool armed_ = false;
  int col_ = 0, row_ = 0;
  uint32_t time_ = 0;
};

}  // namespace tty
