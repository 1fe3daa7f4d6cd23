// Centres of mass of the foreground of a volume and of each labelled particle.
#pragma once

#include <cstdint>

#include "image/containers.hpp"

namespace tort {

// Centre of I's non-zero voxels in voxel coordinates, not rounded: the coordinates are
// summed in double in raster order, then divided by the count. (0, 0, 0) without
// foreground. One raster pass; always returns true.
bool CenterOfMass(const F3DTModel<unsigned char>& I, double& x, double& y, double& z);

// Re-sizes x, y, z to nbLabel; element k - 1 gets the centre of the voxels labelled k,
// summed as CenterOfMass does; (0, 0, 0) for a label without voxels. Labels outside
// 1..nbLabel are background. One raster pass; always returns true.
bool CenterOfMassCC(const F3DTModel<std::int32_t>& Label, const std::int32_t& nbLabel,
                    FDTModel<double>& x, FDTModel<double>& y, FDTModel<double>& z);

}  // namespace tort
