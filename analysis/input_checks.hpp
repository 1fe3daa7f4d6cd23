// Acceptance of the input images: grey levels and size.
//
// Accepted images are rewritten to the two-level form every later stage relies on:
// 0 background, 255 phase. A refusal is returned and leaves every argument as it was.
#pragma once

#include <cstdint>

#include "common/refusal.hpp"
#include "image/containers.hpp"
#include "image/volume_view.hpp"

namespace tort {

// Main image. Two grey levels: every non-zero voxel becomes 255, and mask a single 0
// voxel. Three or four levels (phase inside a sample): 0 is outside, 255 the other
// phase, any other value the phase; image becomes 255 on the phase only, mask 255 on the
// whole sample. One pass to find the levels, one to rewrite; the mask is allocated
// before anything is changed, so running out of memory changes nothing either.
// Returns whether the image has a sample mask. Refused: no voxel data, one level, more
// than four levels.
Checked<bool> CheckGreyLevels(Volume<unsigned char>& image, Volume<unsigned char>& mask);

// Particles image: only two grey levels are accepted; every non-zero voxel becomes 255.
MaybeRefusal CheckGreyLevels(Volume<unsigned char>& image);

// Particle image given where it lies: refused as the form above refuses; nothing is
// rewritten (the caller reads every non-zero voxel as a particle voxel).
MaybeRefusal CheckTwoLevels(VolumeView<const unsigned char> image);

// Refuses a zero dimension, or more than 1000^3 voxels. The count is exact: a product
// beyond 64 bits counts as too big rather than wrapping.
inline MaybeRefusal CheckSize(std::int64_t W, std::int64_t H, std::int64_t Z) {
    if (W == 0 || H == 0 || Z == 0) return Refusal{Refusal::Kind::ZeroDimension, {}};
    constexpr std::int64_t kMaxVoxels = 1000LL * 1000LL * 1000LL;
    std::int64_t count = 0;
    if (__builtin_mul_overflow(W * H, Z, &count) || count > kMaxVoxels)
        return Refusal{Refusal::Kind::TooBig, {}};
    return std::nullopt;
}

// Reads the dimensions only.
template <class T>
MaybeRefusal CheckSize(const Volume<T>& image) {
    return CheckSize(image.GetW(), image.GetH(), image.GetZ());
}

}  // namespace tort
