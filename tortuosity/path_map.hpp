// The geodesic path from a voxel down a distance map.
#pragma once

#include <cstdint>
#include <vector>

#include "distance/steps.hpp"
#include "image/containers.hpp"

namespace tort {

// Walks from startPoint through the steps (those allowed in the phase M: the voxel
// reached and every voxel the step crosses in M, see steps.hpp) to the one reaching the
// lowest value (the first of equal lowest in the order of StepList: dx slowest, then dy,
// then dz), while it is strictly lower, marking 255 in Path (re-sized to Map3D) each
// voxel reached and each voxel a step crosses, so that the path is a line of voxels
// that touch. Each step costs a look-up per step of the neighbourhood (26 for the
// default steps); the walk ends at the first voxel without a strictly lower allowed
// neighbour. startPoint must index Map3D, M must have Map3D's dimensions, and the steps
// must be valid.
void PathMap(Volume<unsigned char>& Path, const Volume<double>& Map3D,
             const Volume<unsigned char>& M, const std::int32_t& startPoint,
             const Steps& steps = {});

// The same walk, marking the voxels in the order walked through a callback instead of
// a path volume; the run uses it to draw many paths into one volume without a volume
// per path.
template <class Mark>
void WalkDown(const Volume<double>& Map3D, const Volume<unsigned char>& M, std::int64_t startPoint,
              const Steps& steps, Mark&& mark);
// One step of that walk from voxel (x, y, z) of a W x H x Z volume, for a walk over a
// volume held in parts: the step whose voxels all lie in the domain (inDomain(x, y, z))
// and that reaches the value (valueAt(x, y, z)) lowest and strictly below the voxel's own,
// the first of equals in the list's order; null where the walk ends.
template <class ValueAt, class InDomain>
const Step* StepDown(const std::vector<Step>& list, std::int64_t x, std::int64_t y, std::int64_t z,
                     std::int64_t W, std::int64_t H, std::int64_t Z, ValueAt&& valueAt,
                     InDomain&& inDomain);

// In the default steps.
template <class Mark>
void WalkDown(const Volume<double>& Map3D, const Volume<unsigned char>& M, std::int64_t startPoint,
              Mark&& mark);

}  // namespace tort

#include "tortuosity/detail/path_map_walk.hpp"
