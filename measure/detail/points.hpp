// The starting points of each source over the slabs of the cropped volume: the same
// points, in the same order, whatever the split. Given coordinates are checked against
// the crop box every slab knows; points chosen in the phase are counted and ranked over
// the slabs in the whole volume's raster order (integer counts only), and the parts of
// the phase that touch a face are found across the seams (parts.hpp).
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/point_choice.hpp"
#include "common/comm.hpp"
#include "common/refusal.hpp"
#include "image/containers.hpp"
#include "measure/input.hpp"
#include "measure/starting_points.hpp"
#include "settings/settings.hpp"

namespace tort {

// Given coordinates (x, y, z in the image as loaded, a row per point) as indices of the
// cropped volume; refused (GivenPointsOutside) when points lie outside the box, each
// named, with whether it would lie inside read z, y, x.
Checked<StartingPoints> PointsInBox(const Image<std::int32_t>& coordinates, const CropBox& box);

// The given points, their lookTurnedRound judged over the slabs: a third of them or more
// lie outside the phase, and more would lie in it read z, y, x.
Checked<StartingPoints> PointsFromCoordinates(const Image<std::int32_t>& coordinates,
                                              const MeasureInput& slab, Comm& comm);

// The counts the turned-round judgement decides on: the given points in the phase, and
// those in it read z, y, x. inPhase(x, y, z) in the coordinates as loaded (false outside
// the box or the slab).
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

// The faces a part of the phase must touch to be open (analysis/phase_parts.hpp).
std::uint8_t OpenFaces(const MeasureInput& input);

// Points chosen for the user in the phase of the input: a uniform random draw of count
// voxels (the same for the same seed on every machine), or the regular grid whose node
// count is nearest to count, both placed in the image as loaded (analysis/point_choice.hpp),
// so that `fda points` on the same image gives the same points. Unless anywhere, only the
// parts of the phase that touch a face of the cropped volume take points: a point in an
// enclosed pore has pairs only inside it.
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
Checked<StartingPoints> PointsChosen(const MeasureInput& slab, const PointChoice& choice,
                                     Comm& comm);

// Points chosen in the image as loaded, as indices of the cropped volume.
StartingPoints PointsOfChosen(const std::vector<ChosenPoint>& chosen, const CropBox& box);

// The random points a choice draws from a phase of phaseVoxels voxels: its count, or in
// draw order at most as many as the phase holds.
std::int64_t DrawCount(const PointChoice& choice, std::int64_t phaseVoxels);

// The choice the settings ask for (random or grid points, PointKindOf).
PointChoice PointChoiceOf(const RunSettings& s);

// Each point's inPhase, from the slab that holds its voxel.
void MarkInPhase(StartingPoints& points, const MeasureInput& slab, Comm& comm);

// The points (1-based) inside the phase whose part touches no face of the volume
// (OpenFaces).
std::vector<std::int32_t> IsolatedPoints(const StartingPoints& points, const MeasureInput& slab,
                                         Comm& comm);

// The slab's own rows of a volume that holds its halo rows as well.
Volume<unsigned char> OwnRowsOf(const Volume<unsigned char>& v, const MeasureInput& slab);

}  // namespace tort
