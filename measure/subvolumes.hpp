// Size analysis: the tortuosity along the axes and the M-scalar of sub-volumes of growing
// size cut out of the measured (cropped) volume, the check of a representative volume
// element: the values should settle, and their spread shrink, as the sub-volumes grow.
//
// Layouts, as the field names them: "grid", cubes tiling the volume at each size; "random",
// cubes placed at random (a fixed seed: the same cubes every time); "slabs", slabs across
// the whole cross-section of growing thickness along each axis, measured along it. Cubes
// have one edge in the unit (so many voxels along each axis as the voxel size gives).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/executor.hpp"
#include "common/refusal.hpp"
#include "common/stop_flag.hpp"
#include "measure/input.hpp"
#include "settings/settings.hpp"

namespace tort {

inline constexpr const char* kSubvolumeLayouts[] = {"grid", "random", "slabs"};
// The sub-volumes measured at each size, at most (--subvolume-count).
inline constexpr std::int32_t kDefaultSubvolumeCount = 8;
// The edges, as fractions of the shortest extent of the volume, and the fewest voxels an
// edge may have.
inline constexpr double kSubvolumeFractions[] = {0.25, 0.35, 0.5, 0.7, 1.0};
inline constexpr std::int64_t kFewestSubvolumeVoxels = 8;

struct SubvolumeAxis {
    char axis = 'x';
    std::optional<double> tortuosity, slopeForward, slopeReverse;
};

struct Subvolume {
    std::int32_t size = 0;                // index into the edges, smallest first
    char alongAxis = 0;                   // slabs: the axis of their thickness; 0 for cubes
    std::int64_t x0 = 0, y0 = 0, z0 = 0;  // origin in the cropped volume
    std::int64_t W = 0, H = 0, Z = 0;     // voxels along x, y, z
    double porosity = 0.0;                // phase voxels over the sub-volume's
    // Why it could not be measured (its words), or nothing.
    std::optional<std::string> refused;
    std::int32_t points = 0, pointsWithPairs = 0;
    std::optional<double> mScalar;       // of the points with pairs
    std::optional<double> lower, upper;  // its interval
    std::vector<SubvolumeAxis> axes;
};

struct Subvolumes {
    std::string layout;
    std::int32_t count = 0;
    std::vector<double> edges;  // in the unit; slabs: the thickness as a fraction of the axis
    std::vector<Subvolume> cut;
};

// The sub-volumes of the layout the settings name (settings.subvolumes), each measured as
// the settings measure the whole volume: the axes asked for (every axis of the cube; a
// slab's own), and the random points asked for (their count and seed). The phase and the
// sample mask are the whole volume's, cut. Stops at a stop asked for (the rows done).
Subvolumes MeasureSubvolumes(const MeasureInput& input, const RunSettings& settings,
                             Executor* executor, const StopFlag* stop);

}  // namespace tort
