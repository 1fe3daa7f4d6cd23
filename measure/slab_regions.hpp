// The regions of a map split into slabs of rows, one per process (see regions.hpp): the
// same numbers as FindRegions gives for the whole map. Plane sums and cluster sums go
// round the slabs in the whole map's raster order; the percentile is selected by integer
// counts of the values' bits; the clusters are the slabs' parts joined across the seams
// (slab_parts.hpp).
#pragma once

#include <cstdint>

#include "image/containers.hpp"
#include "measure/regions.hpp"
#include "measure/slab_comm.hpp"

namespace tort {

// Every slab calls it with its own rows of the map (W x rows x Z, the first of them row
// firstRow of a map of H rows); every slab returns the whole map's regions.
Regions FindRegionsInSlabs(const Volume<double>& own, std::int64_t firstRow, std::int64_t H,
                           std::int32_t percentile, SlabComm& comm,
                           std::int32_t listed = kListedClusters);

// The k-th smallest (1-based) of the values other than 0 over every slab's `own`, chosen
// by counting the values' bits from the highest down (integer sums over the slabs); the
// slabs together hold at least k of them.
double KthValueInSlabs(const Volume<double>& own, std::int64_t k, SlabComm& comm);

}  // namespace tort
