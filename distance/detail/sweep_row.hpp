// The row kernel: one row of a chamfer sweep updated in place.
//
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
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "distance/detail/chamfer_weights.hpp"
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
// wholeBlocks: the build running holds a whole block in one vector (the AVX-512 one).
// Other builds would split the blocks into narrower vectors and shuffle them slowly, so
// they take the plain loop, which gives the same values.
template <class T, bool kGeodesic, bool kForward>
TORT_ALWAYS_INLINE Span UpdateRow(T* __restrict cur, const unsigned char* __restrict dom,
                                  const NeighbourRows<T>& r, std::int64_t W, Span work,
                                  const ChamferWeights<T>& w, T infinity, T* __restrict t,
                                  T* __restrict domT, bool wholeBlocks) {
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
        const auto candidates = [&](std::int64_t from, std::int64_t to) TORT_ALWAYS_INLINE_LAMBDA {
            for (std::int64_t x = from; x <= to; ++x) {
                const T face = Min(b0[x], be[x]);
                const T edge = Min(Min(Min(b0[x - 1], b0[x + 1]), Min(be[x - 1], be[x + 1])),
                                   Min(bb[x], ba[x]));
                const T vertex = Min(Min(bb[x - 1], bb[x + 1]), Min(ba[x - 1], ba[x + 1]));
                const T best =
                    Min(cur[x], Min(Min(face + w.face, edge + w.edge), vertex + w.vertex));
                t[x] = (!kGeodesic || domT[x] != T{0}) ? best : cur[x];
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
        if (!wholeBlocks || x + N - 1 > end || x + 2 * N > W) {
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
            const V wFace = Splat<V>(w.face), wEdge = Splat<V>(w.edge),
                    wVertex = Splat<V>(w.vertex);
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
                if constexpr (kGeodesic)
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

#pragma GCC diagnostic pop

}  // namespace tort::sweeps
