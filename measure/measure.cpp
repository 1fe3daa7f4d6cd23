#include "measure/measure.hpp"

#include <utility>

namespace tort {

Checked<Measurement> Measure(MeasureRequest request, const MeasureOptions& options,
                             MeasureObserver& observer) {
    Executor alone(1);
    Executor& executor = options.executor ? *options.executor : alone;

    observer.StageStarted(MeasureStage::Tests);
    Checked<MeasureInput> input =
        PrepareInput(request.voxels, request.is2D, request.choice, &observer,
                     request.ownLevels ? &*request.ownLevels : nullptr);
    request.voxels = {};
    request.owned = Volume<unsigned char>();  // cropped: the whole image is no longer needed
    if (!input) return input.refusal();

    observer.StageStarted(MeasureStage::StartingPoints);
    Checked<StartingPoints> points =
        request.points ? request.points(*input) : Checked<StartingPoints>(StartingPoints{});
    if (!points) return points.refusal();
    if (!observer.PointsReady(*input, *points)) return Refusal{Refusal::Kind::NoStartingPoint, {}};

    LoopResult loop =
        RunPointLoop(*input, *points, executor, observer, options.stop, options.schedule);
    Measurement m;
    m.stoppedAt = loop.stoppedAt;
    if (loop.stoppedAt == 0 && (options.schedule == nullptr || options.schedule->Process() == 0)) {
        m.statistics = ComputeStatistics(loop.tables, *points, *input);
        m.meanMap = MeanMap(std::move(loop.sum), std::move(loop.count), executor);
    }
    m.tables = std::move(loop.tables);
    m.perPoint = std::move(loop.points);
    m.outCount = loop.outCount;
    m.input = std::move(*input);
    m.points = std::move(*points);
    return m;
}

}  // namespace tort
