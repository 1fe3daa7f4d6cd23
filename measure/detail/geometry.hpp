// Where a voxel of the cropped volume lies among the slabs of a split run, and where in
// this slab's volumes (halo rows included) or in its own rows alone.
#pragma once

#include <cstdint>

#include "measure/input.hpp"

namespace tort {

struct SlabGeometry {
    std::int64_t W, H, Z;    // the cropped volume
    std::int64_t localRows;  // of this slab's volumes, halos included
    std::int64_t firstRow, rows, haloBefore;
    int slabs;

    SlabGeometry(const MeasureInput& s, int n)
        : W(s.box.W),
          H(s.box.H),
          Z(s.box.Z),
          localRows(s.phase.H),
          firstRow(s.firstRow),
          rows(s.rows),
          haloBefore(s.halo.haloBefore),
          slabs(n) {}

    int OwnerOfRow(std::int64_t y) const {
        int k = static_cast<int>(y * slabs / H);  // near FirstRowOf's inverse, then checked
        while (k > 0 && y < FirstRowOf(k, slabs, H))
            --k;
        while (k + 1 < slabs && y >= FirstRowOf(k + 1, slabs, H))
            ++k;
        return k;
    }
    int OwnerOf(std::int64_t u) const { return OwnerOfRow(u / W % H); }
    bool Owns(std::int64_t y) const { return y >= firstRow && y < firstRow + rows; }
    // Voxel (x, y, z) of the cropped volume in this slab's volumes, and in its own rows.
    std::int64_t LocalOf(std::int64_t x, std::int64_t y, std::int64_t z) const {
        return (z * localRows + (y - firstRow + haloBefore)) * W + x;
    }
    std::int64_t Local(std::int64_t u) const { return LocalOf(u % W, u / W % H, u / (W * H)); }
    std::int64_t OwnOf(std::int64_t u) const {
        return (u / (W * H) * rows + (u / W % H - firstRow)) * W + u % W;
    }
    // The first voxel of plane z's own rows in the slab's volumes, and in its own rows.
    std::int64_t PlaneStart(std::int64_t z) const { return (z * localRows + haloBefore) * W; }
    std::int64_t OwnStart(std::int64_t z) const { return z * rows * W; }
};

}  // namespace tort
