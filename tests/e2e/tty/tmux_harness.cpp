/*
 * Runs every tmux command as a child process on a tmux server of its own, named by socket_, so
 * that sessions in one test process, or in test processes running side by side, never share a
 * server. The constructor starts the program inside a small shell that writes its exit status to a
 * file, then fixes the window size and keeps the pane after the program ends; wait_exit polls that
 * file. Input goes in through send-keys as key names, literal text, or hex bytes, which carry the
 * SGR mouse reports built here. screen captures the pane's text and keeps a copy in last_, and
 * wait_for and find both read the screen through it. The destructor kills the server and removes
 * the status file.
 */
#include "tmux_harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <thread>

// The test process's environment, handed to every tmux command it spawns.
extern char** environ;

namespace e2e {

namespace {

// Counts the sessions made in this process; with the pid it makes each socket name unique, so the
// third session of pid 4321 is mivor-e2e-4321-2.
std::atomic<int> g_sessions{0};

// The tmux server a first command starts keeps that command's standard output: only commands
// whose answer is read get a pipe, the others write to /dev/null.
int run(const std::vector<std::string>& argv, std::string* out) {
  // A pipe is made only when the caller wants the output; if that fails, nothing is spawned and
  // the result is -1.
  int pipefd[2] = {-1, -1};
  if (out && ::pipe(pipefd) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out) {
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
    // The child does not need the read end, so it closes it and only this process reads from the
    // pipe.
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // Standard input comes from /dev/null, so tmux never reads the test runner's input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  // posix_spawnp takes non-const pointers; the strings in argv outlive the call, so their buffers
  // stay valid.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // Searches PATH for args[0]; a nonzero rc means no child was started.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its own write end before reading; otherwise the read below would never see
  // end of file, because this process would still hold a writer.
  if (out) ::close(pipefd[1]);
  std::string got;
  // Reads until end of file, which comes once the child and everything that inherited the write
  // end have closed it.
  if (rc == 0 && out) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  }
  if (out) ::close(pipefd[0]);
  // When the spawn failed there is no child to wait for.
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // out is replaced only after a spawn that succeeded.
  if (out) *out = std::move(got);
  // A child ended by a signal gives -1, the same as a failed spawn.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two lowercase hex digits per byte, separated by blanks, so ESC [ becomes "1b 5b"; buf holds two
// digits and the terminator; empty input gives an empty string.
std::string hex_bytes(const std::string& raw) {
  std::string out;
  char buf[4];
  for (unsigned char c : raw) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

// Turns a 0-based cell into a 1-based SGR report: button 0 at column 4, row 2 gives ESC [<0;5;3M
// on press and ESC [<0;5;3m on release.
std::string sgr(int button, int col, int row, bool press) {
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(col + 1) + ";" + std::to_string(row + 1) +
         (press ? "M" : "m");
}

}  // namespace

// The socket name keeps this session's server apart from any other tmux server.
TmuxSession::TmuxSession(const std::vector<std::string>& argv, const SessionOptions& options) {
  socket_ = "mivor-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(g_sessions++);
  std::vector<std::string> args = {"new-session", "-d", "-x", std::to_string(options.cols), "-y",
                                   std::to_string(options.rows)};
  args.insert(args.end(), {"-e", "TERM=" + options.term});
  for (const std::string& e : options.env) args.insert(args.end(), {"-e", e});
  // tmux sometimes leaves an ended program unreaped and never learns its status, so a small
  // shell records it; the program and its arguments reach the shell as positional parameters only.
  status_file_ = "/tmp/" + socket_ + ".status";
  ::unlink(status_file_.c_str());
  // The program and its arguments follow the script, so argv[0] becomes $0 and the rest $@.
  // Writing to a .tmp file and then renaming it means the status file only ever appears complete.
  args.insert(args.end(), {"/bin/sh", "-c", "\"$0\" \"$@\"; echo $? > \"$STATUS_FILE.tmp\" && mv \"$STATUS_FILE.tmp\" \"$STATUS_FILE\""});
  args.insert(args.end(), argv.begin(), argv.end());
  // Inserted right after "new-session", so that STATUS_FILE stays among the options, ahead of the
  // command.
  args.insert(args.begin() + 1, {"-e", "STATUS_FILE=" + status_file_});
  // The size stays as asked whatever client attaches; the pane stays to be read after the program ends.
  started_ = tmux(args) == 0;
  if (started_) {
    tmux({"set-option", "-g", "window-size", "manual"});
    tmux({"set-option", "-g", "remain-on-exit", "on"});
    // The window is resized again after window-size is made manual.
    tmux({"resize-window", "-x", std::to_string(options.cols), "-y", std::to_string(options.rows)});
  }
}

// Runs even when the session never started; tmux's failure then goes unread.
TmuxSession::~TmuxSession() {
  tmux({"kill-server"});
  ::unlink(status_file_.c_str());
}

int TmuxSession::tmux(const std::vector<std::string>& args, std::string* out) {
  // -L selects this session's server, and -f /dev/null keeps any tmux configuration file from
  // being read.
  std::vector<std::string> argv = {"tmux", "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, out);
}

// With remain-on-exit on, the pane outlives the program and pane_dead turns to 1; if tmux cannot
// answer, the program counts as not running.
bool TmuxSession::running() {
  std::string out;
  if (tmux({"display-message", "-p", "#{pane_dead}"}, &out) != 0) return false;
  // A prefix test: the answer "0\n" means the pane is alive.
  return out.rfind("0", 0) == 0;
}

// Polls the status file every 20 ms. The file is looked at once before the deadline is checked, so
// even a zero timeout reads a status that is already there. Content that does not parse gives -1,
// the same as a timeout.
int TmuxSession::wait_exit(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (FILE* f = std::fopen(status_file_.c_str(), "r")) {
      int status = -1;
      if (std::fscanf(f, "%d", &status) != 1) status = -1;
      std::fclose(f);
      return status;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void TmuxSession::keys(const std::vector<std::string>& names) {
  std::vector<std::string> args = {"send-keys"};
  args.insert(args.end(), names.begin(), names.end());
  tmux(args);
}

// With -l, tmux sends the text as characters, so "Enter" arrives as five letters rather than as a
// key.
void TmuxSession::type(const std::string& text) { tmux({"send-keys", "-l", text}); }

// With -H, each argument to send-keys is one byte in hex, so the blank-separated output of
// hex_bytes is split into one argument per byte.
void TmuxSession::bytes(const std::string& raw) {
  std::vector<std::string> args = {"send-keys", "-H"};
  std::string hex = hex_bytes(raw);
  size_t i = 0;
  while (i < hex.size()) {
    size_t end = hex.find(' ', i);
    if (end == std::string::npos) end = hex.size();
    args.push_back(hex.substr(i, end - i));
    // After the last byte, end is hex.size(), so i moves past the end and the loop stops.
    i = end + 1;
  }
  tmux(args);
}

void TmuxSession::press(int col, int row, int button) { bytes(sgr(button, col, row, true)); }
void TmuxSession::release(int col, int row, int button) { bytes(sgr(button, col, row, false)); }
// Press and release go in a single send-keys call, one report right after the other.
void TmuxSession::click(int col, int row, int button) { bytes(sgr(button, col, row, true) + sgr(button, col, row, false)); }
void TmuxSession::double_click(int col, int row) { click(col, row); click(col, row); }
// Wheel reports use buttons 64 (up) and 65 (down) and are sent as a press with no release.
void TmuxSession::wheel(int col, int row, bool up) { bytes(sgr(up ? 64 : 65, col, row, true)); }

void TmuxSession::resize(int cols, int rows) {
  tmux({"resize-window", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

std::string TmuxSession::screen() {
  std::string out;
  // Trailing newlines are dropped, so blank rows at the bottom of the pane do not appear in the
  // text.
  tmux({"capture-pane", "-p"}, &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // Every capture updates last_, so after a failed wait_for, last_screen shows the last screen
  // that was looked at.
  last_ = out;
  return out;
}

// Polls every 30 ms. The screen is checked before the deadline, so a screen that already matches
// returns true even when the timeout is zero.
bool TmuxSession::wait_for(const std::string& text, std::chrono::milliseconds timeout, bool present) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    bool shown = screen().find(text) != std::string::npos;
    if (shown == present) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

std::pair<int, int> TmuxSession::find(const std::string& text) {
  std::string s = screen();
  int row = 0;
  size_t start = 0;
  // Using <= lets the last row, which has no newline after it, be searched too; an empty screen is
  // searched as one empty row.
  while (start <= s.size()) {
    size_t end = s.find('\n', start);
    if (end == std::string::npos) end = s.size();
    std::string line = s.substr(start, end - start);
    size_t at = line.find(text);
    if (at != std::string::npos) {
      // Columns count characters, not bytes: every UTF-8 lead byte before the hit is one column
      // (wide characters are rare enough in test screens to be placed by their own tests).
      int col = 0;
      // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é" (C3 A9) before the
      // hit counts as one column.
      for (size_t i = 0; i < at; ++i)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++col;
      return {row, col};
    }
    ++row;
    start = end + 1;
  }
  return {-1, -1};
}

}  // namespace e2e
