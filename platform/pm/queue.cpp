// Anchor blocks, message queues, posting and sending. A send to another thread's window waits
// for that thread and meanwhile serves sends made to the waiting thread, so two threads that
// send to each other never deadlock.
#include <algorithm>
#include <chrono>

#include "pm/internal.h"

namespace pm {

namespace {

constexpr HMQ kQueueTag = 0x40000000;

// Anchor blocks by the thread that holds them. A thread that ends without WinTerminate (a kill,
// DosExit) gives its share back at its end, so the last WinTerminate of the process still finds
// the count at one and stops the driver.
struct Anchors {
  std::mutex mutex;
  std::unordered_map<HAB, int> held;
  int total = 0;
};
Anchors& anchors() {
  static Anchors* a = new Anchors;  // lives to the end of the process: threads may outlast statics
  return *a;
}

// Drops n anchors of hab; the driver stops with the last one of the process. Under the anchors' lock.
void drop_anchors_locked(Anchors& a, HAB hab, int n) {
  auto it = a.held.find(hab);
  if (it == a.held.end() || n <= 0) return;
  n = std::min(n, it->second);
  if ((it->second -= n) == 0) a.held.erase(it);
  a.total -= n;
  if (a.total == 0) stop_driver();
}

void release_thread_anchors(TID tid) {
  Anchors& a = anchors();
  std::lock_guard lock(a.mutex);
  drop_anchors_locked(a, static_cast<HAB>(tid), a.total);
}

ULONG now_ms() {
  using namespace std::chrono;
  return static_cast<ULONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool filter_matches_locked(const QMSG& m, const GetFilter& f) {
  if (f.hwnd && !(m.hwnd && is_ancestor_locked(f.hwnd, m.hwnd))) return false;
  if (f.first == 0 && f.last == 0) return true;
  return m.msg >= f.first && m.msg <= f.last;
}

MRESULT call_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFNWP proc = nullptr;
  {
    std::lock_guard lock(core_mutex());
    if (Window* w = find_locked(hwnd)) proc = w->proc;
  }
  return proc ? proc(hwnd, msg, mp1, mp2) : nullptr;
}

// Completes a sent call even when the receiving procedure unwinds (its thread was killed).
struct CallCompletion {
  std::shared_ptr<SentCall> call;
  MRESULT result = nullptr;
  ~CallCompletion() {
    std::shared_ptr<pl::ThreadState> sender;
    {
      std::lock_guard lock(core_mutex());
      call->result = result;
      call->done = true;
      sender = call->sender;
    }
    if (sender) sender->wake();
  }
};

// Serves the sends waiting for the calling thread; answer: whether any ran.
bool serve_sends() {
  TID me = pl::current_tid();
  bool any = false;
  for (;;) {
    std::shared_ptr<SentCall> call;
    {
      std::lock_guard lock(core_mutex());
      Queue* q = queue_locked(me);
      if (!q) return any;
      while (!q->sent.empty() && !call) {
        call = q->sent.front();
        q->sent.pop_front();
        if (call->abandoned) call.reset();
      }
    }
    if (!call) return any;
    any = true;
    CallCompletion completion{call};
    completion.result = call_proc(call->hwnd, call->msg, call->mp1, call->mp2);
  }
}

void ensure_exit_hook() {
  static std::once_flag once;
  std::call_once(once, [] {
    pl::add_thread_exit_hook([](TID tid) {
      release_thread_windows(tid);
      release_thread_anchors(tid);
    });
  });
}

}  // namespace

bool is_input_message(ULONG msg) {
  return (msg >= WM_MOUSEMOVE && msg <= WM_SINGLESELECT) || msg == WM_CHAR;
}

MRESULT send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  pl::checkpoint();
  TID me = pl::current_tid();
  auto call = std::make_shared<SentCall>();
  std::shared_ptr<pl::ThreadState> target;
  {
    std::lock_guard lock(core_mutex());
    Window* w = find_locked(hwnd);
    if (!w) return nullptr;
    if (w->tid != me) {
      Queue* q = queue_locked(w->tid);
      if (!q) return nullptr;  // a thread without a queue cannot take messages from others
      call->hwnd = hwnd;
      call->msg = msg;
      call->mp1 = mp1;
      call->mp2 = mp2;
      call->sender = pl::find_thread(me);
      q->sent.push_back(call);
      target = q->ts;
    }
  }
  if (!target) return call_proc(hwnd, msg, mp1, mp2);
  target->wake();
  try {
    for (;;) {
      pl::wait_until([&] {
        std::lock_guard lock(core_mutex());
        if (call->done) return true;
        Queue* mine = queue_locked(me);
        return mine && !mine->sent.empty();
      });
      {
        std::lock_guard lock(core_mutex());
        if (call->done) return call->result;
      }
      serve_sends();
    }
  } catch (...) {
    {
      std::lock_guard lock(core_mutex());
      call->abandoned = true;
    }
    throw;
  }
}

bool post(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::shared_ptr<pl::ThreadState> target;
  {
    std::lock_guard lock(core_mutex());
    TID tid;
    if (hwnd == 0) {
      tid = pl::current_tid();
    } else {
      Window* w = find_locked(hwnd);
      if (!w) return false;
      tid = w->tid;
    }
    Queue* q = queue_locked(tid);
    if (!q) return false;
    QMSG m{hwnd, msg, mp1, mp2, now_ms(), {0, 0}};
    q->posted.push_back(m);
    target = q->ts;
  }
  target->wake();
  return true;
}

void notify(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  TID tid = 0;
  {
    std::lock_guard lock(core_mutex());
    if (Window* w = find_locked(hwnd)) tid = w->tid;
  }
  if (!tid) return;
  if (tid == pl::current_tid()) send(hwnd, msg, mp1, mp2);
  else post(hwnd, msg, mp1, mp2);
}

MRESULT notify_owner(HWND control, USHORT code, MPARAM mp2) {
  HWND owner = 0;
  ULONG id = 0;
  {
    std::lock_guard lock(core_mutex());
    if (Window* w = find_locked(control)) {
      owner = w->owner;
      id = w->id;
    }
  }
  if (!owner) return nullptr;
  return send(owner, WM_CONTROL, MPFROM2SHORT(id, code), mp2);
}

bool get_message(QMSG* out, const GetFilter& filter, bool remove, bool block, const std::function<bool()>& stop) {
  TID me = pl::current_tid();
  TakenInput taken;
  for (;;) {
    pl::checkpoint();
    serve_sends();
    InputTake took = InputTake::None;
    {
      std::lock_guard lock(core_mutex());
      Queue* q = queue_locked(me);
      if (!q) return false;
      for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
        if (!filter_matches_locked(*it, filter)) continue;
        *out = *it;
        if (remove) q->posted.erase(it);
        return true;
      }
      // Posted messages first; then the oldest input, if it is this thread's now.
      bool filtered = filter.hwnd || filter.first || filter.last;
      took = take_input_locked(me, filtered, taken);
    }
    if (took != InputTake::None) finish_taken_input(taken);
    if (took == InputTake::Taken) continue;
    if (!block) return false;
    if (stop && stop()) return false;
    bool stopped = false;
    std::shared_ptr<pl::ThreadState> waken;
    try {
      pl::wait_until([&] {
        {
          std::lock_guard lock(core_mutex());
          Queue* q = queue_locked(me);
          if (!q) return true;
          if (!q->sent.empty()) return true;
          for (const QMSG& m : q->posted)
            if (filter_matches_locked(m, filter)) return true;
          if (input_pending_locked()) {
            // Another thread's turn is that thread's to take: it may be waiting for it too.
            TID owner = input_owner_locked();
            if (!owner || owner == me) return true;
            if (Queue* other = queue_locked(owner)) waken = other->ts;
          }
        }
        if (waken) {
          waken->wake();
          waken.reset();
        }
        if (stop && stop()) {
          stopped = true;
          return true;
        }
        std::lock_guard lock(core_mutex());
        if (Queue* q = queue_locked(me)) q->waiting = true;
        return false;
      });
    } catch (...) {
      {
        std::lock_guard lock(core_mutex());
        if (Queue* q = queue_locked(me)) q->waiting = false;
      }
      throw;
    }
    {
      std::lock_guard lock(core_mutex());
      if (Queue* q = queue_locked(me)) q->waiting = false;
    }
    if (stopped) return false;
  }
}

MRESULT dispatch(const QMSG& qmsg) { return qmsg.hwnd ? call_proc(qmsg.hwnd, qmsg.msg, qmsg.mp1, qmsg.mp2) : nullptr; }

// Destroys a thread's windows and queue without running its code again, and releases every
// thread still waiting for an answer from it.
void release_thread_windows(TID tid) {
  std::vector<std::shared_ptr<SentCall>> orphaned;
  HWND refocus = 0;
  {
    std::lock_guard lock(core_mutex());
    std::vector<HWND> mine;
    for (auto& [h, w] : windows_locked())
      if (w->tid == tid && !w->destroying) mine.push_back(h);
    HWND old_focus = focus_locked();
    std::vector<HWND> destroyed;
    for (HWND h : mine)
      if (find_locked(h)) destroy_silently_locked(h, destroyed);
    if (old_focus && !find_locked(old_focus)) {
      set_focus_locked(0);
      // The frame now on top takes the focus back where it left it.
      auto& tops = tops_locked();
      for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        Window* t = find_locked(*it);
        if (!t || t->kind != Kind::Frame || !(t->style & WS_VISIBLE)) continue;
        auto* fs = std::get_if<FrameState>(&t->state);
        refocus = (fs && fs->last_focus && find_locked(fs->last_focus)) ? fs->last_focus : *it;
        break;
      }
      set_focus_locked(refocus);
    }
    auto& queues = queues_locked();
    auto it = queues.find(tid);
    if (it != queues.end()) {
      for (auto& call : it->second->sent) orphaned.push_back(call);
      queues.erase(it);
    }
    for (auto& call : orphaned) {
      call->done = true;
      call->result = nullptr;
    }
    touch_locked();
  }
  for (auto& call : orphaned)
    if (call->sender) call->sender->wake();
  if (refocus) post(refocus, WM_SETFOCUS, MPFROMHWND(0), MPFROMLONG(TRUE));
  notify_damage();
  wake_for_input();
}

}  // namespace pm

using namespace pm;

HAB WinInitialize(ULONG) {
  return win_call(HAB{0}, [&]() -> HAB {
    ensure_exit_hook();
    HAB hab = static_cast<HAB>(pl::current_tid());
    Anchors& a = anchors();
    std::lock_guard lock(a.mutex);
    // Without a screen to run on there is no window system: the caller learns it from the null anchor.
    if (a.total == 0 && !start_driver()) return NULLHANDLE;
    ++a.held[hab];
    ++a.total;
    return hab;
  });
}

BOOL WinTerminate(HAB hab) {
  return win_release(FALSE, [&]() -> BOOL {
    Anchors& a = anchors();
    std::lock_guard lock(a.mutex);
    if (!a.held.count(hab)) return FALSE;
    drop_anchors_locked(a, hab, 1);
    return TRUE;
  });
}

HMQ WinCreateMsgQueue(HAB, LONG) {
  return win_call(HMQ{0}, [&]() -> HMQ {
    ensure_exit_hook();
    TID me = pl::current_tid();
    std::lock_guard lock(core_mutex());
    auto& queues = queues_locked();
    if (!queues.count(me)) {
      auto q = std::make_unique<Queue>();
      q->tid = me;
      q->ts = pl::find_thread(me);
      queues[me] = std::move(q);
    }
    return kQueueTag | me;
  });
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
  return win_release(FALSE, [&]() -> BOOL {
    TID me = pl::current_tid();
    if ((hmq & ~kQueueTag) != me) return FALSE;
    std::vector<HWND> mine;
    {
      std::lock_guard lock(core_mutex());
      if (!queue_locked(me)) return FALSE;
      for (auto& top : tops_locked()) {
        Window* w = find_locked(top);
        if (w && w->tid == me) mine.push_back(top);
      }
    }
    for (HWND h : mine) WinDestroyWindow(h);
    release_thread_windows(me);
    return TRUE;
  });
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return win_call(FALSE, [&]() -> BOOL {
    if (hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return FALSE;
    return post(hwnd, msg, mp1, mp2);
  });
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return win_call(MRESULT{nullptr}, [&]() -> MRESULT { return send(hwnd, msg, mp1, mp2); });
}

BOOL WinGetMsg(HAB, PQMSG pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast) {
  return win_call(FALSE, [&]() -> BOOL {
    if (!pqmsg) return FALSE;
    QMSG m{};
    if (!get_message(&m, GetFilter{hwndFilter, msgFirst, msgLast}, true, true, nullptr)) {
      *pqmsg = QMSG{0, WM_QUIT, nullptr, nullptr, 0, {0, 0}};
      return FALSE;
    }
    *pqmsg = m;
    return m.msg != WM_QUIT;
  });
}

BOOL WinPeekMsg(HAB, PQMSG pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast, ULONG fl) {
  return win_call(FALSE, [&]() -> BOOL {
    QMSG m{};
    if (!get_message(&m, GetFilter{hwndFilter, msgFirst, msgLast}, (fl & PM_REMOVE) != 0, false, nullptr))
      return FALSE;
    if (pqmsg) *pqmsg = m;
    return TRUE;
  });
}

MRESULT WinDispatchMsg(HAB, PQMSG pqmsg) {
  return win_call(MRESULT{nullptr}, [&]() -> MRESULT {
    return pqmsg ? dispatch(*pqmsg) : nullptr;
  });
}
