// The preview of a tortuosity map: which plane of the volume it shows, and the marker
// values that set voxels without a tortuosity apart.
//
// Axis 0 is the plane of constant z (columns x, rows y), axis 1 constant y (columns z,
// rows x), axis 2 constant x (columns y, rows z).
#pragma once

#include <cstdint>

namespace tort::preview {

// A voxel outside the phase, and a phase voxel the point did not reach.
constexpr double kOutsidePhase = 0.98;
constexpr double kUnreached = 0.99;

// The preview value of a voxel with tortuosity t.
constexpr double Value(bool inPhase, double t) {
    if (!inPhase) return kOutsidePhase;
    return t == 0.0 ? kUnreached : t;
}

// Columns and rows of a plane along axis, and how many such planes a W x H x Z volume
// holds; no plane for an axis other than 0, 1, 2.
struct PlaneShape {
    std::int64_t cols = 1, rows = 1, planes = 0;
};

constexpr PlaneShape ShapeAlong(int axis, std::int64_t W, std::int64_t H, std::int64_t Z) {
    switch (axis) {
        case 0:
            return {W, H, Z};
        case 1:
            return {Z, W, H};
        case 2:
            return {H, Z, W};
        default:
            return {};
    }
}

struct Voxel {
    std::int64_t x = 0, y = 0, z = 0;
};

// The voxel at column col, row row of plane p along axis.
constexpr Voxel VoxelAt(int axis, std::int64_t p, std::int64_t col, std::int64_t row) {
    switch (axis) {
        case 0:
            return {col, row, p};
        case 1:
            return {row, p, col};
        default:
            return {p, col, row};
    }
}

}  // namespace tort::preview
