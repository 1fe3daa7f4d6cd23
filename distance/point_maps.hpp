// The two distance maps of one starting point, side by side: the geodesic map in the
// phase, and the reference map it is compared with (unobstructed, or geodesic inside the
// sample mask when there is one).
#pragma once

#include <cstdint>
#include <functional>

#include "common/clock.hpp"
#include "common/executor.hpp"
#include "common/refusal.hpp"
#include "common/stop_flag.hpp"
#include "distance/seeds.hpp"
#include "distance/slab_transform.hpp"
#include "distance/steps.hpp"
#include "distance/weight_sets.hpp"
#include "image/volume_view.hpp"

namespace tort {

struct PointMapInputs {
    VolumeView<const unsigned char> phase;  // the geodesic map's domain
    VolumeView<const unsigned char> mask;   // the reference map's domain; empty: none
    Seeds start;                            // the point's seed
    std::int32_t maxPairs;                  // sweep pairs at most, per map
    RealWeights weights;                    // of both maps
    const StopFlag* stop = nullptr;         // once set, both maps end at a sweep's end
    Steps steps{};                          // of both maps; the default's alone with
                                            // EuclideanApprox
    // A slab of maps split among workers (slab_transform.hpp): its rows and the link to
    // the slabs next to it (Euclidean weights); the single seed may then be -1, another
    // slab's. A slab without neighbours is the whole map.
    const SlabRows* slab = nullptr;
    SeamLink* link = nullptr;
};

// One map's transform: sweep pairs done, whether the last still lowered a value, and
// its own wall time in seconds (whole milliseconds of the clock / 1000.0).
struct TimedSweeps {
    std::int32_t pairs = 0;
    bool stillChanging = false;
    double seconds = 0.0;
};

struct PointMapTimings {
    TimedSweeps geodesic;
    TimedSweeps reference;
};

// Computes both maps into geodesic and reference (of the phase's size). With two threads
// or more in the executor the geodesic map runs on the caller's thread and the reference
// map on another, the other threads sharing them half and half, and every thread whose
// map is done joins the other's remaining sweeps; with one thread, or a slab with
// neighbours (swept with them through the seam, by every thread of the executor), the
// geodesic map and then the reference one. Either way the maps are the same bytes. onReferenceStart
// (optional) is called on the caller's thread when the reference transform is under way
// or about to start. An exception of either transform is rethrown once both are over.
// Refused (the maps then hold nothing valid): InvalidSteps and StepsNeedEuclidean as
// DistanceTransform refuses the steps; SizeMismatch when a map, the mask or the seed does
// not fit the phase; Stopped when a stop ended them.
Checked<PointMapTimings> ComputePointMaps(const PointMapInputs& in, VolumeView<double> geodesic,
                                          VolumeView<double> reference, Executor& executor,
                                          const MsClock& clock,
                                          const std::function<void()>& onReferenceStart = {});

}  // namespace tort
