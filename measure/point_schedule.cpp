/*
 * Cuts the rows of the cropped volume into one contiguous slab per process and counts the phase
 * voxels of each, which gives the lengths and offsets of packed data.
 */
#include "measure/point_schedule.hpp"

#include "measure/input.hpp"

namespace tort {

Slabs::Slabs(const MeasureInput& input, int processes)
    : W(input.box.W),
      first(static_cast<std::size_t>(processes) + 1),
      phase(static_cast<std::size_t>(processes)),
      phaseBefore(static_cast<std::size_t>(processes)) {
    const std::int64_t rows = std::int64_t{input.box.H} * input.box.Z;
    // Multiplying before dividing spreads the remainder: 10 rows over 3 processes give the bounds
    // 0, 3, 6 and 10.
    for (int r = 0; r <= processes; ++r)
        first[static_cast<std::size_t>(r)] = rows * r / processes;
    const unsigned char* p = input.phase.data();
    std::int64_t before = 0;
    for (int r = 0; r < processes; ++r) {
        std::int64_t n = 0;
        for (std::int64_t w = Begin(r), end = Begin(r + 1); w < end; ++w)
            n += p[w] != 0 ? 1 : 0;
        phase[static_cast<std::size_t>(r)] = n;
        phaseBefore[static_cast<std::size_t>(r)] = before;
        before += n;
    }
}

}  // namespace tort
