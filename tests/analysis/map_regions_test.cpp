// The regions of a map split into 1 to 4 slabs, each slab a thread: the k-th value and
// the regions against a plain transcription over the whole map.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/map_regions.hpp"
#include "common/all_sum_exact.hpp"
#include "support/fsum_oracle.hpp"
#include "support/on_slabs.hpp"
#include "support/regions_oracle.hpp"

namespace tort::testing {
namespace {

// The expected answer comes from sorting the map's non-zero values: rank r counts from 1, so
// KthValue must return sorted[r - 1] for each split into 1 to 4 slabs.
TEST(SlabRegions, TheKthValueIsTheWholeMapsAtEveryRank) {
    // Negative values, repeats and zeros (which hold no value) among them.
    std::mt19937 rng(11);
    const int W = 7, H = 9, Z = 3;
    std::vector<double> map(static_cast<std::size_t>(W * H * Z));
    std::uniform_int_distribution<int> pick(-6, 12);
    // 0.375 is exact in binary, so equal picks give identical doubles and the results can be
    // compared exactly. Only 19 values are possible over 189 voxels, which forces long runs of
    // repeats.
    for (double& v : map)
        v = pick(rng) * 0.375;
    // A negative zero compares equal to 0.0, so the filter below drops it too; counting it as a
    // value would shift the ranks above it.
    map[5] = -0.0;
    std::vector<double> sorted;
    for (const double v : map)
        if (v != 0.0) sorted.push_back(v);
    std::sort(sorted.begin(), sorted.end());
    for (int n = 1; n <= 4; ++n)
        OnSlabs(n, [&](int k, Comm& comm) {
            const Volume<double> own = RowsOf(map, W, H, Z, k, n);
            // The ends, the middle, and ranks inside runs of equal values.
            for (const std::size_t rank :
                 {std::size_t{1}, std::size_t{2}, sorted.size() / 3, sorted.size() / 2,
                  sorted.size() / 2 + 1, sorted.size() - 1, sorted.size()}) {
                // Each slab's thread makes this call with its own rows and the same rank; the
                // result is compared on slab 0 alone.
                const double got = KthValue(own, static_cast<std::int64_t>(rank), comm);
                if (k == 0) {
                    EXPECT_EQ(got, sorted[rank - 1]) << n << " slabs, rank " << rank;
                }
            }
        });
}

TEST(SlabRegions, EverySplitGivesTheWholeMapsRegions) {
    std::mt19937 rng(5);
    for (const auto& [W, H, Z] : {std::array<int, 3>{11, 13, 6}, {17, 9, 1}}) {
        std::vector<double> map(static_cast<std::size_t>(W * H * Z));
        std::uniform_real_distribution<double> value(1.0, 1.6);
        std::bernoulli_distribution valued(0.7);
        for (double& v : map)
            v = valued(rng) ? value(rng) : 0.0;
        Volume<double> whole;
        Resize(whole, W, H, Z);
        std::copy(map.begin(), map.end(), whole.data());
        for (const std::int32_t percentile : {50, 90, 99}) {
            const Regions want = WholeMapRegions(whole, percentile, 4);
            for (int n = 1; n <= 4; ++n) {
                SCOPED_TRACE(std::to_string(Z) + " planes, percentile " +
                             std::to_string(percentile) + ", " + std::to_string(n) + " slabs");
                // Sized before the threads start, so each one writes only its own element and no
                // lock is needed.
                std::vector<Regions> got(static_cast<std::size_t>(n));
                OnSlabs(n, [&](int k, Comm& comm) {
                    got[static_cast<std::size_t>(k)] = FindRegions(
                        RowsOf(map, W, H, Z, k, n), FirstRowOf(k, n, H), H, percentile, comm, 4);
                });
                // Each slab must hold the regions of the whole map, not just those in its rows.
                // Comparing here, on the thread that set the trace, keeps the trace in failure
                // messages, since gtest holds traces per thread.
                for (const Regions& r : got)
                    ExpectSameRegions(r, want);
            }
        }
    }
}

}  // namespace
}  // namespace tort::testing
