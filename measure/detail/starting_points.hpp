// The starting points of each source: given coordinates, points chosen in the phase, the particles
// of an image.
#pragma once

#include <vector>

#include "analysis/point_choice.hpp"
#include "common/refusal.hpp"
#include "image/containers.hpp"
#include "image/volume_view.hpp"
#include "measure/input.hpp"
#include "measure/settings.hpp"
#include "measure/starting_points.hpp"

namespace tort {

// Points given by their coordinates in the image as loaded: row k of coordinates holds
// x, y, z of point k + 1 (3 wide). Refused (GivenPointsOutside) when points lie outside
// the cropped volume, each named, with whether it would lie inside read z, y, x.
Checked<StartingPoints> PointsFromCoordinates(const Image<std::int32_t>& coordinates,
                                              const MeasureInput& input);

// Whether given points look written the other way round: a third of them or more lie
// outside the phase, and more would lie in it read z, y, x.
bool PointsLookTurnedRound(const Image<std::int32_t>& coordinates, const MeasureInput& input);

// Given coordinates as indices of the cropped volume, refused as PointsFromCoordinates
// refuses them (lookTurnedRound left false).
Checked<StartingPoints> PointsInBox(const Image<std::int32_t>& coordinates, const CropBox& box);

// The counts PointsLookTurnedRound decides on: the given points in the phase, and those
// in it read z, y, x. inPhase(x, y, z) in the coordinates as loaded (false outside the box).
struct TurnedRoundCounts {
    std::int64_t inside = 0;
    std::int64_t insideTurnedRound = 0;
};
template <class InPhase>
TurnedRoundCounts CountTurnedRound(const Image<std::int32_t>& coordinates, InPhase&& inPhase) {
    TurnedRoundCounts c;
    for (std::int32_t k = 0; k < coordinates.H; ++k) {
        const std::int64_t x = coordinates(k, 0), y = coordinates(k, 1), z = coordinates(k, 2);
        if (inPhase(x, y, z)) ++c.inside;
        if (inPhase(z, y, x)) ++c.insideTurnedRound;
    }
    return c;
}
bool LooksTurnedRound(const TurnedRoundCounts& counts, std::int64_t points);

// Points chosen for the user in the phase of the input: a uniform random draw of count
// voxels (the same for the same seed on every machine), or the regular grid whose node
// count is nearest to count, both placed in the image as loaded (analysis/point_choice.hpp),
// so that `fda points` on the same image gives the same points. Refused as those refuse.
// Unless anywhere, only the parts of the phase that touch a face of the cropped volume
// take points: a point in an enclosed pore has pairs only inside it.
struct PointChoice {
    enum class Kind { Random, Grid };
    Kind kind = Kind::Random;
    std::int64_t count = 0;
    std::uint64_t seed = 0;
    bool anywhere = false;
    // Random points in the order to measure them (any first k are k random points), at
    // most count: all the phase holds when it holds fewer.
    bool drawOrder = false;
};
Checked<StartingPoints> PointsChosen(const MeasureInput& input, const PointChoice& choice);

// Points chosen in the image as loaded, as indices of the cropped volume.
StartingPoints PointsOfChosen(const std::vector<ChosenPoint>& chosen, const CropBox& box);

// The random points a choice draws from a phase of phaseVoxels voxels: its count, or in
// draw order at most as many as the phase holds.
std::int64_t DrawCount(const PointChoice& choice, std::int64_t phaseVoxels);

// The choice the settings ask for (random or grid points, PointKindOf).
PointChoice PointChoiceOf(const RunSettings& s);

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
