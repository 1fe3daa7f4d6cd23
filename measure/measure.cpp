#include "measure/measure.hpp"

#include <utility>

namespace tort {

Checked<Measurement> Measure(Volume<unsigned char> image, bool is2D, PointSource source,
                             Executor& executor, PointObserver* observer,
                             const PhaseChoice& choice) {
    Checked<MeasureInput> input = CheckInput(std::move(image), is2D, choice);
    if (!input) return input.refusal();
    CentreAndCrop(*input);

    Checked<StartingPoints> points =
        source.particles
            ? PointsFromParticles(std::move(*source.particles), *input, source.particleOptions)
        : source.coordinates ? PointsFromCoordinates(*source.coordinates, *input)
                             : Checked<StartingPoints>(StartingPoints{});
    if (!points) return points.refusal();

    PointObserver silent;
    LoopResult loop = RunPointLoop(*input, *points, executor, observer ? *observer : silent);

    Measurement m;
    m.statistics = ComputeStatistics(loop.tables, *points, *input);
    m.meanMap = MeanMap(std::move(loop.sum), std::move(loop.count), executor);
    m.tables = std::move(loop.tables);
    m.perPoint = std::move(loop.points);
    m.outCount = loop.outCount;
    m.input = std::move(*input);
    m.points = std::move(*points);
    return m;
}

}  // namespace tort
