// The connected parts of the phase and the faces of the volume each one touches, with the
// neighbourhood of the distance maps (26 voxels, 8 in a single plane) unless told.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/labelling.hpp"
#include "image/axis.hpp"
#include "image/containers.hpp"
#include "image/crop_box.hpp"

namespace tort {

// Faces as bits: FirstFace(a) is the plane 0 of axis a, LastFace(a) its last plane.
inline std::uint8_t FirstFace(Axis a) {
    return static_cast<std::uint8_t>(1u << (2 * static_cast<int>(a)));
}
inline std::uint8_t LastFace(Axis a) {
    return static_cast<std::uint8_t>(2u << (2 * static_cast<int>(a)));
}

struct PhaseParts {
    Volume<std::int32_t> labels;      // 0 outside the phase, parts numbered 1..count
    std::vector<std::uint8_t> faces;  // per part (index 0 unused): the faces it touches
};

// Labels the non-zero voxels of phase (LabelParticles) and finds the faces of each part.
// Cost: the labelling, then one pass over the six faces.
PhaseParts FindPhaseParts(const Volume<unsigned char>& phase,
                          Neighbourhood neighbours = Neighbourhood::Corners);

// The phase (non-zero voxels) without its parts that touch none of the faces (FirstFace /
// LastFace bits; enclosed pores, whose pairs stay inside them): 255 in the parts that
// touch one, 0 elsewhere.
Volume<unsigned char> PartsTouchingFaces(const Volume<unsigned char>& phase, std::uint8_t faces);

// The faces a part of the phase cropped to box (of an image of W x H x Z) must touch to be
// open: those of the box that lie on the image's own faces (a pore that reaches only the
// box of the phase is closed in the image), or every face of the box when none does (a
// sample wholly inside the image, its pore space closed all round: its extremes stand for
// its faces). A single plane has no faces across it.
std::uint8_t OpenFaces(const CropBox& box, std::int64_t W, std::int64_t H, std::int64_t Z);

// The faces that bound the volume: those of the axes with more than one plane (a 2D
// image has no z faces, every part lying on both).
std::uint8_t BoundingFaces(std::int64_t W, std::int64_t H, std::int64_t Z);

}  // namespace tort
