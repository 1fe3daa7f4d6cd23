#include "measure/measure.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/input_checks.hpp"
#include "analysis/map_regions.hpp"
#include "common/text.hpp"
#include "measure/detail/axes.hpp"
#include "measure/detail/input_stage.hpp"
#include "measure/detail/point_loop.hpp"
#include "measure/detail/point_steps.hpp"
#include "measure/detail/points.hpp"
#include "measure/detail/statistics.hpp"
#include "settings/settings_table.hpp"

namespace tort {

namespace {

// Every point the rounds may take, in the order to take them: all the source gave; the
// points keep the first round's.
struct Candidates {
    std::vector<std::int64_t> voxels;
    std::vector<std::uint8_t> inPhase;
};

Candidates FirstRound(StartingPoints& points, std::int32_t size) {
    Candidates all{points.voxels, points.inPhase};
    points.count = std::min(points.count, size);
    points.voxels.resize(static_cast<std::size_t>(points.count));
    points.inPhase.resize(static_cast<std::size_t>(points.count));
    return all;
}

// Rounds of points from the candidates (points holds the first round) until the interval
// of the M-scalar of the points with pairs is narrower than the width, or no candidate is
// left: the reporting process's statistics of each round, its word for every process.
// done receives (at the reporting process) the last round's statistics.
void MeasureInRounds(PointLoop& loop, const Candidates& candidates, StartingPoints& points,
                     const MeasureInput& input, const MeasureOptions& options,
                     const PointMapsSink& sink, Comm& all, Executor& executor,
                     MeasureObserver& observer, std::optional<FinalStatistics>& done,
                     std::int32_t& rounds) {
    const MeasureOptions::Rounds& asked = *options.rounds;
    const auto total = static_cast<std::int32_t>(candidates.voxels.size());
    for (std::int32_t round = 1;; ++round) {
        if (!loop.Measure(points, observer, options.stop, options.maxPairs, options.steps, sink))
            break;
        rounds = round;
        bool last = points.count >= total;
        std::optional<FinalStatistics> stats;
        if (all.Rank() == 0) {
            stats = ComputeStatistics(loop.Current().tables, points, input, executor);
            last = last || (stats->interval &&
                            stats->interval->upper - stats->interval->lower < asked.width);
            observer.RoundMeasured({round, points.count, &*stats, asked.width, last});
        }
        if (AllHearFirst(all, last)) {
            done = std::move(stats);
            break;
        }
        const std::int32_t next = std::min(total, points.count + asked.size);
        points.voxels.assign(candidates.voxels.begin(), candidates.voxels.begin() + next);
        points.inPhase.assign(candidates.inPhase.begin(), candidates.inPhase.begin() + next);
        points.count = next;
        observer.PointsAdded(points);
    }
}

// After the points: a stop that keeps the statistics of the points done before it (and a
// point done) cuts the points and the tables (where they are held: not null) to those, as
// a run of those points alone, and drops the last round's statistics. Whether the
// statistics and the mean map are made.
bool KeepPointsDone(std::int32_t stoppedAt, bool statisticsWhenStopped, StartingPoints& points,
                    PairTables* tables, std::optional<FinalStatistics>& done) {
    if (stoppedAt == 0) return true;
    if (!statisticsWhenStopped || stoppedAt == 1) return false;
    const std::int32_t n = stoppedAt - 1;
    points.voxels.resize(static_cast<std::size_t>(n));
    points.inPhase.resize(static_cast<std::size_t>(n));
    points.count = n;
    if (tables) *tables = LeadingTables(*tables, n);
    done.reset();
    return true;
}

// The points, once or in rounds, then their statistics (at the reporting process), the
// process's rows of the mean map and the regions.
void MeasurePoints(const MeasureInput& input, StartingPoints& points, const Candidates& candidates,
                   const MeasureRequest& request, const MeasureOptions& options,
                   ProcessGroups& processes, Executor& executor, MeasureObserver& observer,
                   Measurement& m) {
    Comm& all = processes.All();
    const bool reporting = all.Rank() == 0;
    PointLoop loop(
        input, options.rounds ? static_cast<std::int32_t>(candidates.voxels.size()) : points.count,
        processes, executor);
    std::optional<FinalStatistics> done;
    if (options.rounds)
        MeasureInRounds(loop, candidates, points, input, options, request.pointMaps, all, executor,
                        observer, done, m.rounds);
    else
        (void)loop.Measure(points, observer, options.stop, options.maxPairs, options.steps,
                           request.pointMaps);
    const Band band = loop.OwnBand();
    LoopResult r = std::move(loop).Take();
    m.stoppedAt = r.stoppedAt;
    m.pointsPlanned = points.count;
    if (KeepPointsDone(r.stoppedAt, options.statisticsWhenStopped, points,
                       reporting ? &r.tables : nullptr, done)) {
        m.summed = true;
        if (reporting)
            m.statistics =
                done ? std::move(*done) : ComputeStatistics(r.tables, points, input, executor);
        m.meanMap = MeanMap(std::move(r.sum), std::move(r.count), executor);
        if (options.regionsPercentile)
            m.regions =
                FindRegions(m.meanMap, band.first, input.box.H, *options.regionsPercentile, all);
    }
    m.meanRows = RowBox{band.first, band.first + band.rows, 0, input.box.Z};
    m.tables = std::move(r.tables);
    m.perPoint = std::move(r.points);
    m.outCount = r.outCount;
    if (reporting)
        for (Notice& n : SweepNotices(m.perPoint, m.tables))
            m.notices.push_back(std::move(n));
}

// This process's refusal, or, when only others refused, one that stands for theirs: every
// process stops where any does.
template <class T>
MaybeRefusal AnyRefused(Comm& all, const Checked<T>& mine) {
    if (!AllAny(all, !mine)) return std::nullopt;
    return mine ? Refusal{Refusal::Kind::FileUnreadable, {}} : mine.refusal();
}

}  // namespace

// converge wins even when a number of sweep pairs is given as well.
std::int32_t SweepPairsOf(const RunSettings& settings) {
    if (settings.converge) return kMostSweepPairs;
    return settings.sweepPairs.value_or(kSweepPairs);
}

// Changes the settings in place, so it must run before SweepPairsOf or OptionsOf reads them. An
// explicit number of sweep pairs leaves converge as it was.
void SetDefaultSweeps(RunSettings& settings) {
    if (!settings.sweepPairs) settings.converge = true;
}

Steps StepsOf(const RunSettings& settings) {
    Steps steps;
    steps.neighbourhood = settings.neighbourhood.value_or(steps.neighbourhood);
    steps.ball = settings.ballRadius.value_or(0);
    if (const auto size = ParseSizes(settings.voxelSize)) {
        steps.sizeX = (*size)[0];
        steps.sizeY = (*size)[1];
        steps.sizeZ = (*size)[2];
    }
    return steps;
}

MeasureOptions OptionsOf(const RunSettings& s, const RunPolicy& policy) {
    MeasureOptions options;
    options.maxPairs = SweepPairsOf(s);
    options.steps = StepsOf(s);
    if (!s.directional.empty())
        options.directional =
            DirectionalRequest{s.directional, s.directionalMaps, s.connectivity.value_or(26)};
    if (s.targetWidth)
        options.rounds =
            MeasureOptions::Rounds{*s.targetWidth, s.randomPoints.value_or(kDefaultRandomPoints)};
    options.findIsolatedPoints = policy.explain;
    if (policy.hostVoxelBound) options.mostVoxels = kHostMostVoxels;
    options.statisticsWhenStopped = policy.statisticsWhenStopped;
    if (policy.regions)
        options.regionsPercentile = s.regionsPercentile.value_or(kDefaultRegionsPercentile);
    return options;
}

PhaseChoice PhaseChoiceOf(const RunSettings& settings) {
    PhaseChoice choice;
    choice.phase = settings.phase;
    choice.outside = settings.outside;
    choice.range = ParseLevelRange(settings.phaseRange);
    return choice;
}

OwnLevelChoice OwnLevelChoiceOf(const RunSettings& settings) {
    OwnLevelChoice choice{settings.phase, settings.outside, std::nullopt};
    choice.range = ParseLevelRange(settings.phaseRange);
    return choice;
}

Checked<Measurement> Measure(const MeasureRequest& request, const MeasureOptions& options,
                             MeasureObserver& observer) {
    OneGroup one;
    return Measure(request, options, one, observer);
}

Checked<Measurement> Measure(const MeasureRequest& request, const MeasureOptions& options,
                             ProcessGroups& processes, MeasureObserver& observer) {
    Executor alone(1);
    Executor& executor = options.executor ? *options.executor : alone;
    Comm& slabs = processes.InGroup();
    Comm& all = processes.All();
    // Group 0 measures the axes and names the points in isolated parts; each group takes
    // the input and the points for itself, the same.
    const bool firstGroup = processes.Group() == 0;
    observer.StageStarted(MeasureStage::Tests);
    Checked<MeasureInput> input = PrepareInput(*request.image, slabs, request.choice, observer,
                                               HaloRows(options.steps), options.mostVoxels);
    if (const MaybeRefusal refused = AnyRefused(all, input)) return *refused;
    const std::int64_t thinnest = input->box.H / slabs.Size();
    if (processes.Groups() > thinnest)
        return Refusal{Refusal::Kind::SettingRefused,
                       Format("ERROR SLABS: {0} GROUPS SHARE THE SUMS OF SLABS OF {1} ROWS: EACH "
                              "NEEDS AT LEAST ONE; START FEWER GROUPS",
                              processes.Groups(), thinnest)};
    observer.InputReady(*input);
    Measurement m;
    m.notices = LevelNotices(input->levels);
    std::vector<Axis> axes;
    if (options.directional) {
        Checked<std::vector<Axis>> asked = AxesOf(options.directional->axes, *input);
        if (!asked) return asked.refusal();
        axes = std::move(*asked);
    }

    m.pointsMeasured = static_cast<bool>(request.points) || !options.directional;
    Checked<StartingPoints> points = StartingPoints{};
    Candidates candidates;  // every point the rounds may measure, in order
    if (m.pointsMeasured) {
        observer.StageStarted(MeasureStage::StartingPoints);
        if (request.points) points = request.points(*input, slabs);
        if (!points) return points.refusal();
        MarkInPhase(*points, *input, slabs);
        for (Notice& n : PointNotices(*points))
            m.notices.push_back(std::move(n));
        if (options.rounds) candidates = FirstRound(*points, options.rounds->size);
        // The reporting process's observer may decline them for all.
        if (!AllHearFirst(all, observer.PointsReady(*input, *points)))
            return Refusal{Refusal::Kind::NoStartingPoint, {}};
    } else if (!AllHearFirst(all, observer.AxesAloneReady(*input))) {
        return Refusal{Refusal::Kind::AxesDeclined, {}};
    }
    if (firstGroup && options.findIsolatedPoints && points->count > 0) {
        observer.StageStarted(MeasureStage::Parts);
        m.isolatedPoints = IsolatedPoints(*points, *input, slabs);
        if (!m.isolatedPoints->empty()) {
            observer.PointsInIsolatedParts(*m.isolatedPoints);
            Notice n;
            n.kind = Notice::Kind::PointsInIsolatedParts;
            n.points = *m.isolatedPoints;
            m.notices.push_back(std::move(n));
        }
    }
    if (options.directional) {
        Checked<std::vector<AxisResult>> along = std::vector<AxisResult>{};
        if (firstGroup) {
            observer.StageStarted(MeasureStage::Axes);
            along = MeasureAlongAxes(*input, axes, options.directional->maps, options.steps, slabs,
                                     executor, options.stop, observer,
                                     options.directional->connectivity, request.axisMaps);
        }
        if (const MaybeRefusal refused = AnyRefused(all, along)) return *refused;
        m.axes = std::move(*along);
        m.connectivity = options.directional->connectivity;
    }
    if (m.pointsMeasured)
        MeasurePoints(*input, *points, candidates, request, options, processes, executor, observer,
                      m);
    m.input = std::move(*input);
    m.points = std::move(*points);
    return m;
}

}  // namespace tort
