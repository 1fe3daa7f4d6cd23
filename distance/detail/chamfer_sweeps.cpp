// The set-up of a chamfer transform: its buffers, the build of the sweep code that runs
// it, and the threads that share it (the executor's team, or threads joining at a join
// point).
#include "distance/detail/chamfer_sweeps.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "distance/detail/euclidean_approx.hpp"
#include "distance/detail/join_point.hpp"
#include "distance/detail/lane_scheduler.hpp"
#include "distance/detail/slab_seam.hpp"
#include "distance/detail/sweep_dispatch.hpp"
#include "distance/detail/sweep_driver.hpp"
#include "distance/distance_transform.hpp"

namespace tort {

namespace {

using sweeps::kAllDomain;
using sweeps::kMixedDomain;
using sweeps::kNoDomain;
using sweeps::LoweredRecord;
using sweeps::Pipeline;
using sweeps::RowKind;
using sweeps::StepWeights;
using sweeps::SweepVolume;
using sweeps::TransformFunction;
using sweeps::Workspace;

std::vector<RowKind> ClassifyRows(const unsigned char* domain, std::int64_t W, std::int64_t rows) {
    std::vector<RowKind> kinds(static_cast<std::size_t>(rows));
    for (std::int64_t r = 0; r < rows; ++r) {
        const unsigned char* d = domain + r * W;
        std::int64_t inside = 0;
        for (std::int64_t x = 0; x < W; ++x)
            inside += d[x] != 0 ? 1 : 0;
        kinds[static_cast<std::size_t>(r)] =
            inside == 0 ? kNoDomain : (inside == W ? kAllDomain : kMixedDomain);
    }
    return kinds;
}

// Scratch rows of one thread: the row's candidates (or the AVX-512 kernel's chain
// starts), a mixed row's domain, and for long steps a class's minima and where a step is
// allowed.
template <class T>
struct ScratchRows {
    std::vector<T> t, domT, classMin;
    std::vector<unsigned char> allowed;

    ScratchRows(std::int64_t W, std::int32_t reach)
        : t(static_cast<std::size_t>(W)),
          domT(static_cast<std::size_t>(W)),
          classMin(static_cast<std::size_t>(reach > 1 ? W : 0)),
          allowed(static_cast<std::size_t>(reach > 1 ? W : 0)) {}
    sweeps::RowScratch<T> Rows() {
        return {t.data(), domT.data(), classMin.data(), allowed.data()};
    }
};

// The sweeps shared by the executor's threads and the join point's helpers, lane 0 on this
// thread: the pair count, or kStoppedOnRequest.
template <class T>
std::int32_t RunOnLanes(TransformFunction<T> run, const SweepVolume<T>& v,
                        const StepWeights<T>& weights, std::int32_t maxPairs, T infinity,
                        const Workspace<T>& ws, Executor* executor, JoinPoint* join) {
    const int threads = executor != nullptr ? executor->Size() : 1;
    const int helpers = join != nullptr ? join->Helpers() : 0;
    Pipeline pipe(v.rowBegin, v.rowEnd, v.Z, threads + helpers, weights.reach);
    // A thread that comes takes a lane number, if one is left, and scratch rows of its
    // own; the rest is shared. Without room for its rows it stays out.
    auto takeALane = [&] {
        const int lane = pipe.ClaimLane();
        if (lane < 1) return;
        try {
            ScratchRows<T> ownScratch(v.W, weights.reach);
            Workspace<T> own = ws;
            own.scratch = ownScratch.Rows();
            run(v, weights, maxPairs, infinity, own, &pipe, lane);
        } catch (const std::bad_alloc&) {
        }
    };
    // Lane 0 on this thread, offering the rest of the sweeps at the join point while it
    // runs; the offer is taken back before the pipeline goes, waiting for the helpers
    // inside.
    auto laneZero = [&] {
        if (join == nullptr) return run(v, weights, maxPairs, infinity, ws, &pipe, 0);
        struct Offered {
            JoinPoint& join;
            ~Offered() { join.Withdraw(); }
        } offered{*join};
        join->Offer(takeALane);
        return run(v, weights, maxPairs, infinity, ws, &pipe, 0);
    };
    if (threads < 2) return laneZero();
    std::int32_t pairs = 0;
    executor->Team(threads, [&](int member) {
        if (member == 0)
            pairs = laneZero();
        else
            takeALane();
    });
    return pairs;
}

template <class T>
SweepOutcome Transform(const Seeds& seeds, const unsigned char* domain, VolumeView<T> map,
                       const StepWeights<T>& weights, std::int32_t maxPairs, T infinity,
                       SweepCode code, Executor* executor, JoinPoint* join, const StopFlag* stop,
                       const SlabCut* slab = nullptr) {
    SweepOutcome outcome;
    // A slab without the seed: an index no row ever holds.
    const std::int64_t seedVoxel = seeds.volume == nullptr && seeds.voxel < 0
                                       ? std::numeric_limits<std::int64_t>::max()
                                       : seeds.voxel;
    const SweepVolume<T> v{map.data,
                           seeds.volume,
                           seedVoxel,
                           domain,
                           seeds.W,
                           seeds.H,
                           seeds.Z,
                           slab != nullptr ? slab->rowBegin : 0,
                           slab != nullptr ? slab->rowEnd : seeds.H};
    const std::int64_t rows = v.H * v.Z;
    const std::vector<T> infinityRow(static_cast<std::size_t>(v.W), infinity);
    ScratchRows<T> scratch(v.W, weights.reach);
    std::vector<LoweredRecord> lowered(static_cast<std::size_t>(2 * rows));
    std::vector<std::int32_t> planeLowered(static_cast<std::size_t>(v.Z), 0);
    std::vector<RowKind> kinds;
    if (domain != nullptr) kinds = ClassifyRows(domain, v.W, rows);
    Workspace<T> ws{infinityRow.data(),
                    scratch.Rows(),
                    domain != nullptr ? kinds.data() : nullptr,
                    lowered.data(),
                    planeLowered.data(),
                    &outcome.stillChanging,
                    stop};
    std::optional<sweeps::SlabSeam<T>> seam;
    auto finish = [&](std::int32_t pairs) {
        if (pairs == sweeps::kStoppedOnRequest)
            outcome = SweepOutcome{0, false, true};
        else
            outcome.pairs = pairs;
        return outcome;
    };

    const TransformFunction<T> run = domain != nullptr
                                         ? sweeps::ChooseTransformFunction<T, true>(code, weights)
                                         : sweeps::ChooseTransformFunction<T, false>(code, weights);
    if (slab != nullptr) {
        // The slabs share the map among themselves, and a slab's threads its rows.
        seam.emplace(*slab->link, v, lowered.data(), planeLowered.data(), weights.reach);
        ws.seam = &*seam;
    }
    // A single plane, or a single row per plane, has nothing to share.
    const int threads = executor != nullptr ? executor->Size() : 1;
    const int helpers = join != nullptr ? join->Helpers() : 0;
    if (v.Z < 2 || v.rowEnd - v.rowBegin < 2 || (threads < 2 && helpers < 1))
        return finish(run(v, weights, maxPairs, infinity, ws, nullptr, 0));

    return finish(RunOnLanes(run, v, weights, maxPairs, infinity, ws, executor, join));
}

}  // namespace

template <>
SweepOutcome SweepTransform(const Seeds& seeds, const unsigned char* domain, VolumeView<double> map,
                            const StepWeights<double>& weights, std::int32_t maxPairs,
                            SweepCode code, Executor* executor, JoinPoint* join,
                            const StopFlag* stop) {
    return Transform(seeds, domain, map, weights, maxPairs, kRealInfinity, code, executor, join,
                     stop);
}

template <>
SweepOutcome SweepTransform(const Seeds& seeds, const unsigned char* domain,
                            VolumeView<std::int32_t> map, const StepWeights<std::int32_t>& weights,
                            std::int32_t maxPairs, SweepCode code, Executor* executor,
                            JoinPoint* join, const StopFlag* stop) {
    return Transform(seeds, domain, map, weights, maxPairs, kIntInfinity, code, executor, join,
                     stop);
}

SweepOutcome SlabSweepTransform(const Seeds& seeds, const unsigned char* domain,
                                VolumeView<double> map, const StepWeights<double>& weights,
                                std::int32_t maxPairs, SweepCode code, Executor* executor,
                                const StopFlag* stop, const SlabCut& slab) {
    return Transform(seeds, domain, map, weights, maxPairs, kRealInfinity, code, executor, nullptr,
                     stop, &slab);
}

}  // namespace tort

namespace tort {

SweepOutcome RealChamferTransform(const Seeds& seeds, const unsigned char* domain,
                                  VolumeView<double> map, RealWeights weights, const Steps& steps,
                                  std::int32_t maxPairs, SweepCode code, Executor* executor,
                                  JoinPoint* join, const StopFlag* stop) {
    if (weights == RealWeights::Euclidean)
        return SweepTransform<double>(seeds, domain, map, sweeps::WeightsOf(steps), maxPairs, code,
                                      executor, join, stop);
    Volume<std::int32_t> approx;
    Resize(approx, map.W, map.H, map.Z);
    const SweepOutcome outcome =
        ChamferTransform<std::int32_t>(seeds, domain, approx, CostsOf(IntegerWeights::W294150),
                                       maxPairs, code, executor, join, stop);
    if (!outcome.stopped) ConvertApproxMap(approx, map);
    return outcome;
}

}  // namespace tort
