// The half-mask of a sweep at compile time, for steps of reach R (1, 2 or 3 voxels along
// an axis): the step offsets lexicographically before the voxel (dz < 0, or dz = 0 and
// dy < 0, or dz = dy = 0 and dx < 0), read in a forward sweep; a backward sweep reads
// their mirror images. Only dx = -1 lies in the voxel's own row (a step of 2 along x
// alone is two steps of 1), and the others reach R planes and R rows back.
//
// The half-mask is split into the core, the 3x3x3 offsets that cross no other voxel and
// which the row kernels take in the shape they always had, and the long steps (some
// |d| >= 2), each with the voxels it crosses.
//
// Weight classes: offsets whose steps have the same length to the bit, so that their
// smallest neighbour is taken before the one addition of the class's weight (rounded
// addition is monotone: min(a + w, b + w) == min(a, b) + w). Offsets with the same |dz|,
// |dy| and |dx| always are (the squares of s d and s (-d) are the same number); with
// kSymmetric, the order of the three does not matter either, which is so for cubic
// voxels whose lengths come out the same to the bit (checked when the weights are made).
#pragma once

#include <array>
#include <cstdint>

#include "distance/detail/step_geometry.hpp"
#include "distance/steps.hpp"

namespace tort::sweeps {

// Class ids are below this; the weights of a transform are a table of them.
constexpr int kClassIds = 64;

constexpr int ClassOf(const VoxelOffset& o, bool symmetric) {
    std::int32_t a = Abs(o.dz), b = Abs(o.dy), c = Abs(o.dx);
    if (symmetric) {
        // Largest first.
        if (a < b) {
            const std::int32_t s = a;
            a = b;
            b = s;
        }
        if (b < c) {
            const std::int32_t s = b;
            b = c;
            c = s;
        }
        if (a < b) {
            const std::int32_t s = a;
            a = b;
            b = s;
        }
    }
    return (a * 4 + b) * 4 + c;
}

constexpr bool BeforeInSweep(const VoxelOffset& o) {
    return o.dz < 0 || (o.dz == 0 && (o.dy < 0 || (o.dy == 0 && o.dx < 0)));
}

constexpr bool IsLong(const VoxelOffset& o) {
    return Abs(o.dz) > 1 || Abs(o.dy) > 1 || Abs(o.dx) > 1;
}

// The rows a row's update may look at, planes dz in [-R, 0] and rows dy in [-R, R] away
// (mirrored in a backward sweep): their distances where they come before in the sweep,
// and their domain for the voxels the steps cross.
template <int R>
constexpr int kRowSlots = (R + 1) * (2 * R + 1);

template <int R>
constexpr int RowSlot(std::int32_t dz, std::int32_t dy) {
    return (dz + R) * (2 * R + 1) + (dy + R);
}

template <int R>
constexpr int CountLongSteps() {
    int n = 0;
    for (std::int32_t dz = -R; dz <= 0; ++dz)
        for (std::int32_t dy = -R; dy <= R; ++dy)
            for (std::int32_t dx = -R; dx <= R; ++dx) {
                const VoxelOffset o{dz, dy, dx};
                if (IsStep(o, R) && BeforeInSweep(o) && IsLong(o)) ++n;
            }
    return n;
}

// A long step of the half-mask: its offset, weight class, row slot, and the voxels it
// crosses as indices into the cells of LongSteps.
struct LongStep {
    VoxelOffset offset;
    int weightClass = 0;
    int slot = 0;
    int crossedCount = 0;
    std::array<int, kMaxCrossed> crossed{};
    bool lastOfClass = false;  // the next step is of another class, or there is none
    int positionInClass = 0;   // from 0
    int classSize = 0;
};

template <int R, bool kSymmetric>
struct LongSteps {
    static constexpr int kCount = CountLongSteps<R>();

    // The steps in class order, and the distinct voxels they cross.
    struct Tables {
        std::array<LongStep, kCount> step{};
        int cellCount = 0;
        std::array<VoxelOffset, kCount * kMaxCrossed + 1> cell{};
    };

    static constexpr Tables Make() {
        Tables t;
        int n = 0;
        for (std::int32_t dz = -R; dz <= 0; ++dz)
            for (std::int32_t dy = -R; dy <= R; ++dy)
                for (std::int32_t dx = -R; dx <= R; ++dx) {
                    const VoxelOffset o{dz, dy, dx};
                    if (!IsStep(o, R) || !BeforeInSweep(o) || !IsLong(o)) continue;
                    LongStep s;
                    s.offset = o;
                    s.weightClass = ClassOf(o, kSymmetric);
                    s.slot = RowSlot<R>(dz, dy);
                    const CrossedVoxels c = Crossed(o);
                    s.crossedCount = c.count;
                    for (int k = 0; k < c.count; ++k) {
                        int cell = 0;
                        while (cell < t.cellCount && !(t.cell[cell] == c.voxel[k]))
                            ++cell;
                        if (cell == t.cellCount) t.cell[t.cellCount++] = c.voxel[k];
                        s.crossed[k] = cell;
                    }
                    // Inserted after the last step of a class not above its own.
                    int k = n++;
                    for (; k > 0 && t.step[k - 1].weightClass > s.weightClass; --k)
                        t.step[k] = t.step[k - 1];
                    t.step[k] = s;
                }
        for (int k = 0; k < n; ++k) {
            t.step[k].lastOfClass =
                k + 1 == n || t.step[k + 1].weightClass != t.step[k].weightClass;
            t.step[k].positionInClass =
                k > 0 && !t.step[k - 1].lastOfClass ? t.step[k - 1].positionInClass + 1 : 0;
        }
        for (int k = n - 1; k >= 0; --k)
            t.step[k].classSize =
                t.step[k].lastOfClass ? t.step[k].positionInClass + 1 : t.step[k + 1].classSize;
        return t;
    }

    static constexpr Tables kTables = Make();
};

}  // namespace tort::sweeps
