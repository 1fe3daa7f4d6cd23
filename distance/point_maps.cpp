#include "distance/point_maps.hpp"

#include <exception>
#include <system_error>
#include <thread>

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

Checked<PointMapTimings> ComputePointMaps(const PointMapInputs& in, F3DTModel<double>& geodesic,
                                          F3DTModel<double>& reference, const MsClock& clock,
                                          const std::function<void()>& onReferenceStart) {
    JoinPoint helpGeodesic, helpReference;
    const bool two = in.threads >= 2;
    auto runGeodesic = [&] {
        return Timed(clock, [&] {
            return GeodesicDistanceRaster(in.phase, in.start, geodesic, in.nbIt, in.choice, 1,
                                          two ? &helpGeodesic : nullptr);
        });
    };
    auto runReference = [&] {
        return Timed(clock, [&] {
            JoinPoint* help = two ? &helpReference : nullptr;
            return in.mask != nullptr
                       ? GeodesicDistanceRaster(*in.mask, in.start, reference, in.nbIt, in.choice,
                                                1, help)
                       : DistanceRaster(in.start, reference, in.nbIt, in.choice, 1, help);
        });
    };
    auto referenceStarts = [&] {
        if (onReferenceStart) onReferenceStart();
    };

    TimedRun geo, ref;
    std::thread side;
    std::exception_ptr sideFailure;
    if (two) {
        try {
            side = std::thread([&] {
                try {
                    ref = runReference();
                } catch (...) {
                    sideFailure = std::current_exception();
                }
                helpReference.Close();
                helpGeodesic.Help();
            });
        } catch (const std::system_error&) {
            // No room for a second thread: the same work, one transform after the other.
        }
    }
    if (side.joinable()) {
        std::exception_ptr failure;
        try {
            referenceStarts();
            geo = runGeodesic();
        } catch (...) {
            failure = std::current_exception();
        }
        // The side thread may still wait to help the geodesic map: tell it there is none
        // left, and help the reference map until it is done.
        helpGeodesic.Close();
        helpReference.Help();
        side.join();
        if (failure) std::rethrow_exception(failure);
        if (sideFailure) std::rethrow_exception(sideFailure);
    } else {
        geo = runGeodesic();
        referenceStarts();
        ref = runReference();
    }
    if (geo.refusal) return *geo.refusal;
    if (ref.refusal) return *ref.refusal;
    return PointMapTimings{geo.timed, ref.timed};
}

}  // namespace tort
