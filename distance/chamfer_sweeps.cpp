// The set-up of a chamfer transform: its buffers, the build of the sweep code that runs
// it, and the threads that share it (a second one started here, or one that joins).
#include "distance/chamfer_sweeps.hpp"

#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include "distance/distance_transform.hpp"
#include "distance/join_point.hpp"
#include "distance/lane_scheduler.hpp"
#include "distance/sweep_dispatch.hpp"
#include "distance/sweep_driver.hpp"

namespace tort {

namespace {

using sweeps::kAllDomain;
using sweeps::kMixedDomain;
using sweeps::kNoDomain;
using sweeps::LoweredRecord;
using sweeps::Pipeline;
using sweeps::RowKind;
using sweeps::TransformFunction;
using sweeps::Volume;
using sweeps::Workspace;

// Labels each row by its count of nonzero domain bytes: none, all W of them, or something in
// between. Rows are numbered through all planes without a break, so with W = 4 row 3 starts at
// byte 12, and the caller passes H * Z as the row count.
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

// Allocates the buffers, picks the sweep function and decides whether lane 0 works alone, with a
// thread started here, or with a helper from the join point. The workspaces hold raw pointers into
// vectors local to this call, so no lane may still be running when it returns. The returned count
// is that of lane 0.
template <class T>
std::int32_t Transform(const F3DTModel<unsigned char>& Start, const unsigned char* domain,
                       F3DTModel<T>& Dist, const ChamferWeights<T>& weights, std::int32_t nbIt,
                       T infinity, SweepCode code, bool* stillChanging, int threads,
                       JoinPoint* join) {
    T* d = Dist.data();

    const Volume<T> v{d, Start.data(), domain, Start.W, Start.H, Start.Z};
    const std::int64_t rows = v.H * v.Z;
    const std::vector<T> infinityRow(static_cast<std::size_t>(v.W), infinity);
    std::vector<T> scratch(static_cast<std::size_t>(v.W));
    std::vector<T> domainRow(static_cast<std::size_t>(v.W));
    std::vector<LoweredRecord> lowered(static_cast<std::size_t>(2 * rows));
    std::vector<std::int32_t> planeLowered(static_cast<std::size_t>(v.Z), 0);
    std::vector<RowKind> kinds;
    // Without a domain, kinds stays empty and the workspace gets a null pointer in its place.
    if (domain != nullptr) kinds = ClassifyRows(domain, v.W, rows);
    const Workspace<T> ws{infinityRow.data(), scratch.data(),
                          domainRow.data(),   domain != nullptr ? kinds.data() : nullptr,
                          lowered.data(),     planeLowered.data(),
                          stillChanging};

    // The second template argument follows the same null test that decides whether kinds is
    // filled; the two must stay in step.
    const TransformFunction<T> run = domain != nullptr
                                         ? sweeps::ChooseTransformFunction<T, true>(code)
                                         : sweeps::ChooseTransformFunction<T, false>(code);
    // A single plane, or a single row per plane, has nothing to share.
    if (v.Z < 2 || v.H < 2 || (threads < 2 && join == nullptr))
        return run(v, weights, nbIt, infinity, ws, nullptr, 0);

    // The second lane has scratch rows of its own; the rest is shared.
    std::vector<T> scratch1(static_cast<std::size_t>(v.W));
    std::vector<T> domainRow1(static_cast<std::size_t>(v.W));
    // This copies pointers, not contents: both lanes use the same lowered, planeLowered and kinds
    // arrays and the same stillChanging. Only the two rows replaced below are separate, because
    // lanes running at the same time would overwrite each other's values there.
    Workspace<T> ws1 = ws;
    ws1.scratch = scratch1.data();
    ws1.domainRow = domainRow1.data();
    Pipeline pipe(v.H, v.Z);
    // Captures by reference, so the buffers and the pipeline must outlive every call of it. Its
    // result is dropped.
    auto secondLane = [&] { run(v, weights, nbIt, infinity, ws1, &pipe, 1); };
    // Any value from 2 up starts one extra thread, and the join point is then not used.
    if (threads >= 2) {
        // Declared outside the try block so that it lives until lane 0 has finished. Its
        // destructor joins the thread as this scope ends, before the pipeline and the buffers are
        // destroyed. If the start failed, it holds no thread and there is nothing to join.
        std::jthread second;
        try {
            second = std::jthread(secondLane);
        } catch (const std::system_error&) {
            // No room for a second thread: lane 0 does every cell.
        }
        return run(v, weights, nbIt, infinity, ws, &pipe, 0);
    }
    // The offer is taken back before the pipeline goes, waiting for a helper inside it.
    struct Offered {
        // Not null at this point: with threads below 2, a null join has already returned through
        // the single-lane path.
        JoinPoint& join;
        ~Offered() { join.Withdraw(); }
    } offered{*join};
    // The guard exists before the offer is made, so Withdraw runs on every way out, an exception
    // from the sweeps included.
    join->Offer(secondLane);
    return run(v, weights, nbIt, infinity, ws, &pipe, 0);
}

}  // namespace

// The number of pairs comes back as the return value, while stillChanging is written through the
// pointer into outcome during the run.
SweepOutcome ChamferTransform(const F3DTModel<unsigned char>& Start, const unsigned char* domain,
                              F3DTModel<double>& Dist, const ChamferWeights<double>& weights,
                              std::int32_t nbIt, SweepCode code, int threads, JoinPoint* join) {
    SweepOutcome outcome;
    outcome.pairs = Transform(Start, domain, Dist, weights, nbIt, kRealInfinity, code,
                              &outcome.stillChanging, threads, join);
    return outcome;
}

// Differs from the overload for double in its element type and in the value that stands for
// infinity, which must fit that type.
SweepOutcome ChamferTransform(const F3DTModel<unsigned char>& Start, const unsigned char* domain,
                              F3DTModel<std::int32_t>& Dist,
                              const ChamferWeights<std::int32_t>& weights, std::int32_t nbIt,
                              SweepCode code, int threads, JoinPoint* join) {
    SweepOutcome outcome;
    outcome.pairs = Transform(Start, domain, Dist, weights, nbIt, kIntInfinity, code,
                              &outcome.stillChanging, threads, join);
    return outcome;
}

}  // namespace tort
