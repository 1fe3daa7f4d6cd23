// Connected-component labelling of a two-level volume.
#pragma once

#include <cstdint>

#include "image/containers.hpp"

namespace tort {

// The voxels that join a voxel's part: those sharing a face (6; 4 in a single plane), a
// face or an edge (18; 8 in a plane), or any of them (26; 8 in a plane).
enum class Neighbourhood { Faces = 6, Edges = 18, Corners = 26 };

// Re-sizes labels to phase and numbers the connected components (26 neighbours, 8 when
// Z = 1, unless told otherwise) of the phase's non-zero voxels 1..N, in raster order of
// each component's first voxel; background is 0. Returns N.
// Cost: two raster passes plus one over the provisional labels; memory is labels and one
// 32-bit entry per provisional label (at most one per voxel). There is no recursion and
// no queue, so a huge particle costs no more than a small one.
// Precondition: the voxel count fits in 32 bits (true of any image accepted by CheckSize).
std::int32_t LabelParticles(const Volume<unsigned char>& phase, Volume<std::int32_t>& labels,
                            Neighbourhood neighbours = Neighbourhood::Corners);

}  // namespace tort
