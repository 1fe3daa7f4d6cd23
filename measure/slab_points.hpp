// The starting points of a volume split into slabs of rows, one per process: the same
// points, in the same order, as the whole volume's point source gives. Given coordinates
// are checked against the crop box every slab knows; points chosen in the phase are
// counted and ranked over the slabs in the whole volume's raster order (integer counts
// only), and the parts of the phase that touch a face are found across the seams
// (slab_parts.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/refusal.hpp"
#include "image/containers.hpp"
#include "measure/settings.hpp"
#include "measure/slab_comm.hpp"
#include "measure/slab_input.hpp"
#include "measure/starting_points.hpp"

namespace tort {

// Every slab calls it with the same settings and data; the points (with their inPhase
// flags) or the refusal are the same at every slab.
using SlabPointSource = std::function<Checked<StartingPoints>(const SlabInput&, SlabComm&)>;

// What a front door hands over besides its settings, at every slab.
struct SlabGivenPoints {
    // Coordinates x, y, z in the image as loaded, a row per point (3 wide), the same at
    // every slab.
    std::shared_ptr<const Image<std::int32_t>> coordinates;
    // The particle image, opened at each slab once the input is cropped (a refusal when
    // this slab cannot read it); set when settings.fromParticles.
    std::function<Checked<std::unique_ptr<SlabReader>>()> particles;
    // Told as each step of the particles begins.
    std::function<void(ParticleStep)> announce;
};

// The source PointSourceOf names: given coordinates, the particles of an image, random or
// grid points; empty for the axes alone.
SlabPointSource SlabPointSourceOf(const RunSettings& s, SlabGivenPoints given);

// Each point's inPhase, from the slab that holds its voxel.
void MarkInPhaseInSlabs(StartingPoints& points, const SlabInput& slab, SlabComm& comm);

// The points (1-based) inside the phase whose part touches no bounding face of the
// cropped volume, as Measure finds them.
std::vector<std::int32_t> IsolatedPointsInSlabs(const StartingPoints& points, const SlabInput& slab,
                                                SlabComm& comm);

// The slab's own rows of a volume that holds its halo rows as well.
Volume<unsigned char> OwnRows(const Volume<unsigned char>& v, const SlabInput& slab);

}  // namespace tort
