// A request to stop a run early, set from outside it (a signal handler, another thread)
// and polled by the work at points where it can stop cleanly. Lock-free, so that a
// signal handler may set it.
#pragma once

#include <atomic>

namespace tort {

// Nonzero once a stop was asked for (the value says by what, e.g. a signal number).
using StopFlag = std::atomic<int>;
static_assert(StopFlag::is_always_lock_free);

inline bool StopRequested(const StopFlag* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed) != 0;
}

}  // namespace tort
