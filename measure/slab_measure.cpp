#include "measure/slab_measure.hpp"
#include "measure/detail/axes.hpp"
#include "measure/detail/statistics.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "measure/slab_regions.hpp"

namespace tort {

namespace {

// Slab 0's answer, at every slab.
bool Slab0Says(SlabComm& comm, bool yes) {
    return !AnySlab(comm, comm.Slab() == 0 && !yes);
}

// The points of the request at every slab, with their inPhase flags.
Checked<StartingPoints> TakePoints(const SlabRequest& request, const SlabInput& slab,
                                   SlabComm& comm) {
    Checked<StartingPoints> points = request.points ? request.points(slab, comm) : StartingPoints{};
    if (points) MarkInPhaseInSlabs(*points, slab, comm);
    return points;
}

// The points that rounds may take, in the order to take them: all the source gave.
struct Candidates {
    std::vector<std::int64_t> voxels;
    std::vector<std::uint8_t> inPhase;
};

// Rounds of points from the candidates (points holds the first round), as Measure takes
// them, until the interval of the M-scalar of the points with pairs (slab 0's statistics,
// its word for every slab) is narrower than the width or no candidate is left; done (at
// slab 0) receives the last round's statistics.
SlabLoopResult MeasureInRounds(const SlabInput& slab, const Candidates& candidates,
                               StartingPoints& points, const MeasureOptions::Rounds& asked,
                               const MeasureOptions& options, const SlabPointSink& sink,
                               SlabComm& comm, MeasureObserver& observer,
                               std::optional<FinalStatistics>& done, std::int32_t& rounds) {
    const auto total = static_cast<std::int32_t>(candidates.voxels.size());
    SlabPointLoop loop(slab, total, comm);
    Executor alone(1);
    for (std::int32_t round = 1;; ++round) {
        if (!loop.Measure(points, observer, options.stop, options.maxPairs, options.steps, sink))
            break;
        rounds = round;
        bool last = points.count >= total;
        std::optional<FinalStatistics> stats;
        if (comm.Slab() == 0) {
            stats = ComputeStatistics(loop.Current().tables, points, slab.input, alone);
            last = last || (stats->interval &&
                            stats->interval->upper - stats->interval->lower < asked.width);
            observer.RoundMeasured({round, points.count, &*stats, asked.width, last});
        }
        if (Slab0Says(comm, last)) {
            done = std::move(stats);
            break;
        }
        const std::int32_t next = std::min(total, points.count + asked.size);
        points.voxels.assign(candidates.voxels.begin(), candidates.voxels.begin() + next);
        points.inPhase.assign(candidates.inPhase.begin(), candidates.inPhase.begin() + next);
        points.count = next;
        observer.PointsAdded(points);
    }
    return std::move(loop).Take();
}

// The loop's sums become the slab's statistics (those of the last round, when done holds
// them), mean map and regions, as Measure makes them of the whole volume's.
void Summarise(SlabLoopResult loop, std::optional<FinalStatistics> done, const SlabInput& slab,
               StartingPoints& points, const MeasureOptions& options, SlabComm& comm,
               Measurement& m) {
    m.stoppedAt = loop.stoppedAt;
    m.pointsPlanned = points.count;
    if (loop.stoppedAt != 0 && options.statisticsWhenStopped && loop.stoppedAt > 1) {
        // The points done before the stop, as a run of those points alone.
        const std::int32_t n = loop.stoppedAt - 1;
        points.voxels.resize(static_cast<std::size_t>(n));
        points.inPhase.resize(static_cast<std::size_t>(n));
        points.count = n;
        if (comm.Slab() == 0) loop.tables = LeadingTables(loop.tables, n);
        done.reset();
    }
    const bool summed =
        loop.stoppedAt == 0 || (options.statisticsWhenStopped && loop.stoppedAt > 1);
    if (summed) {
        m.summed = true;
        Executor alone(1);
        if (comm.Slab() == 0)
            m.statistics =
                done ? std::move(*done) : ComputeStatistics(loop.tables, points, slab.input, alone);
        m.meanMap = MeanMap(std::move(loop.sum), std::move(loop.count), alone);
        if (options.regionsPercentile)
            m.regions = FindRegionsInSlabs(m.meanMap, slab.firstRow, slab.input.box.H,
                                           *options.regionsPercentile, comm);
    }
    m.tables = std::move(loop.tables);
    m.perPoint = std::move(loop.points);
    m.outCount = loop.outCount;
}

}  // namespace

Checked<Measurement> MeasureInSlabs(SlabReader& reader, const SlabRequest& request,
                                    const MeasureOptions& options, SlabComm& comm,
                                    MeasureObserver& observer) {
    if (!options.directional && !request.points)
        return Refusal{Refusal::Kind::SettingRefused,
                       "ERROR SLABS: A VOLUME SPLIT OVER PROCESSES MEASURES STARTING POINTS OR "
                       "THE TORTUOSITY ALONG THE AXES: GIVE POINTS OR ASK FOR --directional"};
    observer.StageStarted(MeasureStage::Tests);
    Checked<SlabInput> slab = PrepareSlabInput(reader, comm, request.choice, &observer,
                                               HaloRows(options.steps), options.mostVoxels);
    if (!slab) return slab.refusal();
    observer.InputReady(slab->input);
    std::vector<Axis> axes;
    if (options.directional) {
        Checked<std::vector<Axis>> asked = AxesOf(options.directional->axes, slab->input);
        if (!asked) return asked.refusal();
        axes = std::move(*asked);
    }

    Measurement m;
    m.pointsMeasured = static_cast<bool>(request.points) || !options.directional;
    Checked<StartingPoints> points = StartingPoints{};
    Candidates candidates;  // every point the rounds may measure, in order
    if (m.pointsMeasured) {
        observer.StageStarted(MeasureStage::StartingPoints);
        points = TakePoints(request, *slab, comm);
        if (!points) return points.refusal();
        if (options.rounds) {
            candidates = {points->voxels, points->inPhase};
            points->count = std::min(points->count, options.rounds->size);
            points->voxels.resize(static_cast<std::size_t>(points->count));
            points->inPhase.resize(static_cast<std::size_t>(points->count));
        }
        // Slab 0's observer may decline them for all.
        if (!Slab0Says(comm, observer.PointsReady(slab->input, *points)))
            return Refusal{Refusal::Kind::NoStartingPoint, {}};
    } else if (!Slab0Says(comm, observer.AxesAloneReady(slab->input))) {
        return Refusal{Refusal::Kind::AxesDeclined, {}};
    }
    if (options.findIsolatedPoints && points->count > 0) {
        observer.StageStarted(MeasureStage::Parts);
        m.isolatedPoints = IsolatedPointsInSlabs(*points, *slab, comm);
        if (!m.isolatedPoints->empty()) observer.PointsInIsolatedParts(*m.isolatedPoints);
    }
    if (options.directional) {
        observer.StageStarted(MeasureStage::Axes);
        Checked<std::vector<AxisResult>> along = MeasureAlongAxesInSlabs(
            *slab, axes, options.directional->maps, options.steps, comm, options.stop, observer,
            options.directional->connectivity, request.axisMaps);
        if (!along) return along.refusal();
        m.axes = std::move(*along);
        m.partsNeighbourhood = options.directional->connectivity;
    }
    if (m.pointsMeasured) {
        std::optional<FinalStatistics> done;
        SlabLoopResult loop =
            options.rounds
                ? MeasureInRounds(*slab, candidates, *points, *options.rounds, options,
                                  request.pointMaps, comm, observer, done, m.rounds)
                : RunPointLoopInSlabs(*slab, *points, comm, observer, options.stop,
                                      options.maxPairs, options.steps, request.pointMaps);
        Summarise(std::move(loop), std::move(done), *slab, *points, options, comm, m);
    }
    m.slabRows = RowBox{slab->firstRow, slab->firstRow + slab->rows, 0, slab->input.box.Z};
    m.input = std::move(slab->input);
    m.points = std::move(*points);
    return m;
}

}  // namespace tort
