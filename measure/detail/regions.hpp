// The regions of a map split into slabs of rows (see regions.hpp): the same numbers for
// any split. Plane sums and cluster sums go round the slabs in the whole map's raster
// order; the percentile is selected by integer counts of the values' bits; the clusters
// are the slabs' parts joined across the seams (parts.hpp).
#pragma once

#include <cstdint>

#include "common/comm.hpp"
#include "image/containers.hpp"
#include "measure/regions.hpp"

namespace tort {

// The regions of a map whose 0 marks a voxel without a value (outside the phase, or not
// reached). percentile: 1 to 99; the threshold is the smallest value that at least that
// share of the values do not exceed, and a cluster joins the voxels strictly above it
// (26 neighbours, 8 in a single plane). A map without a value gives empty regions.
// Every slab calls it with its own rows of the map (W x rows x Z, the first of them row
// firstRow of a map of H rows); every slab returns the whole map's regions.
Regions FindRegions(const Volume<double>& own, std::int64_t firstRow, std::int64_t H,
                    std::int32_t percentile, Comm& comm, std::int32_t listed = kListedClusters);

// The k-th smallest (1-based) of the values other than 0 over every slab's `own`, chosen
// by counting the values' bits from the highest down (integer sums over the slabs); the
// slabs together hold at least k of them.
double KthValue(const Volume<double>& own, std::int64_t k, Comm& comm);

}  // namespace tort
