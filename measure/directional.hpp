// Tortuosity along the axes of the cropped volume, from face to face: for each axis, the
// geodesic distance through the phase from the phase voxels of its first plane (and, the
// other way, from those of its last plane), swept until no distance changes; the
// face-to-face tortuosity, the profile plane by plane and its slope; which parts of the
// phase connect the two faces; optionally the local tortuosity and the class of every voxel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/executor.hpp"
#include "common/refusal.hpp"
#include "common/stop_flag.hpp"
#include "distance/point_maps.hpp"
#include "image/axis.hpp"
#include "image/volume_view.hpp"
#include "measure/input.hpp"
#include "settings/settings.hpp"
#include "tortuosity/axis_profile.hpp"

namespace tort {

class MeasureObserver;

// The axes asked for: the letters x, y, z (each at most once, in any order), or "all":
// every axis along which the cropped volume has more than one plane.
inline constexpr std::string_view kAllAxes = "all";

struct DirectionalRequest {
    std::string axes{kAllAxes};
    bool maps = false;  // the local tortuosity and the classes, for the observer
    // The neighbours that join the phase's parts for their classes: 6, 18 or 26 (the
    // distance maps' own; in a single plane 4, 8 and 8).
    std::int32_t connectivity = 26;
};

// What a connected part of the phase (26 neighbours, 8 in 2D, unless the request names
// 6 or 18) is along an axis: which of the two faces it touches. The codes are those of
// the map of classes (0: outside the phase). With 26 neighbours a path from a face reaches
// exactly the parts that touch it, so the classes come from the two directions' maps:
// reached from both, from one, or from neither; with fewer, from a labelling of the parts.
enum class PartClass : std::uint8_t {
    Through = 1,          // touches both faces
    BlindFromInlet = 2,   // touches plane 0 only
    BlindFromOutlet = 3,  // touches the last plane only
    Isolated = 4,         // touches neither
};

// Phase voxels of each class along an axis.
struct PartCounts {
    std::int64_t through = 0, blindFromInlet = 0, blindFromOutlet = 0, isolated = 0;
    std::int64_t Phase() const { return through + blindFromInlet + blindFromOutlet + isolated; }
};

struct DirectionResult {
    AxisProfile profile;  // planes by distance from this direction's inlet
    TimedSweeps sweeps;   // of its geodesic map
};

struct AxisResult {
    Axis axis = Axis::X;
    std::int64_t extent = 0;  // planes across the axis
    DirectionResult forward;  // from plane 0 to the last plane
    DirectionResult reverse;  // from the last plane to plane 0
    // The mean of the two face-to-face tortuosities; none without a path through.
    std::optional<double> tortuosity;
    PartCounts parts;  // classes as seen from plane 0 (the forward inlet)
};

// The maps of one axis, valid while the observer's call lasts: the forward direction's
// local tortuosity, and the class of every voxel (0 outside the phase, else a PartClass).
struct AxisMaps {
    Axis axis = Axis::X;
    const Volume<double>* localTortuosity = nullptr;
    const Volume<std::uint8_t>* classes = nullptr;
};

}  // namespace tort
