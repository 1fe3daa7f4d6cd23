// What a build of the sweep code is compiled for, as template parameters: the map's
// element, whether there is a domain, the reach of the steps, whether their weight classes
// merge, and the instruction set. Each choice is a constant of its build, so that no row
// asks for it at run time.
#pragma once

namespace tort::sweeps {

enum class Isa { kBaseline, kAvx2, kAvx512 };

template <class Element, bool kGeodesicMap, int kStepReach, bool kSymmetricWeights, Isa kTarget>
struct SweepConfig {
    using T = Element;
    // A domain: voxels outside it are never updated, and a long step is taken only where
    // the voxels it crosses are inside it.
    static constexpr bool kGeodesic = kGeodesicMap;
    static constexpr int kReach = kStepReach;  // 1, 2 or 3
    static constexpr bool kSymmetric = kSymmetricWeights;
    static constexpr Isa kIsa = kTarget;
    // The build holds a whole 64-byte block in one vector (the AVX-512 one): other builds
    // would split the blocks into narrower vectors and shuffle them slowly.
    static constexpr bool kWholeBlocks = kTarget == Isa::kAvx512;
    static constexpr bool kCrossing = kGeodesicMap && kStepReach > 1;
};

}  // namespace tort::sweeps
