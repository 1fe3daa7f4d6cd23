#include "measure/measure.hpp"
#include "measure/detail/axes.hpp"
#include "measure/detail/prepare_input.hpp"
#include "measure/detail/statistics.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/input_checks.hpp"
#include "analysis/phase_parts.hpp"
#include "common/text.hpp"
#include "measure/settings_table.hpp"

namespace tort {

namespace {

std::vector<std::int32_t> IsolatedPoints(const PhaseParts& parts, const StartingPoints& points,
                                         const MeasureInput& input) {
    const CropBox& b = input.box;
    const std::uint8_t bounding = BoundingFaces(b.W, b.H, b.Z);
    std::vector<std::int32_t> isolated;
    for (std::int32_t k = 1; k <= points.count; ++k) {
        const std::int32_t label =
            parts.labels.Data[points.voxels[static_cast<std::size_t>(k) - 1]];
        if (label != 0 && (parts.faces[static_cast<std::size_t>(label)] & bounding) == 0)
            isolated.push_back(k);
    }
    return isolated;
}

// Rounds of points from candidates (points holds the first round) until the interval of
// the M-scalar of the points with pairs is narrower than the width, or no candidate is
// left; done receives the last round's statistics.
LoopResult MeasureInRounds(const MeasureInput& input, std::vector<std::int64_t> candidates,
                           StartingPoints& points, const MeasureOptions::Rounds& asked,
                           const MeasureOptions& options, Executor& executor,
                           MeasureObserver& observer, std::optional<FinalStatistics>& done,
                           std::int32_t& rounds) {
    const auto total = static_cast<std::int32_t>(candidates.size());
    PointRounds loop(input, total, executor);
    for (std::int32_t round = 1;; ++round) {
        if (!loop.Measure(points, observer, options.stop, options.maxPairs, options.steps)) break;
        rounds = round;
        FinalStatistics stats = ComputeStatistics(loop.Current().tables, points, input, executor);
        const bool narrow =
            stats.interval && stats.interval->upper - stats.interval->lower < asked.width;
        const bool last = narrow || points.count >= total;
        observer.RoundMeasured({round, points.count, &stats, asked.width, last});
        if (last) {
            done = std::move(stats);
            break;
        }
        const std::int32_t next = std::min(total, points.count + asked.size);
        points.voxels.assign(candidates.begin(), candidates.begin() + next);
        points.count = next;
        MarkInPhase(points, input.phase);
        observer.PointsAdded(points);
    }
    return std::move(loop).Take();
}

}  // namespace

std::int32_t SweepPairsOf(const RunSettings& settings) {
    if (settings.converge) return kMostSweepPairs;
    return settings.sweepPairs.value_or(kSweepPairs);
}

void SetDefaultSweeps(RunSettings& settings) {
    if (!settings.sweepPairs) settings.converge = true;
}

std::optional<DirectionalRequest> DirectionalOf(const RunSettings& settings) {
    if (settings.directional.empty()) return std::nullopt;
    return DirectionalRequest{settings.directional, settings.directionalMaps,
                              settings.connectivity.value_or(26)};
}

Steps StepsOf(const RunSettings& settings) {
    Steps steps;
    steps.neighbourhood = settings.neighbourhood.value_or(steps.neighbourhood);
    if (const auto size = ParseSizes(settings.voxelSize)) {
        steps.sizeX = (*size)[0];
        steps.sizeY = (*size)[1];
        steps.sizeZ = (*size)[2];
    }
    return steps;
}

std::int64_t HostMostVoxels() {
    return kHostMostVoxels;
}

MeasureOptions OptionsOf(const RunSettings& settings) {
    MeasureOptions options;
    options.maxPairs = SweepPairsOf(settings);
    options.steps = StepsOf(settings);
    options.directional = DirectionalOf(settings);
    if (settings.targetWidth)
        options.rounds = MeasureOptions::Rounds{
            *settings.targetWidth, settings.randomPoints.value_or(kDefaultRandomPoints)};
    return options;
}

PhaseChoice PhaseChoiceOf(const RunSettings& settings) {
    PhaseChoice choice;
    if (settings.phase) choice.phase = static_cast<unsigned char>(*settings.phase);
    if (settings.outside) choice.outside = static_cast<unsigned char>(*settings.outside);
    choice.range = ParseLevelRange(settings.phaseRange);
    return choice;
}

OwnLevelChoice OwnLevelChoiceOf(const RunSettings& settings) {
    OwnLevelChoice choice{settings.phase, settings.outside, std::nullopt};
    choice.range = ParseLevelRange(settings.phaseRange);
    return choice;
}

Checked<Measurement> Measure(MeasureRequest request, const MeasureOptions& options,
                             MeasureObserver& observer) {
    Executor alone(1);
    Executor& executor = options.executor ? *options.executor : alone;

    observer.StageStarted(MeasureStage::Tests);
    Checked<MeasureInput> input = PrepareInput(
        request.voxels, request.is2D, request.choice, &observer,
        request.ownLevels ? &*request.ownLevels : nullptr, request.minIsWhite, options.mostVoxels);
    request.voxels = {};
    request.owned = Volume<unsigned char>();  // cropped: the whole image is no longer needed
    if (!input) return input.refusal();
    observer.InputReady(*input);

    std::vector<Axis> axes;
    if (options.directional) {
        Checked<std::vector<Axis>> asked = AxesOf(options.directional->axes, *input);
        if (!asked) return asked.refusal();
        axes = std::move(*asked);
    }

    Measurement m;
    m.pointsMeasured = request.points || !options.directional;
    Checked<StartingPoints> points = StartingPoints{};
    std::vector<std::int64_t> candidates;  // every point the rounds may measure, in order
    if (m.pointsMeasured) {
        if (options.rounds && options.schedule && options.schedule->Processes() > 1)
            return Refusal{Refusal::Kind::SettingRefused,
                           "rounds of points toward a target width run in one process: start "
                           "the program without mpirun"};
        observer.StageStarted(MeasureStage::StartingPoints);
        if (request.points) points = request.points(*input);
        if (!points) return points.refusal();
        if (options.rounds) {
            candidates = points->voxels;
            points->count = std::min(points->count, options.rounds->size);
            points->voxels.resize(static_cast<std::size_t>(points->count));
        }
        MarkInPhase(*points, input->phase);
        if (!observer.PointsReady(*input, *points))
            return Refusal{Refusal::Kind::NoStartingPoint, {}};
    } else if (!observer.AxesAloneReady(*input)) {
        return Refusal{Refusal::Kind::AxesDeclined, {}};
    }

    if (options.findIsolatedPoints && points->count > 0) {
        observer.StageStarted(MeasureStage::Parts);
        m.isolatedPoints = IsolatedPoints(FindPhaseParts(input->phase), *points, *input);
        if (!m.isolatedPoints->empty()) observer.PointsInIsolatedParts(*m.isolatedPoints);
    }
    if (options.directional) {
        observer.StageStarted(MeasureStage::Axes);
        Checked<std::vector<AxisResult>> along =
            MeasureAlongAxes(*input, axes, options.directional->maps, options.steps, executor,
                             options.stop, observer, options.directional->connectivity);
        if (!along) return along.refusal();
        m.axes = std::move(*along);
        m.partsNeighbourhood = options.directional->connectivity;
    }

    if (m.pointsMeasured) {
        std::optional<FinalStatistics> done;
        LoopResult loop =
            options.rounds
                ? MeasureInRounds(*input, std::move(candidates), *points, *options.rounds, options,
                                  executor, observer, done, m.rounds)
                : RunPointLoop(*input, *points, executor, observer, options.stop, options.schedule,
                               options.maxPairs, options.steps);
        m.stoppedAt = loop.stoppedAt;
        m.pointsPlanned = points->count;
        if (loop.stoppedAt != 0 && options.statisticsWhenStopped && loop.stoppedAt > 1) {
            // The points done before the stop, as a run of those points alone.
            const std::int32_t n = loop.stoppedAt - 1;
            points->voxels.resize(static_cast<std::size_t>(n));
            points->inPhase.resize(static_cast<std::size_t>(n));
            points->count = n;
            loop.tables = LeadingTables(loop.tables, n);
            done.reset();
        }
        const bool summed =
            loop.stoppedAt == 0 || (options.statisticsWhenStopped && loop.stoppedAt > 1);
        if (summed && (options.schedule == nullptr || options.schedule->Process() == 0)) {
            m.summed = true;
            m.statistics =
                done ? std::move(*done) : ComputeStatistics(loop.tables, *points, *input, executor);
            m.meanMap = MeanMap(std::move(loop.sum), std::move(loop.count), executor);
            if (options.regionsPercentile)
                m.regions = FindRegions(m.meanMap, *options.regionsPercentile);
        }
        m.tables = std::move(loop.tables);
        m.perPoint = std::move(loop.points);
        m.outCount = loop.outCount;
    }
    m.input = std::move(*input);
    m.points = std::move(*points);
    return m;
}

}  // namespace tort
