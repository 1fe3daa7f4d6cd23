// A whole measurement in one call: the input stage over the caller's voxels, the
// starting points, the point loop and the statistics. Every front door drives this; the
// observer lets it print the stages and write each point's outputs as they come.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/executor.hpp"
#include "common/refusal.hpp"
#include "common/stop_flag.hpp"
#include "image/containers.hpp"
#include "image/volume_view.hpp"
#include "measure/input.hpp"
#include "measure/observer.hpp"
#include "measure/point_loop.hpp"
#include "measure/point_schedule.hpp"
#include "measure/starting_points.hpp"
#include "measure/statistics.hpp"

namespace tort {

// The starting points of the input once it is cropped: the points of a coordinate
// table or a particle image (PointsFromCoordinates, PointsFromParticles), or a front
// door's own reading of a file.
using PointSource = std::function<Checked<StartingPoints>(const MeasureInput& input)>;

struct MeasureRequest {
    // The 8-bit image as loaded, read where it lies; owned (optional) holds it when the
    // caller hands it over, so that it is freed once the input is cropped.
    VolumeView<const unsigned char> voxels;
    Volume<unsigned char> owned;
    bool is2D = false;  // the image came from a 2D raster (kept for the caller's outputs)
    PhaseChoice choice;
    std::optional<OwnLevels> ownLevels;  // the image was read by its own levels
    PointSource points;
};

struct MeasureOptions {
    Executor* executor = nullptr;       // the threads of the run; nullptr: this one alone
    const StopFlag* stop = nullptr;     // see RunPointLoop
    PointSchedule* schedule = nullptr;  // the points over processes; nullptr: here
};

struct Measurement {
    MeasureInput input;  // the checked and cropped input
    StartingPoints points;
    Volume<double> meanMap;  // mean tortuosity per voxel of the cropped volume
    PairTables tables;
    std::vector<PointResult> perPoint;
    std::int32_t outCount = 0;   // points outside the phase
    std::int32_t stoppedAt = 0;  // the point a stop abandoned (no statistics then); 0: none
    FinalStatistics statistics;
};

// The observer hears the stages Tests, then those of PrepareInput, then StartingPoints
// before the point source is asked, then PointsReady and the points. Refusals: those of
// PrepareInput (the stage under way is Tests), of the point source (StartingPoints), and
// NoStartingPoint when the observer's PointsReady declines. Exhausted memory throws
// OutOfMemory or std::bad_alloc. A stop asked for ends it at the point it abandons,
// without a mean map or statistics.
Checked<Measurement> Measure(MeasureRequest request, const MeasureOptions& options,
                             MeasureObserver& observer);

}  // namespace tort
