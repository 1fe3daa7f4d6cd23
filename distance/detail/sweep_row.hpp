// The row kernel: one row of a chamfer sweep updated in place.
//
// The sweeps are done row by row. In a forward sweep a voxel's neighbours are the
// offsets of the half-mask (see stencil.hpp): the 3x3x3 core (9 voxels of the plane
// behind, 3 of the row before, and the voxel before in the row) and, for steps of reach
// 2 or 3, the long steps up to R planes and R rows back; in a backward sweep the mirror
// image. All but the voxel before in the row lie in rows that are final before the row
// starts, so their candidates are taken for the whole row at once, in loops the compiler
// vectorises; only the same-row neighbour is a serial dependency, and it is followed
// voxel by voxel only in rows where it lowers something. A long step whose crossed
// voxels are not all in the domain offers no candidate: the domain of the rows it
// crosses is read for it, where the row is updated (the domain never changes).
//
// Exactness: the result of a voxel is the minimum of its current value and of the sums
// neighbour + weight of every step allowed. Rounded addition is monotone, so the
// smallest sum of a weight class is the smallest neighbour of that class plus the weight,
// bit for bit; and a minimum does not depend on the order its terms are taken in. A
// neighbour outside the volume, or behind a step that is not allowed, is replaced by
// infinity, whose sums never beat the current value (which is at most infinity), so it
// changes nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "distance/detail/stencil.hpp"
#include "distance/detail/step_weights.hpp"
#include "distance/detail/sweep_inline.hpp"

namespace tort::sweeps {

template <class T>
TORT_ALWAYS_INLINE T Min(T a, T b) {
    return b < a ? b : a;
}

// The block vectors of this file never cross a call: every helper is forced inline.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Blocks of 64 bytes of the map. The minimum of vectors is taken lane by lane, as Min.
template <class T>
struct Block {
    static constexpr int kLanes = 64 / static_cast<int>(sizeof(T));
    typedef T Vec __attribute__((vector_size(64)));

    // Lane i of the result is lane i - 1 of here, lane 0 the last lane of previous.
    TORT_ALWAYS_INLINE static Vec Previous(Vec previous, Vec here) {
        return Shift<kLanes - 1>(previous, here, std::make_index_sequence<kLanes>());
    }
    // Lane i of the result is lane i + 1 of here, the last lane lane 0 of next.
    TORT_ALWAYS_INLINE static Vec Next(Vec here, Vec next) {
        return Shift<1>(here, next, std::make_index_sequence<kLanes>());
    }
    // Lanes of a where mask is set, of b elsewhere, bit for bit.
    template <class M>
    TORT_ALWAYS_INLINE static Vec Select(M mask, Vec a, Vec b) {
        M ia, ib;
        std::memcpy(&ia, &a, sizeof a);
        std::memcpy(&ib, &b, sizeof b);
        const M r = (ia & mask) | (ib & ~mask);
        Vec v;
        std::memcpy(&v, &r, sizeof v);
        return v;
    }

  private:
    // Lanes s to s + kLanes - 1 of a followed by b.
    template <int s, std::size_t... I>
    TORT_ALWAYS_INLINE static Vec Shift(Vec a, Vec b, std::index_sequence<I...>) {
        return __builtin_shufflevector(a, b, (static_cast<int>(I) + s)...);
    }
};

template <class V>
TORT_ALWAYS_INLINE V VMin(V a, V b) {
    return b < a ? b : a;
}

template <class V, class T>
TORT_ALWAYS_INLINE V Load(const T* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T, class V>
TORT_ALWAYS_INLINE void Store(T* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

template <class V, class T>
TORT_ALWAYS_INLINE V Splat(T s) {
    V v;
    for (std::size_t i = 0; i < sizeof(V) / sizeof(T); ++i)
        v[i] = s;
    return v;
}

// The rows a row's update looks at, by RowSlot(dz, dy) of the half-mask's offsets; in a
// backward sweep slot (dz, dy) holds row (z - dz, y - dy). dist: the rows before the row
// in the sweep (a row of infinity outside the volume). domain: every slot's row, for the
// voxels the long steps cross (nullptr outside the volume, and without a domain).
template <class T, int R>
struct NeighbourRows {
    std::array<const T*, kRowSlots<R>> dist{};
    std::array<const unsigned char*, kRowSlots<R>> domain{};

    // The core's rows: the plane behind, rows y-1, y, y+1 (mirrored backward), and the
    // row before in the voxel's own plane.
    TORT_ALWAYS_INLINE const T* BehindBefore() const { return dist[RowSlot<R>(-1, -1)]; }
    TORT_ALWAYS_INLINE const T* Behind() const { return dist[RowSlot<R>(-1, 0)]; }
    TORT_ALWAYS_INLINE const T* BehindAfter() const { return dist[RowSlot<R>(-1, 1)]; }
    TORT_ALWAYS_INLINE const T* Before() const { return dist[RowSlot<R>(0, -1)]; }
};

// The core's weights: the six classes of offsets with each |d| <= 1 in the half-mask
// (z: (1, 0, 0), zx: (1, 0, 1), ...), which are three (face, edge, vertex) when the
// classes merge.
template <class T>
struct CoreWeights {
    T z, y, zy, zx, yx, zyx;

    explicit CoreWeights(const StepWeights<T>& w)
        : z(w.Of({1, 0, 0})),
          y(w.Of({0, 1, 0})),
          zy(w.Of({1, 1, 0})),
          zx(w.Of({1, 0, 1})),
          yx(w.Of({0, 1, 1})),
          zyx(w.Of({1, 1, 1})) {}
    T Face() const { return z; }
    T Edge() const { return zy; }
    T Vertex() const { return zyx; }
};

// The core's candidate of voxel x from its neighbours in the rows behind and before (not
// the same-row one), and the current value: the minimum by weight class.
template <class T, bool kSymmetric>
TORT_ALWAYS_INLINE T CoreCandidate(T current, T b0, T be, T b0Sides, T beSides, T bbba, T bbbaSides,
                                   const CoreWeights<T>& w) {
    if constexpr (kSymmetric) {
        const T face = Min(b0, be);
        const T edge = Min(Min(b0Sides, beSides), bbba);
        const T vertex = bbbaSides;
        return Min(current, Min(Min(face + w.Face(), edge + w.Edge()), vertex + w.Vertex()));
    } else {
        return Min(current, Min(Min(Min(b0 + w.z, be + w.y), Min(b0Sides + w.zx, beSides + w.yx)),
                                Min(bbba + w.zy, bbbaSides + w.zyx)));
    }
}

// The core's candidate of voxel x, bounds-tested along x; for the two ends of a row.
template <class T, int R, bool kSymmetric, bool kDomainTest>
TORT_ALWAYS_INLINE T EndCandidate(const T* cur, const unsigned char* dom,
                                  const NeighbourRows<T, R>& r, std::int64_t x, std::int64_t W,
                                  const CoreWeights<T>& w, T infinity) {
    if (kDomainTest && dom[x] == 0) return cur[x];
    const T* bb = r.BehindBefore();
    const T* b0 = r.Behind();
    const T* ba = r.BehindAfter();
    const T* be = r.Before();
    T b0Sides = infinity, beSides = infinity, bbbaSides = infinity;
    if (x > 0) {
        b0Sides = Min(b0Sides, b0[x - 1]);
        beSides = Min(beSides, be[x - 1]);
        bbbaSides = Min(bbbaSides, Min(bb[x - 1], ba[x - 1]));
    }
    if (x + 1 < W) {
        b0Sides = Min(b0Sides, b0[x + 1]);
        beSides = Min(beSides, be[x + 1]);
        bbbaSides = Min(bbbaSides, Min(bb[x + 1], ba[x + 1]));
    }
    return CoreCandidate<T, kSymmetric>(cur[x], b0[x], be[x], b0Sides, beSides, Min(bb[x], ba[x]),
                                        bbbaSides, w);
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

// Scratch rows of a thread, of the row's width.
template <class T>
struct RowScratch {
    T* t;                    // the row's candidates
    T* domT;                 // a mixed row's domain as values of T, 1 inside and 0 outside
    T* classMin;             // the smallest neighbour of a class of long steps
    unsigned char* allowed;  // where a long step is allowed, 1 or 0
};

// The long steps' candidates of the voxels [lo, hi] taken into t, one pass over the row
// per step: a step's neighbours (infinity where it is not allowed) go into classMin,
// whose smallest then adds its class's weight once.
template <class C, bool kDomainTest, bool kForward>
TORT_ALWAYS_INLINE void AddLongSteps(typename C::T* __restrict t,
                                     const typename C::T* __restrict domT,
                                     const NeighbourRows<typename C::T, C::kReach>& r,
                                     std::int64_t W, std::int64_t lo, std::int64_t hi,
                                     const StepWeights<typename C::T>& w, typename C::T infinity,
                                     typename C::T* __restrict classMin,
                                     unsigned char* __restrict allowed) {
    using T = typename C::T;
    using L = LongSteps<C::kReach, C::kSymmetric>;
    const std::int64_t dir = kForward ? 1 : -1;
    for (int k = 0; k < L::kCount; ++k) {
        const LongStep& s = L::kTables.step[k];
        if (k == 0 || L::kTables.step[k - 1].lastOfClass)
            for (std::int64_t x = lo; x <= hi; ++x)
                classMin[x] = infinity;
        // The voxels whose neighbour lies in the row.
        const std::int64_t dx = dir * s.offset.dx;
        const std::int64_t from = std::max(lo, -dx), to = std::min(hi, W - 1 - dx);
        const T* __restrict n = r.dist[static_cast<std::size_t>(s.slot)] + dx;
        if constexpr (C::kCrossing) {
            // A neighbour row outside the volume offers nothing (nor is there a domain to
            // read for the voxels between).
            if (r.domain[static_cast<std::size_t>(s.slot)] != nullptr && from <= to) {
                for (int c = 0; c < s.crossedCount; ++c) {
                    const VoxelOffset v = L::kTables.cell[static_cast<std::size_t>(s.crossed[c])];
                    const unsigned char* __restrict d =
                        r.domain[static_cast<std::size_t>(RowSlot<C::kReach>(v.dz, v.dy))] +
                        dir * v.dx;
                    if (c == 0)
                        for (std::int64_t x = from; x <= to; ++x)
                            allowed[x] = d[x] != 0 ? 1 : 0;
                    else
                        for (std::int64_t x = from; x <= to; ++x)
                            allowed[x] &= d[x] != 0 ? 1 : 0;
                }
                for (std::int64_t x = from; x <= to; ++x)
                    classMin[x] = Min(classMin[x], allowed[x] != 0 ? n[x] : infinity);
            }
        } else {
            for (std::int64_t x = from; x <= to; ++x)
                classMin[x] = Min(classMin[x], n[x]);
        }
        if (s.lastOfClass) {
            const T weight = w.byClass[static_cast<std::size_t>(s.weightClass)];
            for (std::int64_t x = lo; x <= hi; ++x) {
                const T best = Min(t[x], classMin[x] + weight);
                t[x] = (!kDomainTest || domT[x] != T{0}) ? best : t[x];
            }
        }
    }
}

// Updates one row in place, x running up (kForward) or down, and returns the span of
// the voxels it lowered. Only the voxels of work can have candidates below their value
// (the caller guarantees it); the serial chain along x may carry a lowered value past
// the end of work, and is followed until it stops lowering. dom is the row of the
// domain (read with kDomainTest, for a row partly in the domain).
template <class C, bool kDomainTest, bool kForward>
TORT_ALWAYS_INLINE Span UpdateRow(typename C::T* __restrict cur,
                                  const unsigned char* __restrict dom,
                                  const NeighbourRows<typename C::T, C::kReach>& r, std::int64_t W,
                                  Span work, const StepWeights<typename C::T>& weights,
                                  typename C::T infinity, const RowScratch<typename C::T>& s) {
    using T = typename C::T;
    const std::int64_t lo = work.lo, hi = work.hi;
    T* __restrict t = s.t;
    T* __restrict domT = s.domT;
    const CoreWeights<T> w(weights);
    const T chainWeight = weights.Chain();

    // The domain as values of the map's type keeps the row loops at the width of the
    // map's vectors.
    if (kDomainTest)
        for (std::int64_t x = lo; x <= hi; ++x)
            domT[x] = dom[x] != 0 ? T{1} : T{0};

    // 1. Every candidate but the same-row neighbour, and the current value.
    if (lo == 0)
        t[0] =
            EndCandidate<T, C::kReach, C::kSymmetric, kDomainTest>(cur, dom, r, 0, W, w, infinity);
    if (hi == W - 1 && W > 1)
        t[W - 1] = EndCandidate<T, C::kReach, C::kSymmetric, kDomainTest>(cur, dom, r, W - 1, W, w,
                                                                          infinity);
    {
        const T* __restrict bb = r.BehindBefore();
        const T* __restrict b0 = r.Behind();
        const T* __restrict ba = r.BehindAfter();
        const T* __restrict be = r.Before();
        const auto candidates = [&](std::int64_t from, std::int64_t to) TORT_ALWAYS_INLINE_LAMBDA {
            for (std::int64_t x = from; x <= to; ++x) {
                const T best = CoreCandidate<T, C::kSymmetric>(
                    cur[x], b0[x], be[x], Min(b0[x - 1], b0[x + 1]), Min(be[x - 1], be[x + 1]),
                    Min(bb[x], ba[x]), Min(Min(bb[x - 1], bb[x + 1]), Min(ba[x - 1], ba[x + 1])),
                    w);
                t[x] = (!kDomainTest || domT[x] != T{0}) ? best : cur[x];
            }
        };
        const std::int64_t begin = std::max<std::int64_t>(lo, 1);
        const std::int64_t end = std::min(hi, W - 2);
        // Whole blocks from the first x where the map's row is aligned to a block, as
        // long as the block after stays inside the row; the ends by the plain loop.
        using B = Block<T>;
        constexpr std::int64_t N = B::kLanes;
        const std::int64_t misalign =
            static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(cur + begin) % 64) /
            static_cast<std::int64_t>(sizeof(T));
        std::int64_t x = begin + (misalign == 0 ? 0 : N - misalign);
        if (!(C::kWholeBlocks && C::kSymmetric) || x + N - 1 > end || x + 2 * N > W) {
            candidates(begin, end);
        } else {
            candidates(begin, x - 1);
            // Each neighbour row is read once, aligned: the minima at x - 1 and x + 1 are
            // the block's minima shifted by a lane, the missing lane taken from the block
            // before or after. Every voxel gets the minimum of the same terms as in the
            // plain loop, grouped the same way by weight, so the same bits.
            using V = typename B::Vec;
            V facePrev = Splat<V>(Min(b0[x - 1], be[x - 1]));
            V vertexPrev = Splat<V>(Min(bb[x - 1], ba[x - 1]));
            V faceHere = VMin(Load<V>(b0 + x), Load<V>(be + x));
            V vertexHere = VMin(Load<V>(bb + x), Load<V>(ba + x));
            const V wFace = Splat<V>(w.Face()), wEdge = Splat<V>(w.Edge()),
                    wVertex = Splat<V>(w.Vertex());
            for (; x + N - 1 <= end && x + 2 * N <= W; x += N) {
                const V faceNext = VMin(Load<V>(b0 + x + N), Load<V>(be + x + N));
                const V vertexNext = VMin(Load<V>(bb + x + N), Load<V>(ba + x + N));
                const V edge = VMin(
                    VMin(B::Previous(facePrev, faceHere), B::Next(faceHere, faceNext)), vertexHere);
                const V vertex =
                    VMin(B::Previous(vertexPrev, vertexHere), B::Next(vertexHere, vertexNext));
                const V c = Load<V>(cur + x);
                const V best =
                    VMin(c, VMin(VMin(faceHere + wFace, edge + wEdge), vertex + wVertex));
                if constexpr (kDomainTest)
                    Store(t + x, B::Select(Load<V>(domT + x) != T{0}, best, c));
                else
                    Store(t + x, best);
                facePrev = faceHere;
                faceHere = faceNext;
                vertexPrev = vertexHere;
                vertexHere = vertexNext;
            }
            candidates(x, end);
        }
    }
    if constexpr (C::kReach > 1)
        AddLongSteps<C, kDomainTest, kForward>(t, domT, r, W, lo, hi, weights, infinity, s.classMin,
                                               s.allowed);

    // 2. Did anything go down, and can the same-row neighbour lower anything? If the
    // previous voxel's value is not lowered by the chain, the chain lowers x only when
    // t[previous] + chain < t[x]; so when that never holds, t is the final row. Outside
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
        const T* __restrict dTo = !kDomainTest ? nullptr : kForward ? domT + lo + 1 : domT + lo;
        const T* __restrict c = kForward ? cur + lo + 1 : cur + lo;
        for (std::int64_t k = 0; k < n; ++k) {
            lowered |= tTo[k] < c[k] ? 1 : 0;
            const Flag inDomain = (!kDomainTest || dTo[k] != T{0}) ? 1 : 0;
            chain |= inDomain & (tFrom[k] + chainWeight < tTo[k] ? 1 : 0);
        }
        if (!kForward) lowered |= t[hi] < cur[hi] ? 1 : 0;
    }
    {
        const std::int64_t to = kForward ? hi + 1 : lo - 1;
        const std::int64_t from = kForward ? hi : lo;
        if (to >= 0 && to < W && (!kDomainTest || dom[to] != 0) && t[from] + chainWeight < cur[to])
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
            if ((!kDomainTest || dom[next] != 0) && cur[x] + chainWeight < cur[next]) break;
            x = next;
        }
        T previous = cur[x];
        for (x += step; x >= 0 && x < W; x += step) {
            const T v = cur[x];
            const T c = previous + chainWeight;
            if ((!kDomainTest || dom[x] != 0) && c < v) {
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

#pragma GCC diagnostic pop

}  // namespace tort::sweeps
