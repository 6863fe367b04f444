// How soon the kill tests expect a killed thread to be gone. The figure itself, a few
// milliseconds, is measured by bench/dos/kill_bench; this bound has only to tell a kill that takes
// effect at once from one that waits for the sleep or the copy to end, with room for a shared
// machine that holds a thread back now and then.
#pragma once

#include <chrono>

namespace test {

inline constexpr std::chrono::milliseconds kKillEndsWithin{250};

}  // namespace test
