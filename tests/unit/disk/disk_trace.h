// Records every open, close and device call of direct disk access while alive.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "pl/disk.h"

namespace disktest {

class DiskTrace {
 public:
  DiskTrace() { PlDiskSetTrace(&DiskTrace::record, this); }
  ~DiskTrace() { PlDiskSetTrace(nullptr, nullptr); }
  DiskTrace(const DiskTrace&) = delete;
  DiskTrace& operator=(const DiskTrace&) = delete;

  std::vector<PLDISKEVENT> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<ULONG> functions() const {
    std::vector<ULONG> out;
    for (const auto& e : events()) out.push_back(e.function);
    return out;
  }
  size_t count(ULONG function) const {
    size_t n = 0;
    for (const auto& e : events()) n += e.function == function;
    return n;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  // Runs on the calling thread of each call, after it has been recorded.
  std::function<void(const PLDISKEVENT&)> on_event;

 private:
  static VOID record(const PLDISKEVENT* ev, PVOID self) {
    auto* t = static_cast<DiskTrace*>(self);
    {
      std::lock_guard lock(t->mutex_);
      t->events_.push_back(*ev);
    }
    if (t->on_event) t->on_event(*ev);
  }
  mutable std::mutex mutex_;
  std::vector<PLDISKEVENT> events_;
};

}  // namespace disktest
