#include "measure/point_loop.hpp"

#include <algorithm>
#include <string>
#include <variant>

#include "common/clock.hpp"
#include "common/out_of_memory.hpp"
#include "common/parts.hpp"
#include "common/text.hpp"
#include "distance/point_maps.hpp"
#include "tortuosity/voxel_tortuosity.hpp"

namespace tort {

double PointMaps::Tortuosity(std::int64_t w) const {
    if (!geo) return 0.0;
    if (w == u) return 1.0;
    return VoxelTortuosity(geo->Data[w], ref->Data[w]);
}

namespace {

// The per-point maps, made by the first point's transforms and reused for every point.
// A point's seed is its voxel index alone: no seed volume.
struct PointWorkspace {
    Volume<double> geo;
    Volume<double> ref;
};

LoopResult MakeAccumulators(const CropBox& b, std::int32_t N, Executor& executor) {
    LoopResult r;
    try {
        Resize(r.sum, b.Wnew, b.Hnew, b.Znew);
        r.count = CountMapFor(N);
        std::visit([&](auto& c) { Resize(c, b.Wnew, b.Hnew, b.Znew); }, r.count);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("the sum and count maps");
    }
    // The threads share the first touch of these large maps.
    std::visit(
        [&](auto& count) {
            ForParts(executor, r.sum.size(), [&](std::int64_t begin, std::int64_t end, int) {
                std::fill(r.sum.data() + begin, r.sum.data() + end, 0.0);
                std::fill(count.data() + begin, count.data() + end, 0);
            });
        },
        r.count);
    try {
        Resize(r.tables.geodesic, N, N);
        Resize(r.tables.reference, N, N);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(Format("the pair tables of {0} x {0} distances", N));
    }
    r.points.reserve(static_cast<std::size_t>(N));
    return r;
}

// The geodesic map in the phase and the reference map of the point whose seed is set in
// the workspace, side by side when threads allow. False when a stop asked for ended
// them before they were done.
bool ComputeMaps(const MeasureInput& in, Executor& executor, const StopFlag* stop,
                 PointObserver& observer, PointWorkspace& ws, PointResult& result) {
    const MsClock clock;
    const CropBox& b = in.box;
    const PointMapInputs maps{
        in.phase,
        in.hasMask ? VolumeView<const unsigned char>(in.mask) : VolumeView<const unsigned char>(),
        Seeds::Single(b.Wnew, b.Hnew, b.Znew, result.u),
        kSweepPairs,
        kWeights,
        stop};
    Resize(ws.geo, b.Wnew, b.Hnew, b.Znew);
    Resize(ws.ref, b.Wnew, b.Hnew, b.Znew);
    observer.GeodesicStarted(result.k);
    const Checked<PointMapTimings> timings = ComputePointMaps(
        maps, ws.geo, ws.ref, executor, clock, [&] { observer.ReferenceStarted(result.k); });
    // The weights are fixed and the volumes all of the cropped size: a stop is the only
    // refusal there can be.
    if (!timings) return false;
    result.geodesic = timings->geodesic;
    result.reference = timings->reference;
    return true;
}

// Row k - 1 of both tables: the distances of the maps at every other point's voxel; 0
// on the diagonal, and over the whole row for a point outside the phase.
void FillPairRow(PairTables& t, const StartingPoints& points, const PointMaps& maps) {
    const std::int32_t N = points.count;
    const std::int32_t row = maps.k - 1;
    for (std::int32_t j = 0; j < N; ++j) {
        const bool measured = maps.InPhase() && j != row;
        const std::int32_t v = points.voxels[j];
        t.geodesic(row, j) = measured ? maps.geo->Data[v] : 0.0;
        t.reference(row, j) = measured ? maps.ref->Data[v] : 0.0;
    }
}

// Adds the point's tortuosity map into the sum and count maps; returns its largest value.
double Accumulate(LoopResult& r, const PointMaps& maps, Executor& executor) {
    // A largest value is the same whatever the grouping (no NaN ever enters it).
    std::vector<double> partMax(static_cast<std::size_t>(PartCount(executor.Size(), r.sum.size())),
                                0.0);
    std::visit(
        [&](auto& count) {
            ForParts(executor, r.sum.size(), [&](std::int64_t begin, std::int64_t end, int part) {
                partMax[static_cast<std::size_t>(part)] =
                    AccumulateTortuosity(maps.geo->data(), maps.ref->data(), r.sum.data(),
                                         count.data(), begin, end, maps.u);
            });
        },
        r.count);
    double largest = 0.0;
    for (const double m : partMax)
        largest = m > largest ? m : largest;
    return largest;
}

}  // namespace

LoopResult RunPointLoop(const MeasureInput& input, const StartingPoints& points, Executor& executor,
                        PointObserver& observer, const StopFlag* stop) {
    const std::int32_t N = points.count;
    LoopResult r = MakeAccumulators(input.box, N, executor);
    PointWorkspace ws;
    for (std::int32_t k = 1; k <= N; ++k) {
        if (StopRequested(stop)) {
            r.stoppedAt = k;
            return r;
        }
        PointResult result;
        result.k = k;
        result.u = points.voxels[k - 1];
        result.inside = input.phase.Data[result.u] != 0;
        result.outBefore = r.outCount;
        observer.PointStarted(k);

        PointMaps maps;
        maps.k = k;
        maps.u = result.u;
        if (result.inside) {
            if (!ComputeMaps(input, executor, stop, observer, ws, result)) {
                r.stoppedAt = k;
                return r;
            }
            maps.geo = &ws.geo;
            maps.ref = &ws.ref;
        } else {
            ++r.outCount;
        }
        FillPairRow(r.tables, points, maps);
        if (result.inside) maps.maxTortuosity = Accumulate(r, maps, executor);
        r.points.push_back(result);
        observer.PointMeasured(result, maps, r.tables);
    }
    return r;
}

struct SinglePointMeasurer::Workspace : PointWorkspace {};

SinglePointMeasurer::SinglePointMeasurer(const MeasureInput& input, Executor& executor)
    : input_(input), executor_(executor), ws_(std::make_unique<Workspace>()) {}

SinglePointMeasurer::~SinglePointMeasurer() = default;

PointMaps SinglePointMeasurer::Measure(std::int32_t k, std::int32_t u, PointResult& result) {
    result.k = k;
    result.u = u;
    result.inside = input_.phase.Data[u] != 0;
    PointMaps maps;
    maps.k = k;
    maps.u = u;
    if (!result.inside) return maps;
    PointObserver silent;
    // No stop flag: the maps are always done.
    (void)ComputeMaps(input_, executor_, nullptr, silent, *ws_, result);
    maps.geo = &ws_->geo;
    maps.ref = &ws_->ref;
    return maps;
}

Volume<double>& SinglePointMeasurer::ReferenceScratch() {
    return ws_->ref;
}

}  // namespace tort
