#include "distance/chamfer_sweeps.hpp"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstring>
#include <limits>
#include <thread>
#include <type_traits>
#include <vector>

#include "distance/distance_transform.hpp"
#include "distance/huge_pages.hpp"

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

// Two threads share a transform by rows: lane 0 takes the first half of the rows of
// every plane (y < H / 2), lane 1 the rest. In a sweep, the lane whose half comes first
// (the leader: lane 0 forward, lane 1 backward) does a plane while the other (the
// follower) does the plane before it. Only the two rows at the border between the
// halves are read by the other lane, so little data crosses between the processors:
// the follower starts a plane once the leader's half of it is done, and the leader's
// border row of a plane reads the follower's first row of the plane behind, so the
// leader waits for that row before the plane. Each counter holds the last sweep that
// reached its point; sweeps only grow, so no counter is ever reset.
struct alignas(64) SweepMark {
    std::atomic<std::int32_t> sweep{0};
};

struct Pipeline {
    std::vector<SweepMark> leaderDone;     // per plane: the leader's half is done
    std::vector<SweepMark> followerFirst;  // per plane: the follower's first row is done
    const std::int32_t* planeLowered[2];   // each lane's own record of its half planes
    std::barrier<> sweepDone{2};
    bool changed[2] = {false, false};  // each lane's, read by both after a barrier

    explicit Pipeline(std::int64_t planes)
        : leaderDone(static_cast<std::size_t>(planes)),
          followerFirst(static_cast<std::size_t>(planes)),
          planeLowered{nullptr, nullptr} {}
};

// Waits until mark reaches sweep: a short spin, then yielding.
void WaitFor(const SweepMark& mark, std::int32_t sweep) {
    for (int spins = 0; mark.sweep.load(std::memory_order_acquire) < sweep; ++spins) {
        if (spins >= 64) std::this_thread::yield();
    }
}

void Publish(SweepMark& mark, std::int32_t sweep) {
    mark.sweep.store(sweep, std::memory_order_release);
}

// Sweeps are numbered from 1. A row updated in sweep s is, right after, a fixed point of
// the update given its neighbour rows of that direction (a second update would find
// nothing smaller). Those neighbour rows all come before it in the sweep, so in sweep
// s + 2 a voxel can only find a smaller candidate if one of its 12 neighbours in those
// rows was lowered in sweep s + 1 or s + 2; and the chain along x can only start next
// to such a voxel or next to a voxel of the row itself lowered in sweep s + 1. Rows with
// nothing of the kind are skipped, and the others updated over that span only.
//
// With a pipeline, this lane does only its half of every plane (see Pipeline).
template <class T, bool kGeodesic, bool kForward>
TORT_ALWAYS_INLINE bool Sweep(const Volume<T>& v, const ChamferWeights<T>& w, T infinity,
                              const Workspace<T>& ws, std::int32_t sweep, Pipeline* pipe,
                              int lane) {
    const std::int64_t W = v.W, H = v.H, Z = v.Z;
    const std::int64_t dir = kForward ? 1 : -1;
    auto inside = [&](std::int64_t z, std::int64_t y) {
        return z >= 0 && z < Z && y >= 0 && y < H;
    };
    auto row = [&](std::int64_t z, std::int64_t y) -> const T* {
        return inside(z, y) ? v.dist + (z * H + y) * W : ws.infinityRow;
    };
    auto loweredIn = [&](std::int64_t rowIndex, std::int32_t s) {
        const LoweredRecord& rec = ws.lowered[2 * rowIndex + (s & 1)];
        return rec.sweep == s ? Span{rec.lo, rec.hi} : Span::None();
    };
    auto neighbourLowered = [&](std::int64_t z, std::int64_t y) {
        if (!inside(z, y)) return Span::None();
        const std::int64_t n = z * H + y;
        return loweredIn(n, sweep).Union(loweredIn(n, sweep - 1));
    };
    // The rows of this lane, as indices in sweep order.
    const bool leader = pipe != nullptr && (lane == 0) == kForward;
    const std::int64_t half = kForward ? H / 2 : H - H / 2;  // the leader's rows
    const std::int64_t yiBegin = pipe == nullptr || leader ? 0 : half;
    const std::int64_t yiEnd = pipe == nullptr || !leader ? H : half;
    // The follower's first row, the one the leader's border row reads in the plane behind.
    const std::int64_t followerFirstY = kForward ? half : H - 1 - half;
    bool changed = false;
    for (std::int64_t zi = 0; zi < Z; ++zi) {
        const std::int64_t z = kForward ? zi : Z - 1 - zi;
        const bool behindInside = z - dir >= 0 && z - dir < Z;
        const auto zu = static_cast<std::size_t>(z);
        // The same argument for a whole plane: if nothing was lowered in the plane behind
        // it since the last sweep, nor in the plane itself, none of its rows can change.
        // A lane applies it to its half, from what is final when it starts the half:
        // skipping it then means that every row of the half would be skipped.
        bool skip = false;
        if (pipe == nullptr) {
            skip = sweep > 2 && ws.planeLowered[z] < sweep - 1 &&
                   (!behindInside || ws.planeLowered[z - dir] < sweep - 1);
        } else if (leader) {
            if (behindInside)
                WaitFor(pipe->followerFirst[zu - static_cast<std::size_t>(dir)], sweep);
            skip = sweep > 2 && ws.planeLowered[z] < sweep - 1 &&
                   (!behindInside || (ws.planeLowered[z - dir] < sweep - 1 &&
                                      neighbourLowered(z - dir, followerFirstY).Empty()));
        } else {
            WaitFor(pipe->leaderDone[zu], sweep);
            const std::int32_t* other = pipe->planeLowered[1 - lane];
            skip = sweep > 2 && ws.planeLowered[z] < sweep - 1 && other[z] < sweep - 1 &&
                   (!behindInside ||
                    (ws.planeLowered[z - dir] < sweep - 1 && other[z - dir] < sweep - 1));
        }
        if (skip) {
            if (pipe != nullptr)
                Publish(leader ? pipe->leaderDone[zu] : pipe->followerFirst[zu], sweep);
            continue;
        }
        for (std::int64_t yi = yiBegin; yi < yiEnd; ++yi) {
            // Every way out of the follower's first row tells the leader it is done.
            struct FirstRowDone {
                SweepMark* mark;
                std::int32_t sweep;
                ~FirstRowDone() {
                    if (mark != nullptr) Publish(*mark, sweep);
                }
            } firstRowDone{
                pipe != nullptr && !leader && yi == yiBegin ? &pipe->followerFirst[zu] : nullptr,
                sweep};
            const std::int64_t y = kForward ? yi : H - 1 - yi;
            const std::int64_t rowIndex = z * H + y;
            if (kForward && sweep == 1) {
                // The first sweep lays down the starting values just ahead of itself: it
                // reads no row it has not reached yet.
                T* d = v.dist + rowIndex * W;
                const unsigned char* s = v.seeds + rowIndex * W;
                for (std::int64_t x = 0; x < W; ++x)
                    d[x] = s[x] != 0 ? T{0} : infinity;
            }
            const RowKind kind = kGeodesic ? ws.rowKind[rowIndex] : kAllDomain;
            if (kind == kNoDomain) continue;
            Span work{0, W - 1};
            if (sweep > 2) {
                Span near = neighbourLowered(z - dir, y - 1)
                                .Union(neighbourLowered(z - dir, y))
                                .Union(neighbourLowered(z - dir, y + 1))
                                .Union(neighbourLowered(z, y - dir));
                if (!near.Empty())
                    near = {std::max<std::int64_t>(near.lo - 1, 0), std::min(near.hi + 1, W - 1)};
                work = near.Union(loweredIn(rowIndex, sweep - 1));
                if (work.Empty()) continue;
            }
            const NeighbourRows<T> r{row(z - dir, y - 1), row(z - dir, y), row(z - dir, y + 1),
                                     row(z, y - dir)};
            const std::int64_t start = rowIndex * W;
            const Span lowered =
                kind == kMixedDomain
                    ? UpdateRow<T, true, kForward>(v.dist + start, v.domain + start, r, W, work, w,
                                                   infinity, ws.scratch, ws.domainRow)
                    : UpdateRow<T, false, kForward>(v.dist + start, nullptr, r, W, work, w,
                                                    infinity, ws.scratch, nullptr);
            if (!lowered.Empty()) {
                ws.lowered[2 * rowIndex + (sweep & 1)] = {sweep,
                                                          static_cast<std::int32_t>(lowered.lo),
                                                          static_cast<std::int32_t>(lowered.hi)};
                ws.planeLowered[z] = sweep;
                changed = true;
            }
        }
        if (leader) Publish(pipe->leaderDone[zu], sweep);
    }
    return changed;
}

// The sweep pairs (the first sweep also sets seeds to 0 and everything else to
// infinity), then infinity (voxels no seed reached, and non-seeds outside the domain)
// back to 0.
// With a pipeline, each of the two lanes runs this on its own planes; a barrier after
// every sweep keeps them in the same sweep, and both take the same decision to go on.
template <class T, bool kGeodesic>
TORT_ALWAYS_INLINE std::int32_t RunTransform(const Volume<T>& v, const ChamferWeights<T>& w,
                                             std::int32_t nbIt, T infinity, const Workspace<T>& ws,
                                             Pipeline* pipe, int lane) {
    std::int32_t pairs = 0;
    bool changed = false;
    do {
        changed = Sweep<T, kGeodesic, true>(v, w, infinity, ws, 2 * pairs + 1, pipe, lane);
        if (pipe != nullptr) pipe->sweepDone.arrive_and_wait();
        changed |= Sweep<T, kGeodesic, false>(v, w, infinity, ws, 2 * pairs + 2, pipe, lane);
        if (pipe != nullptr) {
            // The other lane writes its flag again only after the next forward sweep's
            // barrier, which this lane reaches after reading it.
            pipe->changed[lane] = changed;
            pipe->sweepDone.arrive_and_wait();
            changed = pipe->changed[0] || pipe->changed[1];
        }
        ++pairs;
    } while (changed && pairs < nbIt);
    if (ws.stillChanging != nullptr && lane == 0) *ws.stillChanging = changed;

    const std::int64_t plane = v.W * v.H;
    for (std::int64_t z = 0; z < v.Z; ++z) {
        if (pipe != nullptr && (z & 1) != lane) continue;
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
                       T infinity, SweepCode code, bool* stillChanging, int threads) {
    T* d = Dist.data();
    AdviseHugePages(d, static_cast<std::size_t>(Start.size()) * sizeof(T));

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
    if (threads < 2 || v.Z < 2 || v.H < 2) return run(v, weights, nbIt, infinity, ws, nullptr, 0);

    // The second lane has scratch rows and plane records of its own; the rest is shared.
    std::vector<T> scratch1(static_cast<std::size_t>(v.W));
    std::vector<T> domainRow1(static_cast<std::size_t>(v.W));
    std::vector<std::int32_t> planeLowered1(static_cast<std::size_t>(v.Z), 0);
    Workspace<T> ws1 = ws;
    ws1.scratch = scratch1.data();
    ws1.domainRow = domainRow1.data();
    ws1.planeLowered = planeLowered1.data();
    Pipeline pipe(v.Z);
    pipe.planeLowered[0] = ws.planeLowered;
    pipe.planeLowered[1] = ws1.planeLowered;
    std::int32_t pairs = 0;
    {
        std::jthread second([&] { run(v, weights, nbIt, infinity, ws1, &pipe, 1); });
        pairs = run(v, weights, nbIt, infinity, ws, &pipe, 0);
    }
    return pairs;
}

}  // namespace

std::int32_t ChamferTransform(const F3DTModel<unsigned char>& Start, const unsigned char* domain,
                              F3DTModel<double>& Dist, const ChamferWeights<double>& weights,
                              std::int32_t nbIt, SweepCode code, bool* stillChanging, int threads) {
    return Transform(Start, domain, Dist, weights, nbIt, kRealInfinity, code, stillChanging,
                     threads);
}

std::int32_t ChamferTransform(const F3DTModel<unsigned char>& Start, const unsigned char* domain,
                              F3DTModel<std::int32_t>& Dist,
                              const ChamferWeights<std::int32_t>& weights, std::int32_t nbIt,
                              SweepCode code, bool* stillChanging, int threads) {
    return Transform(Start, domain, Dist, weights, nbIt, kIntInfinity, code, stillChanging,
                     threads);
}

}  // namespace tort
