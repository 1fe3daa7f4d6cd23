// Sums over a volume split into slabs, formed exactly (ExactSum) by each slab over its own
// voxels, in any order, and added over the slabs as integers: one reduction for all of
// them, whatever the number of slabs, and the same bits for every split.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "common/comm.hpp"
#include "common/exact_sum.hpp"

namespace tort {

// Every slab's sums added, element by element, at every slab.
inline void AllSumExact(Comm& comm, std::vector<ExactSum>& sums) {
    if (comm.Size() == 1) return;
    constexpr int kLimbs = ExactSum::kLimbs;
    std::vector<std::array<std::int64_t, kLimbs>> limbs;
    limbs.reserve(sums.size());
    // The limbs any slab's sums use: the rest are zero everywhere and stay home.
    std::vector<std::int64_t> span{-1, -kLimbs};  // the highest used, minus the lowest
    for (const ExactSum& s : sums) {
        limbs.push_back(s.CarriedLimbs());
        for (int i = 0; i < kLimbs; ++i)
            if (limbs.back()[static_cast<std::size_t>(i)] != 0) {
                span[0] = std::max<std::int64_t>(span[0], i);
                span[1] = std::max<std::int64_t>(span[1], -i);
            }
    }
    comm.AllMax(span);
    const auto first = static_cast<int>(std::max<std::int64_t>(-span[1], 0));
    const auto count = static_cast<int>(std::max<std::int64_t>(span[0] - first + 1, 0));
    const std::size_t each = static_cast<std::size_t>(count) + 3;
    std::vector<std::int64_t> all(sums.size() * each);
    for (std::size_t k = 0; k < sums.size(); ++k) {
        std::int64_t* at = all.data() + k * each;
        std::copy_n(limbs[k].begin() + first, count, at);
        const ExactSum::Special& s = sums[k].Specials();
        at[count] = s.positive;
        at[count + 1] = s.negative;
        at[count + 2] = s.nan;
    }
    comm.AllSum(all);
    for (std::size_t k = 0; k < sums.size(); ++k) {
        const std::int64_t* at = all.data() + k * each;
        sums[k] = ExactSum::FromLimbs(at, first, count);
        sums[k].AddSpecials({at[count], at[count + 1], at[count + 2]});
    }
}

}  // namespace tort
