/*
 * Picks starting points among the non-zero voxels of a view, on a regular grid or by a seeded
 * random draw. The grid search counts the nodes for growing steps, then walks the best step again
 * to collect them; the draw picks ranks among the phase voxels and turns them into positions in
 * one raster pass. Both work in view coordinates and shift to image coordinates when a point is
 * stored.
 */
#include "analysis/point_choice.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <unordered_set>

namespace tort {

namespace {

std::int64_t PhaseCount(VolumeView<const unsigned char> phase) {
    return phase.size() - std::count(phase.data, phase.data + phase.size(), std::uint8_t{0});
}

ChosenPoint InImage(std::int64_t x, std::int64_t y, std::int64_t z, const PhasePlacement& at) {
    return {static_cast<std::int32_t>(x + at.origin[0]),
            static_cast<std::int32_t>(y + at.origin[1]),
            static_cast<std::int32_t>(z + at.origin[2])};
}

// The first index >= 0 of the view along an axis that is a node (image coordinate
// step/2 + k step).
std::int64_t FirstNode(std::int64_t origin, std::int64_t step) {
    const std::int64_t off = step / 2;
    // The remainder takes the sign of the dividend, so a negative one is moved up by a step. For
    // origin 7 and step 4, (2 - 7) % 4 is -1, giving index 3: image coordinate 10, which is 2 + 2
    // * 4.
    std::int64_t r = (off - origin) % step;
    return r < 0 ? r + step : r;
}

// Calls f(x, y, z) for the grid nodes of one step, in raster order (view coordinates).
template <class F>
void ForGridNodes(VolumeView<const unsigned char> phase, const PhasePlacement& at, bool slices,
                  std::int64_t step, F&& f) {
    // In a single-slice image an offset of step/2 along z would miss the only plane from step 2
    // on, so z is not stepped there.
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
    // The limit is a multiple of bound, so every remainder comes from equally many accepted
    // values. On a scale ending at 15 with bound 6, the limit would be 12 and each remainder would
    // occur twice. The bound must not be 0.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    std::uint64_t r;
    do {
        r = gen();
    } while (r >= limit);
    return r % bound;
}

}  // namespace

Checked<std::vector<ChosenPoint>> GridPoints(VolumeView<const unsigned char> phase, std::int64_t n,
                                             const PhasePlacement& at) {
    if (n <= 0) return Refusal{Refusal::Kind::NotAPointCount, std::to_string(n)};
    if (PhaseCount(phase) == 0) return Refusal{Refusal::Kind::NoPhaseVoxel, {}};
    const std::int64_t W = at.extent[0] > 0 ? at.extent[0] : phase.W;
    const std::int64_t H = at.extent[1] > 0 ? at.extent[1] : phase.H;
    const std::int64_t Z = at.extent[2] > 0 ? at.extent[2] : phase.Z;
    const bool slices = Z > 1;
    // The steps range over the image's size, not the view's, so a crop tries the same grids as its
    // image.
    const std::int64_t longest = std::max({W, H, Z});
    std::int64_t bestStep = 1, bestDiff = -1;
    for (std::int64_t step = 1; step <= longest; ++step) {
        std::int64_t count = 0;
        ForGridNodes(phase, at, slices, step,
                     [&](std::int64_t, std::int64_t, std::int64_t) { ++count; });
        // A coarse grid can miss the phase altogether. Step 1 visits every voxel, so with a
        // non-empty phase a best step is always found.
        if (count == 0) continue;
        const std::int64_t diff = count > n ? count - n : n - count;
        if (bestDiff < 0 || diff < bestDiff) {
            bestDiff = diff;
            bestStep = step;
        }
        if (count < n) break;  // coarser grids only move further away
    }
    std::vector<ChosenPoint> points;
    ForGridNodes(phase, at, slices, bestStep, [&](std::int64_t x, std::int64_t y, std::int64_t z) {
        points.push_back(InImage(x, y, z, at));
    });
    return points;
}

Checked<std::vector<ChosenPoint>> RandomPoints(VolumeView<const unsigned char> phase,
                                               std::int64_t n, std::uint64_t seed,
                                               const PhasePlacement& at, bool drawOrder) {
    if (n <= 0) return Refusal{Refusal::Kind::NotAPointCount, std::to_string(n)};
    const std::int64_t total = PhaseCount(phase);
    // This also keeps the first j of the sampling loop from being negative.
    if (total < n)
        return Refusal{Refusal::Kind::TooFewPhaseVoxels,
                       std::to_string(total) + "/" + std::to_string(n)};
    // Floyd's sampling: n distinct ranks among the phase voxels in O(n) memory.
    std::mt19937_64 gen(seed);
    std::unordered_set<std::int64_t> chosen;
    for (std::int64_t j = total - n; j < total; ++j) {
        const auto t =
            static_cast<std::int64_t>(UniformBelow(gen, static_cast<std::uint64_t>(j) + 1));
        // Earlier rounds inserted values below j, so j is still free when t is taken. With total 5
        // and n 2, drawing 2 at j = 3 and 2 again at j = 4 gives ranks 2 and 4.
        if (!chosen.insert(t).second) chosen.insert(j);
    }
    std::vector<std::int64_t> ranks(chosen.begin(), chosen.end());
    // The set's iteration order is unspecified; sorting makes the result independent of it and
    // lets one pass match the ranks.
    std::sort(ranks.begin(), ranks.end());
    std::vector<ChosenPoint> points;
    points.reserve(ranks.size());
    std::int64_t rank = 0;
    std::size_t next = 0;
    const std::int64_t count = phase.size();
    for (std::int64_t u = 0; u < count && next < ranks.size(); ++u) {
        if (!phase[u]) continue;
        // Here rank is the number of phase voxels before u.
        if (rank == ranks[next]) {
            points.push_back(
                InImage(u % phase.W, (u / phase.W) % phase.H, u / (phase.W * phase.H), at));
            ++next;
        }
        ++rank;
    }
    // The shuffle starts from raster order and continues the same generator, so the seed fixes
    // this order too.
    if (drawOrder)
        for (std::size_t k = points.size(); k > 1; --k)
            std::swap(points[k - 1], points[UniformBelow(gen, k)]);
    return points;
}

std::int64_t PhaseVoxels(VolumeView<const unsigned char> phase) {
    return PhaseCount(phase);
}

}  // namespace tort
