// The terminal itself: set-up and restore, the flush of a painted grid (only the cells that
// differ from what the terminal shows), the mouse mode and stepping aside for a suspend.
#pragma once

#include <memory>

#include "tty/cell_grid.h"
#include "tty/painter.h"
#include "tty/theme.h"

namespace tty {

class Screen {
 public:
  // Takes the terminal on `in_fd`/`out_fd`; null when it is no terminal ncurses knows.
  static std::unique_ptr<Screen> open(int in_fd, int out_fd);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  pm::ScreenSize size() const;        // as the terminal reports it now
  void resize(pm::ScreenSize size);   // after SIGWINCH: forget what was shown, repaint all
  const Theme& theme() const noexcept { return theme_; }

  // Sends the cells of `want` that differ from what is shown; answers the cells sent.
  int flush(const Grid& want, const PaintResult& cursor);

  void step_aside();  // the terminal as the shell had it (suspend, a child program)
  void come_back();   // our screen again, repainted in full at the next flush

 private:
  struct Impl;
  explicit Screen(std::unique_ptr<Impl> impl);
  void mouse_mode(bool on);
  std::unique_ptr<Impl> impl_;
  Theme theme_;
  bool mouse_ = false;
  Grid shown_;
};

}  // namespace tty
