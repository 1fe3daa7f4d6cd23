#include "distance/point_maps.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "distance/distance_transform.hpp"
#include "distance/join_point.hpp"

namespace tort {

namespace {

// One transform's timing, or the refusal that stands in its place.
struct TimedRun {
    TimedSweeps timed;
    MaybeRefusal refusal;
};

template <class Transform>
TimedRun Timed(const MsClock& clock, Transform&& transform) {
    const int t0 = clock.ElapsedMs();
    const Checked<SweepOutcome> outcome = transform();
    TimedRun run;
    if (outcome) {
        run.timed.pairs = outcome->pairs;
        run.timed.stillChanging = outcome->stillChanging;
    } else {
        run.refusal = outcome.refusal();
    }
    run.timed.seconds = (clock.ElapsedMs() - t0) / 1000.0;
    return run;
}

}  // namespace

Checked<PointMapTimings> ComputePointMaps(const PointMapInputs& in, Volume<double>& geodesic,
                                          Volume<double>& reference, const MsClock& clock,
                                          const std::function<void()>& onReferenceStart) {
    const int threads = std::max(in.threads, 1);
    // Every other thread may end up in either transform.
    JoinPoint helpGeodesic(threads - 1), helpReference(threads - 1);
    const bool shared = threads >= 2;
    auto runGeodesic = [&] {
        return Timed(clock, [&] {
            return GeodesicDistanceRaster(in.phase, in.start, geodesic, in.maxPairs, in.choice, 1,
                                          shared ? &helpGeodesic : nullptr, in.stop);
        });
    };
    auto runReference = [&] {
        return Timed(clock, [&] {
            JoinPoint* help = shared ? &helpReference : nullptr;
            return in.mask != nullptr
                       ? GeodesicDistanceRaster(*in.mask, in.start, reference, in.maxPairs,
                                                in.choice, 1, help, in.stop)
                       : DistanceRaster(in.start, reference, in.maxPairs, in.choice, 1, help,
                                        in.stop);
        });
    };
    auto referenceStarts = [&] {
        if (onReferenceStart) onReferenceStart();
    };

    TimedRun geo, ref;
    if (!shared) {
        geo = runGeodesic();
        if (geo.refusal && geo.refusal->kind == Refusal::Kind::Stopped) return *geo.refusal;
        referenceStarts();
        ref = runReference();
    } else {
        // The geodesic map on the caller's thread with the first half of the others as
        // helpers, the reference map on the next thread with the rest; each thread then
        // helps the other map until it is done.
        const int forGeodesic = (threads + 1) / 2;
        std::exception_ptr sideFailure;
        auto side = [&](int t) {
            if (t < forGeodesic) {
                helpGeodesic.Help();
                helpReference.Help();
            } else if (t == forGeodesic) {
                try {
                    ref = runReference();
                } catch (...) {
                    sideFailure = std::current_exception();
                }
                helpReference.Close();
                helpGeodesic.Help();
            } else {
                helpReference.Help();
                helpGeodesic.Help();
            }
        };
        std::vector<std::jthread> others;
        bool referenceStarted = true;
        for (int t = 1; t < threads; ++t) {
            try {
                others.emplace_back(side, t);
            } catch (const std::system_error&) {
                // No room for this thread: the reference map runs here after the
                // geodesic one if its thread is missing; a helper is only missed.
                if (t <= forGeodesic) referenceStarted = false;
                break;
            }
        }
        if (!referenceStarted) helpReference.Close();  // none will come to it

        std::exception_ptr failure;
        try {
            if (referenceStarted) referenceStarts();
            geo = runGeodesic();
        } catch (...) {
            failure = std::current_exception();
        }
        // Threads waiting to help the geodesic map are told there is none left; this
        // one helps the reference map until it is done.
        helpGeodesic.Close();
        if (referenceStarted) {
            helpReference.Help();
        } else if (!failure) {
            try {
                referenceStarts();
                ref = runReference();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        others.clear();  // joins them
        if (failure) std::rethrow_exception(failure);
        if (sideFailure) std::rethrow_exception(sideFailure);
    }
    if (geo.refusal) return *geo.refusal;
    if (ref.refusal) return *ref.refusal;
    return PointMapTimings{geo.timed, ref.timed};
}

}  // namespace tort
