// The parts of a volume split into 1 to 4 slabs, each slab a thread, joined across the
// seams, against a flood fill of the whole volume, for 6, 18 and 26 neighbours.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/phase_parts.hpp"
#include "support/grid.hpp"
#include "support/on_slabs.hpp"

namespace tort::testing {
namespace {

// The oracle: parts by a flood fill of the whole volume (26 neighbours, 8 in one plane),
// each with its summary.
struct Flood {
    std::vector<std::int32_t> part;  // per voxel, -1 unmarked
    std::vector<PartSummary> parts;  // in the order of their first voxels
};

// Starts are taken in raster order (x fastest, then y, then z), so a part's first voxel is its
// lowest index and the parts come out sorted by it. An empty values vector counts as 0 for every
// voxel.
Flood FloodFill(const std::vector<std::uint8_t>& marked, const std::vector<double>& values, int W,
                int H, int Z, int neighbours = 26) {
    // 6 neighbours: one step along one axis; 18: along two at most; 26: along three.
    const int steps = neighbours == 6 ? 1 : neighbours == 18 ? 2 : 3;
    Flood f;
    f.part.assign(marked.size(), -1);
    for (int u = 0; u < static_cast<int>(marked.size()); ++u) {
        if (!marked[u] || f.part[u] >= 0) continue;
        // The id is the index this part's summary will get: nothing is added to f.parts until the
        // fill ends, so part[u] can index parts directly.
        const auto id = static_cast<std::int32_t>(f.parts.size());
        PartSummary s;
        s.first = u;
        std::deque<int> queue{u};
        f.part[u] = id;
        while (!queue.empty()) {
            const int w = queue.front();
            queue.pop_front();
            const int x = w % W, y = w / W % H, z = w / (W * H);
            // One bit per face of the whole volume, gathered over the part's voxels. The voxel (0,
            // 0, 0) of a 9 x 12 x 2 volume adds 1 + 4 + 16 = 21; with a single plane, z is both
            // first and last, so each voxel sets 16 and 32 together.
            s.faces |= (x == 0 ? 1 : 0) | (x == W - 1 ? 2 : 0) | (y == 0 ? 4 : 0) |
                       (y == H - 1 ? 8 : 0) | (z == 0 ? 16 : 0) | (z == Z - 1 ? 32 : 0);
            ++s.voxels;
            s.sumX += x, s.sumY += y, s.sumZ += z;
            s.max = std::max(s.max, values.empty() ? 0.0 : values[w]);
            for (int dz = -1; dz <= 1; ++dz)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int a = x + dx, b = y + dy, c = z + dz;
                        if (a < 0 || a >= W || b < 0 || b >= H || c < 0 || c >= Z) continue;
                        // The number of axes stepped along decides the neighbourhood: (1, 1, 0)
                        // sums to 2, so it is skipped for 6 neighbours and kept for 18, while (1,
                        // 1, 1) sums to 3 and passes only for 26.
                        if (std::abs(dx) + std::abs(dy) + std::abs(dz) > steps) continue;
                        const int v = (c * H + b) * W + a;
                        // A voxel is labelled when it is queued, not when it is taken out;
                        // otherwise several neighbours could queue it and it would be counted more
                        // than once in voxels and the sums. The centre itself (0, 0, 0) is skipped
                        // the same way, being labelled already.
                        if (marked[v] && f.part[v] < 0) f.part[v] = id, queue.push_back(v);
                    }
        }
        f.parts.push_back(s);
    }
    return f;
}

// Exact comparison suits each field: the sums add whole coordinates and the maximum is one of the
// input values, so neither depends on the order in which slabs are joined.
void ExpectSameSummary(const PartSummary& a, const PartSummary& b) {
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.faces, b.faces);
    EXPECT_EQ(a.voxels, b.voxels);
    EXPECT_EQ(a.sumX, b.sumX);
    EXPECT_EQ(a.sumY, b.sumY);
    EXPECT_EQ(a.sumZ, b.sumZ);
    EXPECT_EQ(a.max, b.max);
}

// Scattered voxels (many small parts), a medium near the threshold (parts that wind
// across the seams and back), a full block, a 2D image, and a comb whose teeth meet only
// in the last slab.
std::vector<std::pair<std::string, Grid>> MarkedVolumes() {
    std::mt19937 rng(7);
    std::vector<std::pair<std::string, Grid>> out;
    for (const double p : {0.12, 0.3}) {
        Grid g(13, 17, 7);
        std::bernoulli_distribution on(p);
        for (auto& v : g.v)
            v = on(rng) ? 255 : 0;
        out.emplace_back("random " + std::to_string(p), g);
    }
    out.emplace_back("full", Grid(5, 8, 3, 255));
    {
        Grid g(19, 23, 1);
        std::bernoulli_distribution on(0.45);
        for (auto& v : g.v)
            v = on(rng) ? 255 : 0;
        out.emplace_back("2D", g);
    }
    {
        // Five teeth at x = 0, 2, 4, 6 and 8 run the full height of plane 0, one empty column
        // apart, so they do not touch even diagonally. The bar in plane 1 lies over their last
        // row, y = 11, and joins them face to face, giving one part for 6, 18 and 26 neighbours
        // alike.
        Grid g(9, 12, 2);
        for (int x = 0; x < 9; x += 2)
            g.Box(x, x, 0, 11, 0, 0, 255);
        g.Box(0, 8, 11, 11, 1, 1, 255);
        out.emplace_back("comb", g);
    }
    return out;
}

TEST(PhaseParts, EverySplitJoinsTheWholeVolumesParts) {
    std::mt19937 rng(3);
    for (const auto& [label, g] : MarkedVolumes()) {
        std::vector<double> values(g.size());
        std::uniform_real_distribution<double> value(0.5, 4.0);
        for (double& v : values)
            v = value(rng);
        for (const int neighbours : {6, 18, 26})
            for (int n = 1; n <= 4; ++n) {
                const Flood whole = FloodFill(g.v, values, g.W, g.H, g.Z, neighbours);
                SCOPED_TRACE(label + ", " + std::to_string(neighbours) + " neighbours, " +
                             std::to_string(n) + " slabs");
                std::vector<PhaseParts> parts(static_cast<std::size_t>(n));
                std::vector<std::int64_t> counts(static_cast<std::size_t>(n));
                // Slab k finds its parts first, then counts from that result; each thread writes
                // only element k of the two vectors.
                OnSlabs(n, [&](int k, Comm& comm) {
                    const Volume<unsigned char> own = RowsOf(g.v, g.W, g.H, g.Z, k, n);
                    const Volume<double> ownValues = RowsOf(values, g.W, g.H, g.Z, k, n);
                    parts[static_cast<std::size_t>(k)] = FindPhaseParts(
                        own, FirstRowOf(k, n, g.H), g.H, &ownValues, comm, neighbours);
                    counts[static_cast<std::size_t>(k)] =
                        CountParts(parts[static_cast<std::size_t>(k)], comm);
                });
                std::vector<std::int64_t> ended;
                for (int k = 0; k < n; ++k) {
                    // Each slab is held to the whole volume's count, and each marked voxel's label
                    // must lead to the summary of its entire part, including what lies in other
                    // slabs.
                    const PhaseParts& p = parts[static_cast<std::size_t>(k)];
                    EXPECT_EQ(counts[static_cast<std::size_t>(k)],
                              static_cast<std::int64_t>(whole.parts.size()));
                    for (const PartSummary& e : p.endHere)
                        ended.push_back(e.first);
                    const std::int64_t y0 = FirstRowOf(k, n, g.H);
                    for (std::int64_t w = 0; w < p.labels.size(); ++w) {
                        // Labels are indexed within the slab, whose height is labels.H rows;
                        // adding y0 turns the slab's row r into the row of the whole volume that
                        // the flood fill uses.
                        const std::int64_t x = w % g.W, r = w / g.W % p.labels.H,
                                           z = w / (g.W * p.labels.H);
                        const std::int32_t id = whole.part[g.Index(
                            static_cast<int>(x), static_cast<int>(y0 + r), static_cast<int>(z))];
                        // An assertion rather than an expectation: labels count from 1 with 0 for
                        // unmarked, so going on with a 0 where the flood fill has a part would
                        // read partOf before its start.
                        ASSERT_EQ(p.labels.Data[w] != 0, id >= 0);
                        if (id >= 0)
                            ExpectSameSummary(
                                p.partOf[static_cast<std::size_t>(p.labels.Data[w]) - 1],
                                whole.parts[static_cast<std::size_t>(id)]);
                    }
                }
                // The slabs list their ended parts in slab order, so they are sorted to match the
                // flood fill's raster order. A part reported by two slabs, or by none, makes the
                // lists differ.
                std::sort(ended.begin(), ended.end());
                std::vector<std::int64_t> firsts;
                for (const PartSummary& s : whole.parts)
                    firsts.push_back(s.first);
                EXPECT_EQ(ended, firsts);  // each part ends in exactly one slab
            }
    }
}

}  // namespace
}  // namespace tort::testing
