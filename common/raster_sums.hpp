// Sums of a volume split into slabs of rows that take their terms in the raster order of
// the whole volume (the doubles move between slabs as they are, never reduced).
#pragma once

#include <cstdint>
#include <vector>

#include "common/comm.hpp"

namespace tort {

// Running sums that take their terms plane after plane of the whole volume and, within a
// plane, from the slabs in order (rows in order): for each plane the sums go round the
// slabs once, each adding its rows' terms of the plane (addPlane(z, running)). Every
// addition is then the one of a pass over the whole volume in raster order. At the end
// every slab holds the last slab's sums. Messages: planes x slabs, each of the sums.
template <class AddPlane>
void SumInRasterOrder(Comm& comm, std::int64_t planes, std::vector<double>& running,
                      AddPlane&& addPlane) {
    const int k = comm.Rank(), n = comm.Size();
    for (std::int64_t z = 0; z < planes; ++z) {
        if (n > 1 && (k > 0 || z > 0)) comm.ReceiveValues((k + n - 1) % n, running);
        addPlane(z, running);
        if (n > 1 && (k < n - 1 || z < planes - 1)) comm.SendValues((k + 1) % n, running);
    }
    if (n > 1) AllShareFrom(comm, running, n - 1);
}

}  // namespace tort
