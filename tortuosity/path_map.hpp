// The geodesic path from a voxel down a distance map.
#pragma once

#include <cstdint>

#include "image/containers.hpp"

namespace tort {

// Walks from startPoint to the lowest neighbour in the phase M (first of equal lowest
// in dx, dy, dz order), while it is strictly lower, marking each voxel 255 in Path
// (re-sized to Map3D). Each step costs 27 look-ups; the walk ends at the first voxel
// without a strictly lower phase neighbour. startPoint must index Map3D, and M must
// have Map3D's dimensions.
void PathMap(Volume<unsigned char>& Path, const Volume<double>& Map3D,
             const Volume<unsigned char>& M, const std::int32_t& startPoint);

// The same walk, marking the voxels through a callback instead of a path volume; the
// run uses it to draw many paths into one volume without a volume per path.
template <class Mark>
void WalkDown(const Volume<double>& Map3D, const Volume<unsigned char>& M, std::int32_t startPoint,
              Mark&& mark);

}  // namespace tort

#include "tortuosity/detail/path_map_walk.hpp"
