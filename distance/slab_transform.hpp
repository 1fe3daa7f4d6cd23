// A distance map split into slabs of rows, one per worker (a process, or a thread in the
// tests): each worker holds every plane's rows [y0, y1) of its slab and, around them, the
// rows of the slabs next to it that its steps reach (the halo). The sweeps run over
// every slab at once, as the band wavefront runs over the threads of one map: before a
// plane, a slab takes the rows the slab upstream (before it in the sweep's order of rows)
// has just swept in that plane; it hands its own first rows upstream as soon as they are
// final, takes the downstream slab's rows of the plane behind only before its own last
// rows, which are the only ones that reach them, and hands its last rows downstream at the
// plane's end. Slabs next to each other thus sweep side by side, a plane apart at most.
// At the end of every pair the slabs agree, by an integer reduction, whether any value
// was lowered. The workers never hold the whole map.
//
// Exactness: every row reads, in every sweep, the very values and records of the rows
// around it that it reads in the whole map's sweep (the halo rows of a plane are the
// owner's after this sweep; those of the planes behind too; the records of what each row
// lowered travel with it, so a row, a part of a row or a slab's plane is skipped only
// where nothing it reads was lowered, the argument of sweep_driver.hpp, and a plane is
// taken for quiet only once the rows of the plane behind are in), so each slab's rows, the pair
// count and whether the last pair still lowered a value are those of the whole map's transform, bit
// for bit, for any number of slabs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/refusal.hpp"
#include "common/seam_link.hpp"
#include "distance/distance_transform.hpp"
#include "distance/seeds.hpp"
#include "image/volume_view.hpp"

namespace tort {

// The rows of a slab's volumes (of H rows a plane): haloBefore rows of the slab before,
// then its own rows, then haloAfter rows of the slab after. A halo is empty at the ends
// of the map, and otherwise holds at least HaloRows(steps) rows.
struct SlabRows {
    std::int64_t haloBefore = 0;
    std::int64_t haloAfter = 0;
};

// The rows of another slab a slab's steps reach: the steps' reach.
std::int64_t HaloRows(const Steps& steps);

// The transform of DistanceTransform (Euclidean weights) over one slab, swept by this
// thread and the threads of options.executor (optional): seeds, domain
// and map are the slab's volumes, halo rows included (the domain's halo rows as the
// other slabs hold them). A single seed is a voxel of the slab's own rows, or -1 when
// the seed is in another slab. Fills the slab's own rows; its halo rows are left with
// their owners' values. Every slab of the map calls it with the same options; stop is
// seen at the end of a pair, by all slabs together. Refused as DistanceTransform, and
// SizeMismatch for a halo too thin for the steps or own rows fewer than the steps' reach
// (with a slab after or before), and StepsNeedEuclidean for weights other than Euclidean.
Checked<SweepOutcome> SlabDistanceTransform(const Seeds& seeds,
                                            VolumeView<const unsigned char> domain,
                                            VolumeView<double> map,
                                            const TransformOptions<double>& options,
                                            const SlabRows& rows, SeamLink& link);

}  // namespace tort
