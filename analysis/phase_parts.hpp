// The connected parts of the marked voxels of a volume (26 neighbours, 8 in a single plane,
// unless told, as LabelParticles joins them) and the faces each touches, over a volume
// split into slabs of rows, one per process (one process: the whole volume). Each slab
// labels its own rows, and the parts are joined across the seams in one pass down the
// slabs and one back up. Going down, a slab takes from the slab before it the parts of
// the slabs before that reach its first row (each with its summary over all of them),
// joins them with its own labels through the neighbours across the seam, and hands on
// the joined parts that reach its last row; a part that does not reach it is whole, since
// a part crosses into the next slab only from its last row. Going up, each slab learns
// the whole summary of every part it handed on and passes those of the parts it took
// back. Only integer sums, extremes and bits are formed, so every summary is the whole
// volume's, whatever the split.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "analysis/labelling.hpp"
#include "common/comm.hpp"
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

// A part of the whole volume. Its first voxel (in raster order of the whole volume)
// names it: parts numbered by their first voxels are numbered as LabelParticles numbers
// them.
struct PartSummary {
    std::uint8_t faces = 0;  // FirstFace / LastFace bits of the volume's faces it touches
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t voxels = 0;
    std::int64_t sumX = 0, sumY = 0, sumZ = 0;  // of its voxels' coordinates
    double max = 0.0;                           // of the values asked for (0 at least)
};

struct PhaseParts {
    Volume<std::int32_t> labels;       // the slab's own rows: 0 unmarked, else 1..local parts
    std::vector<PartSummary> partOf;   // local label l at l - 1: the whole part it belongs to
    std::vector<PartSummary> endHere;  // the parts whose last slab is this one
};

// Every slab calls it with its own rows of the marked volume (non-zero: marked; W x rows x
// Z, the first of them row firstRow of a volume of H rows). values (optional): the same
// rows of a map whose largest value over each part is summarised. Each part of the whole
// volume is in exactly one slab's endHere. Messages: one each way across each seam, a
// part index per voxel of a row of every plane and the parts' summaries.
// neighbours: 6, 18 or 26, the voxels that join a part as LabelParticles's neighbourhoods
// (4, 8 or 8 in a single plane).
PhaseParts FindPhaseParts(const Volume<unsigned char>& own, std::int64_t firstRow, std::int64_t H,
                          const Volume<double>* values, Comm& comm, std::int32_t neighbours = 26);

// Summaries as bytes, to move between slabs.
std::vector<std::byte> PackParts(const std::vector<PartSummary>& parts);
std::vector<PartSummary> UnpackParts(const std::vector<std::byte>& bytes);

// The parts of the whole volume: the slabs' endHere counted.
std::int64_t CountParts(const PhaseParts& parts, Comm& comm);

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
