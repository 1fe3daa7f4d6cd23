// Which starting points a measurement takes, decided once for every front door from its
// settings and the data it was handed: given coordinates, a particle image, points drawn
// at random or laid on a grid in the phase, or none when only the axes are asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/refusal.hpp"
#include "image/containers.hpp"
#include "image/volume_view.hpp"
#include "measure/input.hpp"
#include "measure/settings.hpp"
#include "measure/settings_table.hpp"
#include "measure/starting_points.hpp"

namespace tort {

// The starting points of the input once it is cropped.
using PointSource = std::function<Checked<StartingPoints>(const MeasureInput& input)>;

// Points drawn at random when none are given.
constexpr std::int32_t kDefaultRandomPoints = 50;
// The most points rounds toward a target width measure, unless told.
constexpr std::int32_t kDefaultMostPoints = 500;

// A particle image, read where it lies (owned holds it when the door handed it over).
struct ParticleImage {
    VolumeView<const unsigned char> voxels;
    Volume<unsigned char> owned;
};

// What a front door hands over besides its settings.
struct GivenPoints {
    // Coordinates x, y, z in the image as loaded, a row per point (3 wide).
    std::shared_ptr<const Image<std::int32_t>> coordinates;
    // The particle image, asked for once the input is cropped (a door may read its file
    // only then); set when settings.fromParticles.
    std::function<Checked<ParticleImage>()> particles;
    // Told as each step of the particles begins.
    std::function<void(ParticleStep)> announce;
};

enum class PointKind { Coordinates, Particles, Random, Grid, None };

// The points the settings and the data ask for: the coordinates or the particles given,
// else the random or grid points asked for, else none for the axes alone, else
// kDefaultRandomPoints at random.
PointKind PointKindOf(const RunSettings& s, bool coordinatesGiven);

// The settings with the default made explicit: randomPoints set to kDefaultRandomPoints
// when PointKindOf takes random points without a count (so that what is recorded of the
// run says how many).
void SetDefaultPoints(RunSettings& s, bool coordinatesGiven);

// More than one source of points given. nameOf names the settings as the door does;
// coordinates is the door's name for given coordinates.
MaybeRefusal CheckPointSources(const RunSettings& s, bool coordinatesGiven,
                               std::string_view coordinates, SettingName nameOf);

// The source of the points PointKindOf names; empty for none. Given coordinates are
// checked against the box (PointsFromCoordinates).
PointSource PointSourceOf(const RunSettings& s, GivenPoints given);

}  // namespace tort
