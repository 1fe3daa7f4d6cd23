// The sweep driver: the volume and per-call buffers of a transform, the records of what
// each row lowered in the last two sweeps, a row's sweep (which skips the rows and row
// parts those records prove unchanged), and the serial sweeps of one thread.
//
// Exactness of the skips: a skipped row, plane or part of a row is one the update would
// leave as it is (see SweepRow), so the map, the pair count and whether the last pair
// still lowered a value are those of sweeps that update every voxel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "common/stop_flag.hpp"
#include "distance/detail/stencil.hpp"
#include "distance/detail/step_weights.hpp"
#include "distance/detail/sweep_config.hpp"
#include "distance/detail/sweep_inline.hpp"
#include "distance/detail/sweep_lanes.hpp"
#include "distance/detail/sweep_row.hpp"

namespace tort::sweeps {

template <class T>
struct SweepVolume {
    T* dist;
    const unsigned char* seeds;  // nullptr: the single seed seedVoxel
    std::int64_t seedVoxel;
    const unsigned char* domain;
    std::int64_t W;
    std::int64_t H;
    std::int64_t Z;
    // The rows of every plane the sweeps update, [rowBegin, rowEnd): all of them, or a
    // slab's own rows when the rows beyond are another worker's (see SweepSeam).
    std::int64_t rowBegin;
    std::int64_t rowEnd;
};

// Where the rows a slab does not own come from: the sweeps of a slab take the other
// slabs' rows as their rows need them and hand their own boundary rows on as soon as
// they are final, so that slabs next to each other sweep at the same time; they agree
// with the other slabs at the end of every pair on whether to go on.
class SweepSeam {
  public:
    virtual ~SweepSeam() = default;
    // Before plane z (in memory order) of the sweep: the rows the slab upstream (before
    // it in the sweep's order of rows) swept in that plane.
    virtual void BeforePlane(std::int32_t sweep, std::int64_t z) = 0;
    // Before the slab's last rows of plane z, which reach the slab downstream: its rows
    // of the plane behind. Once a plane; also before a plane is found quiet.
    virtual void BeforeLastRows(std::int32_t sweep, std::int64_t z) = 0;
    // The slab's first rows of plane z are final: for the slab upstream.
    virtual void AfterFirstRows(std::int32_t sweep, std::int64_t z) = 0;
    // The whole plane is final: its last rows for the slab downstream.
    virtual void AfterPlane(std::int32_t sweep, std::int64_t z) = 0;
    virtual void EndSweep(std::int32_t sweep) = 0;
    // Whether any slab lowered a value in the pair, and whether any was asked to stop.
    struct PairEnd {
        bool changed;
        bool stop;
    };
    virtual PairEnd EndPair(PairEnd mine) = 0;
};

// The row kernel of maps of doubles of each build (sweep_row_simd.hpp), given by the
// build's own file, where it is compiled for the build's instruction set.
template <Isa kIsa>
struct RowKernel;

// What a row holds of the domain: a row without domain voxels never changes, and a row
// that is all domain needs no per-voxel test.
enum RowKind : unsigned char { kNoDomain, kAllDomain, kMixedDomain };

// The voxels of a row lowered in a sweep; one record per sweep parity, so the last two
// sweeps are at hand.
struct LoweredRecord {
    std::int32_t sweep = 0;  // sweeps are numbered from 1
    std::int32_t lo = 0;
    std::int32_t hi = -1;
};

// Small per-call buffers: a row of infinity (neighbours outside the volume), the scratch
// rows of the thread, the domain kind of every row, and what every row had lowered in
// the last two sweeps.
template <class T>
struct Workspace {
    const T* infinityRow;
    RowScratch<T> scratch;       // the thread's own
    const RowKind* rowKind;      // nullptr for an unobstructed volume
    LoweredRecord* lowered;      // two per row
    std::int32_t* planeLowered;  // per plane, the last sweep that lowered any of its rows
    bool* stillChanging;         // out, optional: whether the last pair lowered a value
    const StopFlag* stop;        // optional: once set, the transform ends at a sweep's end
    SweepSeam* seam = nullptr;   // a slab's, or nullptr when the map is whole
};

// Returned by a transform, or one lane of it, in place of the pair count when it stopped
// on request: the map is then no valid map.
constexpr std::int32_t kStoppedOnRequest = -1;

template <class T>
TORT_ALWAYS_INLINE bool InsideRows(const SweepVolume<T>& v, std::int64_t z, std::int64_t y) {
    return z >= 0 && z < v.Z && y >= 0 && y < v.H;
}

// The voxels of row (z, y) lowered in sweep s; none for a row outside the volume.
template <class T>
TORT_ALWAYS_INLINE Span LoweredIn(const SweepVolume<T>& v, const Workspace<T>& ws, std::int64_t z,
                                  std::int64_t y, std::int32_t s) {
    if (!InsideRows(v, z, y)) return Span::None();
    const LoweredRecord& rec = ws.lowered[2 * (z * v.H + y) + (s & 1)];
    return rec.sweep == s ? Span{rec.lo, rec.hi} : Span::None();
}

// The voxels of a row before a row of sweep s, lowered since that row was last updated.
template <class T>
TORT_ALWAYS_INLINE Span NeighbourLowered(const SweepVolume<T>& v, const Workspace<T>& ws,
                                         std::int64_t z, std::int64_t y, std::int32_t s) {
    return LoweredIn(v, ws, z, y, s).Union(LoweredIn(v, ws, z, y, s - 1));
}

// Records what a row lowered in a sweep; returns whether it lowered anything.
template <class T>
TORT_ALWAYS_INLINE bool Record(const Workspace<T>& ws, std::int64_t rowIndex, std::int32_t sweep,
                               Span lowered) {
    if (lowered.Empty()) return false;
    ws.lowered[2 * rowIndex + (sweep & 1)] = {sweep, static_cast<std::int32_t>(lowered.lo),
                                              static_cast<std::int32_t>(lowered.hi)};
    return true;
}

// Asks for the next row of the sweep, over the span the row at hand updates, before it
// is needed: the rows of a plane come from memory, and active rows are found next to
// one another. A hint only; a row skipped in the end costs a little bandwidth.
template <class T>
TORT_ALWAYS_INLINE void PrefetchNextRow(const SweepVolume<T>& v, std::int64_t next, Span work) {
    if (next < 0 || next >= v.Z * v.H) return;
    constexpr std::int64_t kLine = 64;
    const char* d = reinterpret_cast<const char*>(v.dist + next * v.W);
    for (std::int64_t b = work.lo * std::int64_t{sizeof(T)}; b <= work.hi * std::int64_t{sizeof(T)};
         b += kLine)
        __builtin_prefetch(d + b);
    if (v.domain != nullptr) {
        const unsigned char* m = v.domain + next * v.W;
        for (std::int64_t b = work.lo; b <= work.hi; b += kLine)
            __builtin_prefetch(m + b);
    }
}

// The rows a row (z, y) of a sweep reads (mirrored in a backward sweep, see
// NeighbourRows): the distances of those before it, and for the voxels long steps cross
// through a domain, the domain of them all.
template <class C, bool kForward>
TORT_ALWAYS_INLINE NeighbourRows<typename C::T, C::kReach> RowsAround(
    const SweepVolume<typename C::T>& v, const Workspace<typename C::T>& ws, std::int64_t z,
    std::int64_t y) {
    constexpr int R = C::kReach;
    const std::int64_t dir = kForward ? 1 : -1;
    NeighbourRows<typename C::T, R> r;
    for (std::int64_t dz = -R; dz <= 0; ++dz)
        for (std::int64_t dy = -R; dy <= R; ++dy) {
            const std::int64_t rz = z + dir * dz, ry = y + dir * dy;
            const bool inside = InsideRows(v, rz, ry);
            const auto slot = static_cast<std::size_t>(
                RowSlot<R>(static_cast<std::int32_t>(dz), static_cast<std::int32_t>(dy)));
            if (dz < 0 || dy < 0)
                r.dist[slot] = inside ? v.dist + (rz * v.H + ry) * v.W : ws.infinityRow;
            if constexpr (C::kCrossing)
                r.domain[slot] = inside ? v.domain + (rz * v.H + ry) * v.W : nullptr;
        }
    return r;
}

// Sweeps are numbered from 1. A row updated in sweep s is, right after, a fixed point of
// the update given its neighbour rows of that direction (a second update would find
// nothing smaller; the domain, which decides where long steps are allowed, never
// changes). Those neighbour rows all come before it in the sweep, R planes and R rows
// back at most, so in sweep s + 2 a voxel can only find a smaller candidate if one of
// its neighbours in those rows, R voxels along x from it at most, was lowered in sweep
// s + 1 or s + 2; and the chain along x can only start next to such a voxel or next to
// a voxel of the row itself lowered in sweep s + 1. Rows with nothing of the kind are
// skipped, and the others updated over that span only.
// The same holds from the start: the starting values (0 at the seeds, infinity
// elsewhere) are a fixed point of both directions but next to the seeds, as if the rows
// had been updated in sweeps -1 and 0 and only the seeds lowered in sweep 0. So the
// first sweep's record of a row also holds its seeds (without counting them as lowered
// for the pair), which the first two sweeps read as the neighbours' and the row's own
// earlier lowering: the first sweep visits only the rows a seed reaches, the second
// only those the first sweep or a seed reaches from behind.
// Returns whether the row lowered a value, and records what it lowered.
template <class C, bool kForward>
TORT_ALWAYS_INLINE bool SweepRow(const SweepVolume<typename C::T>& v,
                                 const StepWeights<typename C::T>& w, typename C::T infinity,
                                 const Workspace<typename C::T>& ws, std::int32_t sweep,
                                 std::int64_t z, std::int64_t y) {
    using T = typename C::T;
    constexpr int R = C::kReach;
    const std::int64_t W = v.W;
    const std::int64_t dir = kForward ? 1 : -1;
    const std::int64_t rowIndex = z * v.H + y;
    Span seeded = Span::None();  // the row's seeds, in the first sweep
    if (kForward && sweep == 1) {
        // The first sweep lays down the starting values just ahead of itself: it reads
        // no row it has not reached yet.
        T* d = v.dist + rowIndex * W;
        if (v.seeds != nullptr) {
            const unsigned char* s = v.seeds + rowIndex * W;
            std::int64_t first = W, last = -1;
            for (std::int64_t x = 0; x < W; ++x) {
                const bool seed = s[x] != 0;
                d[x] = seed ? T{0} : infinity;
                if (seed) {
                    first = std::min(first, x);
                    last = x;
                }
            }
            if (last >= 0) seeded = {first, last};
        } else {
            for (std::int64_t x = 0; x < W; ++x)
                d[x] = infinity;
            if (v.seedVoxel / W == rowIndex) {
                d[v.seedVoxel % W] = T{0};
                seeded = {v.seedVoxel % W, v.seedVoxel % W};
            }
        }
    }
    const RowKind kind = C::kGeodesic ? ws.rowKind[rowIndex] : kAllDomain;
    if (kind == kNoDomain) {
        // Seeds outside the domain still feed their neighbours.
        Record(ws, rowIndex, sweep, seeded);
        return false;
    }
    Span near = Span::None();
    for (std::int64_t dz = -R; dz <= 0; ++dz)
        for (std::int64_t dy = -R; dy <= (dz < 0 ? R : -1); ++dy)
            near = near.Union(NeighbourLowered(v, ws, z + dir * dz, y + dir * dy, sweep));
    if (!near.Empty())
        near = {std::max<std::int64_t>(near.lo - R, 0), std::min(near.hi + R, W - 1)};
    const Span work = near.Union(LoweredIn(v, ws, z, y, sweep - 1)).Union(seeded);
    if (work.Empty()) return false;
    const NeighbourRows<T, R> r = RowsAround<C, kForward>(v, ws, z, y);
    const std::int64_t start = rowIndex * W;
    PrefetchNextRow(v, rowIndex + dir, work);
    Span lowered;
#if defined(TORT_SIMD_ROWS)
    constexpr bool kSimdRow = std::is_same_v<T, double>;
#else
    constexpr bool kSimdRow = false;
#endif
    if constexpr (kSimdRow) {
        // The build's own kernel; its scratch is a byte per block for the chain starts.
        using K = RowKernel<C::kIsa>;
        auto* starts = reinterpret_cast<unsigned char*>(ws.scratch.t);
        if (C::kGeodesic && kind == kMixedDomain)
            lowered = K::template Update<C, C::kGeodesic, kForward>(
                v.dist + start, v.domain + start, r, W, work, w, infinity, starts);
        else
            lowered = K::template Update<C, false, kForward>(v.dist + start, nullptr, r, W, work, w,
                                                             infinity, starts);
    } else {
        if (C::kGeodesic && kind == kMixedDomain)
            lowered = UpdateRow<C, C::kGeodesic, kForward>(v.dist + start, v.domain + start, r, W,
                                                           work, w, infinity, ws.scratch);
        else
            lowered = UpdateRow<C, false, kForward>(v.dist + start, nullptr, r, W, work, w,
                                                    infinity, ws.scratch);
    }
    Record(ws, rowIndex, sweep, lowered.Union(seeded));
    return !lowered.Empty();
}

// One sweep by one thread, plane after plane. The argument of SweepRow for a whole
// plane: if nothing was lowered since the last sweep in the R planes behind it, nor in
// the plane itself, none of its rows can change (a seam marks the planes whose other
// slabs' rows were lowered as it brings them in, and brings in those of the plane behind
// before a plane is taken for quiet).
template <class C, bool kForward>
TORT_ALWAYS_INLINE bool Sweep(const SweepVolume<typename C::T>& v,
                              const StepWeights<typename C::T>& w, typename C::T infinity,
                              const Workspace<typename C::T>& ws, std::int32_t sweep) {
    const std::int64_t Z = v.Z;
    const std::int64_t rows = v.rowEnd - v.rowBegin;
    const std::int64_t dir = kForward ? 1 : -1;
    SweepSeam* const seam = ws.seam;
    // The rows of a plane that read another slab's rows of the planes behind.
    const std::int64_t lastRows = std::max<std::int64_t>(rows - C::kReach, 0);
    auto quietPlane = [&](std::int64_t z) {
        if (sweep <= 2 || ws.planeLowered[z] >= sweep - 1) return false;
        for (std::int64_t k = 1; k <= C::kReach; ++k) {
            const std::int64_t behind = z - dir * k;
            if (behind >= 0 && behind < Z && ws.planeLowered[behind] >= sweep - 1) return false;
        }
        return true;
    };
    bool changed = false;
    for (std::int64_t zi = 0; zi < Z; ++zi) {
        const std::int64_t z = kForward ? zi : Z - 1 - zi;
        if (seam != nullptr) seam->BeforePlane(sweep, z);
        bool quiet = quietPlane(z);
        if (quiet && seam != nullptr) {
            seam->BeforeLastRows(sweep, z);
            quiet = quietPlane(z);
        }
        for (std::int64_t yi = 0; yi < rows; ++yi) {
            if (seam != nullptr && yi == lastRows) seam->BeforeLastRows(sweep, z);
            const std::int64_t y = kForward ? v.rowBegin + yi : v.rowEnd - 1 - yi;
            if (!quiet && SweepRow<C, kForward>(v, w, infinity, ws, sweep, z, y)) {
                ws.planeLowered[z] = sweep;
                changed = true;
            }
            if (seam != nullptr && yi == C::kReach - 1) seam->AfterFirstRows(sweep, z);
        }
        if (seam != nullptr) seam->AfterPlane(sweep, z);
    }
    if (seam != nullptr) seam->EndSweep(sweep);
    return changed;
}

// The sweep pairs by one thread (the first sweep also sets seeds to 0 and everything
// else to infinity), then infinity (voxels no seed reached, and non-seeds outside the
// domain) back to 0. A stop asked for is seen between sweeps.
template <class C>
TORT_ALWAYS_INLINE std::int32_t RunSerial(const SweepVolume<typename C::T>& v,
                                          const StepWeights<typename C::T>& w,
                                          std::int32_t maxPairs, typename C::T infinity,
                                          const Workspace<typename C::T>& ws) {
    using T = typename C::T;
    std::int32_t pairs = 0;
    bool changed = false;
    do {
        if (ws.seam == nullptr && StopRequested(ws.stop)) return kStoppedOnRequest;
        changed = Sweep<C, true>(v, w, infinity, ws, 2 * pairs + 1);
        if (ws.seam == nullptr && StopRequested(ws.stop)) return kStoppedOnRequest;
        changed |= Sweep<C, false>(v, w, infinity, ws, 2 * pairs + 2);
        ++pairs;
        // The slabs stop together, between pairs: none may leave another waiting.
        if (ws.seam != nullptr) {
            const SweepSeam::PairEnd all = ws.seam->EndPair({changed, StopRequested(ws.stop)});
            if (all.stop) return kStoppedOnRequest;
            changed = all.changed;
        }
    } while (changed && pairs < maxPairs);
    if (ws.stillChanging != nullptr) *ws.stillChanging = changed;

    const std::int64_t plane = v.W * v.H;
    for (std::int64_t z = 0; z < v.Z; ++z) {
        T* d = v.dist + z * plane;
        for (std::int64_t u = 0; u < plane; ++u)
            if (d[u] == infinity) d[u] = T{0};
    }
    return pairs;
}

}  // namespace tort::sweeps
