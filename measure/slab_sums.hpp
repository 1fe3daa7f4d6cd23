// Sums of a volume split into slabs of rows that take their terms in the raster order of
// the whole volume, and doubles moved between slabs as they are (never reduced).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "measure/slab_comm.hpp"

namespace tort {

// Slab from's values at every slab (every slab calls it with as many values).
inline void ShareValues(SlabComm& comm, std::vector<double>& values, int from) {
    std::vector<std::byte> bytes(values.size() * sizeof(double));
    if (comm.Slab() == from && !bytes.empty())
        std::memcpy(bytes.data(), values.data(), bytes.size());
    comm.Share(bytes, from);
    if (!bytes.empty()) std::memcpy(values.data(), bytes.data(), bytes.size());
}

// Every slab's values at every slab, one after the other in slab order.
inline std::vector<double> GatherValues(SlabComm& comm, const std::vector<double>& mine) {
    std::vector<std::byte> bytes(mine.size() * sizeof(double));
    if (!bytes.empty()) std::memcpy(bytes.data(), mine.data(), bytes.size());
    std::vector<double> all;
    for (const std::vector<std::byte>& b : comm.Gather(bytes)) {
        const std::size_t at = all.size();
        all.resize(at + b.size() / sizeof(double));
        if (!b.empty()) std::memcpy(all.data() + at, b.data(), b.size());
    }
    return all;
}

// Running sums that take their terms plane after plane of the whole volume and, within a
// plane, from the slabs in order (rows in order): for each plane the sums go round the
// slabs once, each adding its rows' terms of the plane (addPlane(z, running)). Every
// addition is then the one of a pass over the whole volume in raster order. At the end
// every slab holds the last slab's sums. Messages: planes x slabs, each of the sums.
template <class AddPlane>
void SumInRasterOrder(SlabComm& comm, std::int64_t planes, std::vector<double>& running,
                      AddPlane&& addPlane) {
    const int k = comm.Slab(), n = comm.Slabs();
    for (std::int64_t z = 0; z < planes; ++z) {
        if (n > 1 && (k > 0 || z > 0)) comm.ReceiveValues((k + n - 1) % n, running);
        addPlane(z, running);
        if (n > 1 && (k < n - 1 || z < planes - 1)) comm.SendValues((k + 1) % n, running);
    }
    if (n > 1) ShareValues(comm, running, n - 1);
}

}  // namespace tort
