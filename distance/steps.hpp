// The steps a distance is measured in: straight moves from a voxel's centre to another's
// of up to 1, 2 or 3 voxels along each axis, as long as a ruler laid between the two
// centres, in voxels that may be longer along one axis than another.
//
// The steps of a neighbourhood n = 2r + 1 are the offsets (dz, dy, dx) other than 0 with
// every |d| <= r whose components have no common divisor above 1 (26, 98 and 290 of
// them: a longer move along the same line is a chain of shorter steps). A step's length
// is sqrt((sizeZ dz)^2 + (sizeY dy)^2 + (sizeX dx)^2) in double precision, taken in that
// order, so that the default steps are 1, sqrt 2 and sqrt 3 to the bit.
//
// Voxels are unit cubes centred on whole coordinates. Through a domain, a step from q to
// p is taken only when p lies in the domain and so does every voxel whose interior the
// segment between the centres crosses (a segment that only touches an edge or a corner
// of a voxel does not cross it); q itself need not, as a seed outside the domain still
// starts paths. The steps of the 3x3x3 neighbourhood cross no other voxel.
//
// A ball of radius R in place of the cube: every such offset whose length is at most R
// voxel sizes, the size being the edge of a cube of a voxel's volume (the cube root of
// sizeX sizeY sizeZ), so that the ball holds about as many steps whatever the voxels'
// shape and reaches further along the thin axes (8 voxels along x and y at 1 x 1 x 1,
// 11 along x and y and 3 along z at 1 x 1 x 3). A radius of 8 brings a porous medium's
// face-to-face tortuosity within about 0.2 % of the limit of ever larger steps in cubes,
// 0.5 % in voxels three times as deep; ball_transform.hpp says how its maps are made.
// Whether a step lies within the ball is decided without a root, its squared length
// cubed against R^6 (sizeX sizeY sizeZ)^2 in units of the smallest size, so that every
// system takes the same steps.
#pragma once

#include <cstdint>
#include <vector>

#include "common/refusal.hpp"

namespace tort {

struct Steps {
    std::int32_t neighbourhood = 3;                // 3, 5 or 7
    double sizeX = 1.0, sizeY = 1.0, sizeZ = 1.0;  // a voxel's size along each axis
    std::int32_t ball = 0;  // 0: the neighbourhood's cube; else the radius of a ball, 2 to 16

    bool operator==(const Steps&) const = default;

    // A neighbourhood of 3, 5 or 7, a ball of 0 or 2 to 16, and sizes finite and above 0.
    bool Valid() const;
    // The 3x3x3 steps of cubic voxels of size 1, the only steps of the integer weights.
    bool IsDefault() const { return *this == Steps{}; }
    bool IsBall() const { return ball != 0; }
    // The longest step along any axis, in voxels: 1, 2 or 3 for a cube.
    std::int32_t Reach() const;
    // The longest step along each axis, in voxels.
    std::int32_t ReachX() const;
    std::int32_t ReachY() const;
    std::int32_t ReachZ() const;
};

constexpr std::int32_t kLargestBall = 16;

// InvalidSteps naming what is wrong ("neighbourhood 4", "sizeY -1"), or nothing.
MaybeRefusal StepsRefused(const Steps& steps);

struct VoxelOffset {
    std::int32_t dz = 0, dy = 0, dx = 0;

    bool operator==(const VoxelOffset&) const = default;
};

struct Step {
    VoxelOffset offset;                // from the voxel the step leaves
    double length = 0.0;               // see above
    std::vector<VoxelOffset> crossed;  // the other voxels it crosses, in the order met
};

// A step's length; steps must be valid.
double StepLength(const Steps& steps, const VoxelOffset& offset);

// Whether an offset of valid ball steps lies within the ball.
bool WithinBall(const Steps& steps, const VoxelOffset& offset);

// Every step of valid steps, dx slowest, then dy, then dz, each from -r up to r (for a
// ball, the reach along each axis).
std::vector<Step> StepList(const Steps& steps);

}  // namespace tort
