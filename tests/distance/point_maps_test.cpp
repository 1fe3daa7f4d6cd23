// The two maps of a point computed side by side: the same bytes and outcomes as the
// geodesic map and then the reference map on one thread, whatever the thread count.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "common/clock.hpp"
#include "common/executor.hpp"
#include "distance/distance_transform.hpp"
#include "distance/point_maps.hpp"
#include "outcome.hpp"
#include "transforms.hpp"
#include "volumes.hpp"

namespace tort::testing {
namespace {

// Sizes are compared first, so memcmp runs only when both buffers hold the same number of doubles.
// Comparing bytes is stricter than ==: a 0.0 against a -0.0 counts as a difference, and so does a
// sum rounded differently in its last bit.
bool SameBits(const Volume<double>& a, const Volume<double>& b) {
    return a.W == b.W && a.H == b.H && a.Z == b.Z &&
           std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.size()) * sizeof(double)) ==
               0;
}

TEST(PointMaps, SideBySideGiveTheMapsOfOneAfterTheOther) {
    std::mt19937 rng(606);
    const int W = 31, H = 26, Z = 14;
    const auto phase = RandomDomain(W, H, Z, 0.6, rng);
    const auto mask = RandomDomain(W, H, Z, 0.9, rng);
    auto start = FilledVolume(W, H, Z, 0);
    start(3, 5, 7) = 255;
    const MsClock clock;

    // The default steps, longer ones in voxels three times as deep, and a ball's.
    for (const Steps& steps : {Steps{}, Steps{5, 1.0, 1.0, 3.0}, Steps{3, 1.0, 1.0, 2.0, 4}})
        for (const std::int32_t maxPairs : {2, 10}) {
            // The mask bears on the reference map alone; the geodesic map goes through phase in
            // both rounds. The wanted maps are computed once per round and serve all ten runs
            // below, two forms of the seed times five thread counts.
            for (const bool withMask : {false, true}) {
                How how;
                how.steps = steps;
                Volume<double> wantGeo, wantRef;
                const SweepOutcome geo =
                    Ran(Measured(&phase, Seeds::Of(start), wantGeo, maxPairs, how));
                const SweepOutcome ref = Ran(
                    Measured(withMask ? &mask : nullptr, Seeds::Of(start), wantRef, maxPairs, how));
                // The seed as a volume, and as its voxel index alone.
                const std::int64_t seedVoxel = (3 * H + 5) * W + 7;  // (z, y, x) = (3, 5, 7)
                // With x running fastest the index is (3 * 26 + 5) * 31 + 7 = 2580, the voxel
                // start(3, 5, 7) marks, so both forms must lead to the same bytes.
                for (const Seeds& seeds : {Seeds::Of(start), Seeds::Single(W, H, Z, seedVoxel)})
                    for (const int threads : {1, 2, 3, 4, 8}) {
                        SCOPED_TRACE(::testing::Message()
                                     << "neighbourhood " << steps.neighbourhood << " maxPairs "
                                     << maxPairs << " threads " << threads
                                     << (seeds.volume ? " seed volume" : " seed voxel")
                                     << (withMask ? " mask" : ""));
                        // Sized beforehand, unlike wantGeo and wantRef: ComputePointMaps refuses a
                        // map whose size differs from the phase's, as the next test shows.
                        Volume<double> gotGeo(W, H, Z), gotRef(W, H, Z);
                        int calls = 0;
                        // The empty view means no mask, the counterpart of the nullptr handed to
                        // Measured above. Both branches name the view type because the conditional
                        // needs one common type.
                        PointMapInputs in{phase,
                                          withMask ? VolumeView<const unsigned char>(mask)
                                                   : VolumeView<const unsigned char>(),
                                          seeds, maxPairs, RealWeights::Euclidean};
                        in.steps = steps;
                        Executor executor(threads);
                        const Checked<PointMapTimings> got =
                            ComputePointMaps(in, gotGeo, gotRef, executor, clock, [&] { ++calls; });
                        // Asserted, since got-> below may be read only when there are timings and
                        // not a refusal.
                        ASSERT_TRUE(got.ok());
                        // The callback must have run exactly once by the time the call returns, on
                        // one thread as on eight.
                        EXPECT_EQ(calls, 1);
                        EXPECT_TRUE(SameBits(gotGeo, wantGeo));
                        EXPECT_TRUE(SameBits(gotRef, wantRef));
                        // Rebuilt as a SweepOutcome so that one comparison covers the pair count
                        // and the stillChanging flag: a map cut off at maxPairs must report it
                        // just as the map computed alone does.
                        EXPECT_EQ((SweepOutcome{got->geodesic.pairs, got->geodesic.stillChanging}),
                                  geo);
                        EXPECT_EQ(
                            (SweepOutcome{got->reference.pairs, got->reference.stillChanging}),
                            ref);
                    }
            }
        }
}

// Each call has one reason to be refused, so the expected kind and subject are unambiguous, and
// the thread count must not alter them.
TEST(PointMaps, ARefusalOfEitherMapStandsInPlaceOfTheTimings) {
    const auto phase = FilledVolume(5, 4, 3, 255);
    const auto smallerMask = FilledVolume(5, 4, 2, 255);
    const auto start = SingleSeed(5, 4, 3, 1, 1, 1);
    const MsClock clock;
    for (const int threads : {1, 2, 5}) {
        Executor executor(threads);
        Volume<double> geo(5, 4, 3), ref(5, 4, 3), smaller(5, 4, 2);
        const PointMapInputs mismatched{phase, smallerMask, Seeds::Of(start), 10,
                                        RealWeights::Euclidean};
        // The first round gives a mask one plane too shallow (depth 2 against 3) with maps of the
        // right size; the second gives no mask but a reference map one plane too shallow. The
        // geodesic map's own inputs fit in both, so a refusal of the reference map alone must
        // replace the timings of the two.
        for (const bool smallerMap : {false, true}) {
            const PointMapInputs in{phase, {}, Seeds::Of(start), 10, RealWeights::Euclidean};
            const Checked<PointMapTimings> got =
                smallerMap ? ComputePointMaps(in, geo, smaller, executor, clock)
                           : ComputePointMaps(mismatched, geo, ref, executor, clock);
            ASSERT_FALSE(got.ok());
            EXPECT_EQ(got.refusal(), (Refusal{Refusal::Kind::SizeMismatch, {}}));
        }
        // Steps that are not valid, or other than the default with EuclideanApprox.
        PointMapInputs bad{phase, {}, Seeds::Of(start), 10, RealWeights::Euclidean};
        bad.steps = {6, 1.0, 1.0, 1.0};
        Checked<PointMapTimings> refused = ComputePointMaps(bad, geo, ref, executor, clock);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.refusal(), (Refusal{Refusal::Kind::InvalidSteps, "neighbourhood 6"}));
        // The steps become valid again but not the default (sizeZ 3), which leaves their pairing
        // with EuclideanApprox as the one thing to refuse. The subject then names the weights, not
        // the steps.
        bad.weights = RealWeights::EuclideanApprox;
        bad.steps = {3, 1.0, 1.0, 3.0};
        refused = ComputePointMaps(bad, geo, ref, executor, clock);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.refusal(),
                  (Refusal{Refusal::Kind::StepsNeedEuclidean, "EuclideanApprox"}));
        // A stop asked for stands in place of the timings as well.
        const StopFlag stop{1};
        // The flag holds 1 before the call begins and the other inputs are valid, so a stop raised
        // early must be noticed too.
        const Checked<PointMapTimings> got =
            ComputePointMaps({phase, {}, Seeds::Of(start), 10, RealWeights::Euclidean, &stop}, geo,
                             ref, executor, clock);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.refusal(), (Refusal{Refusal::Kind::Stopped, {}}));
    }
}

}  // namespace
}  // namespace tort::testing
