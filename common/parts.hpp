// Loops over independent elements shared by the threads of an executor.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/executor.hpp"

namespace tort {

// Below this many elements a part is not worth a thread of its own.
constexpr std::int64_t kWorthAThread = std::int64_t{1} << 18;

// The number of parts ForParts splits n elements into for the given threads: one part
// per thread, but none smaller than smallest.
inline int PartCount(int threads, std::int64_t n, std::int64_t smallest = kWorthAThread) {
    const std::int64_t worth = std::max<std::int64_t>(n / std::max<std::int64_t>(smallest, 1), 1);
    return static_cast<int>(std::clamp<std::int64_t>(threads, 1, worth));
}

// Calls body(begin, end, part) over [0, n) split into PartCount(executor.Size(), n,
// smallest) consecutive ranges, part p being [p * n / parts, (p + 1) * n / parts), each
// on a thread of the executor's team (part 0 on the caller's). The parts must touch
// disjoint data; part tells the body where to leave a per-part result. An exception of
// any part is rethrown (the first part's first) once all are done.
template <class Body>
void ForParts(Executor& executor, std::int64_t n, Body&& body,
              std::int64_t smallest = kWorthAThread) {
    const int parts = PartCount(executor.Size(), n, smallest);
    if (parts == 1) {
        body(std::int64_t{0}, n, 0);
        return;
    }
    executor.Team(parts, [&](int p) { body(n * p / parts, n * (p + 1) / parts, p); });
}

}  // namespace tort
