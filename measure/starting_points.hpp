// The starting points of a measurement, as linear voxel indices into the cropped
// volume, in the order they are measured.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/refusal.hpp"
#include "image/containers.hpp"
#include "image/volume_view.hpp"
#include "measure/input.hpp"

namespace tort {

struct StartingPoints {
    std::vector<std::int32_t> voxels;  // voxel of point k at voxels[k - 1]
    std::int32_t count = 0;
};

// Points given by their coordinates in the image as loaded: row k of Coord holds
// x, y, z of point k + 1 (Coord is 3 wide). Refused (PointsOutsideImage) when a point
// lies outside the cropped volume.
Checked<StartingPoints> PointsFromCoordinates(const Image<std::int32_t>& Coord,
                                              const MeasureInput& input);

// Points chosen for the user in the phase of the input: a uniform random draw of count
// voxels (the same for the same seed on every machine), or the regular grid whose node
// count is nearest to count, both placed in the image as loaded (analysis/point_choice.hpp),
// so that `fda points` on the same image gives the same points. Refused as those refuse.
struct PointChoice {
    enum class Kind { Random, Grid };
    Kind kind = Kind::Random;
    std::int64_t count = 0;
    std::uint64_t seed = 0;
};
Checked<StartingPoints> PointsChosen(const MeasureInput& input, const PointChoice& choice);

// The steps of the particle path that a front door may want to announce.
enum class ParticleStep { Centres, Projection };

struct ParticleOptions {
    bool centres = false;  // each particle reduced to its rounded centre of mass
    bool project = false;  // points outside the phase moved onto the nearest phase voxel
};

// One point per particle of an 8-bit image of the size of the input as loaded (every
// non-zero voxel a particle voxel), read where it lies, in scan order of the cropped
// volume. Refused: the image is not two-level (NotBinary or
// IntensitiesOutOfRange), has another size (ParticlesNotSameSize), a projection with a
// particle of more than one voxel (MoreThanOnePointPerLabel), or particles that do not
// end as one voxel each (PointsNotParticles, subject "found/particles"). announce is
// called as each step begins.
Checked<StartingPoints> PointsFromParticles(VolumeView<const unsigned char> particles,
                                            const MeasureInput& input, ParticleOptions options,
                                            const std::function<void(ParticleStep)>& announce = {});

}  // namespace tort
