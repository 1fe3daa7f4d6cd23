/*
 * Runs a whole measurement over processes: input, checks, points, axes, the point loop and its
 * summary. MeasureInSlabs prepares the slab within a group, then settles refusals and the
 * observer's answers over all processes, so that none goes on alone into an exchange. LoopOf picks
 * the loop for one group or several, MeasurePoints drives it once or in rounds, and Summarise
 * turns its sums and tables into the Measurement. Two communicators run through the code: comm
 * joins the slabs of one group, while all joins every process. A step done over comm by group 0
 * alone must not use all until the other groups can join.
 */
#include "measure/slab_measure.hpp"
#include "measure/detail/axes.hpp"
#include "measure/detail/point_runs.hpp"
#include "measure/detail/statistics.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "common/text.hpp"
#include "measure/slab_group_loop.hpp"
#include "measure/slab_regions.hpp"

namespace tort {

namespace {

// The points of the request at every slab, with their inPhase flags.
Checked<StartingPoints> TakePoints(const SlabRequest& request, const SlabInput& slab,
                                   SlabComm& comm) {
    // A request without a source of points gives an empty list, not a refusal. The flags are set
    // over comm, so the slabs of a group come here together.
    Checked<StartingPoints> points = request.points ? request.points(slab, comm) : StartingPoints{};
    if (points) MarkInPhaseInSlabs(*points, slab, comm);
    return points;
}

// The points over the slabs, one group's or groups'.
std::variant<SlabPointLoop, GroupPointLoop> LoopOf(const SlabInput& slab, std::int32_t points,
                                                   SlabGroups& groups) {
    // The loop is built inside the variant. GroupPointLoop keeps references to slab and groups, so
    // both must outlive what is returned.
    if (groups.Groups() == 1)
        return std::variant<SlabPointLoop, GroupPointLoop>(std::in_place_type<SlabPointLoop>, slab,
                                                           points, groups.Slabs());
    return std::variant<SlabPointLoop, GroupPointLoop>(std::in_place_type<GroupPointLoop>, slab,
                                                       points, groups);
}

// The points once, or in rounds toward a target width (the reporting process's statistics
// of each round, its word for every process); done (at the reporting process) receives
// the last round's statistics.
template <class Loop>
SlabLoopResult MeasurePoints(Loop& loop, const SlabInput& slab, const Candidates& candidates,
                             StartingPoints& points, const MeasureOptions& options,
                             const SlabPointSink& sink, SlabComm& all, MeasureObserver& observer,
                             std::optional<FinalStatistics>& done, std::int32_t& rounds) {
    // Each call passes the list as it then stands, and the loop takes up only the points after
    // those it has already measured.
    const auto round = [&](const StartingPoints& p) {
        return loop.Measure(p, observer, options.stop, options.maxPairs, options.steps, sink);
    };
    // The returned flag can be dropped here, because stoppedAt in the result tells Summarise of a
    // stop.
    if (!options.rounds) {
        (void)round(points);
        return std::move(loop).Take();
    }
    Executor alone(1);
    // The pair tables are filled only at the reporting process, so the others return no statistics
    // and cannot judge the width reached. Slab0Says spreads its decision; without it the processes
    // could run different numbers of rounds and wait for one another in Measure.
    MeasureInRounds(
        candidates, points, *options.rounds, observer, round,
        [&](const StartingPoints& p) {
            if (all.Slab() != 0) return std::optional<FinalStatistics>();
            return std::optional<FinalStatistics>(
                ComputeStatistics(loop.Current().tables, p, slab.input, alone));
        },
        [&](bool last) { return Slab0Says(all, last); }, done, rounds);
    return std::move(loop).Take();
}

// The loop's sums become the slab's statistics (those of the last round, when done holds
// them), mean map and regions, as Measure makes them of the whole volume's.
// all: every process, in the order of the bands of the sums (band: this one's rows).
void Summarise(SlabLoopResult loop, std::optional<FinalStatistics> done, const SlabInput& slab,
               const Band& band, StartingPoints& points, const MeasureOptions& options,
               SlabComm& all, Measurement& m) {
    // The planned count is taken before KeepPointsDone is given the points, the tables and the
    // statistics of the last round.
    m.stoppedAt = loop.stoppedAt;
    m.pointsPlanned = points.count;
    if (KeepPointsDone(loop.stoppedAt, options.statisticsWhenStopped, points,
                       all.Slab() == 0 ? &loop.tables : nullptr, done)) {
        // From here the result counts as summed. Statistics that the last round already computed
        // are moved in instead of being worked out again.
        m.summed = true;
        Executor alone(1);
        if (all.Slab() == 0)
            m.statistics =
                done ? std::move(*done) : ComputeStatistics(loop.tables, points, slab.input, alone);
        // The mean map covers this process's band only, and the sums are given up to it. The
        // regions can cross bands, so the search runs over all processes, with band.first placing
        // each band among the box's rows.
        m.meanMap = MeanMap(std::move(loop.sum), std::move(loop.count), alone);
        if (options.regionsPercentile)
            m.regions = FindRegionsInSlabs(m.meanMap, band.first, slab.input.box.H,
                                           *options.regionsPercentile, all);
    }
    // Moved only now, since the statistics above read the tables.
    m.tables = std::move(loop.tables);
    m.perPoint = std::move(loop.points);
    m.outCount = loop.outCount;
}

// This process's refusal, or, when only others refused, one that stands for theirs: every
// process stops where any does.
template <class T>
MaybeRefusal AnyRefused(SlabComm& all, const Checked<T>& mine) {
    // The exchange comes before the look at mine: a process that returned early on its own refusal
    // would leave the others waiting here.
    if (!AnySlab(all, !mine)) return std::nullopt;
    return mine ? Refusal{Refusal::Kind::FileUnreadable, {}} : mine.refusal();
}

}  // namespace

// Presents the single communicator as groups, so both entries share the body below. The wrapper is
// a local that lives until the call returns.
Checked<Measurement> MeasureInSlabs(SlabReader& reader, const SlabRequest& request,
                                    const MeasureOptions& options, SlabComm& comm,
                                    MeasureObserver& observer) {
    OneGroup one(comm);
    return MeasureInSlabs(reader, request, options, one, observer);
}

// Each process returns its own part: its band of the mean map and its slab's input, with the
// tables and statistics at the reporting process and the axes at group 0.
Checked<Measurement> MeasureInSlabs(SlabReader& reader, const SlabRequest& request,
                                    const MeasureOptions& options, SlabGroups& groups,
                                    MeasureObserver& observer) {
    // Checked before any exchange, from the arguments alone.
    if (!options.directional && !request.points)
        return Refusal{Refusal::Kind::SettingRefused,
                       "ERROR SLABS: A VOLUME SPLIT OVER PROCESSES MEASURES STARTING POINTS OR "
                       "THE TORTUOSITY ALONG THE AXES: GIVE POINTS OR ASK FOR --directional"};
    SlabComm& comm = groups.Slabs();
    SlabComm& all = groups.Bands();
    // Group 0 measures the axes and names the points in isolated parts; each group takes
    // the input and the points for itself, the same.
    const bool first = groups.Group() == 0;
    observer.StageStarted(MeasureStage::Tests);
    Checked<SlabInput> slab = PrepareSlabInput(reader, comm, request.choice, &observer,
                                               HaloRows(options.steps), options.mostVoxels);
    // PrepareSlabInput agrees on a failed load only within its group; this carries it to the other
    // groups.
    if (const MaybeRefusal refused = AnyRefused(all, slab)) return *refused;
    // Every group needs a row of every slab, so the thinnest slab sets the limit: 50 rows over 8
    // slabs leave 6, which allows 6 groups and refuses 7.
    const std::int64_t thinnest = slab->input.box.H / comm.Slabs();
    if (groups.Groups() > thinnest)
        return Refusal{Refusal::Kind::SettingRefused,
                       Format("ERROR SLABS: {0} GROUPS SHARE THE SUMS OF SLABS OF {1} ROWS: EACH "
                              "NEEDS AT LEAST ONE; START FEWER GROUPS",
                              groups.Groups(), thinnest)};
    observer.InputReady(slab->input);
    std::vector<Axis> axes;
    if (options.directional) {
        Checked<std::vector<Axis>> asked = AxesOf(options.directional->axes, slab->input);
        if (!asked) return asked.refusal();
        axes = std::move(*asked);
    }

    Measurement m;
    // After the check at the top, a request without points has asked for the axes, so this is true
    // exactly when points were given.
    m.pointsMeasured = static_cast<bool>(request.points) || !options.directional;
    Checked<StartingPoints> points = StartingPoints{};
    Candidates candidates;  // every point the rounds may measure, in order
    if (m.pointsMeasured) {
        observer.StageStarted(MeasureStage::StartingPoints);
        points = TakePoints(request, *slab, comm);
        if (!points) return points.refusal();
        if (options.rounds) candidates = FirstRound(*points, options.rounds->size);
        // The reporting process's observer may decline them for all.
        if (!Slab0Says(all, observer.PointsReady(slab->input, *points)))
            return Refusal{Refusal::Kind::NoStartingPoint, {}};
    } else if (!Slab0Says(all, observer.AxesAloneReady(slab->input))) {
        return Refusal{Refusal::Kind::AxesDeclined, {}};
    }
    // Only group 0 enters, and the search exchanges over comm, so the other groups need not take
    // part.
    if (first && options.findIsolatedPoints && points->count > 0) {
        observer.StageStarted(MeasureStage::Parts);
        m.isolatedPoints = IsolatedPointsInSlabs(*points, *slab, comm);
        if (!m.isolatedPoints->empty()) observer.PointsInIsolatedParts(*m.isolatedPoints);
    }
    if (options.directional) {
        // The other groups keep this empty list, which counts as success, and go straight to the
        // check over all processes below. There they wait until group 0 has measured the axes, and
        // they learn of its refusal.
        Checked<std::vector<AxisResult>> along = std::vector<AxisResult>{};
        if (first) {
            observer.StageStarted(MeasureStage::Axes);
            along = MeasureAlongAxesInSlabs(*slab, axes, options.directional->maps, options.steps,
                                            comm, options.stop, observer,
                                            options.directional->connectivity, request.axisMaps);
        }
        if (const MaybeRefusal refused = AnyRefused(all, along)) return *refused;
        // Filled at group 0 only; elsewhere the list stays empty.
        m.axes = std::move(*along);
        m.partsNeighbourhood = options.directional->connectivity;
    }
    // With a single group the band is the whole slab, since FirstRowOf gives 0 and slab.rows as
    // its ends.
    const Band band = BandOf(*slab, groups.Group(), groups.Groups());
    if (m.pointsMeasured) {
        std::optional<FinalStatistics> done;
        // In rounds the loop is sized for every candidate and not for the first round's points,
        // because its sums are allocated once and serve all later rounds.
        std::variant<SlabPointLoop, GroupPointLoop> loop = LoopOf(
            *slab,
            options.rounds ? static_cast<std::int32_t>(candidates.voxels.size()) : points->count,
            groups);
        // Both loops offer Measure, Current and Take, so one template drives either.
        SlabLoopResult result = std::visit(
            [&](auto& l) {
                return MeasurePoints(l, *slab, candidates, *points, options, request.pointMaps, all,
                                     observer, done, m.rounds);
            },
            loop);
        Summarise(std::move(result), std::move(done), *slab, band, *points, options, all, m);
    }
    // Tells which rows of the cropped volume this process's mean map holds.
    m.slabRows = RowBox{band.first, band.first + band.rows, 0, slab->input.box.Z};
    // The input and the points are moved out last: the loop and Summarise read them through
    // references, and the rows above need the box. By now the loop has been destroyed with its
    // block.
    m.input = std::move(slab->input);
    m.points = std::move(*points);
    return m;
}

}  // namespace tort
