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

#include "analysis/phase_parts.hpp"
#include "common/executor.hpp"
#include "common/refusal.hpp"
#include "common/stop_flag.hpp"
#include "distance/point_maps.hpp"
#include "image/axis.hpp"
#include "image/volume_view.hpp"
#include "measure/input.hpp"
#include "tortuosity/axis_profile.hpp"

namespace tort {

class MeasureObserver;

// The sweep pairs a transform may take when it is to run until no distance changes; one
// that still changes then is reported as not converged.
inline constexpr std::int32_t kMostSweepPairs = 1000;

// The axes asked for: the letters x, y, z (each at most once, in any order), or "all":
// every axis along which the cropped volume has more than one plane.
inline constexpr std::string_view kAllAxes = "all";

struct DirectionalRequest {
    std::string axes{kAllAxes};
    bool maps = false;  // the local tortuosity and the classes, for the observer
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

// The axes of a request, in the order x, y, z; refused UnknownAxes for a text that is not
// a set of axis letters, AxisOfOnePlane (the axis) for an axis with a single plane, or
// for "all" when every axis has one.
Checked<std::vector<Axis>> AxesOf(std::string_view text, const MeasureInput& input);

// Measures the axes (checked by AxesOf) of the input, with the parts found in its phase
// (FindPhaseParts), whose labels are released once the classes are counted (and mapped),
// before the first transform. The observer hears each axis start and end (with its maps
// when asked for). Refused Stopped when a stop ended a transform.
// Memory: beside the input, a map of doubles and a seed volume of bytes; with maps, a
// byte per voxel per axis, and with a sample mask a second map of doubles.
Checked<std::vector<AxisResult>> MeasureAlongAxes(const MeasureInput& input,
                                                  const std::vector<Axis>& axes, PhaseParts parts,
                                                  bool maps, Executor& executor,
                                                  const StopFlag* stop, MeasureObserver& observer);

}  // namespace tort
