#include "distance/chamfer_sweeps.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "distance/distance_transform.hpp"
#include "distance/join_point.hpp"

// The sweeps are done row by row. In a forward sweep the 13 neighbours of (x, y, z) are
// the 9 voxels of the plane z-1 around (x, y), the 3 voxels of row y-1 around x, and
// (x-1, y, z); in a backward sweep the mirror image. All but the last lie in rows that
// are final before the row starts, so their candidates are taken for the whole row at
// once, in loops the compiler vectorises; only the same-row neighbour is a serial
// dependency, and it is followed voxel by voxel only in rows where it lowers something.
//
// Exactness: the result of a voxel is the minimum of its current value and of the 13
// sums neighbour + weight. Rounded addition is monotone, so the smallest sum of a weight
// class is the smallest neighbour of that class plus the weight, bit for bit; and a
// minimum does not depend on the order its terms are taken in. A neighbour outside the
// volume is replaced by infinity, whose sums never beat the current value (which is at
// most infinity), so it changes nothing.

#if defined(__GNUC__)
#define TORT_ALWAYS_INLINE [[gnu::always_inline]] inline
#else
#define TORT_ALWAYS_INLINE inline
#endif

namespace tort {

namespace {

template <class T>
TORT_ALWAYS_INLINE T Min(T a, T b) {
    return b < a ? b : a;
}

// The rows a row's candidates come from: rows y-1, y, y+1 of the plane behind
// (z-1 forward, z+1 backward), and the row before it in its own plane (y-1 forward,
// y+1 backward). A row outside the volume is a row of infinity.
template <class T>
struct NeighbourRows {
    const T* behindBefore;
    const T* behind;
    const T* behindAfter;
    const T* before;
};

// Candidate of voxel x from the neighbour rows, bounds-tested along x; for the two
// ends of a row.
template <class T, bool kGeodesic>
TORT_ALWAYS_INLINE T EndCandidate(const T* cur, const unsigned char* dom, const NeighbourRows<T>& r,
                                  std::int64_t x, std::int64_t W, const ChamferWeights<T>& w,
                                  T infinity) {
    if (kGeodesic && dom[x] == 0) return cur[x];
    const T face = Min(r.behind[x], r.before[x]);
    T edge = Min(r.behindBefore[x], r.behindAfter[x]);
    T vertex = infinity;
    if (x > 0) {
        edge = Min(edge, Min(r.behind[x - 1], r.before[x - 1]));
        vertex = Min(vertex, Min(r.behindBefore[x - 1], r.behindAfter[x - 1]));
    }
    if (x + 1 < W) {
        edge = Min(edge, Min(r.behind[x + 1], r.before[x + 1]));
        vertex = Min(vertex, Min(r.behindBefore[x + 1], r.behindAfter[x + 1]));
    }
    return Min(cur[x], Min(Min(face + w.face, edge + w.edge), vertex + w.vertex));
}

// A range of x in a row, inclusive; empty when lo > hi.
// The empty span has lo above every x and hi below, so that a union is a plain min/max.
struct Span {
    std::int64_t lo;
    std::int64_t hi;

    TORT_ALWAYS_INLINE static Span None() {
        return {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()};
    }
    TORT_ALWAYS_INLINE bool Empty() const { return lo > hi; }
    TORT_ALWAYS_INLINE Span Union(Span o) const { return {std::min(lo, o.lo), std::max(hi, o.hi)}; }
};

// Updates one row in place, x running up (kForward) or down, and returns the span of
// the voxels it lowered. Only the voxels of work can have candidates below their value
// (the caller guarantees it); the serial chain along x may carry a lowered value past
// the end of work, and is followed until it stops lowering. dom is the row of the
// domain (unused for an unobstructed volume); t and domT are scratch rows.
template <class T, bool kGeodesic, bool kForward>
TORT_ALWAYS_INLINE Span UpdateRow(T* __restrict cur, const unsigned char* __restrict dom,
                                  const NeighbourRows<T>& r, std::int64_t W, Span work,
                                  const ChamferWeights<T>& w, T infinity, T* __restrict t,
                                  T* __restrict domT) {
    const std::int64_t lo = work.lo, hi = work.hi;

    // The domain as values of the map's type keeps the row loops at the width of the
    // map's vectors.
    if (kGeodesic)
        for (std::int64_t x = lo; x <= hi; ++x)
            domT[x] = dom[x] != 0 ? T{1} : T{0};

    // 1. Every candidate but the same-row neighbour, and the current value.
    if (lo == 0) t[0] = EndCandidate<T, kGeodesic>(cur, dom, r, 0, W, w, infinity);
    if (hi == W - 1 && W > 1)
        t[W - 1] = EndCandidate<T, kGeodesic>(cur, dom, r, W - 1, W, w, infinity);
    {
        const T* __restrict bb = r.behindBefore;
        const T* __restrict b0 = r.behind;
        const T* __restrict ba = r.behindAfter;
        const T* __restrict be = r.before;
        const std::int64_t end = std::min(hi, W - 2);
        for (std::int64_t x = std::max<std::int64_t>(lo, 1); x <= end; ++x) {
            const T face = Min(b0[x], be[x]);
            const T edge =
                Min(Min(Min(b0[x - 1], b0[x + 1]), Min(be[x - 1], be[x + 1])), Min(bb[x], ba[x]));
            const T vertex = Min(Min(bb[x - 1], bb[x + 1]), Min(ba[x - 1], ba[x + 1]));
            const T best = Min(cur[x], Min(Min(face + w.face, edge + w.edge), vertex + w.vertex));
            t[x] = (!kGeodesic || domT[x] != T{0}) ? best : cur[x];
        }
    }

    // 2. Did anything go down, and can the same-row neighbour lower anything? If the
    // previous voxel's value is not lowered by the chain, the chain lowers x only when
    // t[previous] + face < t[x]; so when that never holds, t is the final row. Outside
    // work t equals the current value, and the chain cannot start there.
    // Flags as wide as T, so that the loop stays at the width of the map's vectors.
    using Flag = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
    Flag lowered = t[lo] < cur[lo] ? 1 : 0;
    Flag chain = 0;
    {
        // Pairs (from, to) of neighbours in the sweep's direction, both inside work.
        const std::int64_t n = hi - lo;
        const T* __restrict tFrom = kForward ? t + lo : t + lo + 1;
        const T* __restrict tTo = kForward ? t + lo + 1 : t + lo;
        const T* __restrict dTo = !kGeodesic ? nullptr : kForward ? domT + lo + 1 : domT + lo;
        const T* __restrict c = kForward ? cur + lo + 1 : cur + lo;
        for (std::int64_t k = 0; k < n; ++k) {
            lowered |= tTo[k] < c[k] ? 1 : 0;
            const Flag inDomain = (!kGeodesic || dTo[k] != T{0}) ? 1 : 0;
            chain |= inDomain & (tFrom[k] + w.face < tTo[k] ? 1 : 0);
        }
        if (!kForward) lowered |= t[hi] < cur[hi] ? 1 : 0;
    }
    {
        const std::int64_t to = kForward ? hi + 1 : lo - 1;
        const std::int64_t from = kForward ? hi : lo;
        if (to >= 0 && to < W && (!kGeodesic || dom[to] != 0) && t[from] + w.face < cur[to])
            chain = 1;
    }
    if ((lowered | chain) == 0) return Span::None();

    // 3. Write the row, then follow the serial chain along x where it lowers values.
    Span changed = Span::None();
    if (lowered != 0) {
        std::int64_t first = lo;
        while (!(t[first] < cur[first]))
            ++first;
        std::int64_t last = hi;
        while (!(t[last] < cur[last]))
            --last;
        changed = {first, last};
        std::memcpy(cur + lo, t + lo, static_cast<std::size_t>(hi - lo + 1) * sizeof(T));
    }
    if (chain != 0) {
        const std::int64_t step = kForward ? 1 : -1;
        // Up to the first voxel the chain lowers, the row is final already.
        std::int64_t x = kForward ? lo : hi;
        const std::int64_t end = kForward ? hi : lo;
        while (x != end) {
            const std::int64_t next = x + step;
            if ((!kGeodesic || dom[next] != 0) && cur[x] + w.face < cur[next]) break;
            x = next;
        }
        T previous = cur[x];
        for (x += step; x >= 0 && x < W; x += step) {
            const T v = cur[x];
            const T c = previous + w.face;
            if ((!kGeodesic || dom[x] != 0) && c < v) {
                cur[x] = c;
                changed = changed.Union({x, x});
                previous = c;
            } else {
                if (kForward ? x > hi : x < lo) break;
                previous = v;
            }
        }
    }
    return changed;
}

template <class T>
struct Volume {
    T* dist;
    const unsigned char* seeds;
    const unsigned char* domain;
    std::int64_t W;
    std::int64_t H;
    std::int64_t Z;
};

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

// Small per-call buffers: a row of infinity (neighbours outside the volume), two scratch
// rows, the domain kind of every row, and what every row had lowered in the last two
// sweeps.
template <class T>
struct Workspace {
    const T* infinityRow;
    T* scratch;
    T* domainRow;                // a mixed row's domain as values of T, 1 inside and 0 outside
    const RowKind* rowKind;      // nullptr for an unobstructed volume
    LoweredRecord* lowered;      // two per row
    std::int32_t* planeLowered;  // per plane, the last sweep that lowered any of its rows
    bool* stillChanging;         // out, optional: whether the last pair lowered a value
};

// Two threads share a transform by cells: a cell is a band of bandRows rows of one
// plane. In a sweep, a cell's candidates come from its own rows, from the row before it
// in its plane (the previous band) and from the plane behind (the same band and the two
// next to it), so it can start once those four cells are done. In wavefront order (by
// 2 * plane + band, counted in the sweep's direction) every cell comes after the cells
// it waits for, and cells next to each other are mostly independent.
//
// Each lane owns half of the bands (lane 0 the rows y < H / 2) and takes its cells in
// that order, so that a cell mostly reads rows its own processor wrote: rows handed
// from one processor's cache to the other cost several times a local read. Only when
// its next cell cannot start yet does a lane take the other lane's next cell, so a
// front that lives in one half still keeps both threads busy, and one lane alone does
// the whole transform. A lane claims a cell only once it can start, so no lane ever
// holds a cell the other one waits for.
//
// Lane 0 runs from the first sweep to the end; lane 1 may join at any moment, even
// after the end: it starts with the last sweep lane 0 started and takes what is left.
// A sweep is over when all its cells are finished, which each lane waits for; so both
// see the same record of the pair and take the same decision to go on. Every counter
// counts over the whole transform, so none is ever reset.
struct CellRef {
    std::int32_t plane;  // in sweep order
    std::int32_t band;   // in sweep order
};

// A counter on a cache line of its own: the lanes write them all the time.
struct alignas(64) Counter {
    std::atomic<std::int64_t> value{0};
};

struct Pipeline {
    std::int64_t bandRows;
    std::int64_t bands;  // per plane
    std::int64_t cells;  // per sweep
    // The cells of each lane in wavefront order: [direction][lane], forward first.
    std::vector<CellRef> order[2][2];
    // Per cell (plane * bands + band): the last sweep that finished it.
    std::vector<std::atomic<std::int32_t>> done;
    // Per cell, the last sweep that lowered one of its rows. Only the thread doing the
    // cell writes it, and it is read only after the cell is marked done.
    std::vector<std::int32_t> bandLowered;
    Counter handedOut[2];                         // per lane's order: cells handed out
    Counter finished[2];                          // per lane: cells it finished
    Counter updated[2];                           // per lane: cells it did not skip
    std::atomic<std::int32_t> sweepStarted{0};    // by lane 0
    std::atomic<std::int32_t> changedInPair{-1};  // the last pair in which a value was lowered
    Counter planesHandedOut;                      // the last pass, infinity back to 0, by planes
    Counter planesFinished;

    Pipeline(std::int64_t H, std::int64_t Z)
        : bandRows(std::clamp<std::int64_t>(H / 16, 1, 32)),
          bands((H + bandRows - 1) / bandRows),
          cells(bands * Z),
          done(static_cast<std::size_t>(cells)),
          bandLowered(static_cast<std::size_t>(cells), 0) {
        const std::int64_t firstOfLane1 = (H / 2 + bandRows - 1) / bandRows;  // in memory order
        for (std::int64_t t = 0; t < 2 * (Z - 1) + bands; ++t)
            for (std::int64_t zi = std::min(Z - 1, t / 2); zi >= 0 && t - 2 * zi < bands; --zi) {
                const std::int64_t bi = t - 2 * zi;
                const CellRef c{static_cast<std::int32_t>(zi), static_cast<std::int32_t>(bi)};
                order[0][bi < firstOfLane1 ? 0 : 1].push_back(c);
                order[1][bands - 1 - bi < firstOfLane1 ? 0 : 1].push_back(c);
            }
    }

    // The count of list's cells handed out before sweep s.
    std::int64_t HandedOutBefore(int list, std::int32_t s) const {
        const auto forward = static_cast<std::int64_t>(order[0][list].size());
        const auto backward = static_cast<std::int64_t>(order[1][list].size());
        const std::int64_t pairs = (s - 1) / 2;
        return pairs * (forward + backward) + ((s - 1) % 2 == 1 ? forward : 0);
    }
};

// Waits, spinning a little and then yielding, until ready() holds.
template <class Ready>
void WaitUntil(Ready&& ready) {
    for (int spins = 0; !ready(); ++spins)
        if (spins >= 64) std::this_thread::yield();
}

template <class T>
TORT_ALWAYS_INLINE bool InsideRows(const Volume<T>& v, std::int64_t z, std::int64_t y) {
    return z >= 0 && z < v.Z && y >= 0 && y < v.H;
}

// The voxels of row (z, y) lowered in sweep s; none for a row outside the volume.
template <class T>
TORT_ALWAYS_INLINE Span LoweredIn(const Volume<T>& v, const Workspace<T>& ws, std::int64_t z,
                                  std::int64_t y, std::int32_t s) {
    if (!InsideRows(v, z, y)) return Span::None();
    const LoweredRecord& rec = ws.lowered[2 * (z * v.H + y) + (s & 1)];
    return rec.sweep == s ? Span{rec.lo, rec.hi} : Span::None();
}

// The voxels of a row before a row of sweep s, lowered since that row was last updated.
template <class T>
TORT_ALWAYS_INLINE Span NeighbourLowered(const Volume<T>& v, const Workspace<T>& ws, std::int64_t z,
                                         std::int64_t y, std::int32_t s) {
    return LoweredIn(v, ws, z, y, s).Union(LoweredIn(v, ws, z, y, s - 1));
}

// Sweeps are numbered from 1. A row updated in sweep s is, right after, a fixed point of
// the update given its neighbour rows of that direction (a second update would find
// nothing smaller). Those neighbour rows all come before it in the sweep, so in sweep
// s + 2 a voxel can only find a smaller candidate if one of its 12 neighbours in those
// rows was lowered in sweep s + 1 or s + 2; and the chain along x can only start next
// to such a voxel or next to a voxel of the row itself lowered in sweep s + 1. Rows with
// nothing of the kind are skipped, and the others updated over that span only.
// Returns whether the row lowered a value, and records what it lowered.
template <class T, bool kGeodesic, bool kForward>
TORT_ALWAYS_INLINE bool SweepRow(const Volume<T>& v, const ChamferWeights<T>& w, T infinity,
                                 const Workspace<T>& ws, std::int32_t sweep, std::int64_t z,
                                 std::int64_t y) {
    const std::int64_t W = v.W;
    const std::int64_t dir = kForward ? 1 : -1;
    const std::int64_t rowIndex = z * v.H + y;
    if (kForward && sweep == 1) {
        // The first sweep lays down the starting values just ahead of itself: it reads
        // no row it has not reached yet.
        T* d = v.dist + rowIndex * W;
        const unsigned char* s = v.seeds + rowIndex * W;
        for (std::int64_t x = 0; x < W; ++x)
            d[x] = s[x] != 0 ? T{0} : infinity;
    }
    const RowKind kind = kGeodesic ? ws.rowKind[rowIndex] : kAllDomain;
    if (kind == kNoDomain) return false;
    Span work{0, W - 1};
    if (sweep > 2) {
        Span near = NeighbourLowered(v, ws, z - dir, y - 1, sweep)
                        .Union(NeighbourLowered(v, ws, z - dir, y, sweep))
                        .Union(NeighbourLowered(v, ws, z - dir, y + 1, sweep))
                        .Union(NeighbourLowered(v, ws, z, y - dir, sweep));
        if (!near.Empty())
            near = {std::max<std::int64_t>(near.lo - 1, 0), std::min(near.hi + 1, W - 1)};
        work = near.Union(LoweredIn(v, ws, z, y, sweep - 1));
        if (work.Empty()) return false;
    }
    auto row = [&](std::int64_t rz, std::int64_t ry) -> const T* {
        return InsideRows(v, rz, ry) ? v.dist + (rz * v.H + ry) * W : ws.infinityRow;
    };
    const NeighbourRows<T> r{row(z - dir, y - 1), row(z - dir, y), row(z - dir, y + 1),
                             row(z, y - dir)};
    const std::int64_t start = rowIndex * W;
    const Span lowered =
        kind == kMixedDomain
            ? UpdateRow<T, true, kForward>(v.dist + start, v.domain + start, r, W, work, w,
                                           infinity, ws.scratch, ws.domainRow)
            : UpdateRow<T, false, kForward>(v.dist + start, nullptr, r, W, work, w, infinity,
                                            ws.scratch, nullptr);
    if (lowered.Empty()) return false;
    ws.lowered[2 * rowIndex + (sweep & 1)] = {sweep, static_cast<std::int32_t>(lowered.lo),
                                              static_cast<std::int32_t>(lowered.hi)};
    return true;
}

// One sweep by one thread, plane after plane. The argument of SweepRow for a whole
// plane: if nothing was lowered in the plane behind it since the last sweep, nor in the
// plane itself, none of its rows can change.
template <class T, bool kGeodesic, bool kForward>
TORT_ALWAYS_INLINE bool Sweep(const Volume<T>& v, const ChamferWeights<T>& w, T infinity,
                              const Workspace<T>& ws, std::int32_t sweep) {
    const std::int64_t H = v.H, Z = v.Z;
    const std::int64_t dir = kForward ? 1 : -1;
    bool changed = false;
    for (std::int64_t zi = 0; zi < Z; ++zi) {
        const std::int64_t z = kForward ? zi : Z - 1 - zi;
        const bool behindInside = z - dir >= 0 && z - dir < Z;
        if (sweep > 2 && ws.planeLowered[z] < sweep - 1 &&
            (!behindInside || ws.planeLowered[z - dir] < sweep - 1))
            continue;
        for (std::int64_t yi = 0; yi < H; ++yi) {
            const std::int64_t y = kForward ? yi : H - 1 - yi;
            if (SweepRow<T, kGeodesic, kForward>(v, w, infinity, ws, sweep, z, y)) {
                ws.planeLowered[z] = sweep;
                changed = true;
            }
        }
    }
    return changed;
}

// One lane's share of a sweep done by two threads (see Pipeline). The argument of
// SweepRow for a whole cell: if nothing was lowered since the last sweep in the cell, in
// the same band of the plane behind, or in the rows bordering them (the row before the
// cell in its plane, and the rows on either side of the band in the plane behind), none
// of its rows can change.
template <class T, bool kGeodesic, bool kForward>
TORT_ALWAYS_INLINE void SweepCells(const Volume<T>& v, const ChamferWeights<T>& w, T infinity,
                                   const Workspace<T>& ws, std::int32_t sweep, Pipeline& pipe,
                                   int lane) {
    const std::int64_t H = v.H, Z = v.Z, B = pipe.bands;
    const std::int64_t dir = kForward ? 1 : -1;
    auto cell = [&](std::int64_t z, std::int64_t b) { return static_cast<std::size_t>(z * B + b); };
    auto isDone = [&](std::int64_t z, std::int64_t b) {
        return pipe.done[cell(z, b)].load(std::memory_order_acquire) >= sweep;
    };
    // Whether the cells a cell waits for are done (this sweep's marks are acquired).
    auto canStart = [&](std::int64_t z, std::int64_t b) {
        if (b - dir >= 0 && b - dir < B && !isDone(z, b - dir)) return false;
        if (z - dir < 0 || z - dir >= Z) return true;
        for (std::int64_t n = std::max<std::int64_t>(b - 1, 0); n <= std::min(b + 1, B - 1); ++n)
            if (!isDone(z - dir, n)) return false;
        return true;
    };
    const std::vector<CellRef>* order = pipe.order[kForward ? 0 : 1];
    const std::int64_t before[2] = {pipe.HandedOutBefore(0, sweep), pipe.HandedOutBefore(1, sweep)};
    std::atomic<std::int64_t>& finished = pipe.finished[lane].value;
    const std::int32_t pair = (sweep - 1) / 2;
    bool announced = false;
    int idle = 0;
    for (;;) {
        // This lane's next cell if it can start, else the other lane's.
        bool left = false;
        std::int64_t z = -1, b = -1;
        for (const int list : {lane, 1 - lane}) {
            const auto size = static_cast<std::int64_t>(order[list].size());
            std::atomic<std::int64_t>& handedOut = pipe.handedOut[list].value;
            std::int64_t next = handedOut.load(std::memory_order_relaxed);
            const std::int64_t i = next - before[list];
            if (i >= size) continue;
            left = true;
            const CellRef c = order[list][static_cast<std::size_t>(i)];
            const std::int64_t cz = kForward ? c.plane : Z - 1 - c.plane;
            const std::int64_t cb = kForward ? c.band : B - 1 - c.band;
            if (canStart(cz, cb) &&
                handedOut.compare_exchange_strong(next, next + 1, std::memory_order_relaxed)) {
                z = cz;
                b = cb;
                break;
            }
        }
        if (!left) return;
        if (z < 0) {
            if (++idle >= 64) std::this_thread::yield();
            continue;
        }
        idle = 0;

        // The cell's rows in memory order, [yLow, yHigh).
        const std::int64_t yLow = b * pipe.bandRows;
        const std::int64_t yHigh = std::min(yLow + pipe.bandRows, H);
        const std::int64_t yFirst = kForward ? yLow : yHigh - 1;  // the first in the sweep
        const bool behindInside = z - dir >= 0 && z - dir < Z;
        const bool skip =
            sweep > 2 && pipe.bandLowered[cell(z, b)] < sweep - 1 &&
            (!behindInside || (pipe.bandLowered[cell(z - dir, b)] < sweep - 1 &&
                               NeighbourLowered(v, ws, z - dir, yLow - 1, sweep).Empty() &&
                               NeighbourLowered(v, ws, z - dir, yHigh, sweep).Empty())) &&
            NeighbourLowered(v, ws, z, yFirst - dir, sweep).Empty();
        if (!skip) {
            std::atomic<std::int64_t>& updated = pipe.updated[lane].value;
            updated.store(updated.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            for (std::int64_t k = 0; k < yHigh - yLow; ++k) {
                const std::int64_t y = yFirst + dir * k;
                if (SweepRow<T, kGeodesic, kForward>(v, w, infinity, ws, sweep, z, y)) {
                    pipe.bandLowered[cell(z, b)] = sweep;
                    if (!announced) pipe.changedInPair.store(pair, std::memory_order_relaxed);
                    announced = true;
                }
            }
        }
        pipe.done[cell(z, b)].store(sweep, std::memory_order_release);
        finished.store(finished.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
}

// One lane of a transform shared by two threads (see Pipeline): the sweeps from the
// last one started, then its share of the last pass. Lane 0 returns the pair count once
// every lane's work is done.
template <class T, bool kGeodesic>
TORT_ALWAYS_INLINE std::int32_t RunLane(const Volume<T>& v, const ChamferWeights<T>& w,
                                        std::int32_t nbIt, T infinity, const Workspace<T>& ws,
                                        Pipeline& pipe, int lane) {
    std::int32_t sweep =
        lane == 0 ? 1 : std::max(1, pipe.sweepStarted.load(std::memory_order_acquire));
    std::int32_t pairs = 0;
    bool changed = false;
    std::int64_t updatedBefore = 0;  // lane 1: the cells both lanes updated before this sweep
    for (;; ++sweep) {
        // Lane 0 starts a sweep once the last one is over: whoever reads the new number
        // sees all of it.
        if (lane == 0) pipe.sweepStarted.store(sweep, std::memory_order_release);
        if (sweep % 2 == 1)
            SweepCells<T, kGeodesic, true>(v, w, infinity, ws, sweep, pipe, lane);
        else
            SweepCells<T, kGeodesic, false>(v, w, infinity, ws, sweep, pipe, lane);
        const std::int64_t all = sweep * pipe.cells;
        WaitUntil([&] {
            return pipe.finished[0].value.load(std::memory_order_acquire) +
                       pipe.finished[1].value.load(std::memory_order_acquire) >=
                   all;
        });
        if (sweep % 2 == 0) {
            pairs = sweep / 2;
            // The other lane may already have gone on and lowered a value in the next
            // pair, which it only does if this pair lowered one.
            changed = pipe.changedInPair.load(std::memory_order_relaxed) >= pairs - 1;
            if (!changed || pairs >= nbIt) break;
        }
        if (lane == 1) {
            // Once most cells of a sweep are skipped, handing cells between the threads
            // costs more than the second thread saves: lane 0 finishes alone. (A count
            // that already holds some of the next sweep only keeps lane 1 longer.)
            const std::int64_t updated = pipe.updated[0].value.load(std::memory_order_relaxed) +
                                         pipe.updated[1].value.load(std::memory_order_relaxed);
            if ((updated - updatedBefore) * 5 < pipe.cells) return pairs;
            updatedBefore = updated;
        }
    }

    const std::int64_t plane = v.W * v.H;
    for (;;) {
        const std::int64_t z = pipe.planesHandedOut.value.fetch_add(1, std::memory_order_relaxed);
        if (z >= v.Z) break;
        T* d = v.dist + z * plane;
        for (std::int64_t u = 0; u < plane; ++u)
            if (d[u] == infinity) d[u] = T{0};
        pipe.planesFinished.value.fetch_add(1, std::memory_order_release);
    }
    if (lane != 0) return pairs;
    WaitUntil([&] { return pipe.planesFinished.value.load(std::memory_order_acquire) >= v.Z; });
    if (ws.stillChanging != nullptr) *ws.stillChanging = changed;
    return pairs;
}

// The sweep pairs (the first sweep also sets seeds to 0 and everything else to
// infinity), then infinity (voxels no seed reached, and non-seeds outside the domain)
// back to 0. With a pipeline, one lane of the transform shared by two threads.
template <class T, bool kGeodesic>
TORT_ALWAYS_INLINE std::int32_t RunTransform(const Volume<T>& v, const ChamferWeights<T>& w,
                                             std::int32_t nbIt, T infinity, const Workspace<T>& ws,
                                             Pipeline* pipe, int lane) {
    if (pipe != nullptr) return RunLane<T, kGeodesic>(v, w, nbIt, infinity, ws, *pipe, lane);
    std::int32_t pairs = 0;
    bool changed = false;
    do {
        changed = Sweep<T, kGeodesic, true>(v, w, infinity, ws, 2 * pairs + 1);
        changed |= Sweep<T, kGeodesic, false>(v, w, infinity, ws, 2 * pairs + 2);
        ++pairs;
    } while (changed && pairs < nbIt);
    if (ws.stillChanging != nullptr) *ws.stillChanging = changed;

    const std::int64_t plane = v.W * v.H;
    for (std::int64_t z = 0; z < v.Z; ++z) {
        T* d = v.dist + z * plane;
        for (std::int64_t u = 0; u < plane; ++u)
            if (d[u] == infinity) d[u] = T{0};
    }
    return pairs;
}

// The same code built twice: for the baseline instruction set and, where the processor
// has it, for AVX2 (wider vectors; the arithmetic is the same IEEE operations).
template <class T>
using TransformFunction = std::int32_t (*)(const Volume<T>&, const ChamferWeights<T>&, std::int32_t,
                                           T, const Workspace<T>&, Pipeline*, int);

template <class T, bool kGeodesic>
std::int32_t RunTransformBaseline(const Volume<T>& v, const ChamferWeights<T>& w, std::int32_t nbIt,
                                  T infinity, const Workspace<T>& ws, Pipeline* pipe, int lane) {
    return RunTransform<T, kGeodesic>(v, w, nbIt, infinity, ws, pipe, lane);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <class T, bool kGeodesic>
__attribute__((target("avx2"))) std::int32_t RunTransformAvx2(const Volume<T>& v,
                                                              const ChamferWeights<T>& w,
                                                              std::int32_t nbIt, T infinity,
                                                              const Workspace<T>& ws,
                                                              Pipeline* pipe, int lane) {
    return RunTransform<T, kGeodesic>(v, w, nbIt, infinity, ws, pipe, lane);
}
#endif

template <class T, bool kGeodesic>
TransformFunction<T> ChooseTransformFunction(SweepCode code) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (code == SweepCode::Fastest && __builtin_cpu_supports("avx2"))
        return RunTransformAvx2<T, kGeodesic>;
#else
    (void)code;
#endif
    return RunTransformBaseline<T, kGeodesic>;
}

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
    if (domain != nullptr) kinds = ClassifyRows(domain, v.W, rows);
    const Workspace<T> ws{infinityRow.data(), scratch.data(),
                          domainRow.data(),   domain != nullptr ? kinds.data() : nullptr,
                          lowered.data(),     planeLowered.data(),
                          stillChanging};

    const TransformFunction<T> run = domain != nullptr ? ChooseTransformFunction<T, true>(code)
                                                       : ChooseTransformFunction<T, false>(code);
    // A single plane, or a single row per plane, has nothing to share.
    if (v.Z < 2 || v.H < 2 || (threads < 2 && join == nullptr))
        return run(v, weights, nbIt, infinity, ws, nullptr, 0);

    // The second lane has scratch rows of its own; the rest is shared.
    std::vector<T> scratch1(static_cast<std::size_t>(v.W));
    std::vector<T> domainRow1(static_cast<std::size_t>(v.W));
    Workspace<T> ws1 = ws;
    ws1.scratch = scratch1.data();
    ws1.domainRow = domainRow1.data();
    Pipeline pipe(v.H, v.Z);
    auto secondLane = [&] { run(v, weights, nbIt, infinity, ws1, &pipe, 1); };
    if (threads >= 2) {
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
        JoinPoint& join;
        ~Offered() { join.Withdraw(); }
    } offered{*join};
    join->Offer(secondLane);
    return run(v, weights, nbIt, infinity, ws, &pipe, 0);
}

}  // namespace

std::int32_t ChamferTransform(const F3DTModel<unsigned char>& Start, const unsigned char* domain,
                              F3DTModel<double>& Dist, const ChamferWeights<double>& weights,
                              std::int32_t nbIt, SweepCode code, bool* stillChanging, int threads,
                              JoinPoint* join) {
    return Transform(Start, domain, Dist, weights, nbIt, kRealInfinity, code, stillChanging,
                     threads, join);
}

std::int32_t ChamferTransform(const F3DTModel<unsigned char>& Start, const unsigned char* domain,
                              F3DTModel<std::int32_t>& Dist,
                              const ChamferWeights<std::int32_t>& weights, std::int32_t nbIt,
                              SweepCode code, bool* stillChanging, int threads, JoinPoint* join) {
    return Transform(Start, domain, Dist, weights, nbIt, kIntInfinity, code, stillChanging, threads,
                     join);
}

}  // namespace tort
