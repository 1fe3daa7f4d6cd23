#include "measure/slab_measure.hpp"
#include "measure/detail/axes.hpp"
#include "measure/detail/statistics.hpp"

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

// The loop's sums become the slab's statistics, mean map and regions, as Measure makes
// them of the whole volume's.
void Summarise(SlabLoopResult loop, const SlabInput& slab, StartingPoints& points,
               const MeasureOptions& options, SlabComm& comm, Measurement& m) {
    m.stoppedAt = loop.stoppedAt;
    m.pointsPlanned = points.count;
    if (loop.stoppedAt != 0 && options.statisticsWhenStopped && loop.stoppedAt > 1) {
        // The points done before the stop, as a run of those points alone.
        const std::int32_t n = loop.stoppedAt - 1;
        points.voxels.resize(static_cast<std::size_t>(n));
        points.inPhase.resize(static_cast<std::size_t>(n));
        points.count = n;
        if (comm.Slab() == 0) loop.tables = LeadingTables(loop.tables, n);
    }
    const bool summed =
        loop.stoppedAt == 0 || (options.statisticsWhenStopped && loop.stoppedAt > 1);
    if (summed) {
        m.summed = true;
        Executor alone(1);
        if (comm.Slab() == 0)
            m.statistics = ComputeStatistics(loop.tables, points, slab.input, alone);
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
    if (options.rounds && request.points)
        return Refusal{Refusal::Kind::SettingRefused,
                       "rounds of points toward a target width run in one process: start the "
                       "program without --slabs"};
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
    if (m.pointsMeasured) {
        observer.StageStarted(MeasureStage::StartingPoints);
        points = TakePoints(request, *slab, comm);
        if (!points) return points.refusal();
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
    if (m.pointsMeasured)
        Summarise(RunPointLoopInSlabs(*slab, *points, comm, observer, options.stop,
                                      options.maxPairs, options.steps, request.pointMaps),
                  *slab, *points, options, comm, m);
    m.slabRows = RowBox{slab->firstRow, slab->firstRow + slab->rows, 0, slab->input.box.Z};
    m.input = std::move(slab->input);
    m.points = std::move(*points);
    return m;
}

}  // namespace tort
