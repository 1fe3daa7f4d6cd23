// A whole measurement in one call, on every process of a run: the input stage over the
// door's reader, the starting points, the tortuosity along the axes, the point loop and
// the statistics. The processes form groups of slabs (common/comm.hpp): one process is one
// group of one slab, the whole volume; a volume split over processes one group of many
// slabs; points spread over processes groups of one slab each. Every front door drives
// this; the observer lets the reporting process print the stages and hear each point, the
// sinks let every process write its part of the maps as they come.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/map_regions.hpp"
#include "common/comm.hpp"
#include "common/executor.hpp"
#include "common/refusal.hpp"
#include "common/stop_flag.hpp"
#include "distance/steps.hpp"
#include "image/containers.hpp"
#include "image/row_box.hpp"
#include "measure/directional.hpp"
#include "measure/input.hpp"
#include "measure/map_sinks.hpp"
#include "measure/notices.hpp"
#include "measure/observer.hpp"
#include "measure/point_result.hpp"
#include "measure/point_source.hpp"
#include "measure/run_policy.hpp"
#include "measure/starting_points.hpp"
#include "measure/statistics.hpp"
#include "settings/settings.hpp"

namespace tort {

// The host's sweep pairs per map of a point (the command line and the Python package
// may ask for others).
constexpr std::int32_t kSweepPairs = 10;

struct MeasureRequest {
    VolumeReader* image = nullptr;  // the image, at every process
    PhaseChoice choice;             // the phase and outside as 8-bit levels
    // The starting points (PointSourceOf, or a front door's own reading of a file); empty
    // with a directional request: the axes alone; empty without: no point.
    PointSource points;
    AxisMapsSink axisMaps;  // each slab's part of the axes' maps, when asked for
    // Each slab's part of every point's maps, for its own file; empty: no file is asked
    // for (no volume of a point's tortuosity is made then).
    PointMapsSink pointMaps;
};

struct MeasureOptions {
    Executor* executor = nullptr;         // the threads of a process; nullptr: this one
    const StopFlag* stop = nullptr;       // see PointLoop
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
    // measured, in the order to measure them.
    struct Rounds {
        double width = 0.0;
        std::int32_t size = 0;
    };
    std::optional<Rounds> rounds = std::nullopt;
    // A stop during the points still gives the statistics and the mean map of the points
    // done before it (the points and tables cut to them).
    bool statisticsWhenStopped = false;
    // The regions of the mean map with this percentile, when asked for.
    std::optional<std::int32_t> regionsPercentile = std::nullopt;
};

struct Measurement {
    MeasureInput input;  // the checked and cropped input: this slab's rows of it
    StartingPoints points;
    // Mean tortuosity per voxel of the process's rows of the cropped volume (meanRows):
    // the whole cropped volume in one process.
    Volume<double> meanMap;
    RowBox meanRows;
    PairTables tables;                  // at the reporting process
    std::vector<PointResult> perPoint;  // at the reporting process
    std::int32_t outCount = 0;          // points outside the phase
    // The point a stop abandoned (no statistics then, unless statisticsWhenStopped: those
    // of the points before it, to which points and tables are cut); 0: none.
    std::int32_t stoppedAt = 0;
    std::int32_t rounds = 0;         // rounds of points measured, with options.rounds
    std::int32_t pointsPlanned = 0;  // the points the run was to measure (before a stop)
    std::optional<Regions> regions;  // of the mean map, when asked for
    std::int32_t connectivity = 26;  // the neighbours that joined the parts along the axes
    FinalStatistics statistics;      // at the reporting process
    // The statistics (at the reporting process) and the mean map (at every process, its
    // rows) were made.
    bool summed = false;
    bool pointsMeasured = false;   // false for the axes alone
    std::vector<AxisResult> axes;  // the tortuosity along each axis asked for
    // Points (1-based) inside the phase whose part touches no face of the cropped volume,
    // when they were looked for.
    std::optional<std::vector<std::int32_t>> isolatedPoints;
    // What the measurement found worth a word, for the doors to say (notices.hpp).
    std::vector<Notice> notices;
};

// The sweep pairs per map of a point the settings ask for: kSweepPairs unless
// --sweep-pairs or --converge (kMostSweepPairs) say otherwise.
std::int32_t SweepPairsOf(const RunSettings& settings);

// A person's door (the command line, Python) sweeps each point's maps until they settle
// unless told how many sweep pairs to take; the host keeps kSweepPairs.
void SetDefaultSweeps(RunSettings& settings);

// The steps the settings measure distances in: their neighbourhood and voxel size
// (settings checked by CheckSettings; a voxel size that is none stands as cubes of 1).
Steps StepsOf(const RunSettings& settings);

// The options a door's settings and policy ask for: the sweep pairs, the steps, the
// axes, the rounds of points, the isolated points, the host's bound on the voxels, the
// statistics of a stopped run and the regions' percentile (the executor and the stop are
// the door's).
MeasureOptions OptionsOf(const RunSettings& settings, const RunPolicy& policy);

// The levels the settings name as the phase and the outside, as 8-bit levels (an image
// read by its own levels carries its choice instead).
PhaseChoice PhaseChoiceOf(const RunSettings& settings);

// The same in an image's own levels, for a loader that reads them (image/own_levels.hpp).
OwnLevelChoice OwnLevelChoiceOf(const RunSettings& settings);

// Every process of the groups calls it with its own reader, the same settings and its
// own sinks (the observer is the reporting process's: group 0's slab 0; silent
// elsewhere). The observer hears the stages Tests, PreProcessing, CentreOfMass and Cut of
// the input, StartingPoints before the point source is asked, then PointsReady; then
// Parts when the parts of the phase are needed, Axes and each axis for a directional
// request; then the points. Refusals, the same at every process: those of the input stage
// (the stage under way is Tests), those of AxesOf (checked before the points), of the
// point source (StartingPoints), NoStartingPoint when the observer's PointsReady
// declines, AxesDeclined when its AxesAloneReady does, SettingRefused for slabs thinner
// than the groups, and Stopped when a stop ended a transform of
// the axes. Exhausted memory throws OutOfMemory or std::bad_alloc. A stop asked for during
// the points ends it at the point it abandons, without a mean map or statistics.
Checked<Measurement> Measure(const MeasureRequest& request, const MeasureOptions& options,
                             ProcessGroups& processes, MeasureObserver& observer);

// One process: the whole volume.
Checked<Measurement> Measure(const MeasureRequest& request, const MeasureOptions& options,
                             MeasureObserver& observer);

}  // namespace tort
