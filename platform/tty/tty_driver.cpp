// The terminal driver: one thread owns the terminal. It waits on the terminal, a signal pipe
// (resize, suspend, continue) and a wake-up pipe the window system's damage listener writes
// to; it paints at most once a frame, however many changes arrived in between.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "dos/sessions.h"
#include "pm/driver.h"
#include "tty/click_timer.h"
#include "tty/input_parser.h"
#include "tty/painter.h"
#include "tty/screen.h"

namespace tty {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::milliseconds(16);  // about 60 frames a second
constexpr int kEscWaitMs = 25;                          // a lone Esc is told from a sequence by this

std::atomic<int> g_signal_fd{-1};

void on_signal(int sig) {
  int saved = errno;
  char c = sig == SIGWINCH ? 'w' : sig == SIGTSTP ? 'z' : 'c';
  int fd = g_signal_fd.load();
  if (fd >= 0) {
    [[maybe_unused]] ssize_t n = ::write(fd, &c, 1);
  }
  errno = saved;
}

class Pipe {
 public:
  Pipe() {
    if (::pipe2(fds_.data(), O_CLOEXEC | O_NONBLOCK) != 0) fds_ = {-1, -1};
  }
  ~Pipe() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return fds_[0] >= 0; }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void signal(char c) const { [[maybe_unused]] ssize_t n = ::write(fds_[1], &c, 1); }
  std::string drain() const {
    std::string got;
    char buf[64];
    ssize_t n;
    while ((n = ::read(fds_[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    return got;
  }

 private:
  std::array<int, 2> fds_{-1, -1};
};

class SignalHandlers {
 public:
  explicit SignalHandlers(int fd) {
    g_signal_fd.store(fd);
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, &old_winch_);
    sigaction(SIGTSTP, &sa, &old_tstp_);
    sigaction(SIGCONT, &sa, &old_cont_);
  }
  ~SignalHandlers() {
    sigaction(SIGWINCH, &old_winch_, nullptr);
    sigaction(SIGTSTP, &old_tstp_, nullptr);
    sigaction(SIGCONT, &old_cont_, nullptr);
    g_signal_fd.store(-1);
  }
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;

  // Stops the process as the shell's job control expects, back here on SIGCONT.
  void stop_process() {
    struct sigaction dfl {}, mine {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &mine);
    ::kill(0, SIGTSTP);
    sigaction(SIGTSTP, &mine, nullptr);
  }

 private:
  struct sigaction old_winch_ {}, old_tstp_ {}, old_cont_ {};
};

ULONG now_ms() {
  return static_cast<ULONG>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

class TtyDriver {
 public:
  TtyDriver() = default;
  TtyDriver(const TtyDriver&) = delete;
  TtyDriver& operator=(const TtyDriver&) = delete;

  bool start() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    if (!wake_.ok() || !signals_pipe_.ok() || !quit_.ok()) return false;
    screen_ = Screen::open(STDIN_FILENO, STDOUT_FILENO);
    if (!screen_) return false;
    handlers_ = std::make_unique<SignalHandlers>(signals_pipe_.write_end());
    wake_.drain();
    quit_.drain();
    wake_pending_.store(false);
    pm::set_screen_size(screen_->size());
    pm::set_damage_listener([this] {
      // One byte in flight is enough: the thread paints everything that changed until then.
      if (!wake_pending_.exchange(true, std::memory_order_acq_rel)) wake_.signal('d');
    });
    dirty_ = true;
    thread_ = std::thread([this] { run(); });
    // A program started in the foreground gets the terminal from this thread and gives it back.
    pl::dos::set_terminal_lender({[this] { return lend(); }, [this] { signals_pipe_.signal('b'); }});
    return true;
  }

  // Safe in any order and more than once: from the last WinTerminate, and again when the
  // process ends (exit, return from main) with the driver still running, so the terminal is
  // given back in every case and the thread is never left joinable.
  void stop() {
    pl::dos::set_terminal_lender({});
    pm::set_damage_listener(nullptr);
    if (thread_.joinable()) {
      quit_.signal('q');
      if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
      else thread_.join();
    }
    handlers_.reset();
    screen_.reset();
  }
  ~TtyDriver() { stop(); }

 private:
  void run() {
    const int tty_fd = STDIN_FILENO;
    bool tty_open = true;
    Clock::time_point last_frame = Clock::now() - kFrame;
    for (;;) {
      int timeout = -1;
      auto now = Clock::now();
      if (dirty_) {
        auto due = last_frame + kFrame;
        timeout = due <= now ? 0 : static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1;
      }
      if (parser_.pending() && (timeout < 0 || timeout > kEscWaitMs)) timeout = kEscWaitMs;
      // While a program has the terminal its input is not ours, and nothing is painted.
      pollfd fds[4] = {{tty_open && !aside_ ? tty_fd : -1, POLLIN, 0},
                       {signals_pipe_.read_end(), POLLIN, 0},
                       {wake_.read_end(), POLLIN, 0},
                       {quit_.read_end(), POLLIN, 0}};
      int n = ::poll(fds, 4, timeout);
      if (n < 0 && errno != EINTR) break;
      if (fds[3].revents) break;
      if (fds[2].revents) {
        // The flag stays set until the paint: changes until then need no further wake-up.
        wake_.drain();
        dirty_ = true;
      }
      if (fds[1].revents) {
        for (char c : signals_pipe_.drain()) on_signal_byte(c);
      }
      if (fds[0].revents) {
        char buf[4096];
        ssize_t got = ::read(tty_fd, buf, sizeof buf);
        if (got > 0) {
          events_.clear();
          parser_.feed(std::string_view(buf, static_cast<size_t>(got)), events_);
          dispatch();
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
          tty_open = false;  // the terminal hung up: keep painting nothing, take no input
        }
      } else if (n == 0 && parser_.pending()) {
        events_.clear();
        parser_.timeout(events_);
        dispatch();
      }
      if (dirty_ && !aside_ && Clock::now() >= last_frame + kFrame) {
        paint();
        last_frame = Clock::now();
      }
    }
  }

  // Called by the thread that starts a foreground program: waits until this thread has put the
  // terminal back as the shell had it. Answers the terminal's descriptor, -1 when that failed.
  int lend() {
    std::unique_lock lock(aside_mutex_);
    aside_ack_ = false;
    signals_pipe_.signal('a');
    if (aside_cv_.wait_for(lock, std::chrono::seconds(2), [this] { return aside_ack_; })) return STDIN_FILENO;
    // Too late for this program: should the thread step aside after all, it comes straight back.
    signals_pipe_.signal('b');
    return -1;
  }

  void on_signal_byte(char c) {
    if (c == 'a') {
      if (!aside_) screen_->step_aside();
      aside_ = true;
      std::lock_guard lock(aside_mutex_);
      aside_ack_ = true;
      aside_cv_.notify_all();
      return;
    }
    if (c == 'b') {
      if (!aside_) return;
      aside_ = false;
      screen_->come_back();
      pm::ScreenSize size = screen_->size();
      screen_->resize(size);
      pm::set_screen_size(size);
      dirty_ = true;
      return;
    }
    // Resizes, suspends and continues while the program has the terminal wait for its return.
    if (aside_) return;
    if (c == 'w') {
      pm::ScreenSize size = screen_->size();
      screen_->resize(size);
      pm::set_screen_size(size);
      dirty_ = true;
    } else if (c == 'z') {
      suspend();
    } else if (c == 'c') {
      screen_->come_back();
      dirty_ = true;
    }
  }

  void suspend() {
    screen_->step_aside();
    handlers_->stop_process();
    screen_->come_back();
    // The terminal may have changed size while we were stopped.
    pm::ScreenSize size = screen_->size();
    screen_->resize(size);
    pm::set_screen_size(size);
    dirty_ = true;
  }

  void paint() {
    dirty_ = false;
    // Cleared before the snapshot: a change made after this point wakes us again.
    wake_pending_.store(false, std::memory_order_seq_cst);
    pm::ScreenView view = pm::snapshot();
    PaintResult cursor = paint_screen(view, grid_, screen_->theme());
    screen_->flush(grid_, cursor);
  }

  void dispatch() {
    for (const InputEvent& e : events_) {
      switch (e.type) {
        case InputEvent::Type::Suspend:
          suspend();
          break;
        case InputEvent::Type::Key:
          if ((e.vk == VK_F6 && !(e.kc & (KC_ALT | KC_CTRL | KC_SHIFT))) || (e.vk == VK_TAB && (e.kc & KC_ALT)))
            pm::input_next_window();
          else
            pm::input_key(e.vk, e.ch, e.kc);
          break;
        case InputEvent::Type::Mouse:
          mouse(e);
          break;
      }
    }
  }

  void mouse(const InputEvent& e) {
    ULONG t = now_ms();
    auto send = [&](pm::MouseEvent ev) { pm::input_mouse(ev, e.col, e.row, e.kc, t); };
    if (e.button == 4) return send(pm::MouseEvent::WheelUp);
    if (e.button == 5) return send(pm::MouseEvent::WheelDown);
    if (e.motion) return send(pm::MouseEvent::Move);
    int button = e.button == 3 ? last_button_ : e.button;  // the old protocol's release names no button
    if (e.press) last_button_ = button;
    if (button == 0) {
      if (!e.press) return send(pm::MouseEvent::Button1Up);
      send(clicks_.press(e.col, e.row, t) ? pm::MouseEvent::Button1DoubleClick : pm::MouseEvent::Button1Down);
    } else if (button == 2) {
      clicks_.reset();
      send(e.press ? pm::MouseEvent::Button2Down : pm::MouseEvent::Button2Up);
    }
  }

  Pipe wake_, signals_pipe_, quit_;
  std::atomic<bool> wake_pending_{false};
  std::unique_ptr<Screen> screen_;
  std::unique_ptr<SignalHandlers> handlers_;
  std::thread thread_;
  InputParser parser_;
  std::vector<InputEvent> events_;
  ClickTimer clicks_;
  Grid grid_;
  bool dirty_ = false;
  int last_button_ = 0;
  bool aside_ = false;  // a program has the terminal (this thread's own state)
  std::mutex aside_mutex_;
  std::condition_variable aside_cv_;
  bool aside_ack_ = false;
};

TtyDriver& driver() {
  static TtyDriver d;
  return d;
}

// The terminal is the driver of a program started in one, unless another driver was asked for.
int priority(const std::string& asked) {
  if (!asked.empty() && asked != "tty") return 0;
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) ? 10 : 0;
}

const pm::DriverRegistration registration{
    pm::Driver{"tty", [] { return driver().start(); }, [] { driver().stop(); }, priority}};

}  // namespace

}  // namespace tty
