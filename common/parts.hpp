// Loops over independent elements shared by several threads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace tort {

// The most threads a run may be given. More than a machine has cores only adds handing
// over between them (1024 threads already make a small run 40 times slower than 2), so a
// larger number is a mistake, not a wish.
constexpr int kMaxThreads = 1024;

// Below this many elements a part is not worth a thread of its own.
constexpr std::int64_t kWorthAThread = std::int64_t{1} << 18;

// The number of parts ForParts splits n elements into for the given threads: one part
// per thread, but none smaller than smallest.
inline int PartCount(int threads, std::int64_t n, std::int64_t smallest = kWorthAThread) {
    const std::int64_t worth = std::max<std::int64_t>(n / std::max<std::int64_t>(smallest, 1), 1);
    return static_cast<int>(std::clamp<std::int64_t>(threads, 1, worth));
}

// Calls body(begin, end, part) over [0, n) split into PartCount(threads, n, smallest)
// consecutive ranges, part p being [p * n / parts, (p + 1) * n / parts), each on a
// thread of its own (part 0 on the caller's). The parts must touch disjoint data; part
// tells the body where to leave a per-part result. A part whose thread cannot be
// started runs on the caller's thread after its own. An exception of any part is
// rethrown (the first part's first) once all are done.
template <class Body>
void ForParts(int threads, std::int64_t n, Body&& body, std::int64_t smallest = kWorthAThread) {
    const int parts = PartCount(threads, n, smallest);
    auto begin = [&](int p) { return n * p / parts; };
    if (parts == 1) {
        body(std::int64_t{0}, n, 0);
        return;
    }
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(parts));
    auto runPart = [&](int p) {
        try {
            body(begin(p), begin(p + 1), p);
        } catch (...) {
            failures[static_cast<std::size_t>(p)] = std::current_exception();
        }
    };
    std::vector<int> leftOver;
    {
        std::vector<std::jthread> others;
        others.reserve(static_cast<std::size_t>(parts - 1));
        for (int p = 1; p < parts; ++p) {
            try {
                others.emplace_back(runPart, p);
            } catch (const std::system_error&) {
                leftOver.push_back(p);
            }
        }
        runPart(0);
        for (const int p : leftOver)
            runPart(p);
    }  // joins the other parts
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace tort
