/*
 * Picks starting points among the non-zero voxels of a view, either on a regular grid or by a
 * seeded random draw. Both choices count the phase first and refuse a request that cannot be met.
 * The grid path then counts the nodes of successive steps and lists those of the step
 * NearestGridStep returns. The random path draws ranks, turns them into voxels in one raster scan
 * and may then shuffle them. Scanning uses view coordinates, and the placement's origin is added
 * only when a point is stored.
 */
#include "analysis/point_choice.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <unordered_set>

namespace tort {

namespace {

// Subtracts the zeros from the size, so any non-zero value counts as phase, not just 255.
std::int64_t PhaseCount(VolumeView<const unsigned char> phase) {
    return phase.size() - std::count(phase.data, phase.data + phase.size(), std::uint8_t{0});
}

// Narrows to 32 bits, so image coordinates have to fit in an int32.
ChosenPoint InImage(std::int64_t x, std::int64_t y, std::int64_t z, const PhasePlacement& at) {
    return {static_cast<std::int32_t>(x + at.origin[0]),
            static_cast<std::int32_t>(y + at.origin[1]),
            static_cast<std::int32_t>(z + at.origin[2])};
}

// The size of the image the view lies in.
std::array<std::int64_t, 3> ImageExtent(VolumeView<const unsigned char> phase,
                                        const PhasePlacement& at) {
    return {at.extent[0] > 0 ? at.extent[0] : phase.W, at.extent[1] > 0 ? at.extent[1] : phase.H,
            at.extent[2] > 0 ? at.extent[2] : phase.Z};
}

// The first index >= 0 of the view along an axis that is a node (image coordinate
// step/2 + k step).
std::int64_t FirstNode(std::int64_t origin, std::int64_t step) {
    const std::int64_t off = step / 2;
    std::int64_t r = (off - origin) % step;
    // C++ remainders keep the sign of the dividend, so a crop starting past the first node needs
    // one step added. With origin 4 and step 5 the nodes are 2, 7, 12; (2 - 4) % 5 is -2, which
    // becomes 3, and view index 3 is image coordinate 7.
    return r < 0 ? r + step : r;
}

// Calls f(x, y, z) for the grid nodes of one step, in raster order (view coordinates).
template <class F>
void ForGridNodes(VolumeView<const unsigned char> phase, const PhasePlacement& at, bool slices,
                  std::int64_t step, F&& f) {
    const std::int64_t zStep = slices ? step : 1;
    const std::int64_t z0 = slices ? FirstNode(at.origin[2], step) : 0;
    const std::int64_t y0 = FirstNode(at.origin[1], step), x0 = FirstNode(at.origin[0], step);
    for (std::int64_t z = z0; z < phase.Z; z += zStep)
        for (std::int64_t y = y0; y < phase.H; y += step)
            for (std::int64_t x = x0; x < phase.W; x += step)
                if (phase[(z * phase.H + y) * phase.W + x]) f(x, y, z);
}

// Uniform integer in [0, bound) from the generator's raw output, by rejection, so the
// draw does not depend on the standard library's distributions.
std::uint64_t UniformBelow(std::mt19937_64& gen, std::uint64_t bound) {
    // The largest multiple of bound that fits; raw values from there up are drawn again, since
    // keeping them would favour the small remainders. For bound 10 the six highest raw values are
    // rejected. bound must not be 0.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    std::uint64_t r;
    do {
        r = gen();
    } while (r >= limit);
    return r % bound;
}

}  // namespace

MaybeRefusal GridRefused(std::int64_t n, std::int64_t voxels) {
    if (n <= 0) return Refusal{Refusal::Kind::NotAPointCount, std::to_string(n)};
    if (voxels == 0) return Refusal{Refusal::Kind::NoPhaseVoxel, {}};
    return std::nullopt;
}

MaybeRefusal RandomRefused(std::int64_t n, std::int64_t voxels) {
    if (n <= 0) return Refusal{Refusal::Kind::NotAPointCount, std::to_string(n)};
    if (voxels < n)
        return Refusal{Refusal::Kind::TooFewPhaseVoxels,
                       std::to_string(voxels) + "/" + std::to_string(n)};
    return std::nullopt;
}

std::int64_t GridNodeCount(VolumeView<const unsigned char> phase, const PhasePlacement& at,
                           std::int64_t step) {
    std::int64_t count = 0;
    // Whether z takes steps depends on the image, not the view: a one-slice crop of a stack
    // contributes nodes only if its slice lies on the z grid.
    ForGridNodes(phase, at, ImageExtent(phase, at)[2] > 1, step,
                 [&](std::int64_t, std::int64_t, std::int64_t) { ++count; });
    return count;
}

std::vector<ChosenPoint> GridNodes(VolumeView<const unsigned char> phase, const PhasePlacement& at,
                                   std::int64_t step) {
    std::vector<ChosenPoint> points;
    ForGridNodes(phase, at, ImageExtent(phase, at)[2] > 1, step,
                 [&](std::int64_t x, std::int64_t y, std::int64_t z) {
                     points.push_back(InImage(x, y, z, at));
                 });
    return points;
}

Checked<std::vector<ChosenPoint>> GridPoints(VolumeView<const unsigned char> phase, std::int64_t n,
                                             const PhasePlacement& at) {
    if (MaybeRefusal refused = GridRefused(n, PhaseCount(phase))) return *refused;
    const std::array<std::int64_t, 3> extent = ImageExtent(phase, at);
    // Step 1 makes every phase voxel a node, and the phase is not empty here, so the search always
    // has a candidate. The nearest count need not be n, so the list may be shorter or longer than
    // asked.
    const std::int64_t step =
        NearestGridStep(n, std::max({extent[0], extent[1], extent[2]}),
                        [&](std::int64_t s) { return GridNodeCount(phase, at, s); });
    return GridNodes(phase, at, step);
}

// Needs n no larger than voxels, which RandomRefused ensures for RandomPoints.
RankDraw DrawRanks(std::int64_t voxels, std::int64_t n, std::uint64_t seed) {
    // Floyd's sampling: n distinct ranks among the phase voxels in O(n) memory.
    RankDraw draw{{}, std::mt19937_64(seed)};
    std::unordered_set<std::int64_t> chosen;
    for (std::int64_t j = voxels - n; j < voxels; ++j) {
        const auto t = static_cast<std::int64_t>(
            UniformBelow(draw.generator, static_cast<std::uint64_t>(j) + 1));
        // When t is already taken, j goes in instead; it cannot be there yet, as earlier rounds
        // only added smaller values. With 5 voxels and n = 2, drawing 2 at j = 3 and 2 again at j
        // = 4 gives the ranks 2 and 4.
        if (!chosen.insert(t).second) chosen.insert(j);
    }
    draw.ranks.assign(chosen.begin(), chosen.end());
    // The set's iteration order varies between standard libraries; sorting removes that and gives
    // PointsAtRanks the ascending order it relies on.
    std::sort(draw.ranks.begin(), draw.ranks.end());
    return draw;
}

std::vector<ChosenPoint> PointsAtRanks(VolumeView<const unsigned char> phase,
                                       const std::vector<std::int64_t>& ranks,
                                       std::int64_t firstRank, const PhasePlacement& at) {
    std::vector<ChosenPoint> points;
    // Skips ranks that belong to phase voxels before this view. With firstRank 10 and ranks 3, 12,
    // 20 the scan starts at 12, the view's third phase voxel.
    std::size_t next = static_cast<std::size_t>(
        std::lower_bound(ranks.begin(), ranks.end(), firstRank) - ranks.begin());
    std::int64_t rank = firstRank;
    const std::int64_t count = phase.size();
    for (std::int64_t u = 0; u < count && next < ranks.size(); ++u) {
        if (!phase[u]) continue;
        // Ranks must be distinct: next moves by one per match while rank moves on, so a repeated
        // value would never match again and would block those after it.
        if (rank == ranks[next]) {
            points.push_back(
                InImage(u % phase.W, (u / phase.W) % phase.H, u / (phase.W * phase.H), at));
            ++next;
        }
        ++rank;
    }
    return points;
}

// The result depends on the incoming order as well as the generator's state, so the same seed
// repeats a run only if the points arrive in the same order.
void ShuffleInDrawOrder(std::vector<ChosenPoint>& points, std::mt19937_64& generator) {
    // The partner is drawn from the k places still open, including the point's own, so a point may
    // stay where it is.
    for (std::size_t k = points.size(); k > 1; --k)
        std::swap(points[k - 1], points[UniformBelow(generator, k)]);
}

Checked<std::vector<ChosenPoint>> RandomPoints(VolumeView<const unsigned char> phase,
                                               std::int64_t n, std::uint64_t seed,
                                               const PhasePlacement& at, bool drawOrder) {
    const std::int64_t total = PhaseCount(phase);
    if (MaybeRefusal refused = RandomRefused(n, total)) return *refused;
    RankDraw draw = DrawRanks(total, n, seed);
    std::vector<ChosenPoint> points = PointsAtRanks(phase, draw.ranks, 0, at);
    if (drawOrder) ShuffleInDrawOrder(points, draw.generator);
    return points;
}

std::int64_t PhaseVoxels(VolumeView<const unsigned char> phase) {
    return PhaseCount(phase);
}

}  // namespace tort
