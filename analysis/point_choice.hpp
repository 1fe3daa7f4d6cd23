// Starting points chosen for the user, in the phase: a regular grid, or a uniform random
// draw that gives the same points for the same seed on every machine. The phase is a
// view of the non-zero voxels of a volume that may be a crop of a larger image: origin
// is where it lies in that image, extent that image's size, and the points are given in
// the image's coordinates, so a crop and its image give the same points.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "common/refusal.hpp"
#include "image/volume_view.hpp"

namespace tort {

struct ChosenPoint {
    std::int32_t x = 0, y = 0, z = 0;
    bool operator==(const ChosenPoint&) const = default;
};

struct PhasePlacement {
    std::array<std::int64_t, 3> origin{};  // x, y, z of the view's first voxel in the image
    std::array<std::int64_t, 3> extent{};  // W, H, Z of the image; 0: the view's own
};

// Grid nodes in the phase for the integer step whose node count is nearest to n (ties go
// to the finer grid). Nodes sit at step/2 + k*step of the image along each axis (along z
// only when the image has more than one slice). Raster order. Refused: NoPhaseVoxel, or
// NotAPointCount for n below 1.
Checked<std::vector<ChosenPoint>> GridPoints(VolumeView<const unsigned char> phase, std::int64_t n,
                                             const PhasePlacement& at = {});

// n distinct phase voxels drawn uniformly (Floyd's sampling over the phase voxels in
// raster order, from a 64-bit Mersenne twister and a rejection draw, so that no standard
// library's distributions enter), raster order. Refused: NotAPointCount for n below 1,
// TooFewPhaseVoxels (subject "voxels/n") when the phase holds fewer than n voxels.
// drawOrder: the points in a random order instead (the draw's generator then shuffles them,
// Fisher-Yates from the last), so that any first k of them are k points drawn at random.
Checked<std::vector<ChosenPoint>> RandomPoints(VolumeView<const unsigned char> phase,
                                               std::int64_t n, std::uint64_t seed,
                                               const PhasePlacement& at = {},
                                               bool drawOrder = false);

// The phase voxels of a view (its non-zero voxels).
std::int64_t PhaseVoxels(VolumeView<const unsigned char> phase);

// The pieces of both choices, for a phase held in parts (rows of a volume split among
// processes): each part counts and lists its own nodes or ranks, and the counts decide.

// Refusals of GridPoints for n points in a phase of `voxels` voxels, and of RandomPoints.
MaybeRefusal GridRefused(std::int64_t n, std::int64_t voxels);
MaybeRefusal RandomRefused(std::int64_t n, std::int64_t voxels);

// The grid nodes of one step that lie in the view's phase: how many, and which (image
// coordinates, raster order). The image's extent says whether z takes steps too.
std::int64_t GridNodeCount(VolumeView<const unsigned char> phase, const PhasePlacement& at,
                           std::int64_t step);
std::vector<ChosenPoint> GridNodes(VolumeView<const unsigned char> phase, const PhasePlacement& at,
                                   std::int64_t step);

// The step of GridPoints for n nodes in an image whose longest side is `longest`,
// countOf(step) giving the nodes of a step in the phase.
template <class CountOf>
std::int64_t NearestGridStep(std::int64_t n, std::int64_t longest, CountOf&& countOf) {
    std::int64_t bestStep = 1, bestDiff = -1;
    for (std::int64_t step = 1; step <= longest; ++step) {
        const std::int64_t count = countOf(step);
        if (count == 0) continue;
        const std::int64_t diff = count > n ? count - n : n - count;
        if (bestDiff < 0 || diff < bestDiff) {
            bestDiff = diff;
            bestStep = step;
        }
        if (count < n) break;  // coarser grids only move further away
    }
    return bestStep;
}

// The draw of RandomPoints: n distinct ranks among `voxels` phase voxels, ascending, and
// the generator as the draw leaves it (the draw order's shuffle goes on with it).
struct RankDraw {
    std::vector<std::int64_t> ranks;
    std::mt19937_64 generator;
};
RankDraw DrawRanks(std::int64_t voxels, std::int64_t n, std::uint64_t seed);

// The phase voxels of the view whose ranks (counted in raster order from firstRank at
// the view's first phase voxel) are among the ascending ranks, in raster order.
std::vector<ChosenPoint> PointsAtRanks(VolumeView<const unsigned char> phase,
                                       const std::vector<std::int64_t>& ranks,
                                       std::int64_t firstRank, const PhasePlacement& at = {});

// The points in the draw's random order (Fisher-Yates from the last).
void ShuffleInDrawOrder(std::vector<ChosenPoint>& points, std::mt19937_64& generator);

}  // namespace tort
