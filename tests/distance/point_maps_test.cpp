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
    const std::string weights = "Euclidean";  // as the maps below are asked for
    const MsClock clock;

    for (const std::int32_t maxPairs : {2, 10}) {
        for (const bool withMask : {false, true}) {
            Volume<double> wantGeo, wantRef;
            const SweepOutcome geo = Ran(Geodesic(phase, start, wantGeo, maxPairs, weights));
            const SweepOutcome ref =
                Ran(withMask ? Geodesic(mask, start, wantRef, maxPairs, weights)
                             : Unobstructed(start, wantRef, maxPairs, weights));
            // The seed as a volume, and as its voxel index alone.
            const std::int64_t seedVoxel = (3 * H + 5) * W + 7;  // (z, y, x) = (3, 5, 7)
            for (const Seeds& seeds : {Seeds::Of(start), Seeds::Single(W, H, Z, seedVoxel)})
                for (const int threads : {1, 2, 3, 4, 8}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "maxPairs " << maxPairs << " threads " << threads
                                 << (seeds.volume ? " seed volume" : " seed voxel")
                                 << (withMask ? " mask" : ""));
                    Volume<double> gotGeo(W, H, Z), gotRef(W, H, Z);
                    int calls = 0;
                    const PointMapInputs in{phase,
                                            withMask ? VolumeView<const unsigned char>(mask)
                                                     : VolumeView<const unsigned char>(),
                                            seeds, maxPairs, RealWeights::Euclidean};
                    Executor executor(threads);
                    const Checked<PointMapTimings> got =
                        ComputePointMaps(in, gotGeo, gotRef, executor, clock, [&] { ++calls; });
                    ASSERT_TRUE(got.ok());
                    EXPECT_EQ(calls, 1);
                    EXPECT_TRUE(SameBits(gotGeo, wantGeo));
                    EXPECT_TRUE(SameBits(gotRef, wantRef));
                    EXPECT_EQ((SweepOutcome{got->geodesic.pairs, got->geodesic.stillChanging}),
                              geo);
                    EXPECT_EQ((SweepOutcome{got->reference.pairs, got->reference.stillChanging}),
                              ref);
                }
        }
    }
}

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
        for (const bool smallerMap : {false, true}) {
            const PointMapInputs in{phase, {}, Seeds::Of(start), 10, RealWeights::Euclidean};
            const Checked<PointMapTimings> got =
                smallerMap ? ComputePointMaps(in, geo, smaller, executor, clock)
                           : ComputePointMaps(mismatched, geo, ref, executor, clock);
            ASSERT_FALSE(got.ok());
            EXPECT_EQ(got.refusal(), (Refusal{Refusal::Kind::SizeMismatch, {}}));
        }
        // A stop asked for stands in place of the timings as well.
        const StopFlag stop{1};
        const Checked<PointMapTimings> got =
            ComputePointMaps({phase, {}, Seeds::Of(start), 10, RealWeights::Euclidean, &stop}, geo,
                             ref, executor, clock);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.refusal(), (Refusal{Refusal::Kind::Stopped, {}}));
    }
}

}  // namespace
}  // namespace tort::testing
