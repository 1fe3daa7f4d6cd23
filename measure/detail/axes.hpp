// The tortuosity along the axes measured: the axes of a request checked, then each measured
// over the slabs of the cropped volume; every number is the one of the whole volume.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/comm.hpp"
#include "common/executor.hpp"
#include "common/refusal.hpp"
#include "common/stop_flag.hpp"
#include "distance/steps.hpp"
#include "image/axis.hpp"
#include "measure/directional.hpp"
#include "measure/input.hpp"
#include "measure/map_sinks.hpp"
#include "measure/observer.hpp"

namespace tort {

// The axes of a request, in the order x, y, z; refused UnknownAxes for a text that is not
// a set of axis letters, AxisOfOnePlane (the axis) for an axis with a single plane, or
// for "all" when every axis has one.
Checked<std::vector<Axis>> AxesOf(std::string_view text, const MeasureInput& input);

// The length between two planes across the axis: the voxel size along it.
inline double PlaneSpacing(const Steps& steps, Axis axis) {
    return axis == Axis::X ? steps.sizeX : (axis == Axis::Y ? steps.sizeY : steps.sizeZ);
}

// The class of a phase voxel from MarkReached's marks (bit 1: reached from plane 0, bit
// 2: from the last plane).
inline std::uint8_t ClassOfMarks(std::uint8_t marks) {
    constexpr std::uint8_t kCode[4] = {static_cast<std::uint8_t>(PartClass::Isolated),
                                       static_cast<std::uint8_t>(PartClass::BlindFromInlet),
                                       static_cast<std::uint8_t>(PartClass::BlindFromOutlet),
                                       static_cast<std::uint8_t>(PartClass::Through)};
    return kCode[marks & 3];
}

// The counts of the classes from the voxels of each code (0: outside the phase).
inline PartCounts CountsOfCodes(const std::int64_t (&n)[5]) {
    PartCounts c;
    c.through = n[static_cast<int>(PartClass::Through)];
    c.blindFromInlet = n[static_cast<int>(PartClass::BlindFromInlet)];
    c.blindFromOutlet = n[static_cast<int>(PartClass::BlindFromOutlet)];
    c.isolated = n[static_cast<int>(PartClass::Isolated)];
    return c;
}

// The mean of the two face-to-face tortuosities, once both directions have a path.
inline std::optional<double> MeanOfDirections(const AxisResult& r) {
    if (!r.forward.profile.faceToFace || !r.reverse.profile.faceToFace) return std::nullopt;
    return (*r.forward.profile.faceToFace + *r.reverse.profile.faceToFace) / 2.0;
}

// Measures the axes (checked by AxesOf) on every slab of comm, with the same axes and
// settings: the maps from each face swept by all slabs at once through their seams (each
// slab's by the executor's threads), the profiles' sums handed from slab to slab in the
// raster order of the whole volume, the counts of the classes summed as integers; parts
// joined by 6 or 18 neighbours labelled across the seams (parts.hpp). The observer (the
// reporting process's; silent elsewhere) hears each axis start and end; with maps, every
// slab's sink gets its part of them. Refused Stopped when a stop ended a transform.
// Memory: beside the input, a map of doubles and two volumes of bytes (the seeds, the
// classes); with maps and a sample mask a second map of doubles.
// Cost per axis: two transforms swept until no distance changes (a third inside the
// sample mask for the maps), and a few passes over the volume.
// connectivity: the neighbours that join the parts for their classes (6, 18 or 26).
Checked<std::vector<AxisResult>> MeasureAlongAxes(
    const MeasureInput& slab, const std::vector<Axis>& axes, bool maps, const Steps& steps,
    Comm& comm, Executor& executor, const StopFlag* stop, MeasureObserver& observer,
    std::int32_t connectivity, const AxisMapsSink& sink);

}  // namespace tort
