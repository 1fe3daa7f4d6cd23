#include "measure/point_loop.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

#include "common/console.hpp"
#include "common/halves.hpp"
#include "common/out_of_memory.hpp"
#include "common/text.hpp"
#include "distance/distance_transform.hpp"
#include "tortuosity/voxel_tortuosity.hpp"

namespace tort {

double PointMaps::Tortuosity(std::int64_t w) const {
    if (!geo) return 0.0;
    if (w == u) return 1.0;
    return VoxelTortuosity(geo->Data[w], ref->Data[w]);
}

namespace {

// The per-point volumes, made once and reused for every point.
struct PointWorkspace {
    F3DTModel<unsigned char> Start;  // the seed volume: 255 at the point's voxel
    F3DTModel<double> geo;
    F3DTModel<double> ref;

    explicit PointWorkspace(const CropBox& b) {
        Resize(Start, b.Wnew, b.Hnew, b.Znew);
        std::fill_n(Start.data(), Start.size(), static_cast<unsigned char>(0));
    }
};

LoopResult MakeAccumulators(const CropBox& b, std::int32_t N, int threads) {
    LoopResult r;
    try {
        Resize(r.sum, b.Wnew, b.Hnew, b.Znew);
        Resize(r.count, b.Wnew, b.Hnew, b.Znew);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("the sum and count maps");
    }
    // The threads share the first touch of these large maps.
    ForHalves(threads, r.sum.size(), [&](std::int64_t begin, std::int64_t end, int) {
        std::fill(r.sum.data() + begin, r.sum.data() + end, 0.0);
        std::fill(r.count.data() + begin, r.count.data() + end, 0);
    });
    try {
        Resize(r.tables.GeoDistTable, N, N);
        Resize(r.tables.EuclDistTable, N, N);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(Format("the pair tables of {0} x {0} distances", N));
    }
    r.points.reserve(static_cast<std::size_t>(N));
    return r;
}

template <class Transform>
TransformRun Timed(const MsClock& clock, Transform&& transform) {
    const int t0 = clock.ElapsedMs();
    TransformRun r;
    r.pairs = transform(&r.stillChanging);
    r.seconds = (clock.ElapsedMs() - t0) / 1000.0;
    return r;
}

// The geodesic map in the phase and the reference map of point k. The two transforms
// are independent: with two threads each runs on its own, and the thread that finishes
// first joins the other's remaining sweeps. Each is timed on its own, and the maps are
// the same bytes as one after the other on one thread.
void ComputeMaps(const MeasureInput& in, int threads, PointObserver& observer, PointWorkspace& ws,
                 PointResult& result) {
    const MsClock clock;
    JoinPoint helpGeodesic, helpReference;
    const bool two = threads >= 2;
    auto geodesic = [&] {
        return Timed(clock, [&](bool* changing) {
            return GeodesicDistanceRaster(in.phase, ws.Start, ws.geo, kSweepPairs, kWeights,
                                          changing, 1, two ? &helpGeodesic : nullptr);
        });
    };
    auto reference = [&] {
        return Timed(clock, [&](bool* changing) {
            JoinPoint* help = two ? &helpReference : nullptr;
            return in.tomo
                       ? GeodesicDistanceRaster(in.mask, ws.Start, ws.ref, kSweepPairs, kWeights,
                                                changing, 1, help)
                       : DistanceRaster(ws.Start, ws.ref, kSweepPairs, kWeights, changing, 1, help);
        });
    };

    observer.GeodesicStarted(result.k);
    std::thread side;
    std::exception_ptr sideFailure;
    if (two) {
        try {
            side = std::thread([&] {
                try {
                    result.reference = reference();
                } catch (...) {
                    sideFailure = std::current_exception();
                }
                helpReference.Close();
                helpGeodesic.Help();
            });
        } catch (const std::system_error&) {
            // No room for a second thread: the same work, one transform after the other.
        }
    }
    if (side.joinable()) {
        observer.ReferenceStarted(result.k);
        std::exception_ptr failure;
        try {
            result.geodesic = geodesic();
        } catch (...) {
            failure = std::current_exception();
        }
        helpGeodesic.Close();
        helpReference.Help();
        side.join();
        if (failure) std::rethrow_exception(failure);
        if (sideFailure) std::rethrow_exception(sideFailure);
    } else {
        result.geodesic = geodesic();
        observer.ReferenceStarted(result.k);
        result.reference = reference();
    }
}

// Row k - 1 of both tables: the distances of the maps at every other point's voxel; 0
// on the diagonal, and over the whole row for a point outside the phase.
void FillPairRow(PairTables& t, const StartingPoints& points, const PointMaps& maps) {
    const std::int32_t N = points.nbStartPts;
    const std::int32_t row = maps.k - 1;
    for (std::int32_t j = 0; j < N; ++j) {
        const bool measured = maps.InPhase() && j != row;
        const std::int32_t v = points.Index[j];
        t.GeoDistTable(row, j) = measured ? maps.geo->Data[v] : 0.0;
        t.EuclDistTable(row, j) = measured ? maps.ref->Data[v] : 0.0;
    }
}

// Adds the point's tortuosity map into the sum and count maps; returns its largest value.
double Accumulate(LoopResult& r, const PointMaps& maps, int threads) {
    double halfMax[2] = {0.0, 0.0};
    ForHalves(threads, r.sum.size(), [&](std::int64_t begin, std::int64_t end, int part) {
        halfMax[part] = AccumulateTortuosity(maps.geo->data(), maps.ref->data(), r.sum.data(),
                                             r.count.data(), begin, end, maps.u);
    });
    return halfMax[1] > halfMax[0] ? halfMax[1] : halfMax[0];
}

}  // namespace

LoopResult RunPointLoop(const MeasureInput& input, const StartingPoints& points, int threads,
                        PointObserver& observer) {
    const std::int32_t N = points.nbStartPts;
    LoopResult r = MakeAccumulators(input.box, N, threads);
    PointWorkspace ws(input.box);
    for (std::int32_t k = 1; k <= N; ++k) {
        PointResult result;
        result.k = k;
        result.u = points.Index[k - 1];
        result.inside = input.phase.Data[result.u] != 0;
        result.outBefore = r.outCount;
        observer.PointStarted(k);

        PointMaps maps;
        maps.k = k;
        maps.u = result.u;
        if (result.inside) {
            ws.Start.Data[result.u] = 255;
            ComputeMaps(input, threads, observer, ws, result);
            ws.Start.Data[result.u] = 0;
            maps.geo = &ws.geo;
            maps.ref = &ws.ref;
        } else {
            ++r.outCount;
        }
        FillPairRow(r.tables, points, maps);
        if (result.inside) maps.maxTortuosity = Accumulate(r, maps, threads);
        r.points.push_back(result);
        observer.PointMeasured(result, maps, r.tables);
    }
    return r;
}

}  // namespace tort
