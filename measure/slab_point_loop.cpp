/*
 * Measures the starting points one after another, with the slabs taking the same steps side by
 * side because the stop vote, the sweeps, the pair row and the preview plane are exchanges they
 * all join. Each point fills the two distance maps of one workspace, from which its pair distances
 * and its part of the sums are read. Only then is the reference map overwritten with the
 * tortuosity for the sink and the preview, so that order must hold. The sums, tables and results
 * stay in the loop object between rounds.
 */
#include "measure/slab_point_loop.hpp"
#include "measure/detail/slab_point_steps.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "measure/point_loop.hpp"
#include "measure/slab_geometry.hpp"

namespace tort {

using namespace slab_steps;

SlabPointLoop::SlabPointLoop(const SlabInput& slab, std::int32_t mostPoints, SlabComm& comm)
    : slab_(slab), comm_(comm) {
    const SlabGeometry g(slab, comm.Slabs());
    AllocateSums(r_.sum, r_.count, g.W, g.rows, g.Z, mostPoints);
}

bool SlabPointLoop::Measure(const StartingPoints& points, MeasureObserver& observer,
                            const StopFlag* stop, std::int32_t maxPairs, const Steps& steps,
                            const SlabPointSink& sink) {
    const std::int32_t before = measured_, N = points.count;
    const int me = comm_.Slab();
    const SlabGeometry g(slab_, comm_.Slabs());
    if (me == 0) GrowTables(r_.tables, before, N);
    r_.points.reserve(static_cast<std::size_t>(N));
    const std::vector<std::vector<std::int32_t>> pointsOf = PointsOfSlabs(points, g);
    Workspace ws;
    if (N > before) {
        Allocate(ws.geodesic, g.W, g.localRows, g.Z, "the distance maps of a point");
        Allocate(ws.reference, g.W, g.localRows, g.Z, "the distance maps of a point");
    }
    // Point numbers start at 1 and the arrays at 0: with 3 points measured and 5 given, the round
    // takes k = 4 and 5, at indexes 3 and 4.
    for (std::int32_t k = before + 1; k <= N; ++k) {
        // The stop is voted on, not read from this process's own flag: a slab that left alone
        // would leave its neighbours waiting in the next exchange.
        if (AnySlab(comm_, StopRequested(stop))) {
            r_.stoppedAt = k;
            break;
        }
        PointResult result;
        result.number = k;
        result.voxel = points.voxels[static_cast<std::size_t>(k) - 1];
        result.inside = points.inPhase[static_cast<std::size_t>(k) - 1] != 0;
        result.outsideBefore = r_.outCount;
        observer.PointStarted(k);
        // The owner of the point's row holds the seed as an index into its local volume; the other
        // slabs pass -1.
        const std::int64_t seed = g.OwnerOf(result.voxel) == me ? g.Local(result.voxel) : -1;
        if (result.inside) {
            const std::optional<PointSweeps> sweeps =
                SweepPoint(slab_, g, k, seed, ws, maxPairs, steps, stop, comm_, &observer);
            // A point abandoned here has entered neither the sums, the tables nor the list, so the
            // results hold finished points only.
            if (!sweeps) {
                r_.stoppedAt = k;
                break;
            }
            result.geodesic = sweeps->geodesic;
            result.reference = sweeps->reference;
        } else {
            ++r_.outCount;
        }
        // Runs for a point outside too, to zero its row. The row pointers are null except at slab
        // 0, which alone holds the tables.
        FillPairRow(points, k, result.inside, pointsOf, g, ws, comm_,
                    me == 0 ? &r_.tables.geodesic(k - 1, 0) : nullptr,
                    me == 0 ? &r_.tables.reference(k - 1, 0) : nullptr);
        if (result.inside) Accumulate(ws, seed, g, r_.sum, r_.count);
        r_.points.push_back(result);

        const PointOutputs outputs = FinishPoint(
            slab_, g, k, result.inside, seed, ws, points, sink,
            [&] { return SharePlane(comm_, me == 0 ? observer.PreviewWanted() : std::nullopt); },
            comm_);
        PointReport report{result};
        report.pointFilesFailed = outputs.filesFailed;
        report.preview = outputs.preview ? &*outputs.preview : nullptr;
        observer.PointMeasured(report, r_.tables);
    }
    // Counts the points pushed, so a stop at point k leaves k - 1 here and the pairs across rounds
    // cover measured points only.
    measured_ = static_cast<std::int32_t>(r_.points.size());
    if (me == 0) PairsAcrossRounds(r_.tables, before, measured_);
    return r_.stoppedAt == 0;
}

SlabLoopResult RunPointLoopInSlabs(const SlabInput& slab, const StartingPoints& points,
                                   SlabComm& comm, MeasureObserver& observer, const StopFlag* stop,
                                   std::int32_t maxPairs, const Steps& steps,
                                   const SlabPointSink& sink) {
    SlabPointLoop loop(slab, points.count, comm);
    (void)loop.Measure(points, observer, stop, maxPairs, steps, sink);
    // The returned flag can be dropped, since stoppedAt in the result tells the same.
    return std::move(loop).Take();
}

}  // namespace tort
