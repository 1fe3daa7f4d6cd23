/*
 * Adds up tortuosity per voxel over a run's points, a sum and a count side by side. The
 * constructor sizes and zeroes both maps; the adding methods then update them through std::visit,
 * which settles the count's element type once, outside the voxel loops.
 */
#include "measure/accumulator.hpp"

#include <algorithm>
#include <new>
#include <variant>

#include "common/out_of_memory.hpp"
#include "common/parts.hpp"
#include "tortuosity/voxel_tortuosity.hpp"

namespace tort {

MapAccumulator::MapAccumulator(std::int64_t W, std::int64_t H, std::int64_t Z, std::int64_t first,
                               std::int32_t points, Executor& executor)
    : first_(first) {
    try {
        Resize(sum_, W, H, Z);
        // The element type is chosen before the resize, since this assignment replaces the map:
        // 300 points exceed 255 and take 16-bit counts.
        count_ = CountMapFor(points);
        std::visit([&](auto& c) { Resize(c, W, H, Z); }, count_);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("the sum and count maps");
    }
    std::visit(
        [&](auto& count) {
            ForParts(executor, sum_.size(), [&](std::int64_t begin, std::int64_t end, int) {
                std::fill(sum_.data() + begin, sum_.data() + end, 0.0);
                std::fill(count.data() + begin, count.data() + end, 0);
            });
        },
        count_);
}

void MapAccumulator::AddMaps(const PointMaps& maps, Executor& executor) {
    std::visit(
        [&](auto& count) {
            ForParts(executor, sum_.size(), [&](std::int64_t begin, std::int64_t end, int) {
                AccumulateTortuosity(maps.geodesic->data(), maps.reference->data(), sum_.data(),
                                     count.data(), begin, end, maps.voxel);
            });
        },
        count_);
}

void MapAccumulator::AddPacked(const double* packed, const unsigned char* phase,
                               std::int64_t seed) {
    std::visit(
        [&](auto& count) {
            // The point's voxel as an index into this slab: with first_ at 1000, seed 1250 becomes
            // 250. A point of an earlier slab gives a negative index.
            AccumulatePacked(packed, phase, sum_.data(), count.data(), sum_.size(), seed - first_);
        },
        count_);
}

}  // namespace tort
