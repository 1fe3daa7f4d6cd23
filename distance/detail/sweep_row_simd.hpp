// The row kernel of every build for maps of doubles, written once over the lanes of
// sweep_lanes.hpp: the same update as UpdateRow, in one pass over the row's blocks of
// L::kLanes voxels, with lane masks for the row's ends, the work span, the domain, and
// where the long steps are allowed. Each build's file includes it after naming its
// instruction set for the code that follows, so that the kernel is compiled for it.
//
// Exactness: every voxel takes the minimum of the same terms as in UpdateRow, grouped
// the same way by weight class, so the same bits (see sweep_row.hpp; a minimum does not
// depend on the order of its terms, so neither the width of the blocks nor the chains
// of minima a class is split into change it). What changes is the bookkeeping:
// - The row is written in place: a voxel's candidates read only its own value in its
//   row, and the other rows, so no voxel reads a value the pass has already written.
// - Only the blocks with a lowered lane are stored, and a block none of whose lanes is
//   updated (outside the domain or the work span) gathers no long step.
// - A long step's lanes where it is not allowed (a crossed voxel outside the domain, or
//   its neighbour outside the row) take no part in the class's minimum, as an infinity
//   there would not.
// - The same-row chain. Call t the row after the pass. Before the chain reaches x, x
//   holds t[x]; the chain lowers x only from a lowered x - 1 or where
//   t[x - 1] + w < t[x] (a chain start). Where the chain stops lowering, it carries
//   t[x] on, so the next voxel it lowers is again a chain start. The pass records the
//   starts (the pairs both in work, and the first voxel after work, as UpdateRow
//   checks), and the chain is followed from each start not yet passed, only as far as
//   it lowers: the voxels in between would be left as they are.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "distance/detail/stencil.hpp"
#include "distance/detail/step_weights.hpp"
#include "distance/detail/sweep_lanes.hpp"
#include "distance/detail/sweep_row.hpp"

#if defined(TORT_SIMD_ROWS)

namespace tort::sweeps {

template <class L>
struct SimdRow {
    using V = typename L::V;
    static constexpr int N = L::kLanes;
    // A class's neighbours go into up to kChains minima in turn, so that no minimum waits
    // for the one before.
    static constexpr int kChains = 4;

    // Bit j set where x0 - 1 + j lies in [lo, hi], for j in [0, N + 2): the span seen
    // from a block at x0 and the voxel on each side of it.
    [[gnu::always_inline]] static unsigned SpanBits(std::int64_t lo, std::int64_t hi,
                                                    std::int64_t x0) {
        const std::int64_t a = std::max<std::int64_t>(lo - (x0 - 1), 0);
        const std::int64_t b = std::min<std::int64_t>(hi - (x0 - 1), N + 1);
        if (a > b) return 0;
        return ((2u << b) - 1) & ~((1u << a) - 1);
    }

    // The lanes of a block at x0 inside a row of W voxels.
    [[gnu::always_inline]] static unsigned RowLanes(std::int64_t x0, std::int64_t W) {
        const std::int64_t n = W - x0;
        return n >= N ? L::kAll : n <= 0 ? 0u : (1u << n) - 1;
    }

    // Where the domain holds voxel x + i of a row, for i in [0, 64) (0 outside the row,
    // and for a row outside the volume).
    [[gnu::always_inline]] static std::uint64_t DomainBits(const unsigned char* row, std::int64_t x,
                                                           std::int64_t W, bool middle) {
        if (row == nullptr) return 0;
        return middle ? L::NonZero64(row + x) : L::NonZero64InRow(row, x, W);
    }

    // The voxels of the chunk where the domain holds every voxel step J crosses.
    template <class LS, int J, std::size_t... K>
    [[gnu::always_inline]] static std::uint64_t AllCrossed(const std::uint64_t* cells,
                                                           std::index_sequence<K...>) {
        return (~std::uint64_t{0} & ... & cells[LS::kTables.step[J].crossed[K]]);
    }

    template <class C, bool kForward, std::size_t... J, std::size_t... K>
    [[gnu::always_inline]] static void LongStepMasksOf(std::uint64_t* masks,
                                                       const NeighbourRows<double, C::kReach>& r,
                                                       std::int64_t x, std::int64_t W,
                                                       std::index_sequence<J...>,
                                                       std::index_sequence<K...>) {
        using LS = LongSteps<C::kReach, C::kSymmetric>;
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
                               RowSlot<R>(LS::kTables.cell[K].dz, LS::kTables.cell[K].dy))],
                           x + dir * LS::kTables.cell[K].dx, W, middle)...};
            ((masks[J] = inRow[dir * LS::kTables.step[J].offset.dx + R] &
                         AllCrossed<LS, J>(cells, std::make_index_sequence<static_cast<std::size_t>(
                                                      LS::kTables.step[J].crossedCount)>())),
             ...);
        } else {
            ((masks[J] = inRow[dir * LS::kTables.step[J].offset.dx + R]), ...);
        }
    }

    // For the 64 voxels from x (a multiple of 64, inside the row): where each long step is
    // allowed, a word per step. A step is allowed where its neighbour lies in the row and,
    // through a domain, where every voxel it crosses is in it. (A neighbour row outside the
    // volume is a row of infinity, which changes nothing; a crossed row outside it allows
    // nothing.)
    template <class C, bool kForward>
    [[gnu::always_inline]] static void LongStepMasks(std::uint64_t* masks,
                                                     const NeighbourRows<double, C::kReach>& r,
                                                     std::int64_t x, std::int64_t W) {
        using LS = LongSteps<C::kReach, C::kSymmetric>;
        LongStepMasksOf<C, kForward>(
            masks, r, x, W, std::make_index_sequence<static_cast<std::size_t>(LS::kCount)>(),
            std::make_index_sequence<static_cast<std::size_t>(LS::kTables.cellCount)>());
    }

    // The long steps' candidates of a block at x0, from step J on, taken into best: the
    // smallest allowed neighbour of each class, plus the class's weight. shift: the
    // block's place in the words of the masks.
    template <class C, bool kForward, bool kMiddle, int J>
    [[gnu::always_inline]] static V LongStepBlock(V best, V (&classMin)[kChains],
                                                  const NeighbourRows<double, C::kReach>& r,
                                                  std::int64_t x0, const std::uint64_t* masks,
                                                  std::int64_t shift, const StepWeights<double>& w,
                                                  V inf) {
        using LS = LongSteps<C::kReach, C::kSymmetric>;
        if constexpr (J == LS::kCount) {
            return best;
        } else {
            constexpr LongStep s = LS::kTables.step[J];
            constexpr std::int64_t dx = kForward ? s.offset.dx : -s.offset.dx;
            constexpr int chain = s.positionInClass % kChains;
            const unsigned allowed = L::BlockBits(masks[J], shift);
            const double* n = r.dist[static_cast<std::size_t>(s.slot)] + x0 + dx;
            // Away from the row's ends the whole block of neighbours lies in the row.
            if constexpr (s.positionInClass < kChains) {
                classMin[chain] =
                    kMiddle ? L::Select(allowed, L::Load(n), inf) : L::LoadLanes(n, allowed, inf);
            } else {
                classMin[chain] = kMiddle ? L::MinWhere(classMin[chain], allowed, L::Load(n))
                                          : L::Min(classMin[chain], L::LoadLanes(n, allowed, inf));
            }
            if constexpr (s.lastOfClass) {
                V smallest = classMin[0];
                for (int k = 1; k < kChains && k < s.classSize; ++k)
                    smallest = L::Min(smallest, classMin[k]);
                best = L::Min(best, L::Add(smallest, L::Splat(w.byClass[s.weightClass])));
            }
            return LongStepBlock<C, kForward, kMiddle, J + 1>(best, classMin, r, x0, masks, shift,
                                                              w, inf);
        }
    }

    // Updates one row of doubles in place, as UpdateRow does, and returns the span of the
    // voxels it lowered. starts is scratch for one byte per block of the row. Out of line:
    // one call a row, compiled for the build's instruction set.
    template <class C, bool kDomainTest, bool kForward>
    [[gnu::noinline]] static Span Update(double* __restrict cur,
                                         const unsigned char* __restrict dom,
                                         const NeighbourRows<double, C::kReach>& r, std::int64_t W,
                                         Span work, const StepWeights<double>& weights,
                                         double infinity, unsigned char* __restrict starts) {
        using LS = LongSteps<C::kReach, C::kSymmetric>;
        const std::int64_t lo = work.lo, hi = work.hi;
        // The blocks of the work span, and that of the voxel just after it in the sweep.
        const std::int64_t firstBlock = (kForward ? lo : std::max<std::int64_t>(lo - 1, 0)) / N;
        const std::int64_t lastBlock = (kForward ? std::min(hi + 1, W - 1) : hi) / N;

        const CoreWeights<double> w(weights);
        const V inf = L::Splat(infinity);
        const V wChain = L::Splat(weights.Chain());
        // Blocks in the middle of the work span (mid: std::true_type) lie wholly in the row
        // and in work, and so does the block after them: read and taken whole.
        const auto load = [&](const double* row, std::int64_t x0, auto mid)
                              TORT_ALWAYS_INLINE_LAMBDA {
                                  if constexpr (decltype(mid)::value)
                                      return L::Load(row + x0);
                                  else
                                      return L::LoadLanes(row + x0, RowLanes(x0, W), inf);
                              };
        const double* bb = r.BehindBefore();
        const double* b0 = r.Behind();
        const double* ba = r.BehindAfter();
        const double* be = r.Before();
        // The core's rows of a block: with merged classes the face rows (behind, before) go
        // together, as do the vertex rows (behindBefore, behindAfter); otherwise behind and
        // before stay apart. faceRows then holds behind, and beforeRow before.
        const auto faceRows = [&](std::int64_t x0, auto mid) TORT_ALWAYS_INLINE_LAMBDA {
            if constexpr (C::kSymmetric)
                return L::Min(load(b0, x0, mid), load(be, x0, mid));
            else
                return load(b0, x0, mid);
        };
        const auto beforeRow = [&](std::int64_t x0, auto mid)
                                   TORT_ALWAYS_INLINE_LAMBDA { return load(be, x0, mid); };
        const auto vertexRows = [&](std::int64_t x0, auto mid) TORT_ALWAYS_INLINE_LAMBDA {
            return L::Min(load(bb, x0, mid), load(ba, x0, mid));
        };
        constexpr std::false_type kEdge{};
        const auto plus = [&](V a, double weight)
                              TORT_ALWAYS_INLINE_LAMBDA { return L::Add(a, L::Splat(weight)); };

        std::int64_t x0 = firstBlock * N;
        V facePrev = x0 == 0 ? inf : faceRows(x0 - N, kEdge);
        V vertexPrev = x0 == 0 ? inf : vertexRows(x0 - N, kEdge);
        V beforePrev = C::kSymmetric || x0 == 0 ? inf : beforeRow(x0 - N, kEdge);
        V faceHere = faceRows(x0, kEdge), vertexHere = vertexRows(x0, kEdge);
        V beforeHere = C::kSymmetric ? inf : beforeRow(x0, kEdge);
        // The previous block's row after the pass, its domain and the span bits, for the
        // chain starts of a backward sweep, which look one voxel ahead in x.
        V tPrev = inf;
        unsigned domPrev = 0;
        unsigned spanPrev = 0;
        std::int64_t firstLowered = -1, lastLowered = -1;
        bool anyStart = false;
        // Where the long steps are allowed, for the 64 voxels from chunk.
        std::uint64_t masks[LS::kCount > 0 ? LS::kCount : 1] = {};
        std::int64_t chunk = -1;

        const auto block = [&](std::int64_t b, auto mid) TORT_ALWAYS_INLINE_LAMBDA {
            constexpr bool kMid = decltype(mid)::value;
            const unsigned lanes = kMid ? L::kAll : RowLanes(x0, W);
            const V faceNext = faceRows(x0 + N, mid), vertexNext = vertexRows(x0 + N, mid);
            const V c = kMid ? L::Load(cur + x0) : L::LoadLanes(cur + x0, lanes, inf);
            // Lanes i-1 and i+1 of the block, from the blocks before and after.
            const V faceSides = L::Min(L::Before(facePrev, faceHere), L::After(faceHere, faceNext));
            const V vertexSides =
                L::Min(L::Before(vertexPrev, vertexHere), L::After(vertexHere, vertexNext));
            V best;
            V beforeNext = inf;
            if constexpr (C::kSymmetric) {
                const V edge = L::Min(faceSides, vertexHere);
                best = L::Min(c, L::Min(L::Min(plus(faceHere, w.Face()), plus(edge, w.Edge())),
                                        plus(vertexSides, w.Vertex())));
            } else {
                beforeNext = beforeRow(x0 + N, mid);
                const V beforeSides =
                    L::Min(L::Before(beforePrev, beforeHere), L::After(beforeHere, beforeNext));
                best =
                    L::Min(c, L::Min(L::Min(L::Min(plus(faceHere, w.z), plus(beforeHere, w.y)),
                                            L::Min(plus(faceSides, w.zx), plus(beforeSides, w.yx))),
                                     L::Min(plus(vertexHere, w.zy), plus(vertexSides, w.zyx))));
            }
            unsigned domain = lanes;
            if constexpr (kDomainTest) domain = L::NonZero(dom + x0, lanes);
            const unsigned span = kMid ? (1u << (N + 2)) - 1 : SpanBits(lo, hi, x0);
            const unsigned update = (span >> 1) & domain;
            // The long steps of a block that updates no voxel (outside the domain or the
            // work span) would change nothing.
            if constexpr (LS::kCount > 0) {
                if (update != 0) {
                    if ((x0 & ~std::int64_t{63}) != chunk) {
                        chunk = x0 & ~std::int64_t{63};
                        LongStepMasks<C, kForward>(masks, r, chunk, W);
                    }
                    V classMin[kChains];
                    if (x0 >= C::kReach && x0 + N + C::kReach <= W)
                        best = LongStepBlock<C, kForward, true, 0>(best, classMin, r, x0, masks,
                                                                   x0 - chunk, weights, inf);
                    else
                        best = LongStepBlock<C, kForward, false, 0>(best, classMin, r, x0, masks,
                                                                    x0 - chunk, weights, inf);
                }
            }
            const V t = L::Select(update, best, c);
            const unsigned lowered = L::Less(update, best, c);
            L::StoreLowered(cur + x0, lowered, lanes, t);
            if (lowered != 0) {
                if (firstLowered < 0) firstLowered = x0 + __builtin_ctz(lowered);
                lastLowered = x0 + 31 - __builtin_clz(lowered);
            }

            // Chain starts: x in the domain, its neighbour before in the sweep in work, and
            // t[neighbour] + w < t[x].
            if constexpr (kForward) {
                const unsigned s = L::Less(span & domain, L::Add(L::Before(tPrev, t), wChain), t);
                starts[b] = static_cast<unsigned char>(s);
                anyStart |= s != 0;
            } else if (b > firstBlock) {
                // The block before in x, now that the lane after its last is known.
                const unsigned s =
                    L::Less((spanPrev >> 2) & domPrev, L::Add(L::After(tPrev, t), wChain), tPrev);
                starts[b - 1] = static_cast<unsigned char>(s);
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
        };
        for (std::int64_t b = firstBlock; b <= lastBlock; ++b, x0 += N) {
            if (x0 - 1 >= lo && x0 + N <= hi && x0 + 2 * N <= W)
                block(b, std::true_type{});
            else
                block(b, kEdge);
        }
        if constexpr (!kForward) {
            // The last block: the voxel after it lies after work, so its last lane is no start.
            const unsigned s =
                L::Less((spanPrev >> 2) & domPrev, L::Add(L::After(tPrev, inf), wChain), tPrev);
            starts[lastBlock] = static_cast<unsigned char>(s);
            anyStart |= s != 0;
        }

        Span changed = firstLowered < 0 ? Span::None() : Span{firstLowered, lastLowered};
        if (!anyStart) return changed;

        // Follows the chain from a start x, whose neighbour before holds its final value,
        // while it lowers; returns the last voxel it lowered.
        const double chainWeight = weights.Chain();
        const std::int64_t step = kForward ? 1 : -1;
        const auto follow = [&](std::int64_t x) TORT_ALWAYS_INLINE_LAMBDA {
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
                    const std::int64_t x = b * N + __builtin_ctz(bits);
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
                    const std::int64_t x = b * N + 31 - __builtin_clz(bits);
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
};

}  // namespace tort::sweeps

#endif
