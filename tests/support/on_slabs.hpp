// The slabs of a test, each a thread, and their rows of a volume.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "image/containers.hpp"
#include "support/thread_slabs.hpp"

namespace tort::testing {

// f(slab, comm) on a thread per slab.
inline void OnSlabs(int n, const std::function<void(int, Comm&)>& f) {
    ThreadSlabs comms(n);
    std::vector<std::thread> threads;
    for (int k = 0; k < n; ++k)
        threads.emplace_back([&, k] { f(k, comms.CommOf(k)); });
    for (std::thread& t : threads)
        t.join();
}

// Slab k's own rows of a W x H x Z volume.
template <class T>
Volume<T> RowsOf(const std::vector<T>& v, int W, int H, int Z, int k, int n) {
    const std::int64_t y0 = FirstRowOf(k, n, H), y1 = FirstRowOf(k + 1, n, H);
    Volume<T> own;
    Resize(own, W, y1 - y0, Z);
    for (std::int64_t z = 0; z < Z; ++z)
        std::copy_n(v.data() + (z * H + y0) * W, (y1 - y0) * W, own.data() + z * (y1 - y0) * W);
    return own;
}

}  // namespace tort::testing
