/*
 * Measures where a map of doubles runs high, for a map split into slabs of rows. FindRegions takes
 * the mean and spread of the planes, counts the non-zero values, turns the percentile into a rank,
 * has KthValue select the threshold and hands that to Clusters. Each stage combines the slabs
 * through comm before the next uses its result, so the slabs must make these calls together and in
 * the same order, even one that holds no value.
 */
#include "analysis/map_regions.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/phase_parts.hpp"
#include "common/all_sum_exact.hpp"

namespace tort {

namespace {

// The order of doubles as unsigned integers (every value but NaN).
std::uint64_t KeyOf(double v) {
    std::uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    // A negative double grows in magnitude as its bits grow, so all its bits are flipped; any
    // other gets its top bit set, to lie above the negatives. So -1.0 (0xBFF0000000000000) becomes
    // 0x400FFFFFFFFFFFFF, and 1.0 (0x3FF0000000000000) becomes 0xBFF0000000000000.
    return (u >> 63) != 0 ? ~u : u | (std::uint64_t{1} << 63);
}

// Undoes KeyOf: a set top bit marks a double that had no sign bit, so it is cleared; any other key
// is flipped back.
double ValueOfKey(std::uint64_t key) {
    const std::uint64_t u = (key >> 63) != 0 ? key & ~(std::uint64_t{1} << 63) : ~key;
    double v = 0.0;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// Calls f(x, y, z, value) for the valued voxels of the slab's plane z, in raster order
// (y of the whole map).
template <class F>
void EachValuedOfPlane(const Volume<double>& own, std::int64_t firstRow, std::int64_t z, F&& f) {
    const std::int64_t W = own.W, rows = own.H;
    for (std::int64_t r = 0; r < rows; ++r) {
        const double* row = own.data() + (z * rows + r) * W;
        for (std::int64_t x = 0; x < W; ++x)
            if (row[x] != 0.0) f(x, firstRow + r, z, row[x]);
    }
}

// Per plane of each axis, the sum of term(axis index, plane, value) over its valued
// voxels, formed exactly over the slab's voxels and added over the slabs at once, then
// rounded once.
template <class Term>
std::vector<std::vector<double>> PlaneSums(const Volume<double>& own, std::int64_t firstRow,
                                           const std::vector<AxisSpread>& axes, Comm& comm,
                                           Term&& term) {
    // All axes share one flat vector, so a single exchange serves them. Axes of 4, 3 and 2 planes
    // start at 0, 4 and 7.
    std::vector<ExactSum> exact;
    std::vector<std::size_t> at;  // each axis's first sum
    for (const AxisSpread& a : axes) {
        at.push_back(exact.size());
        exact.resize(exact.size() + a.planes.size());
    }
    for (std::int64_t z = 0; z < own.Z; ++z)
        EachValuedOfPlane(own, firstRow, z,
                          [&](std::int64_t x, std::int64_t y, std::int64_t zz, double v) {
                              for (std::size_t i = 0; i < axes.size(); ++i) {
                                  const std::int64_t p = PlaneOf(axes[i].axis, x, y, zz);
                                  exact[at[i] + static_cast<std::size_t>(p)].Add(term(i, p, v));
                              }
                          });
    // Rounding waits for this exchange: sums rounded slab by slab would depend on where the map is
    // cut.
    AllSumExact(comm, exact);
    std::vector<std::vector<double>> sums(axes.size());
    for (std::size_t i = 0; i < axes.size(); ++i)
        for (std::size_t p = 0; p < axes[i].planes.size(); ++p)
            sums[i].push_back(exact[at[i] + p].Rounded());
    return sums;
}

// Passes over the voxels three times: for counts, for means, then for squared deviations, which
// read the means stored in axes just before.
std::vector<AxisSpread> SpreadByPlane(const Volume<double>& own, std::int64_t firstRow,
                                      std::int64_t H, Comm& comm) {
    const std::int64_t W = own.W, Z = own.Z;
    // Extents use H, the whole map's rows, so along y a slab also holds entries for planes it has
    // no rows of; the vectors then match in length and order when summed.
    std::vector<AxisSpread> axes;
    for (const Axis a : kAxes)
        if (ExtentAlong(a, W, H, Z) > 1)
            axes.push_back(
                {a, std::vector<PlaneSpread>(static_cast<std::size_t>(ExtentAlong(a, W, H, Z)))});
    // The valued voxels of every plane: integers, summed over the slabs.
    std::vector<std::int64_t> voxels;
    for (const AxisSpread& a : axes)
        voxels.resize(voxels.size() + a.planes.size(), 0);
    for (std::int64_t z = 0; z < Z; ++z)
        EachValuedOfPlane(
            own, firstRow, z, [&](std::int64_t x, std::int64_t y, std::int64_t zz, double) {
                std::size_t at = 0;
                for (const AxisSpread& a : axes) {
                    ++voxels[at + static_cast<std::size_t>(PlaneOf(a.axis, x, y, zz))];
                    at += a.planes.size();
                }
            });
    comm.AllSum(voxels);
    std::size_t at = 0;
    for (AxisSpread& a : axes)
        for (PlaneSpread& p : a.planes)
            p.voxels = voxels[at++];

    const std::vector<std::vector<double>> sums =
        PlaneSums(own, firstRow, axes, comm, [](std::size_t, std::int64_t, double v) { return v; });
    for (std::size_t i = 0; i < axes.size(); ++i)
        for (std::size_t p = 0; p < axes[i].planes.size(); ++p) {
            PlaneSpread& s = axes[i].planes[p];
            s.mean = s.voxels > 0 ? sums[i][p] / static_cast<double>(s.voxels) : 0.0;
        }
    const std::vector<std::vector<double>> squares =
        PlaneSums(own, firstRow, axes, comm, [&](std::size_t i, std::int64_t p, double v) {
            const double d = v - axes[i].planes[static_cast<std::size_t>(p)].mean;
            return d * d;
        });
    for (std::size_t i = 0; i < axes.size(); ++i)
        for (std::size_t p = 0; p < axes[i].planes.size(); ++p) {
            PlaneSpread& s = axes[i].planes[p];
            // Divided by the count itself: values 2 and 4 have mean 3, squares 1 + 1, and sd
            // sqrt(2 / 2) = 1.
            s.sd = s.voxels > 0 ? std::sqrt(squares[i][p] / static_cast<double>(s.voxels)) : 0.0;
        }
    return axes;
}

// Larger first; of equal size, the one whose first voxel comes first.
bool ListedBefore(const PartSummary& a, const PartSummary& b) {
    // Distinct parts have distinct first voxels, so no ties remain and std::sort, which is not
    // stable, still gives every slab the same list.
    return a.voxels != b.voxels ? a.voxels > b.voxels : a.first < b.first;
}

// The clusters above the threshold: how many, and the largest `listed` of them.
std::vector<Cluster> Clusters(const Volume<double>& own, std::int64_t firstRow, std::int64_t H,
                              double threshold, std::int32_t listed, Comm& comm,
                              std::int32_t& count) {
    Volume<unsigned char> above;
    Resize(above, own.W, own.H, own.Z);
    for (std::int64_t w = 0; w < own.size(); ++w)
        above.Data[w] = own.Data[w] > threshold ? 255 : 0;
    const PhaseParts parts = FindPhaseParts(above, firstRow, H, &own, comm);
    above = Volume<unsigned char>();
    // A part that crosses seams stands in the endHere of one slab only, so it is counted once.
    count = static_cast<std::int32_t>(CountParts(parts, comm));

    // Each slab's largest, then the largest of those.
    const auto largest = [&](std::vector<PartSummary> p) {
        std::sort(p.begin(), p.end(), ListedBefore);
        if (p.size() > static_cast<std::size_t>(listed)) p.resize(static_cast<std::size_t>(listed));
        return p;
    };
    std::vector<PartSummary> candidates;
    // Short lists suffice: whatever precedes a part within its slab also precedes it overall, so
    // none of the overall largest is cut. With listed = 10 and 4 slabs, at most 40 candidates are
    // compared.
    for (const std::vector<std::byte>& b : comm.AllGather(PackParts(largest(parts.endHere)))) {
        const std::vector<PartSummary> theirs = UnpackParts(b);
        candidates.insert(candidates.end(), theirs.begin(), theirs.end());
    }
    const std::vector<PartSummary> chosen = largest(std::move(candidates));

    // Their values summed exactly.
    std::vector<std::int32_t> chosenOf(parts.partOf.size(), -1);
    // Label numbers differ between slabs, so a part is recognised by the index of its first voxel
    // in the whole map. A label outside the chosen parts keeps -1.
    for (std::size_t l = 0; l < parts.partOf.size(); ++l)
        for (std::size_t c = 0; c < chosen.size(); ++c)
            if (parts.partOf[l].first == chosen[c].first)
                chosenOf[l] = static_cast<std::int32_t>(c);
    std::vector<ExactSum> sums(chosen.size());
    for (std::int64_t w = 0; w < own.size(); ++w) {
        const std::int32_t l = parts.labels.Data[w];
        if (l == 0) continue;
        const std::int32_t c = chosenOf[static_cast<std::size_t>(l) - 1];
        if (c >= 0) sums[static_cast<std::size_t>(c)].Add(own.Data[w]);
    }
    AllSumExact(comm, sums);
    std::vector<Cluster> clusters;
    for (std::size_t c = 0; c < chosen.size(); ++c) {
        const PartSummary& p = chosen[c];
        // Whole coordinates summed as doubles are exact: the whole map's sums, divided.
        const auto k = static_cast<double>(p.voxels);
        clusters.push_back({p.voxels, static_cast<double>(p.sumX) / k,
                            static_cast<double>(p.sumY) / k, static_cast<double>(p.sumZ) / k,
                            sums[c].Rounded() / k, p.max});
    }
    return clusters;
}

}  // namespace

// Selects without sorting or gathering the values: four rounds fix the key 16 bits at a time from
// the top, each by counting into 65536 bins.
double KthValue(const Volume<double>& own, std::int64_t k, Comm& comm) {
    constexpr int kDigit = 16;
    std::uint64_t key = 0;  // the bits found so far, from the highest
    for (int shift = 64 - kDigit; shift >= 0; shift -= kDigit) {
        std::vector<std::int64_t> counts(std::size_t{1} << kDigit, 0);
        // In the first round shift + kDigit is 64, and C++ leaves such a shift of a 64-bit integer
        // undefined; testing known first keeps it from being evaluated.
        const bool known = shift + kDigit < 64;
        for (std::int64_t w = 0; w < own.size(); ++w) {
            const double v = own.Data[w];
            if (v == 0.0) continue;
            const std::uint64_t u = KeyOf(v);
            if (known && (u >> (shift + kDigit)) != (key >> (shift + kDigit))) continue;
            ++counts[static_cast<std::size_t>((u >> shift) & ((std::uint64_t{1} << kDigit) - 1))];
        }
        comm.AllSum(counts);
        std::size_t digit = 0;
        // k becomes the rank within the chosen bin. With counts 3, 0, 5 and k = 4, the first bin
        // leaves k = 1, the empty one changes nothing, and digit 2 is taken. With fewer than k
        // values the loop would pass the end of counts.
        while (k > counts[digit])
            k -= counts[digit++];
        key |= static_cast<std::uint64_t>(digit) << shift;
    }
    return ValueOfKey(key);
}

Regions FindRegions(const Volume<double>& own, std::int64_t firstRow, std::int64_t H,
                    std::int32_t percentile, Comm& comm, std::int32_t listed) {
    Regions r;
    r.percentile = percentile;
    r.axes = SpreadByPlane(own, firstRow, H, comm);
    std::vector<std::int64_t> valued{0};
    for (std::int64_t w = 0; w < own.size(); ++w)
        valued[0] += own.Data[w] != 0.0 ? 1 : 0;
    comm.AllSum(valued);
    r.valued = valued[0];
    // valued is already the total, so all slabs leave here together; going on would ask KthValue
    // for rank 0.
    if (r.valued == 0) return r;
    // Nearest rank: the smallest value that at least percentile % of them do not exceed.
    const std::int64_t rank = (r.valued * percentile + 99) / 100;
    // Adding 99 rounds the rank up: 250 values at percentile 99 give (24750 + 99) / 100 = 248,
    // from 247.5.
    r.threshold = KthValue(own, rank, comm);
    r.clusters = Clusters(own, firstRow, H, r.threshold, listed, comm, r.clusterCount);
    return r;
}

}  // namespace tort
