// The two distance maps of one starting point, side by side: the geodesic map in the
// phase, and the reference map it is compared with (unobstructed, or geodesic inside the
// sample mask when there is one).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/console.hpp"
#include "common/refusal.hpp"
#include "common/stop_flag.hpp"
#include "distance/chamfer_sweeps.hpp"
#include "image/containers.hpp"

namespace tort {

struct PointMapInputs {
    const Volume<unsigned char>& phase;  // the geodesic map's domain
    const Volume<unsigned char>* mask;   // the reference map's domain; nullptr: none
    Seeds start;                         // the point's seed
    std::int32_t maxPairs;               // sweep pairs at most, per map
    const std::string& choice;           // the real weight set of both maps
    int threads;                         // 1, or more to run the maps side by side
    const StopFlag* stop = nullptr;      // once set, both maps end at a sweep's end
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

// Computes both maps into geodesic and reference. With two threads or more the
// geodesic map runs on the caller's thread and the reference map on a second one, the
// other threads sharing them half and half, and every thread whose map is done joins
// the other's remaining sweeps; with one thread, or when no second thread can be
// started, the geodesic map and then the reference one. Either way the maps are the
// same bytes. onReferenceStart (optional) is called on the caller's thread when the
// reference transform is under way: right after the second thread started, or after
// the geodesic map. An exception of either transform is rethrown once both are over.
// A refusal of the geodesic transform, else of the reference one, stands in place of
// the timings (both transforms are still run, unless a stop asked for ends the first);
// a stop is the refusal Refusal::Kind::Stopped, and the maps are then not valid.
Checked<PointMapTimings> ComputePointMaps(const PointMapInputs& in, Volume<double>& geodesic,
                                          Volume<double>& reference, const MsClock& clock,
                                          const std::function<void()>& onReferenceStart = {});

}  // namespace tort
