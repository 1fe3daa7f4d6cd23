// The sum and count maps of a run: each voxel's tortuosity summed over the points that
// reached it, in point order. One process holds the whole volume; processes that share
// a run hold a slab of rows each and add packed maps (accumulator of a slab).
#pragma once

#include <cstdint>

#include "common/executor.hpp"
#include "image/containers.hpp"
#include "measure/count_map.hpp"
#include "measure/point_result.hpp"

namespace tort {

class MapAccumulator {
  public:
    // Maps of W x H x Z voxels, the voxels from first on of the whole volume (a slab is
    // W x rows x 1), for a run of points; all zero. The executor's threads share the first
    // touch of the maps. OutOfMemory names the maps when they do not fit.
    MapAccumulator(std::int64_t W, std::int64_t H, std::int64_t Z, std::int64_t first,
                   std::int32_t points, Executor& executor);

    // Adds the point's tortuosity from its whole maps (the accumulator holds the whole
    // volume), shared by the executor's threads.
    void AddMaps(const PointMaps& maps, Executor& executor);
    // Adds a point's tortuosity packed over the phase voxels of this slab (PackTortuosity);
    // phase: the slab's phase voxels, seed: the point's voxel in the whole volume.
    void AddPacked(const double* packed, const unsigned char* phase, std::int64_t seed);

    std::int64_t First() const { return first_; }
    std::int64_t Voxels() const { return sum_.size(); }
    const Volume<double>& Sum() const { return sum_; }
    const CountMap& Count() const { return count_; }

    // The maps, for the mean map.
    Volume<double> TakeSum() && { return std::move(sum_); }
    CountMap TakeCount() && { return std::move(count_); }

  private:
    std::int64_t first_;
    Volume<double> sum_;
    CountMap count_;
};

}  // namespace tort
