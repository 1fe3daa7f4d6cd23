// Loops over independent elements shared by two threads.
#pragma once

#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>

namespace tort {

// Calls body(begin, end, part) over [0, n): with threads >= 2 and enough elements, the
// halves [0, n/2) (part 0) and [n/2, n) (part 1) on two threads at once, else the whole
// range as part 0 in one call. The halves must touch disjoint data; part tells the body
// where to leave a per-half result. If no second thread can be started, the halves run
// one after the other. An exception of either half is rethrown once both are done.
template <class Body>
void ForHalves(int threads, std::int64_t n, Body&& body) {
    constexpr std::int64_t kWorthASecondThread = std::int64_t{1} << 18;
    if (threads < 2 || n < kWorthASecondThread) {
        body(std::int64_t{0}, n, 0);
        return;
    }
    const std::int64_t half = n / 2;
    std::exception_ptr failure;
    std::thread second;
    try {
        second = std::thread([&] {
            try {
                body(half, n, 1);
            } catch (...) {
                failure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        body(std::int64_t{0}, half, 0);
        body(half, n, 1);
        return;
    }
    try {
        body(std::int64_t{0}, half, 0);
    } catch (...) {
        second.join();
        throw;
    }
    second.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tort
