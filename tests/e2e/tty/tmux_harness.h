// Drives a terminal program under tmux for end-to-end tests: a private tmux server per session
// (its own socket), a fixed screen size, keys and SGR mouse events in, the screen's text out.
// Everything started is stopped when the session object goes.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace e2e {

struct SessionOptions {
  int cols = 100;
  int rows = 26;
  std::vector<std::string> env;  // "NAME=value" for the program
  std::string term = "tmux-256color";
};
inline SessionOptions sized(int cols, int rows) {
  SessionOptions o;
  o.cols = cols;
  o.rows = rows;
  return o;
}

class TmuxSession {
 public:
  TmuxSession(const std::vector<std::string>& argv, const SessionOptions& options = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const noexcept { return started_; }
  // The program still runs in its pane.
  bool running();
  // Waits until the program has ended; its exit status, or -1 when it still runs after the timeout.
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // tmux key names, each one key: "Tab", "BTab", "Enter", "Escape", "Space", "Up", "PageDown",
  // "F6", "M-F4", "M-x", "C-z".
  void keys(const std::vector<std::string>& names);
  void type(const std::string& text);        // literal UTF-8 text
  void bytes(const std::string& raw);        // raw bytes as a terminal would send them
  // SGR mouse reports at a 0-based cell; button 0 left, 2 right.
  void press(int col, int row, int button = 0);
  void release(int col, int row, int button = 0);
  void click(int col, int row, int button = 0);
  void double_click(int col, int row);
  void wheel(int col, int row, bool up);
  void resize(int cols, int rows);

  std::string screen();  // the pane's text now, rows joined by "\n"
  // Waits until the screen shows `text` (or, with `present` false, no longer shows it).
  bool wait_for(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                bool present = true);
  const std::string& last_screen() const noexcept { return last_; }
  // The row and column of the first place the screen shows `text`; -1, -1 when it does not.
  std::pair<int, int> find(const std::string& text);

  // Runs tmux on this session's server; answers its exit status and standard output.
  int tmux(const std::vector<std::string>& args, std::string* out = nullptr);

 private:
  std::string socket_;
  std::string status_file_;  // the program's exit status, written when it ends
  bool started_ = false;
  std::string last_;
};

}  // namespace e2e
