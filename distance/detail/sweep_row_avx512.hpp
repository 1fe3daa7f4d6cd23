// The row kernel of the AVX-512 build, for maps of doubles: the same update as
// UpdateRow, done in one pass over the row's 8-voxel blocks, with masks for the row's
// ends, the work span, the domain, and where the long steps are allowed.
//
// Exactness: every voxel takes the minimum of the same terms as in UpdateRow, grouped
// the same way by weight class, so the same bits (see sweep_row.hpp). What changes is
// the bookkeeping:
// - The row is written in place: a voxel's candidates read only its own value in its
//   row, and the other rows, so no voxel reads a value the pass has already written.
// - A lane that is not lowered is not stored, and a block none of whose lanes is updated
//   (outside the domain or the work span) does not gather the long steps' candidates.
// - A long step's lanes where it is not allowed (a crossed voxel outside the domain, or
//   its neighbour outside the row) are neither loaded nor taken into the minimum: the
//   lane keeps the class's minimum so far, as an infinity there would.
// - The same-row chain. Call t the row after the pass. Before the chain reaches x, x
//   holds t[x]; the chain lowers x only from a lowered x - 1 or where
//   t[x - 1] + w < t[x] (a chain start). Where the chain stops lowering, it carries
//   t[x] on, so the next voxel it lowers is again a chain start. The pass records the
//   starts (the pairs both in work, and the first voxel after work, as UpdateRow
//   checks), and the chain is followed from each start not yet passed, only as far as
//   it lowers: the voxels in between would be left as they are.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define TORT_ROW_AVX512 1

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "distance/detail/stencil.hpp"
#include "distance/detail/step_weights.hpp"
#include "distance/detail/sweep_row.hpp"

namespace tort::sweeps {

#define TORT_AVX512_ISA "avx2,avx512f,avx512bw,avx512vl,avx512dq"
#define TORT_AVX512_ROW __attribute__((noinline, target(TORT_AVX512_ISA)))
// Helpers and lambdas do not take their caller's target: each says it again.
#define TORT_AVX512_INLINE __attribute__((always_inline, target(TORT_AVX512_ISA))) inline
#define TORT_AVX512_LAMBDA __attribute__((always_inline, target(TORT_AVX512_ISA)))

// Bit j set where x0 - 1 + j lies in [lo, hi], for j in [0, 10): the span seen from a
// block at x0 and the voxel on each side of it.
inline std::uint32_t SpanBits(std::int64_t lo, std::int64_t hi, std::int64_t x0) {
    const std::int64_t a = std::max<std::int64_t>(lo - (x0 - 1), 0);
    const std::int64_t b = std::min<std::int64_t>(hi - (x0 - 1), 15);
    if (a > b) return 0;
    return ((std::uint32_t{2} << b) - 1) & ~((std::uint32_t{1} << a) - 1);
}

// The lanes of a block at x0 inside a row of W voxels.
inline __mmask8 RowLanes(std::int64_t x0, std::int64_t W) {
    const std::int64_t n = W - x0;
    return n >= 8 ? __mmask8{0xFF} : n <= 0 ? __mmask8{0} : static_cast<__mmask8>((1u << n) - 1);
}

// Bit i set where 0 <= x + i < W, for i in [0, 64).
inline std::uint64_t InRow(std::int64_t x, std::int64_t W) {
    const std::int64_t a = std::max<std::int64_t>(-x, 0);
    const std::int64_t b = std::min<std::int64_t>(W - x, 64);
    if (a >= b) return 0;
    const std::uint64_t below = b == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << b) - 1;
    return below & ~((std::uint64_t{1} << a) - 1);
}

// Where the domain holds voxel x + i + dx of a row, for i in [0, 64) (0 outside the row;
// the whole word read at once in the middle of the row).
TORT_AVX512_INLINE std::uint64_t DomainBits(const unsigned char* row, std::int64_t x,
                                            std::int64_t W, bool middle) {
    if (row == nullptr) return 0;
    const __m512i bytes =
        middle ? _mm512_loadu_si512(row + x) : _mm512_maskz_loadu_epi8(InRow(x, W), row + x);
    return _mm512_test_epi8_mask(bytes, bytes);
}

// The voxels of the chunk where the domain holds every voxel step J crosses.
template <class L, int J, std::size_t... K>
TORT_AVX512_INLINE std::uint64_t AllCrossed(const std::uint64_t* cells, std::index_sequence<K...>) {
    return (~std::uint64_t{0} & ... & cells[L::kTables.step[J].crossed[K]]);
}

template <class C, bool kForward, std::size_t... J, std::size_t... K>
TORT_AVX512_INLINE void LongStepMasksOf(std::uint64_t* masks,
                                        const NeighbourRows<double, C::kReach>& r, std::int64_t x,
                                        std::int64_t W, std::index_sequence<J...>,
                                        std::index_sequence<K...>) {
    using L = LongSteps<C::kReach, C::kSymmetric>;
    constexpr int R = C::kReach;
    constexpr std::int64_t dir = kForward ? 1 : -1;
    // Away from the row's ends every neighbour and crossed voxel lies in the row.
    const bool middle = x >= R && x + 64 + R <= W;
    std::uint64_t inRow[2 * R + 1];
    for (std::int64_t d = -R; d <= R; ++d)
        inRow[d + R] = middle ? ~std::uint64_t{0} : InRow(x + d, W) & InRow(x, W);
    if constexpr (C::kCrossing) {
        const std::uint64_t cells[] = {
            DomainBits(r.domain[static_cast<std::size_t>(
                           RowSlot<R>(L::kTables.cell[K].dz, L::kTables.cell[K].dy))],
                       x + dir * L::kTables.cell[K].dx, W, middle)...};
        ((masks[J] = inRow[dir * L::kTables.step[J].offset.dx + R] &
                     AllCrossed<L, J>(cells, std::make_index_sequence<static_cast<std::size_t>(
                                                 L::kTables.step[J].crossedCount)>())),
         ...);
    } else {
        ((masks[J] = inRow[dir * L::kTables.step[J].offset.dx + R]), ...);
    }
}

// For the 64 voxels from x (a multiple of 64, inside the row): where each long step is
// allowed, a word per step. A step is allowed where its neighbour lies in the row and,
// through a domain, where every voxel it crosses is in it. (A neighbour row outside the
// volume is a row of infinity, which changes nothing; a crossed row outside it allows
// nothing.)
template <class C, bool kForward>
TORT_AVX512_INLINE void LongStepMasks(std::uint64_t* masks,
                                      const NeighbourRows<double, C::kReach>& r, std::int64_t x,
                                      std::int64_t W) {
    using L = LongSteps<C::kReach, C::kSymmetric>;
    LongStepMasksOf<C, kForward>(
        masks, r, x, W, std::make_index_sequence<static_cast<std::size_t>(L::kCount)>(),
        std::make_index_sequence<static_cast<std::size_t>(L::kTables.cellCount)>());
}

// The long steps' candidates of a block at x0, from step J on, taken into best: the
// smallest allowed neighbour of each class, plus the class's weight. A class's
// neighbours go into up to kChains minima in turn, so that no minimum waits for the one
// before (a minimum does not depend on the order of its terms). blockMasks: the block's
// byte of the first step's mask word, the next steps' 8 bytes apart.
constexpr int kChains = 4;

template <class C, bool kForward, bool kMiddle, int J>
TORT_AVX512_INLINE __m512d LongStepBlock(__m512d best, __m512d (&classMin)[kChains],
                                         const NeighbourRows<double, C::kReach>& r, std::int64_t x0,
                                         const unsigned char* blockMasks,
                                         const StepWeights<double>& w, __m512d inf) {
    using L = LongSteps<C::kReach, C::kSymmetric>;
    if constexpr (J == L::kCount) {
        return best;
    } else {
        constexpr LongStep s = L::kTables.step[J];
        constexpr std::int64_t dx = kForward ? s.offset.dx : -s.offset.dx;
        constexpr int chain = s.positionInClass % kChains;
        const __mmask8 allowed = blockMasks[8 * J];
        const double* n = r.dist[static_cast<std::size_t>(s.slot)] + x0 + dx;
        // Away from the row's ends the whole block of neighbours lies in the row: read at
        // once, it goes into the minimum (or the blend) as its memory operand.
        const __m512d v = kMiddle ? _mm512_loadu_pd(n) : _mm512_maskz_loadu_pd(allowed, n);
        if constexpr (s.positionInClass < kChains)
            classMin[chain] = _mm512_mask_blend_pd(allowed, inf, v);
        else
            classMin[chain] = _mm512_mask_min_pd(classMin[chain], allowed, classMin[chain], v);
        if constexpr (s.lastOfClass) {
            __m512d smallest = classMin[0];
            for (int k = 1; k < kChains && k < s.classSize; ++k)
                smallest = classMin[k] < smallest ? classMin[k] : smallest;
            const __m512d sum = smallest + _mm512_set1_pd(w.byClass[s.weightClass]);
            best = sum < best ? sum : best;
        }
        return LongStepBlock<C, kForward, kMiddle, J + 1>(best, classMin, r, x0, blockMasks, w,
                                                          inf);
    }
}

// Updates one row of doubles in place, as UpdateRow does, and returns the span of the
// voxels it lowered. starts is scratch for one byte per block of the row.
template <class C, bool kDomainTest, bool kForward>
TORT_AVX512_ROW Span UpdateRowAvx512(double* __restrict cur, const unsigned char* __restrict dom,
                                     const NeighbourRows<double, C::kReach>& r, std::int64_t W,
                                     Span work, const StepWeights<double>& weights, double infinity,
                                     unsigned char* __restrict starts) {
    using L = LongSteps<C::kReach, C::kSymmetric>;
    // Minima, and the block's lanes shifted by one from the block before or after, written
    // here rather than taken from the generic helpers: a helper must carry this target.
    const auto vmin = [](__m512d a, __m512d b) TORT_AVX512_LAMBDA { return b < a ? b : a; };
    // Lane i of the result is lane i - 1 of here, lane 0 the last lane of previous.
    const auto before = [](__m512d previous, __m512d here) TORT_AVX512_LAMBDA {
        return __builtin_shufflevector(previous, here, 7, 8, 9, 10, 11, 12, 13, 14);
    };
    // Lane i of the result is lane i + 1 of here, the last lane lane 0 of next.
    const auto after = [](__m512d here, __m512d next) TORT_AVX512_LAMBDA {
        return __builtin_shufflevector(here, next, 1, 2, 3, 4, 5, 6, 7, 8);
    };
    const std::int64_t lo = work.lo, hi = work.hi;
    // The blocks of the work span, and that of the voxel just after it in the sweep.
    const std::int64_t firstBlock = (kForward ? lo : std::max<std::int64_t>(lo - 1, 0)) / 8;
    const std::int64_t lastBlock = (kForward ? std::min(hi + 1, W - 1) : hi) / 8;

    const CoreWeights<double> w(weights);
    const __m512d inf = _mm512_set1_pd(infinity);
    const __m512d wChain = _mm512_set1_pd(weights.Chain());
    const auto load = [&](const double* row, std::int64_t x0) TORT_AVX512_LAMBDA {
        return _mm512_mask_loadu_pd(inf, RowLanes(x0, W), row + x0);
    };
    const double* bb = r.BehindBefore();
    const double* b0 = r.Behind();
    const double* ba = r.BehindAfter();
    const double* be = r.Before();
    // The core's rows of a block: with merged classes the face rows (behind, before) go
    // together, as do the vertex rows (behindBefore, behindAfter); otherwise behind and
    // before stay apart. faceRows then holds behind, and beforeRow before.
    const auto faceRows = [&](std::int64_t x0) TORT_AVX512_LAMBDA {
        if constexpr (C::kSymmetric)
            return vmin(load(b0, x0), load(be, x0));
        else
            return load(b0, x0);
    };
    const auto beforeRow = [&](std::int64_t x0) TORT_AVX512_LAMBDA { return load(be, x0); };
    const auto vertexRows = [&](std::int64_t x0)
                                TORT_AVX512_LAMBDA { return vmin(load(bb, x0), load(ba, x0)); };

    std::int64_t x0 = firstBlock * 8;
    __m512d facePrev = x0 == 0 ? inf : faceRows(x0 - 8);
    __m512d vertexPrev = x0 == 0 ? inf : vertexRows(x0 - 8);
    __m512d beforePrev = C::kSymmetric || x0 == 0 ? inf : beforeRow(x0 - 8);
    __m512d faceHere = faceRows(x0), vertexHere = vertexRows(x0);
    __m512d beforeHere = C::kSymmetric ? inf : beforeRow(x0);
    // The previous block's row after the pass, its domain and the span bits, for the
    // chain starts of a backward sweep, which look one voxel ahead in x.
    __m512d tPrev = inf;
    __mmask8 domPrev = 0;
    std::uint32_t spanPrev = 0;
    std::int64_t firstLowered = -1, lastLowered = -1;
    bool anyStart = false;
    // Where the long steps are allowed, for the 64 voxels from chunk.
    std::uint64_t masks[L::kCount > 0 ? L::kCount : 1];
    std::int64_t chunk = -1;

    for (std::int64_t b = firstBlock; b <= lastBlock; ++b, x0 += 8) {
        const __mmask8 lanes = RowLanes(x0, W);
        const __m512d faceNext = faceRows(x0 + 8), vertexNext = vertexRows(x0 + 8);
        const __m512d c = _mm512_mask_loadu_pd(inf, lanes, cur + x0);
        // Lanes i-1 and i+1 of the block: valignq with the block before and after.
        const __m512d faceSides = vmin(before(facePrev, faceHere), after(faceHere, faceNext));
        const __m512d vertexSides =
            vmin(before(vertexPrev, vertexHere), after(vertexHere, vertexNext));
        __m512d best;
        __m512d beforeNext = inf;
        if constexpr (C::kSymmetric) {
            const __m512d edge = vmin(faceSides, vertexHere);
            best = vmin(
                c, vmin(vmin(faceHere + _mm512_set1_pd(w.Face()), edge + _mm512_set1_pd(w.Edge())),
                        vertexSides + _mm512_set1_pd(w.Vertex())));
        } else {
            beforeNext = beforeRow(x0 + 8);
            const __m512d beforeSides =
                vmin(before(beforePrev, beforeHere), after(beforeHere, beforeNext));
            best = vmin(
                c,
                vmin(vmin(vmin(faceHere + _mm512_set1_pd(w.z), beforeHere + _mm512_set1_pd(w.y)),
                          vmin(faceSides + _mm512_set1_pd(w.zx),
                               beforeSides + _mm512_set1_pd(w.yx))),
                     vmin(vertexHere + _mm512_set1_pd(w.zy), vertexSides + _mm512_set1_pd(w.zyx))));
        }
        __mmask8 domain = lanes;
        if constexpr (kDomainTest) {
            const __m128i bytes = _mm_maskz_loadu_epi8(lanes, dom + x0);
            domain = static_cast<__mmask8>(_mm_test_epi8_mask(bytes, bytes));
        }
        const std::uint32_t span = SpanBits(lo, hi, x0);
        const __mmask8 update = static_cast<__mmask8>((span >> 1) & domain);
        // The long steps of a block that updates no voxel (outside the domain or the work
        // span) would change nothing.
        if constexpr (L::kCount > 0) {
            if (update != 0) {
                if ((x0 & ~std::int64_t{63}) != chunk) {
                    chunk = x0 & ~std::int64_t{63};
                    LongStepMasks<C, kForward>(masks, r, chunk, W);
                }
                __m512d classMin[kChains];
                const unsigned char* blockMasks =
                    reinterpret_cast<const unsigned char*>(masks) + (x0 - chunk) / 8;
                if (x0 >= C::kReach && x0 + 8 + C::kReach <= W)
                    best = LongStepBlock<C, kForward, true, 0>(best, classMin, r, x0, blockMasks,
                                                               weights, inf);
                else
                    best = LongStepBlock<C, kForward, false, 0>(best, classMin, r, x0, blockMasks,
                                                                weights, inf);
            }
        }
        const __mmask8 lowered = _mm512_mask_cmp_pd_mask(update, best, c, _CMP_LT_OQ);
        _mm512_mask_storeu_pd(cur + x0, lowered, best);
        const __m512d t = _mm512_mask_blend_pd(update, c, best);
        if (lowered != 0) {
            if (firstLowered < 0) firstLowered = x0 + __builtin_ctz(lowered);
            lastLowered = x0 + 31 - __builtin_clz(lowered);
        }

        // Chain starts: x in the domain, its neighbour before in the sweep in work, and
        // t[neighbour] + w < t[x].
        if constexpr (kForward) {
            const __m512d tBefore = before(tPrev, t);
            const __mmask8 s = _mm512_mask_cmp_pd_mask(static_cast<__mmask8>(span & domain),
                                                       (tBefore + wChain), t, _CMP_LT_OQ);
            starts[b] = s;
            anyStart |= s != 0;
        } else if (b > firstBlock) {
            // The block before in x, now that the lane after its last is known.
            const __m512d tAfter = after(tPrev, t);
            const __mmask8 s =
                _mm512_mask_cmp_pd_mask(static_cast<__mmask8>((spanPrev >> 2) & domPrev),
                                        (tAfter + wChain), tPrev, _CMP_LT_OQ);
            starts[b - 1] = s;
            anyStart |= s != 0;
        }
        tPrev = t;
        domPrev = domain;
        spanPrev = span;
        facePrev = faceHere;
        faceHere = faceNext;
        vertexPrev = vertexHere;
        vertexHere = vertexNext;
        beforePrev = beforeHere;
        beforeHere = beforeNext;
    }
    if constexpr (!kForward) {
        // The last block: the voxel after it lies after work, so its last lane is no start.
        const __m512d tAfter = after(tPrev, inf);
        const __mmask8 s = _mm512_mask_cmp_pd_mask(static_cast<__mmask8>((spanPrev >> 2) & domPrev),
                                                   (tAfter + wChain), tPrev, _CMP_LT_OQ);
        starts[lastBlock] = s;
        anyStart |= s != 0;
    }

    Span changed = firstLowered < 0 ? Span::None() : Span{firstLowered, lastLowered};
    if (!anyStart) return changed;

    // Follows the chain from a start x, whose neighbour before holds its final value,
    // while it lowers; returns the last voxel it lowered.
    const double chainWeight = weights.Chain();
    const std::int64_t step = kForward ? 1 : -1;
    const auto follow = [&](std::int64_t x) TORT_AVX512_LAMBDA {
        double previous = cur[x - step];
        std::int64_t last = x - step;
        for (; x >= 0 && x < W; x += step) {
            const double c = previous + chainWeight;
            if ((kDomainTest && dom[x] == 0) || !(c < cur[x])) break;
            cur[x] = c;
            previous = c;
            last = x;
        }
        return last;
    };
    if constexpr (kForward) {
        std::int64_t reached = -1;  // the last voxel the chain has lowered
        for (std::int64_t b = firstBlock; b <= lastBlock; ++b)
            for (unsigned bits = starts[b]; bits != 0; bits &= bits - 1) {
                const std::int64_t x = b * 8 + __builtin_ctz(bits);
                if (x <= reached) continue;
                const std::int64_t last = follow(x);
                if (last >= x) {
                    changed = changed.Union({x, last});
                    reached = last;
                }
            }
    } else {
        std::int64_t reached = W;
        for (std::int64_t b = lastBlock; b >= firstBlock; --b)
            for (unsigned bits = starts[b]; bits != 0;
                 bits &= ~(1u << (31 - __builtin_clz(bits)))) {
                const std::int64_t x = b * 8 + 31 - __builtin_clz(bits);
                if (x >= reached) continue;
                const std::int64_t last = follow(x);
                if (last <= x) {
                    changed = changed.Union({last, x});
                    reached = last;
                }
            }
    }
    return changed;
}

#undef TORT_AVX512_LAMBDA
#undef TORT_AVX512_INLINE
#undef TORT_AVX512_ROW
#undef TORT_AVX512_ISA

}  // namespace tort::sweeps

#endif
