/*
 * Computes two distance maps from the same start, geodesic through the phase and reference through
 * the mask, and times each. ComputePointMaps picks one of three routes: a slab with neighbours, a
 * ball search, or chamfer sweeps. The first two do the maps one after the other. The sweeps do so
 * on a single thread, but with two or more they run both maps at once, and join points let threads
 * move from one map to the other. A stop in either map refuses the whole result.
 */
#include "distance/point_maps.hpp"

#include <exception>
#include <string>

#include "distance/detail/ball_transform.hpp"
#include "distance/detail/chamfer_sweeps.hpp"
#include "distance/detail/join_point.hpp"

namespace tort {

namespace {

template <class Transform>
TimedSweeps Timed(const MsClock& clock, Transform&& transform) {
    const int t0 = clock.ElapsedMs();
    const SweepOutcome outcome = transform();
    TimedSweeps timed;
    timed.pairs = outcome.pairs;
    timed.stillChanging = outcome.stillChanging;
    // Dividing by 1000.0 keeps the fraction: 1500 ms gives 1.5 s, where an integer division would
    // give 1.
    timed.seconds = (clock.ElapsedMs() - t0) / 1000.0;
    return timed;
}

// The phase sets the shape that the start and both maps must have. The mask may be empty, and the
// reference then runs through the whole volume.
bool Fits(const PointMapInputs& in, VolumeView<double> geodesic, VolumeView<double> reference) {
    return in.start.Valid() && in.start.Fit(in.phase) && geodesic.SameShape(in.phase) &&
           reference.SameShape(in.phase) && (in.mask.empty() || in.mask.SameShape(in.phase));
}

// A slab with no halo on either side is treated like a whole volume and takes the ordinary routes.
bool HasNeighbours(const PointMapInputs& in) {
    return in.slab != nullptr && in.link != nullptr &&
           (in.slab->haloBefore > 0 || in.slab->haloAfter > 0);
}

// Both maps of a slab with neighbours, one after the other, each swept with them.
Checked<PointMapTimings> SlabPointMaps(const PointMapInputs& in, VolumeView<double> geodesic,
                                       VolumeView<double> reference, Executor& executor,
                                       const MsClock& clock,
                                       const std::function<void()>& onReferenceStart) {
    TransformOptions<double> options{in.weights, in.maxPairs, &executor, in.stop};
    // Set by name because code stands between stop and steps in TransformOptions; the list above
    // leaves code at its default.
    options.steps = in.steps;
    const auto sweep = [&](VolumeView<const unsigned char> domain,
                           VolumeView<double> map) -> Checked<TimedSweeps> {
        const int t0 = clock.ElapsedMs();
        const Checked<SweepOutcome> o =
            SlabDistanceTransform(in.start, domain, map, options, *in.slab, *in.link);
        if (!o) return o.refusal();
        return TimedSweeps{o->pairs, o->stillChanging, (clock.ElapsedMs() - t0) / 1000.0};
    };
    PointMapTimings t;
    // A refusal here returns before the callback and the reference sweep, so onReferenceStart is
    // never called for a geodesic map that failed.
    const Checked<TimedSweeps> g = sweep(in.phase, geodesic);
    if (!g) return g.refusal();
    t.geodesic = *g;
    if (onReferenceStart) onReferenceStart();
    const Checked<TimedSweeps> r = sweep(in.mask, reference);
    if (!r) return r.refusal();
    t.reference = *r;
    return t;
}

// The executor's threads as two teams: geodesic on this thread with the first half of
// the others as helpers, reference on the next thread with the rest; each thread then
// helps the other map until it is done. A map's join point is closed whatever happens,
// so that no helper waits for it in vain; an exception of either is rethrown on its thread.
template <class Geodesic, class Reference>
void OnTwoTeams(Executor& executor, JoinPoint& helpGeodesic, JoinPoint& helpReference,
                Geodesic&& geodesic, Reference&& reference) {
    const int threads = executor.Size();
    // Rounds up, so the geodesic team gets the odd thread: with 5 threads, 0 leads it with helpers
    // 1 and 2, and 3 leads the reference with helper 4. At least two threads are needed, since
    // with one forGeodesic is 1 and no member would run the reference.
    const int forGeodesic = (threads + 1) / 2;
    const auto lead = [](auto&& run, JoinPoint& mine, JoinPoint& other) {
        // The exception is held back so that closing and helping still happen; leaving at once
        // would strand the threads waiting at this join point.
        std::exception_ptr failure;
        try {
            run();
        } catch (...) {
            failure = std::current_exception();
        }
        // Closing must come before helping. If each lead helped first, each would wait for the
        // other's point to close and neither would return.
        mine.Close();
        other.Help();
        if (failure) std::rethrow_exception(failure);
    };
    executor.Team(threads, [&](int member) {
        if (member == 0) {
            lead(geodesic, helpGeodesic, helpReference);
        } else if (member < forGeodesic) {
            // Helpers serve their own team's map first and cross over once that help ends.
            helpGeodesic.Help();
            helpReference.Help();
        } else if (member == forGeodesic) {
            lead(reference, helpReference, helpGeodesic);
        } else {
            helpReference.Help();
            helpGeodesic.Help();
        }
    });
}

// A ball's maps one after the other, each searched by every thread (its reference
// without a sample mask is the straight line, at once).
Checked<PointMapTimings> BallPointMaps(const PointMapInputs& in, VolumeView<double> geodesic,
                                       VolumeView<double> reference, Executor& executor,
                                       const MsClock& clock,
                                       const std::function<void()>& onReferenceStart) {
    bool stopped = false;
    const auto run = [&](const unsigned char* domain, VolumeView<double> map) {
        return Timed(clock, [&] {
            const SweepOutcome o =
                BallTransform(in.start, domain, map, in.steps, in.stop, &executor);
            // The flag has to be carried out of the lambda here and stays set once a run was
            // stopped.
            stopped = stopped || o.stopped;
            return o;
        });
    };
    PointMapTimings t;
    t.geodesic = run(in.phase.data, geodesic);
    // Tested between the maps so that a stop neither announces nor starts the reference.
    if (stopped) return Refusal{Refusal::Kind::Stopped, {}};
    if (onReferenceStart) onReferenceStart();
    t.reference = run(in.mask.data, reference);
    if (stopped) return Refusal{Refusal::Kind::Stopped, {}};
    return t;
}

}  // namespace

Checked<PointMapTimings> ComputePointMaps(const PointMapInputs& in, VolumeView<double> geodesic,
                                          VolumeView<double> reference, Executor& executor,
                                          const MsClock& clock,
                                          const std::function<void()>& onReferenceStart) {
    // Taken before the checks below, so on this route refusals come from SlabDistanceTransform.
    if (HasNeighbours(in))
        return SlabPointMaps(in, geodesic, reference, executor, clock, onReferenceStart);
    if (MaybeRefusal refused = StepsRefused(in.steps)) return *refused;
    // The transforms are called directly from here, not through DistanceTransform, so its rule on
    // steps and weights has to be applied again.
    if (in.weights != RealWeights::Euclidean && !in.steps.IsDefault())
        return Refusal{Refusal::Kind::StepsNeedEuclidean, std::string(NameOf(in.weights))};
    if (!Fits(in, geodesic, reference)) return Refusal{Refusal::Kind::SizeMismatch, {}};
    if (in.steps.IsBall())
        return BallPointMaps(in, geodesic, reference, executor, clock, onReferenceStart);
    const int threads = executor.Size();
    // Every other thread may end up in either transform.
    JoinPoint helpGeodesic(threads - 1), helpReference(threads - 1);
    // With one thread nobody could come to help, so the transforms get no join point and run in
    // turn.
    const bool shared = threads >= 2;
    bool stopped = false;
    auto runGeodesic = [&] {
        return Timed(clock, [&] {
            // The executor is passed as null because extra threads reach the sweeps through the
            // join point; the executor's own threads are already taken up by the two teams.
            const SweepOutcome o = RealChamferTransform(
                in.start, in.phase.data, geodesic, in.weights, in.steps, in.maxPairs,
                SweepCode::Fastest, nullptr, shared ? &helpGeodesic : nullptr, in.stop);
            stopped = stopped || o.stopped;
            return o;
        });
    };
    // Kept apart from stopped because the two transforms may run on different threads, and a
    // shared flag would be written by both without a lock.
    bool referenceStopped = false;
    auto runReference = [&] {
        return Timed(clock, [&] {
            const SweepOutcome o = RealChamferTransform(
                in.start, in.mask.data, reference, in.weights, in.steps, in.maxPairs,
                SweepCode::Fastest, nullptr, shared ? &helpReference : nullptr, in.stop);
            referenceStopped = o.stopped;
            return o;
        });
    };
    // An empty std::function throws when called, hence the test. With two teams this runs on the
    // geodesic lead's thread just before its own map, so the reference may already be under way.
    auto referenceStarts = [&] {
        if (onReferenceStart) onReferenceStart();
    };

    PointMapTimings t;
    if (!shared) {
        t.geodesic = runGeodesic();
        if (stopped) return Refusal{Refusal::Kind::Stopped, {}};
        referenceStarts();
        t.reference = runReference();
    } else {
        // The two leads write different members of t, so they need no lock between them.
        OnTwoTeams(
            executor, helpGeodesic, helpReference,
            [&] {
                referenceStarts();
                t.geodesic = runGeodesic();
            },
            [&] { t.reference = runReference(); });
    }
    // Read once both maps have ended. A stop in just one of them discards both timings.
    if (stopped || referenceStopped) return Refusal{Refusal::Kind::Stopped, {}};
    return t;
}

}  // namespace tort
