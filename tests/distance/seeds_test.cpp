// A transform started from a single voxel index gives the map of the same seed given
// as a volume, for every variant; a voxel outside the volume is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "distance/distance_transform.hpp"
#include "outcome.hpp"
#include "transforms.hpp"
#include "volumes.hpp"

namespace tort::testing {
namespace {

// Runs each transform from a start volume holding one marked voxel and again from Seeds::Single,
// and requires equal outcomes and byte-identical maps. SameBits compares the three sizes first, so
// memcmp only runs on buffers of equal length, and even a last-bit difference in a double fails.
// The second test checks what is refused, reading a refusal only after the result is known to hold
// one.
template <class T>
bool SameBits(const Volume<T>& a, const Volume<T>& b) {
    return a.W == b.W && a.H == b.H && a.Z == b.Z &&
           std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.size()) * sizeof(T)) == 0;
}

TEST(Seeds, ASingleVoxelGivesTheMapOfItsSeedVolume) {
    std::mt19937 rng(12);
    const int W = 23, H = 17, Z = 9;
    // Indices run along x, then y, then z: (4 * 17 + 8) * 23 + 11 = 1759 is x 11, y 8, z 4.
    const auto domain = RandomDomain(W, H, Z, 0.6, rng);
    // Corners, an inner voxel, and a voxel outside the domain.
    for (const std::int64_t voxel : {std::int64_t{0}, std::int64_t{W} * H * Z - 1,
                                     std::int64_t{(4 * H + 8) * W + 11}, std::int64_t{W - 1}}) {
        auto start = FilledVolume(W, H, Z, 0);
        start(voxel) = 255;
        const Seeds single = Seeds::Single(W, H, Z, voxel);
        for (const std::int32_t maxPairs : {1, 10}) {
            SCOPED_TRACE(::testing::Message() << "voxel " << voxel << " maxPairs " << maxPairs);
            for (const char* choice : {"Euclidean", "EuclideanApprox"}) {
                Volume<double> want, got;
                // The trailing 2 goes to the single-voxel run alone, so the maps must agree across
                // that difference too.
                EXPECT_EQ(Ran(Geodesic(domain, single, got, maxPairs, choice, 2)),
                          Ran(Geodesic(domain, start, want, maxPairs, choice)));
                EXPECT_TRUE(SameBits(got, want)) << "geodesic " << choice;
                EXPECT_EQ(Ran(Unobstructed(single, got, maxPairs, choice)),
                          Ran(Unobstructed(start, want, maxPairs, choice)));
                EXPECT_TRUE(SameBits(got, want)) << "unobstructed " << choice;
            }
            // These variants write integer maps, so they need their own volumes; the double ones
            // above are local to the inner loop.
            Volume<std::int32_t> want, got;
            EXPECT_EQ(Ran(Geodesic(domain, single, got, maxPairs, "5711")),
                      Ran(Geodesic(domain, start, want, maxPairs, "5711")));
            EXPECT_TRUE(SameBits(got, want)) << "geodesic 5711";
            EXPECT_EQ(Ran(Unobstructed(single, got, maxPairs, "123")),
                      Ran(Unobstructed(start, want, maxPairs, "123")));
            EXPECT_TRUE(SameBits(got, want)) << "unobstructed 123";
        }
    }
}

TEST(Seeds, AVoxelOutsideTheVolumeIsRefused) {
    const auto domain = FilledVolume(4, 3, 2, 255);
    const Refusal mismatch{Refusal::Kind::SizeMismatch, {}};
    // The volume has 4 * 3 * 2 = 24 voxels, valid from 0 to 23, so these are the nearest bad
    // indices on either side.
    for (const std::int64_t voxel : {std::int64_t{-1}, std::int64_t{24}}) {
        Volume<double> d;
        const Checked<SweepOutcome> geodesic =
            Geodesic(domain, Seeds::Single(4, 3, 2, voxel), d, 10, "Euclidean");
        ASSERT_FALSE(geodesic.ok());
        EXPECT_EQ(geodesic.refusal(), mismatch);
        const Checked<SweepOutcome> unobstructed =
            Unobstructed(Seeds::Single(4, 3, 2, voxel), d, 10, "Euclidean");
        ASSERT_FALSE(unobstructed.ok());
        EXPECT_EQ(unobstructed.refusal(), mismatch);
    }
    // A size that differs from the domain's.
    Volume<double> d;
    // Voxel 0 lies inside a 4 x 3 x 1 volume, so only the differing depth can cause this refusal.
    EXPECT_EQ(Geodesic(domain, Seeds::Single(4, 3, 1, 0), d, 10, "Euclidean").refusal(), mismatch);
}

}  // namespace
}  // namespace tort::testing
