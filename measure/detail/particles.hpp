// The starting points of a particle image over a volume split into slabs of rows, one per
// process: the points of the whole image. Each slab reads its
// rows of the particle image; the particles are the slabs' labels joined across the seams
// (slab_parts.hpp), their centres the integer sums of their coordinates over all slabs;
// the points, one per particle, are few and every slab holds all of them, so the
// projection moves them one after another, each slab offering its nearest phase voxel.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "common/comm.hpp"
#include "common/refusal.hpp"
#include "measure/input.hpp"
#include "measure/starting_points.hpp"

namespace tort {

// Every slab calls it with its reader of the particle image (of the input's size as
// loaded). Refused: the image is not two-level (NotBinary), has another size
// (ParticlesNotSameSize), a projection with a particle of more than one voxel
// (MoreThanOnePointPerLabel), or particles that do not end as one voxel each
// (PointsNotParticles, subject "found/particles"), decided the same at every slab; and as
// the reader refuses (FileUnreadable naming no file at a slab that could read its box).
// announce (slab 0's) is called as each step begins.
Checked<StartingPoints> PointsFromParticles(VolumeReader& particles, const MeasureInput& slab,
                                            Comm& comm, ParticleOptions options,
                                            const std::function<void(ParticleStep)>& announce);

// The 29-41-50 chamfer distance of an offset in a volume without obstacles: what the
// integer transform of one seed (IntegerWeights::W294150) gives at that offset, since a
// forward and a backward pass already reach the fixed point there: the offset's steps
// taken diagonally across three axes as far as they go, then across two, then along one.
constexpr std::int64_t ProjectionDistance(std::int64_t dx, std::int64_t dy, std::int64_t dz) {
    const auto abs = [](std::int64_t v) { return v < 0 ? -v : v; };
    std::int64_t a = abs(dx), b = abs(dy), c = abs(dz);
    if (a < b) std::swap(a, b);
    if (b < c) std::swap(b, c);
    if (a < b) std::swap(a, b);
    return 50 * c + 41 * (b - c) + 29 * (a - b);
}

}  // namespace tort
