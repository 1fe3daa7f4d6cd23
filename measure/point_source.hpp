// Which starting points a measurement takes, decided once for every front door from its
// settings and the data it was handed: given coordinates, a particle image, points drawn
// at random or laid on a grid in the phase, or none when only the axes are asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/comm.hpp"
#include "common/refusal.hpp"
#include "image/containers.hpp"
#include "measure/input.hpp"
#include "measure/starting_points.hpp"
#include "settings/settings.hpp"
#include "settings/settings_table.hpp"

namespace tort {

// The starting points of the input once it is cropped: every slab of the group calls it
// with its own input; the points (with their inPhase flags set by the measurement) or the
// refusal are the same at every slab.
using PointSource = std::function<Checked<StartingPoints>(const MeasureInput& slab, Comm& comm)>;

// Points drawn at random when none are given.
constexpr std::int32_t kDefaultRandomPoints = 50;
// The most points rounds toward a target width measure, unless told.
constexpr std::int32_t kDefaultMostPoints = 500;

// What a front door hands over besides its settings, at every slab.
struct GivenPoints {
    // Coordinates x, y, z in the image as loaded, a row per point (3 wide), the same at
    // every slab.
    std::shared_ptr<const Image<std::int32_t>> coordinates;
    // The particle image, opened at each slab once the input is cropped (a refusal when
    // this slab cannot read it; a door may read its file only then); set when
    // settings.fromParticles.
    std::function<Checked<std::unique_ptr<VolumeReader>>()> particles;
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

// The source of the points PointKindOf names: given coordinates (checked against the
// crop box), the particles of an image, random or grid points; empty for none.
PointSource PointSourceOf(const RunSettings& s, GivenPoints given);

}  // namespace tort
