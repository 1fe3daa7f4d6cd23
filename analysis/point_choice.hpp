// Starting points chosen for the user, in the phase: a regular grid, or a uniform random
// draw that gives the same points for the same seed on every machine. The phase is a
// view of the non-zero voxels of a volume that may be a crop of a larger image: origin
// is where it lies in that image, extent that image's size, and the points are given in
// the image's coordinates, so a crop and its image give the same points.
#pragma once

#include <array>
#include <cstdint>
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

}  // namespace tort
