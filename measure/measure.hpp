// A whole measurement in one call: the input stage over the caller's voxels, the
// starting points, the point loop and the statistics. Every front door drives this; the
// observer lets it print the stages and write each point's outputs as they come.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/executor.hpp"
#include "common/refusal.hpp"
#include "common/stop_flag.hpp"
#include "image/containers.hpp"
#include "image/row_box.hpp"
#include "image/volume_view.hpp"
#include "measure/directional.hpp"
#include "measure/input.hpp"
#include "measure/observer.hpp"
#include "measure/point_loop.hpp"
#include "measure/point_schedule.hpp"
#include "measure/point_source.hpp"
#include "measure/regions.hpp"
#include "measure/settings.hpp"
#include "measure/starting_points.hpp"
#include "measure/statistics.hpp"

namespace tort {

struct MeasureRequest {
    // The 8-bit image as loaded, read where it lies; owned (optional) holds it when the
    // caller hands it over, so that it is freed once the input is cropped.
    VolumeView<const unsigned char> voxels;
    Volume<unsigned char> owned;
    bool is2D = false;  // the image came from a 2D raster (kept for the caller's outputs)
    PhaseChoice choice;
    std::optional<OwnLevels> ownLevels;  // the image was read by its own levels
    bool minIsWhite = false;             // the file says a viewer shows level 0 white
    // The starting points (PointSourceOf, or a front door's own reading of a file); empty
    // with a directional request: the axes alone, no point is measured.
    PointSource points;
};

struct MeasureOptions {
    Executor* executor = nullptr;         // the threads of the run; nullptr: this one alone
    const StopFlag* stop = nullptr;       // see RunPointLoop
    PointSchedule* schedule = nullptr;    // the points over processes; nullptr: here
    std::int32_t maxPairs = kSweepPairs;  // sweep pairs at most per map of a point
    Steps steps{};                        // of every distance (StepsOf the settings)
    // The tortuosity along the axes as well (before the points).
    std::optional<DirectionalRequest> directional = std::nullopt;
    // Names the points that lie in parts of the phase touching no face of the volume.
    bool findIsolatedPoints = false;
    // The most voxels an input may have (the host's 1000^3); none: as many as the memory
    // holds, which the front door weighs before it loads anything.
    std::optional<std::int64_t> mostVoxels = std::nullopt;
    // Points in rounds of `size` until the interval of the M-scalar (of the points with
    // pairs) is narrower than `width`: the point source gives every point that may be
    // measured, in the order to measure them. One process only.
    struct Rounds {
        double width = 0.0;
        std::int32_t size = 0;
    };
    std::optional<Rounds> rounds = std::nullopt;
    // A stop during the points still gives the statistics and the mean map of the points
    // done before it (the points and tables cut to them).
    bool statisticsWhenStopped = false;
    // The regions of the mean map (FindRegions) with this percentile, when asked for.
    std::optional<std::int32_t> regionsPercentile = std::nullopt;
};

struct Measurement {
    MeasureInput input;  // the checked and cropped input
    StartingPoints points;
    Volume<double> meanMap;  // mean tortuosity per voxel of the cropped volume
    PairTables tables;
    std::vector<PointResult> perPoint;
    std::int32_t outCount = 0;  // points outside the phase
    // The point a stop abandoned (no statistics then, unless statisticsWhenStopped: those
    // of the points before it, to which points and tables are cut); 0: none.
    std::int32_t stoppedAt = 0;
    std::int32_t rounds = 0;               // rounds of points measured, with options.rounds
    std::int32_t pointsPlanned = 0;        // the points the run was to measure (before a stop)
    std::optional<Regions> regions;        // of the mean map, when asked for
    std::int32_t partsNeighbourhood = 26;  // that joined the parts along the axes
    FinalStatistics statistics;
    // The statistics and the mean map were made (at the reporting process; at every slab
    // of a split run, each its mean map's rows).
    bool summed = false;
    bool pointsMeasured = false;   // false for the axes alone
    std::vector<AxisResult> axes;  // the tortuosity along each axis asked for
    // Points (1-based) inside the phase whose part touches no face of the cropped volume,
    // when they were looked for.
    std::optional<std::vector<std::int32_t>> isolatedPoints;
    // A volume split into slabs: this slab's own rows of the cropped volume, which its
    // mean map holds alone (the input's phase and mask hold its halo rows as well).
    std::optional<RowBox> slabRows;
};

// The sweep pairs per map of a point the settings ask for: kSweepPairs unless
// --sweep-pairs or --converge (kMostSweepPairs) say otherwise.
std::int32_t SweepPairsOf(const RunSettings& settings);

// A person's door (the command line, Python) sweeps each point's maps until they settle
// unless told how many sweep pairs to take; the host keeps kSweepPairs.
void SetDefaultSweeps(RunSettings& settings);

// The tortuosity along the axes the settings ask for, if any.
std::optional<DirectionalRequest> DirectionalOf(const RunSettings& settings);

// The steps the settings measure distances in: their neighbourhood and voxel size
// (settings checked by CheckSettings; a voxel size that is none stands as cubes of 1).
Steps StepsOf(const RunSettings& settings);

// The host's bound on the voxels of an input (1000^3).
std::int64_t HostMostVoxels();

// The options the settings ask for: the sweep pairs, the steps, the axes, the rounds of
// points and the regions' percentile (the executor, the stop, the schedule, what a door
// looks for and whether it wants the regions are the door's).
MeasureOptions OptionsOf(const RunSettings& settings);

// The levels the settings name as the phase and the outside, as 8-bit levels (an image
// read by its own levels carries its choice instead).
PhaseChoice PhaseChoiceOf(const RunSettings& settings);

// The same in an image's own levels, for a loader that reads them (image/own_levels.hpp).
OwnLevelChoice OwnLevelChoiceOf(const RunSettings& settings);

// The observer hears the stages Tests, then those of PrepareInput, then StartingPoints
// before the point source is asked, then PointsReady; then Parts when the parts of the
// phase are needed, Axes and each axis for a directional request; then the points.
// Refusals: those of PrepareInput (the stage under way is Tests), those of AxesOf (checked
// before the points), of the point source (StartingPoints), NoStartingPoint when the
// observer's PointsReady declines, and Stopped when a stop ended a transform of the axes.
// Exhausted memory throws OutOfMemory or std::bad_alloc. A stop asked for during the
// points ends it at the point it abandons, without a mean map or statistics.
Checked<Measurement> Measure(MeasureRequest request, const MeasureOptions& options,
                             MeasureObserver& observer);

}  // namespace tort
