// Hand-checked maps and pair counts of the chamfer transforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "distance/distance_transform.hpp"
#include "outcome.hpp"
#include "transforms.hpp"
#include "volumes.hpp"

namespace tort::testing {
namespace {

// Chamfer length of an offset: sorted |offsets| p >= q >= r give (p-q)a + (q-r)b + rc.
template <class T>
T ChamferLength(int dx, int dy, int dz, T a, T b, T c) {
    // p - q steps across faces, q - r across edges and r across corners. With 29, 41, 50 the
    // offset (-3, -2, 3) sorts to 3, 3, 2 and gives 0 * 29 + 1 * 41 + 2 * 50 = 141.
    int v[3] = {std::abs(dx), std::abs(dy), std::abs(dz)};
    // Descending order keeps both differences below from going negative.
    std::sort(v, v + 3, [](int l, int r) { return l > r; });
    return T(v[0] - v[1]) * a + T(v[1] - v[2]) * b + T(v[2]) * c;
}

// The seed sits off centre, so a mix-up of axes or directions would show. SingleSeed takes x, y, z
// while the map is read as (z, y, x). With 1, 2, 3 the chamfer length reduces to |dx| + |dy| +
// |dz|. The second pair finds nothing left to lower, and that ends the run well before the limit
// of 10.
TEST(UnobstructedTransform, IntegerSetsGiveTheChamferLengthAndConvergeInTwoPairs) {
    struct Set {
        const char* name;
        std::int32_t a, b, c;
    };
    for (const Set& set : {Set{"294150", 29, 41, 50}, Set{"123", 1, 2, 3}}) {
        SCOPED_TRACE(set.name);
        const auto start = SingleSeed(7, 6, 5, 3, 2, 1);
        Volume<std::int32_t> dist;
        EXPECT_EQ(Pairs(Unobstructed(start, dist, 10, set.name)), 2);
        for (int z = 0; z < 5; ++z)
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 7; ++x)
                    ASSERT_EQ(dist(z, y, x),
                              ChamferLength(x - 3, y - 2, z - 1, set.a, set.b, set.c))
                        << x << "," << y << "," << z;
    }
}

// One value for each kind of step, then two sums: three face steps make 3 * 29 = 87, and an offset
// of 2 along x and 1 along y takes a face and an edge step, 29 + 41 = 70.
TEST(UnobstructedTransform, Set294150NeighbourValues) {
    const auto start = SingleSeed(7, 7, 7, 3, 3, 3);
    Volume<std::int32_t> dist;
    Unobstructed(start, dist, 10, "294150");
    EXPECT_EQ(dist(3, 3, 3), 0);
    EXPECT_EQ(dist(3, 3, 4), 29);
    EXPECT_EQ(dist(3, 2, 4), 41);
    EXPECT_EQ(dist(2, 2, 4), 50);
    EXPECT_EQ(dist(3, 3, 6), 87);
    EXPECT_EQ(dist(3, 4, 5), 70);
}

// The expected values are the integer lengths divided by 29: 41 / 29, 50 / 29 and 70 / 29. They
// are compared exactly, so the division has to round as written here.
TEST(UnobstructedTransform, EuclideanApproxIsTheIntegerMapOver29) {
    const auto start = SingleSeed(5, 5, 5, 2, 2, 2);
    Volume<double> dist;
    EXPECT_EQ(Pairs(Unobstructed(start, dist, 10, "EuclideanApprox")), 2);
    EXPECT_EQ(dist(2, 2, 2), 0.0);
    EXPECT_EQ(dist(2, 2, 3), 1.0);
    EXPECT_EQ(dist(2, 1, 3), 1.4137931034482758);
    EXPECT_EQ(dist(1, 1, 3), 1.7241379310344827);
    EXPECT_EQ(dist(2, 3, 4), 2.413793103448276);
}

// For the offset (2, 1) the straight distance is sqrt 5, about 2.236, but the default 3x3x3 steps
// can only add a face and an edge step: 1 + sqrt 2, about 2.414.
TEST(UnobstructedTransform, EuclideanIsAChamferNotTheTrueDistance) {
    const auto start = SingleSeed(5, 5, 1, 2, 2, 0);
    Volume<double> dist;
    Unobstructed(start, dist, 10, "Euclidean");
    EXPECT_EQ(dist(0, 2, 3), 1.0);
    EXPECT_EQ(dist(0, 1, 3), std::sqrt(2.0));
    EXPECT_EQ(dist(0, 3, 4), 2.414213562373095);
}

// Every voxel at chamfer distance (up to rounding) and a third pair that only fixes
// last bits: three voxels drop from one rounding of 1 + 2 sqrt 2 to another.
TEST(EuclideanTransform, SevenBySixByFiveTakesThreePairs) {
    const auto start = SingleSeed(7, 6, 5, 3, 3, 2);
    const auto domain = FilledVolume(7, 6, 5, 255);
    struct Offset {
        int dx, dy, dz;
    };
    // Each of these is one face step and two edge steps away. The three lengths can be added in
    // different orders, each partial sum is rounded, and so the same path length exists as two
    // neighbouring doubles.
    const Offset lowered[] = {{-3, 2, 0}, {0, -3, 2}, {-3, 0, 2}};

    Volume<double> dist;
    // Stopped after one pair, the map still holds the higher rounding. This is the state the later
    // pairs improve on, and it shows that the pair count depends on last bits and not just on
    // reaching every voxel.
    ASSERT_EQ(Pairs(Geodesic(domain, start, dist, 1, "Euclidean")), 1);
    for (const Offset& o : lowered)
        EXPECT_EQ(dist(2 + o.dz, 3 + o.dy, 3 + o.dx), 3.8284271247461903);

    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant == 0 ? "geodesic" : "unobstructed");
        const std::int32_t pairs = variant == 0
                                       ? Pairs(Geodesic(domain, start, dist, 10, "Euclidean"))
                                       : Pairs(Unobstructed(start, dist, 10, "Euclidean"));
        EXPECT_EQ(pairs, 3);
        for (const Offset& o : lowered) {
            const double v = dist(2 + o.dz, 3 + o.dy, 3 + o.dx);
            EXPECT_EQ(v, 3.82842712474619);
            EXPECT_LT(v, 3.8284271247461903);
            // The settled value is exactly the next double below the first one, so the drop is a
            // single unit in the last place.
            EXPECT_EQ(v, std::nextafter(3.8284271247461903, 0.0));
        }
        const double r2 = std::sqrt(2.0);
        const double r3 = std::sqrt(3.0);
        for (int z = 0; z < 5; ++z)
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 7; ++x) {
                    const double want = ChamferLength(x - 3, y - 3, z - 2, 1.0, r2, r3);
                    // ChamferLength adds in one fixed order while the map adds along its path, so
                    // the two may differ in their last bits; the tolerance allows for that and
                    // nothing larger.
                    EXPECT_NEAR(dist(z, y, x), want, 4e-15) << x << "," << y << "," << z;
                }
    }
}

// The limit of 10 lies above the expected 6, so the run ends by itself. The count hangs on how
// long sums of 1 and sqrt 2 round: changing the order of additions in the sweeps could alter it
// while the distances stay right to within rounding.
TEST(EuclideanTransform, LargeImageTakesSixPairs) {
    const auto start = SingleSeed(700, 700, 1, 350, 350, 0);
    Volume<double> dist;
    EXPECT_EQ(Pairs(Unobstructed(start, dist, 10, "Euclidean")), 6);
}

// No seeds and all seeds give the same map of zeros: in the first case nothing is reached, and
// unreached voxels read zero; in the second each voxel is its own seed. In either case the first
// pair has nothing to lower, so no second one follows.
TEST(EuclideanTransform, TrivialSeedPatternsStopAfterOnePair) {
    Volume<double> dist;
    const auto none = FilledVolume(4, 3, 2, 0);
    const auto all = FilledVolume(4, 3, 2, 255);
    const auto single = FilledVolume(1, 1, 1, 255);

    EXPECT_EQ(Pairs(Unobstructed(none, dist, 10, "Euclidean")), 1);
    for (std::int64_t u = 0; u < dist.size(); ++u)
        ASSERT_EQ(dist(u), 0.0);
    // Here the full volume serves as the domain; in the next call the same volume is the seeds.
    EXPECT_EQ(Pairs(Geodesic(all, none, dist, 10, "Euclidean")), 1);
    for (std::int64_t u = 0; u < dist.size(); ++u)
        ASSERT_EQ(dist(u), 0.0);
    EXPECT_EQ(Pairs(Unobstructed(all, dist, 10, "Euclidean")), 1);
    for (std::int64_t u = 0; u < dist.size(); ++u)
        ASSERT_EQ(dist(u), 0.0);
    // The map still has the 4x3x2 size of the earlier calls, so the helper replaces it with one of
    // 1x1x1.
    EXPECT_EQ(Pairs(Unobstructed(single, dist, 10, "Euclidean")), 1);
    EXPECT_EQ(dist(0), 0.0);
}

// Limits of -5 and 0 act like 1: the sweeps run once in any case, and the limit cannot be used to
// skip them. The real and integer transforms, with and without a domain, agree on this.
TEST(EuclideanTransform, AtMostOnePairWhenNbItIsBelowTwo) {
    const auto start = SingleSeed(6, 5, 4, 1, 1, 1);
    const auto domain = FilledVolume(6, 5, 4, 255);
    for (const std::int32_t maxPairs : {-5, 0, 1}) {
        Volume<double> dist;
        Volume<std::int32_t> idist;
        EXPECT_EQ(Pairs(Geodesic(domain, start, dist, maxPairs, "Euclidean")), 1) << maxPairs;
        EXPECT_EQ(Pairs(Geodesic(domain, start, idist, maxPairs, "5711")), 1) << maxPairs;
        EXPECT_EQ(Pairs(Unobstructed(start, idist, maxPairs, "123")), 1) << maxPairs;
    }
}

// Integer sums have no rounding, so with no obstacles there are no last bits for a third pair to
// fix, unlike the Euclidean case above. The second pair is the one that finds no change.
TEST(GeodesicTransform, IntegerAllDomainConvergesInTwoPairs) {
    const auto start = SingleSeed(6, 5, 4, 4, 1, 2);
    const auto domain = FilledVolume(6, 5, 4, 255);
    for (const char* choice :
         {"294150", "123", "111", "122", "345", "357", "5711", "579", "7911"}) {
        Volume<std::int32_t> dist;
        EXPECT_EQ(Pairs(Geodesic(domain, start, dist, 10, choice)), 2) << choice;
    }
}

// The corridor is one voxel wide, so the steps along x are the only ones inside it. From the seed
// at x = 4 the end at x = 11 is 7 steps away, 7.0 in one map and 3 * 7 = 21 in the other. Sums of
// 1.0 are exact, which allows the plain comparison with an integer.
TEST(GeodesicTransform, StraightCorridorCountsFaceSteps) {
    const int W = 12;
    auto domain = FilledVolume(W, 3, 3, 0);
    for (int x = 0; x < W; ++x)
        domain(1, 1, x) = 255;
    const auto start = SingleSeed(W, 3, 3, 4, 1, 1);
    Volume<double> dist;
    Volume<std::int32_t> idist;
    EXPECT_EQ(Pairs(Geodesic(domain, start, dist, 10, "Euclidean")), 2);
    Geodesic(domain, start, idist, 10, "357");
    for (int x = 0; x < W; ++x) {
        EXPECT_EQ(dist(1, 1, x), std::abs(x - 4)) << x;
        EXPECT_EQ(idist(1, 1, x), 3 * std::abs(x - 4)) << x;
    }
    for (std::int64_t u = 0; u < dist.size(); ++u) {
        // A voxel outside the domain reads zero, just as a seed does, so the map alone cannot tell
        // them apart; the domain has to be consulted.
        if (domain(u) == 0) {
            ASSERT_EQ(dist(u), 0.0);
        }
    }
}

// The centre voxel is a seed but not in the domain. It still counts as distance 0 and passes
// values on: its neighbours get 1, sqrt 2 and sqrt 3 for a face, an edge and a corner step. If
// such a seed were dropped, the whole map would read zero.
TEST(GeodesicTransform, SeedOutsideTheDomainFeedsItsNeighbours) {
    auto domain = FilledVolume(3, 3, 3, 255);
    domain(1, 1, 1) = 0;
    const auto start = SingleSeed(3, 3, 3, 1, 1, 1);
    Volume<double> dist;
    Geodesic(domain, start, dist, 10, "Euclidean");
    EXPECT_EQ(dist(1, 1, 1), 0.0);
    EXPECT_EQ(dist(1, 1, 0), 1.0);
    EXPECT_EQ(dist(1, 0, 0), std::sqrt(2.0));
    EXPECT_EQ(dist(0, 0, 0), std::sqrt(3.0));
    EXPECT_EQ(dist(2, 2, 2), std::sqrt(3.0));
}

// The seed's side is bounded by a wall over the full height and depth, which steps of the 3x3x3
// neighbourhood cannot pass. Zero therefore has three meanings here: the seed, the wall at x = 3,
// and the domain at x = 4 to 6 that no path reaches.
TEST(GeodesicTransform, UnreachedDomainAndOutsideVoxelsReadZero) {
    // Two domain blocks separated by a wall at x = 3; the seed is in the left one.
    auto domain = FilledVolume(7, 4, 3, 255);
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 4; ++y)
            domain(z, y, 3) = 0;
    const auto start = SingleSeed(7, 4, 3, 0, 0, 0);
    Volume<double> dist;
    Geodesic(domain, start, dist, 10, "Euclidean");
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 4; ++y) {
            for (int x = 3; x < 7; ++x)
                ASSERT_EQ(dist(z, y, x), 0.0) << x << "," << y << "," << z;
            // The column next to the wall is positive, which shows the left block was filled and
            // the zeros beyond it do not come from a run that did nothing.
            ASSERT_GT(dist(z, y, 2), 0.0);
        }
}

TEST(GeodesicTransform, PlanarImageUsesEightNeighbours) {
    const auto start = SingleSeed(5, 5, 1, 2, 2, 0);
    const auto domain = FilledVolume(5, 5, 1, 255);
    Volume<std::int32_t> dist;
    Geodesic(domain, start, dist, 10, "345");
    // With one plane the corner weight 5 never comes in. An image corner is two edge steps away, 2
    // * 4 = 8, and the voxel beside it takes an edge and a face step, 4 + 3 = 7.
    const std::int32_t want[5][5] = {
        {8, 7, 6, 7, 8}, {7, 4, 3, 4, 7}, {6, 3, 0, 3, 6}, {7, 4, 3, 4, 7}, {8, 7, 6, 7, 8}};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(dist(0, y, x), want[y][x]) << x << "," << y;
}

// A serpentine whose legs run along x and are joined at alternate ends: a forward
// sweep only carries values rightwards and down, so each leg that runs leftwards
// waits for the next backward sweep.
TEST(GeodesicTransform, SerpentineNeedsManyPairsAndStopsAtNbIt) {
    const int W = 9;
    const int legs = 8;
    const int H = 2 * legs - 1;
    auto domain = FilledVolume(W, H, 1, 0);
    // Legs fill the even rows, and one voxel in each odd row joins two of them: at the right end
    // below an even leg, at the left end below an odd one. With 8 legs there are 15 rows.
    for (int leg = 0; leg < legs; ++leg) {
        for (int x = 0; x < W; ++x)
            domain(0, 2 * leg, x) = 255;
        if (leg + 1 < legs) domain(0, 2 * leg + 1, leg % 2 == 0 ? W - 1 : 0) = 255;
    }
    const auto start = SingleSeed(W, H, 1, W - 1, H - 1, 0);

    Volume<double> full;
    // The limit is far above what is needed, and a count below 100 shows that the run settled on
    // its own instead of being cut off.
    const std::int32_t needed = Pairs(Geodesic(domain, start, full, 100, "Euclidean"));
    EXPECT_GE(needed, 4);
    EXPECT_LT(needed, 100);
    const double farEnd = full(0, 0, 0);
    // The way from the seed to the opposite corner takes 44 face steps and 13 diagonal ones around
    // the turns, about 62.4. Without the walls the length would be far below 40.
    EXPECT_GT(farEnd, 40.0);

    Volume<double> cut;
    EXPECT_EQ(Pairs(Geodesic(domain, start, cut, 2, "Euclidean")), 2);
    // Two pairs bring values only part of the way up the legs; the far end is still unreached and
    // so reads zero, not some large number.
    EXPECT_EQ(cut(0, 0, 0), 0.0);
    EXPECT_EQ(cut(0, H - 1, 0), full(0, H - 1, 0));  // the seed's own leg is done
}

// Whether the last pair still lowered a value: true when cut off, false once settled,
// for every variant (the approximate one through its integer transform).
TEST(GeodesicTransform, TellsWhetherTheMapWasCutOffBeforeItSettled) {
    const int W = 9, legs = 8, H = 2 * legs - 1;
    auto domain = FilledVolume(W, H, 1, 0);
    for (int leg = 0; leg < legs; ++leg) {
        for (int x = 0; x < W; ++x)
            domain(0, 2 * leg, x) = 255;
        if (leg + 1 < legs) domain(0, 2 * leg + 1, leg % 2 == 0 ? W - 1 : 0) = 255;
    }
    const auto start = SingleSeed(W, H, 1, W - 1, H - 1, 0);
    Volume<double> real;
    Volume<std::int32_t> integer;

    EXPECT_EQ(Ran(Geodesic(domain, start, real, 2, "Euclidean")), (SweepOutcome{2, true}));
    // This run measures how many pairs are needed. The next two calls use that count and one less,
    // so the test finds the exact point where the answer flips without a fixed number.
    const SweepOutcome settled = Ran(Geodesic(domain, start, real, 100, "Euclidean"));
    EXPECT_FALSE(settled.stillChanging);
    // Exactly the pairs needed: the last one found nothing, so nothing was cut off.
    EXPECT_EQ(Ran(Geodesic(domain, start, real, settled.pairs, "Euclidean")),
              (SweepOutcome{settled.pairs, false}));
    // With one pair less, the last pair allowed is one that still lowered a value.
    EXPECT_EQ(Ran(Geodesic(domain, start, real, settled.pairs - 1, "Euclidean")),
              (SweepOutcome{settled.pairs - 1, true}));

    EXPECT_TRUE(Ran(Geodesic(domain, start, real, 2, "EuclideanApprox")).stillChanging);
    EXPECT_FALSE(Ran(Geodesic(domain, start, integer, 100, "123")).stillChanging);

    // The unobstructed transform of one seed settles in its second pair.
    EXPECT_EQ(Ran(Unobstructed(start, integer, 1, "294150")), (SweepOutcome{1, true}));
    EXPECT_EQ(Ran(Unobstructed(start, integer, 10, "294150")), (SweepOutcome{2, false}));
    EXPECT_FALSE(Ran(Unobstructed(start, real, 10, "Euclidean")).stillChanging);
}

}  // namespace
}  // namespace tort::testing

namespace tort::testing {
namespace {

// Through open space from a corner, a step of the neighbourhood reaches its voxel in one
// step, at the step's length to the bit; a farther voxel along the same line takes two.
TEST(LongSteps, OpenSpaceFromACornerTakesEachStepAtItsLength) {
    // Lengths are sqrt(dz^2 + dy^2 + dx^2), so (2, 2, 1) gives sqrt 9 = 3. The offset (4, 2, 0) is
    // twice (2, 1, 0) and is not a step itself: it costs sqrt 5 + sqrt 5. In the 3x3x3
    // neighbourhood (2, 1, 0) has to be made of two steps.
    struct Case {
        std::int32_t neighbourhood;
        int dz, dy, dx;
        double want;
    };
    const double r5 = std::sqrt(5.0);
    const Case cases[] = {
        {5, 2, 1, 0, r5},
        {5, 0, 1, 2, r5},
        {5, 2, 1, 1, std::sqrt(6.0)},
        {5, 2, 2, 1, 3.0},
        {5, 4, 2, 0, r5 + r5},
        {5, 1, 0, 0, 1.0},
        {7, 3, 2, 1, std::sqrt(14.0)},
        {7, 1, 0, 3, std::sqrt(10.0)},
        {7, 3, 3, 2, std::sqrt(22.0)},
        {3, 2, 1, 0, 1.0 + std::sqrt(2.0)},  // two 3x3x3 steps, the longer first
    };
    // With the seed at the origin, an offset is also the index of the voxel it leads to. All the
    // voxels a step crosses lie between its ends, so they are inside the volume and the full
    // domain blocks none.
    const auto start = SingleSeed(5, 5, 5, 0, 0, 0);
    const auto domain = FilledVolume(5, 5, 5, 255);
    for (const Case& c : cases)
        for (const bool geodesic : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << c.neighbourhood << " to " << c.dz << "," << c.dy << "," << c.dx);
            How how;
            how.steps = {c.neighbourhood, 1.0, 1.0, 1.0};
            Volume<double> dist;
            Ran(Measured(geodesic ? &domain : nullptr, Seeds::Of(start), dist, 10, how));
            EXPECT_EQ(dist(c.dz, c.dy, c.dx), c.want);
        }
}

// A wall one voxel thick stops every step across it: a step is taken only where the
// voxels it crosses are in the domain. Here a step of (dy, dx) = (2, 1) from the seed
// crosses (1, 0) and (1, 1); without (1, 0) the path turns at (1, 1).
TEST(LongSteps, AThinWallStopsAStepThatWouldJumpIt) {
    for (const std::int32_t n : {5, 7}) {
        SCOPED_TRACE(n);
        How how;
        how.steps = {n, 1.0, 1.0, 1.0};
        auto domain = FilledVolume(9, 9, 1, 255);
        // The wall spans the full width, so there is no way around it. Even the 7x7x7 steps, which
        // could reach from row 3 to row 6, cross row 4 on the way; the rows behind stay unreached
        // and read zero.
        for (int x = 0; x < 9; ++x)
            domain(0, 4, x) = 0;
        const auto start = SingleSeed(9, 9, 1, 4, 2, 0);
        Volume<double> dist;
        Ran(Measured(&domain, Seeds::Of(start), dist, 10, how));
        for (int y = 4; y < 9; ++y)
            for (int x = 0; x < 9; ++x)
                EXPECT_EQ(dist(0, y, x), 0.0) << x << "," << y;
        // On the seed's side the map is filled right up to the wall.
        EXPECT_EQ(dist(0, 3, 5), std::sqrt(2.0));

        auto open = FilledVolume(3, 3, 1, 255);
        const auto corner = SingleSeed(3, 3, 1, 0, 0, 0);
        Ran(Measured(&open, Seeds::Of(corner), dist, 10, how));
        EXPECT_EQ(dist(0, 2, 1), std::sqrt(5.0));
        // The diagonal step to (1, 1) crosses no other voxel, so it remains allowed beside the
        // gap. The path becomes sqrt 2 + 1, about 2.414, in place of sqrt 5, about 2.236.
        open(0, 1, 0) = 0;
        Ran(Measured(&open, Seeds::Of(corner), dist, 10, how));
        EXPECT_EQ(dist(0, 2, 1), std::sqrt(2.0) + 1.0);
        // Unobstructed, every step is taken.
        Ran(Measured(nullptr, Seeds::Of(corner), dist, 10, how));
        EXPECT_EQ(dist(0, 2, 1), std::sqrt(5.0));
    }
}

// Voxels three times as deep as wide: a step along z is 3 long, one across a z and a y
// face sqrt(1 + 9).
TEST(LongSteps, VoxelsThreeTimesDeepCountThreePerStepAlongZ) {
    for (const std::int32_t n : {3, 5, 7}) {
        SCOPED_TRACE(n);
        How how;
        how.steps = {n, 1.0, 1.0, 3.0};
        // In a single column the steps are all along z, and (2, 0, 0) is not a step because its
        // numbers share a divisor. Every neighbourhood thus moves one voxel at a time: z = 5 is
        // five steps of 3, which makes 15.
        const auto column = SingleSeed(1, 1, 6, 0, 0, 0);
        Volume<double> dist;
        Ran(Measured(nullptr, Seeds::Of(column), dist, 10, how));
        for (int z = 0; z < 6; ++z)
            EXPECT_EQ(dist(z, 0, 0), 3.0 * z) << z;
        // From the centre of a 3x3x3 volume each voxel is one short step away, so the larger
        // neighbourhoods must give the same values. The depth enters only when z changes: sqrt 2
        // within the plane, but sqrt(1 + 1 + 9) = sqrt 11 to a corner.
        const auto start = SingleSeed(3, 3, 3, 1, 1, 1);
        const auto domain = FilledVolume(3, 3, 3, 255);
        Ran(Measured(&domain, Seeds::Of(start), dist, 10, how));
        EXPECT_EQ(dist(2, 1, 1), 3.0);
        EXPECT_EQ(dist(1, 2, 2), std::sqrt(2.0));
        EXPECT_EQ(dist(2, 2, 1), std::sqrt(10.0));
        EXPECT_EQ(dist(0, 0, 0), std::sqrt(11.0));
    }
}

}  // namespace
}  // namespace tort::testing
