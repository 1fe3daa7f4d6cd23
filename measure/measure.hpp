// A whole measurement in one call, on an image in memory: no parameter file, no
// console, no files. The front doors that do not need the host's stage-by-stage lines
// (tests, bindings) call this; the host shell calls the stages itself.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/refusal.hpp"
#include "image/containers.hpp"
#include "measure/input.hpp"
#include "measure/point_loop.hpp"
#include "measure/starting_points.hpp"
#include "measure/statistics.hpp"

namespace tort {

struct Measurement {
    MeasureInput input;  // the checked and cropped input
    StartingPoints points;
    Volume<double> meanMap;  // mean tortuosity per voxel of the cropped volume
    PairTables tables;
    std::vector<PointResult> perPoint;
    std::int32_t outCount = 0;  // points outside the phase
    FinalStatistics statistics;
};

// Where the starting points come from: coordinates in the image as loaded (3 x N,
// row k - 1 holding x, y, z of point k), or the particles of a second 8-bit image.
struct PointSource {
    std::optional<Image<std::int32_t>> coordinates;
    std::optional<Volume<unsigned char>> particles;
    ParticleOptions particleOptions;
};

// image: the 8-bit image as loaded; is2D: it came from a 2D raster (kept for the
// caller's outputs). choice: the phase (and outside) levels, as CheckInput takes them.
// observer, when given, follows the point loop. Refusals are those
// of CheckInput, PointsFromCoordinates and PointsFromParticles; exhausted memory
// throws as the stages do.
Checked<Measurement> Measure(Volume<unsigned char> image, bool is2D, PointSource source,
                             Executor& executor, PointObserver* observer = nullptr,
                             const PhaseChoice& choice = {});

}  // namespace tort
