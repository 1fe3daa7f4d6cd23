// What the point loop makes of each point: its results, its maps while they are valid,
// the rows of the pair tables, and the outputs a front door asks for, as values.
#pragma once

#include <cstdint>
#include <optional>

#include "distance/point_maps.hpp"
#include "image/containers.hpp"

namespace tort {

struct PointResult {
    std::int32_t number = 0;          // 1-based
    std::int64_t voxel = 0;           // its voxel in the cropped volume
    bool inside = false;              // in the phase; a point outside has no maps and a zero row
    std::int32_t outsideBefore = 0;   // points outside the phase met before this one
    TimedSweeps geodesic, reference;  // pairs, convergence and seconds of each map
};

// Geodesic and reference distances between every pair of points, N x N, row k - 1
// holding the distances from point k.
struct PairTables {
    Image<double> geodesic;
    Image<double> reference;
};

// A plane of the cropped volume: plane p of axis 0 (constant z), 1 (constant y) or 2
// (constant x).
struct PreviewPlane {
    std::int32_t plane = 0;
    std::int32_t axis = 0;
};

// A point as the reporting front door sees it, in point order: its results, the preview
// slice it asked for (made where the point was measured), and whether its own files
// could be written there.
struct PointReport {
    PointResult result;
    const Image<double>* preview = nullptr;  // null: none asked for
    bool pointFilesFailed = false;
};

}  // namespace tort
