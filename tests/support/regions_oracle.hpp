// The regions of a whole map in one pass over it (per plane the terms in raster order,
// summed by FsumOracle, the percentile by nth_element, the clusters by a labelling of the
// whole volume): the plain transcription the split regions are checked against; and their
// comparison.
#pragma once

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/labelling.hpp"
#include "analysis/map_regions.hpp"
#include "support/fsum_oracle.hpp"

namespace tort::testing {

// Per plane of each axis: counts and the sum of the values, then the sum of the squared
// deviations from each plane's mean in a second pass.
inline std::vector<AxisSpread> SpreadByPlane(const Volume<double>& map) {
    const std::int64_t W = map.W, H = map.H, Z = map.Z;
    std::vector<AxisSpread> axes;
    for (const Axis a : kAxes)
        if (ExtentAlong(a, W, H, Z) > 1)
            axes.push_back(
                {a, std::vector<PlaneSpread>(static_cast<std::size_t>(ExtentAlong(a, W, H, Z)))});
    std::vector<std::vector<std::vector<double>>> terms(axes.size());
    for (std::size_t i = 0; i < axes.size(); ++i)
        terms[i].resize(axes[i].planes.size());
    const auto each = [&](auto&& f) {
        std::int64_t w = 0;
        for (std::int64_t z = 0; z < Z; ++z)
            for (std::int64_t y = 0; y < H; ++y)
                for (std::int64_t x = 0; x < W; ++x, ++w)
                    if (map.Data[w] != 0.0) f(x, y, z, map.Data[w]);
    };
    each([&](std::int64_t x, std::int64_t y, std::int64_t z, double v) {
        for (std::size_t i = 0; i < axes.size(); ++i) {
            const auto p = static_cast<std::size_t>(PlaneOf(axes[i].axis, x, y, z));
            ++axes[i].planes[p].voxels;
            terms[i][p].push_back(v);
        }
    });
    for (std::size_t i = 0; i < axes.size(); ++i)
        for (std::size_t p = 0; p < axes[i].planes.size(); ++p) {
            PlaneSpread& s = axes[i].planes[p];
            s.mean = s.voxels > 0 ? FsumOracle(terms[i][p]) / static_cast<double>(s.voxels) : 0.0;
            terms[i][p].clear();
        }
    each([&](std::int64_t x, std::int64_t y, std::int64_t z, double v) {
        for (std::size_t i = 0; i < axes.size(); ++i) {
            const auto p = static_cast<std::size_t>(PlaneOf(axes[i].axis, x, y, z));
            const double d = v - axes[i].planes[p].mean;
            terms[i][p].push_back(d * d);
        }
    });
    for (std::size_t i = 0; i < axes.size(); ++i)
        for (std::size_t p = 0; p < axes[i].planes.size(); ++p) {
            PlaneSpread& s = axes[i].planes[p];
            s.sd = s.voxels > 0 ? std::sqrt(FsumOracle(terms[i][p]) / static_cast<double>(s.voxels))
                                : 0.0;
        }
    return axes;
}

inline Regions WholeMapRegions(const Volume<double>& map, std::int32_t percentile,
                               std::int32_t listed) {
    Regions r;
    r.percentile = percentile;
    r.axes = SpreadByPlane(map);
    const std::int64_t n = map.size();
    // Counted first: a growing vector would hold up to twice the values at its peak.
    std::int64_t valued = 0;
    for (std::int64_t w = 0; w < n; ++w)
        valued += map.Data[w] != 0.0 ? 1 : 0;
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(valued));
    for (std::int64_t w = 0; w < n; ++w)
        if (map.Data[w] != 0.0) values.push_back(map.Data[w]);
    r.valued = static_cast<std::int64_t>(values.size());
    if (values.empty()) return r;
    // Nearest rank: the smallest value that at least percentile % of them do not exceed.
    const auto rank = static_cast<std::size_t>(
        (static_cast<std::int64_t>(values.size()) * percentile + 99) / 100);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank - 1),
                     values.end());
    r.threshold = values[rank - 1];
    values = {};

    Volume<unsigned char> above;
    Resize(above, map.W, map.H, map.Z);
    for (std::int64_t w = 0; w < n; ++w)
        above.Data[w] = map.Data[w] > r.threshold ? 255 : 0;
    Volume<std::int32_t> labels;
    r.clusterCount = LabelParticles(above, labels);
    above = Volume<unsigned char>();
    std::vector<Cluster> all(static_cast<std::size_t>(r.clusterCount));
    std::vector<std::vector<double>> clusterValues(all.size());
    std::int64_t w = 0;
    for (std::int64_t z = 0; z < map.Z; ++z)
        for (std::int64_t y = 0; y < map.H; ++y)
            for (std::int64_t x = 0; x < map.W; ++x, ++w) {
                if (labels.Data[w] == 0) continue;
                Cluster& c = all[static_cast<std::size_t>(labels.Data[w]) - 1];
                const double v = map.Data[w];
                ++c.voxels;
                c.x += static_cast<double>(x);
                c.y += static_cast<double>(y);
                c.z += static_cast<double>(z);
                clusterValues[static_cast<std::size_t>(labels.Data[w]) - 1].push_back(v);
                c.max = std::max(c.max, v);
            }
    for (std::size_t l = 0; l < all.size(); ++l) {
        Cluster& c = all[l];
        const auto k = static_cast<double>(c.voxels);
        c.x /= k;
        c.y /= k;
        c.z /= k;
        c.mean = FsumOracle(clusterValues[l]) / k;
    }
    // Labels number the clusters in the raster order of their first voxels: a stable sort
    // by size keeps that order among equals.
    std::stable_sort(all.begin(), all.end(),
                     [](const Cluster& a, const Cluster& b) { return a.voxels > b.voxels; });
    if (static_cast<std::int32_t>(all.size()) > listed)
        all.resize(static_cast<std::size_t>(listed));
    r.clusters = std::move(all);
    return r;
}

// The same regions, to the bit.
inline void ExpectSameRegions(const Regions& a, const Regions& b) {
    EXPECT_EQ(a.percentile, b.percentile);
    EXPECT_EQ(a.threshold, b.threshold);
    EXPECT_EQ(a.valued, b.valued);
    EXPECT_EQ(a.clusterCount, b.clusterCount);
    ASSERT_EQ(a.axes.size(), b.axes.size());
    for (std::size_t i = 0; i < a.axes.size(); ++i) {
        EXPECT_EQ(a.axes[i].axis, b.axes[i].axis);
        ASSERT_EQ(a.axes[i].planes.size(), b.axes[i].planes.size());
        for (std::size_t p = 0; p < a.axes[i].planes.size(); ++p) {
            EXPECT_EQ(a.axes[i].planes[p].voxels, b.axes[i].planes[p].voxels);
            EXPECT_EQ(a.axes[i].planes[p].mean, b.axes[i].planes[p].mean);
            EXPECT_EQ(a.axes[i].planes[p].sd, b.axes[i].planes[p].sd);
        }
    }
    ASSERT_EQ(a.clusters.size(), b.clusters.size());
    for (std::size_t c = 0; c < a.clusters.size(); ++c) {
        const Cluster &x = a.clusters[c], &y = b.clusters[c];
        EXPECT_EQ(std::vector<double>({double(x.voxels), x.x, x.y, x.z, x.mean, x.max}),
                  std::vector<double>({double(y.voxels), y.x, y.y, y.z, y.mean, y.max}));
    }
}

}  // namespace tort::testing
