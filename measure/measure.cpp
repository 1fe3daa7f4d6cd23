#include "measure/measure.hpp"
#include "measure/detail/axes.hpp"
#include "measure/detail/point_runs.hpp"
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
    Candidates candidates;  // every point the rounds may measure, in order
    if (m.pointsMeasured) {
        if (options.rounds && options.schedule && options.schedule->Processes() > 1)
            return Refusal{Refusal::Kind::SettingRefused,
                           "rounds of points toward a target width run in one process: start "
                           "the program without mpirun"};
        observer.StageStarted(MeasureStage::StartingPoints);
        if (request.points) points = request.points(*input);
        if (!points) return points.refusal();
        MarkInPhase(*points, input->phase);
        if (options.rounds) candidates = FirstRound(*points, options.rounds->size);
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
        LoopResult loop;
        if (options.rounds) {
            PointRounds rounds(*input, static_cast<std::int32_t>(candidates.voxels.size()),
                               executor);
            MeasureInRounds(
                candidates, *points, *options.rounds, observer,
                [&](const StartingPoints& p) {
                    return rounds.Measure(p, observer, options.stop, options.maxPairs,
                                          options.steps);
                },
                [&](const StartingPoints& p) {
                    return std::optional<FinalStatistics>(
                        ComputeStatistics(rounds.Current().tables, p, *input, executor));
                },
                [](bool last) { return last; }, done, m.rounds);
            loop = std::move(rounds).Take();
        } else {
            loop = RunPointLoop(*input, *points, executor, observer, options.stop, options.schedule,
                                options.maxPairs, options.steps);
        }
        m.stoppedAt = loop.stoppedAt;
        m.pointsPlanned = points->count;
        const bool summed = KeepPointsDone(loop.stoppedAt, options.statisticsWhenStopped, *points,
                                           &loop.tables, done);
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
