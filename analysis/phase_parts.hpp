// The connected parts of the phase and the faces of the volume each one touches, with the
// neighbourhood of the distance maps (26 voxels, 8 in a single plane): which parts
// connect the two faces of an axis, which end blind, and which touch neither face.
#pragma once

#include <cstdint>
#include <vector>

#include "image/axis.hpp"
#include "image/containers.hpp"
#include "image/volume_view.hpp"

namespace tort {

// Faces as bits: FirstFace(a) is the plane 0 of axis a, LastFace(a) its last plane.
inline std::uint8_t FirstFace(Axis a) {
    return static_cast<std::uint8_t>(1u << (2 * static_cast<int>(a)));
}
inline std::uint8_t LastFace(Axis a) {
    return static_cast<std::uint8_t>(2u << (2 * static_cast<int>(a)));
}

struct PhaseParts {
    Volume<std::int32_t> labels;       // 0 outside the phase, parts numbered 1..count
    std::vector<std::uint8_t> faces;   // per part (index 0 unused): the faces it touches
    std::vector<std::int64_t> voxels;  // per part: its voxels
};

// Labels the non-zero voxels of phase (LabelParticles) and finds each part's faces and size.
// Cost: the labelling, then one pass over the labels and one over the six faces.
PhaseParts FindPhaseParts(const Volume<unsigned char>& phase);

// What a part is along an axis, from the faces it touches. The codes are those of the
// map of classes (0: outside the phase).
enum class PartClass : std::uint8_t {
    Through = 1,          // touches both faces
    BlindFromInlet = 2,   // touches the first plane only
    BlindFromOutlet = 3,  // touches the last plane only
    Isolated = 4,         // touches neither
};

PartClass ClassAlong(std::uint8_t faces, Axis axis);

// Phase voxels of each class along an axis.
struct PartCounts {
    std::int64_t through = 0, blindFromInlet = 0, blindFromOutlet = 0, isolated = 0;
    std::int64_t Phase() const { return through + blindFromInlet + blindFromOutlet + isolated; }
};

PartCounts CountAlong(const PhaseParts& parts, Axis axis);

// The class of every voxel along the axis into out (of the labels' size): 0 outside the
// phase, else the PartClass code.
void ClassMapAlong(const PhaseParts& parts, Axis axis, VolumeView<std::uint8_t> out);

// The faces that bound the volume: those of the axes with more than one plane (a 2D
// image has no z faces, every part lying on both).
std::uint8_t BoundingFaces(std::int64_t W, std::int64_t H, std::int64_t Z);

}  // namespace tort
