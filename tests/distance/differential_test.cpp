// The transforms against the literal transcription of the sweeps, on many random
// small volumes: maps must agree to the bit and pair counts exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cases.hpp"
#include "distance/detail/chamfer_sweeps.hpp"
#include "distance/detail/join_point.hpp"
#include "distance/distance_transform.hpp"
#include "outcome.hpp"
#include "reference_transform.hpp"
#include "transforms.hpp"
#include "volumes.hpp"

namespace tort::testing {
namespace {

struct IntegerSet {
    const char* name;
    std::int32_t a, b, c;
};

const std::vector<IntegerSet> kIntegerSets = {
    {"294150", 29, 41, 50}, {"123", 1, 2, 3}, {"111", 1, 1, 1},
    {"122", 1, 2, 2},       {"345", 3, 4, 5}, {"357", 3, 5, 7},
    {"5711", 5, 7, 11},     {"579", 5, 7, 9}, {"7911", 7, 9, 11},
};

const std::int32_t kNbIts[] = {0, 1, 3, 10};

class DifferentialTest : public ::testing::Test {
  protected:
    static constexpr int kCases = 240;
};

TEST_F(DifferentialTest, RealVariantsMatchTheTranscription) {
    std::mt19937 rng(20240611);
    const double r2 = std::sqrt(2.0);
    const double r3 = std::sqrt(3.0);
    for (int i = 0; i < kCases; ++i) {
        const Case c = RandomCase(rng, i);
        for (const std::int32_t maxPairs : kNbIts) {
            SCOPED_TRACE(c.label + " maxPairs " + std::to_string(maxPairs));
            Volume<double> got;
            Volume<double> want(c.start.GetW(), c.start.GetH(), c.start.GetZ());

            std::int32_t n = ReferenceTransform<double>(&c.domain, c.start, want, maxPairs, 1.0, r2,
                                                        r3, 1.7976931348623157e+308);
            ASSERT_EQ(Pairs(Geodesic(c.domain, c.start, got, maxPairs, "Euclidean")), n);
            ASSERT_TRUE(SameBits(got, want)) << "geodesic Euclidean";

            n = ReferenceTransform<double>(nullptr, c.start, want, maxPairs, 1.0, r2, r3,
                                           1.7976931348623157e+308);
            ASSERT_EQ(Pairs(Unobstructed(c.start, got, maxPairs, "Euclidean")), n);
            ASSERT_TRUE(SameBits(got, want)) << "unobstructed Euclidean";

            Volume<std::int32_t> approx(c.start.GetW(), c.start.GetH(), c.start.GetZ());
            n = ReferenceTransform<std::int32_t>(&c.domain, c.start, approx, maxPairs, 29, 41, 50,
                                                 2147473647);
            ReferenceApprox(approx, want);
            ASSERT_EQ(Pairs(Geodesic(c.domain, c.start, got, maxPairs, "EuclideanApprox")), n);
            ASSERT_TRUE(SameBits(got, want)) << "geodesic EuclideanApprox";

            n = ReferenceTransform<std::int32_t>(nullptr, c.start, approx, maxPairs, 29, 41, 50,
                                                 2147473647);
            ReferenceApprox(approx, want);
            ASSERT_EQ(Pairs(Unobstructed(c.start, got, maxPairs, "EuclideanApprox")), n);
            ASSERT_TRUE(SameBits(got, want)) << "unobstructed EuclideanApprox";
        }
    }
}

TEST_F(DifferentialTest, IntegerVariantsMatchTheTranscription) {
    std::mt19937 rng(77);
    for (int i = 0; i < kCases; ++i) {
        const Case c = RandomCase(rng, i);
        for (const std::int32_t maxPairs : kNbIts) {
            for (const IntegerSet& set : kIntegerSets) {
                SCOPED_TRACE(c.label + " maxPairs " + std::to_string(maxPairs) + " " + set.name);
                Volume<std::int32_t> got;
                Volume<std::int32_t> want(c.start.GetW(), c.start.GetH(), c.start.GetZ());
                std::int32_t n = ReferenceTransform<std::int32_t>(
                    &c.domain, c.start, want, maxPairs, set.a, set.b, set.c, 2147473647);
                ASSERT_EQ(Pairs(Geodesic(c.domain, c.start, got, maxPairs, set.name)), n);
                ASSERT_TRUE(SameBits(got, want)) << "geodesic";

                const std::string name = set.name;
                if (name != "294150" && name != "123") continue;
                n = ReferenceTransform<std::int32_t>(nullptr, c.start, want, maxPairs, set.a, set.b,
                                                     set.c, 2147473647);
                ASSERT_EQ(Pairs(Unobstructed(c.start, got, maxPairs, set.name)), n);
                ASSERT_TRUE(SameBits(got, want)) << "unobstructed";
            }
        }
    }
}

// Longer rows and more pairs, where the sweeps update only parts of rows.
TEST_F(DifferentialTest, LargerPorousVolumesMatchTheTranscription) {
    std::mt19937 rng(555);
    const double r2 = std::sqrt(2.0);
    const double r3 = std::sqrt(3.0);
    struct Shape {
        int W, H, Z;
        double porosity;
    };
    const Shape shapes[] = {
        {67, 23, 11, 0.6}, {90, 31, 1, 0.55}, {33, 17, 15, 0.8}, {48, 12, 9, 1.0}};
    for (const Shape& sh : shapes) {
        const auto domain = RandomDomain(sh.W, sh.H, sh.Z, sh.porosity, rng);
        auto start = FilledVolume(sh.W, sh.H, sh.Z, 0);
        std::uniform_int_distribution<std::int64_t> voxel(0, start.size() - 1);
        for (int k = 0; k < 2; ++k)
            start(voxel(rng)) = 255;
        for (const std::int32_t maxPairs : {3, 50}) {
            SCOPED_TRACE(::testing::Message()
                         << sh.W << "x" << sh.H << "x" << sh.Z << " maxPairs " << maxPairs);
            Volume<double> got;
            Volume<double> want(sh.W, sh.H, sh.Z);
            std::int32_t n = ReferenceTransform<double>(&domain, start, want, maxPairs, 1.0, r2, r3,
                                                        1.7976931348623157e+308);
            ASSERT_EQ(Pairs(Geodesic(domain, start, got, maxPairs, "Euclidean")), n);
            ASSERT_TRUE(SameBits(got, want)) << "geodesic";
            n = ReferenceTransform<double>(nullptr, start, want, maxPairs, 1.0, r2, r3,
                                           1.7976931348623157e+308);
            ASSERT_EQ(Pairs(Unobstructed(start, got, maxPairs, "Euclidean")), n);
            ASSERT_TRUE(SameBits(got, want)) << "unobstructed";
            Volume<std::int32_t> igot;
            Volume<std::int32_t> iwant(sh.W, sh.H, sh.Z);
            n = ReferenceTransform<std::int32_t>(&domain, start, iwant, maxPairs, 3, 4, 5,
                                                 2147473647);
            ASSERT_EQ(Pairs(Geodesic(domain, start, igot, maxPairs, "345")), n);
            ASSERT_TRUE(SameBits(igot, iwant)) << "geodesic 345";
        }
    }
}

// Every build of the sweep code against the transcription, geodesic and unobstructed,
// with real and integer weights. Every named build is run: those this processor cannot
// execute must fall back and agree just the same.
void ExpectEveryBuildMatchesTheTranscription(const Case& c, std::int32_t maxPairs) {
    static const ChamferWeights<double> euclidean{1.0, std::sqrt(2.0), std::sqrt(3.0)};
    static const ChamferWeights<std::int32_t> chamfer5711{5, 7, 11};
    const int W = c.start.GetW(), H = c.start.GetH(), Z = c.start.GetZ();
    for (const bool geodesic : {true, false}) {
        const Volume<unsigned char>* domain = geodesic ? &c.domain : nullptr;
        const unsigned char* domainData = geodesic ? c.domain.data() : nullptr;
        Volume<double> want(W, H, Z);
        Volume<std::int32_t> iwant(W, H, Z);
        const std::int32_t n =
            ReferenceTransform<double>(domain, c.start, want, maxPairs, 1.0, euclidean.edge,
                                       euclidean.vertex, 1.7976931348623157e+308);
        const std::int32_t in = ReferenceTransform<std::int32_t>(domain, c.start, iwant, maxPairs,
                                                                 5, 7, 11, 2147473647);
        for (const SweepCode code :
             {SweepCode::Fastest, SweepCode::Baseline, SweepCode::Avx2, SweepCode::Avx512}) {
            SCOPED_TRACE(c.label + " maxPairs " + std::to_string(maxPairs) +
                         (geodesic ? " geodesic " : " unobstructed ") + SweepCodeName(code));
            Volume<double> got(W, H, Z);
            Volume<std::int32_t> igot(W, H, Z);
            ASSERT_EQ(ChamferTransform<double>(Seeds::Of(c.start), domainData, got, euclidean,
                                               maxPairs, code)
                          .pairs,
                      n);
            ASSERT_TRUE(SameBits(got, want));
            ASSERT_EQ(ChamferTransform<std::int32_t>(Seeds::Of(c.start), domainData, igot,
                                                     chamfer5711, maxPairs, code)
                          .pairs,
                      in);
            ASSERT_TRUE(SameBits(igot, iwant));
        }
    }
}

TEST_F(DifferentialTest, EveryBuildOfTheSweepCodeMatchesTheTranscription) {
    std::mt19937 rng(9001);
    for (int i = 0; i < kCases; ++i) {
        const Case c = RandomCase(rng, i);
        for (const std::int32_t maxPairs : kNbIts) {
            ExpectEveryBuildMatchesTheTranscription(c, maxPairs);
            if (HasFailure()) return;
        }
    }
}

// Larger cases, with rows long enough for several blocks of the widest vectors: a
// winding porous volume, a serpentine cut off at 10 pairs before it settles, a sample
// in a cylindrical mask, and planar images.
TEST_F(DifferentialTest, EveryBuildMatchesTheTranscriptionOnLargerCases) {
    std::mt19937 rng(1234);
    struct Fixture {
        Case c;
        std::vector<std::int32_t> nbIts;
    };
    std::vector<Fixture> fixtures;
    fixtures.push_back({PorousCase(67, 23, 11, 0.6, 2, rng), {3, 10, 50}});
    fixtures.push_back({PorousCase(45, 29, 13, 0.45, 1, rng), {10}});
    fixtures.push_back({SerpentineCase(37, 25, 3), {10}});
    fixtures.push_back({SampleMaskCase(41, 38, 9, rng), {2, 10}});
    fixtures.push_back({PorousCase(90, 61, 1, 0.6, 2, rng), {1, 10}});
    fixtures.push_back({SerpentineCase(53, 30, 1), {10}});
    // Dense seeds: the same-row chain stops and starts again many times in a row.
    fixtures.push_back({PorousCase(131, 40, 1, 0.7, 150, rng), {1, 2, 10}});
    // The seeds lie in rows without a voxel of the domain, one of them the last row of
    // the volume: the first sweeps take the pores from them alone.
    {
        Case c{FilledVolume(9, 5, 4, 255), FilledVolume(9, 5, 4, 0), "seeds in solid rows"};
        for (int x = 0; x < 9; ++x) {
            c.domain(1, 2, x) = 0;
            c.domain(3, 4, x) = 0;
        }
        c.start(1, 2, 6) = 255;
        c.start(3, 4, 8) = 255;
        fixtures.push_back({std::move(c), {1, 2, 10}});
    }
    // The serpentines are there for a front still moving at the cut.
    for (const int k : {2, 5}) {
        Volume<double> d;
        const Fixture& f = fixtures[static_cast<std::size_t>(k)];
        ASSERT_TRUE(Ran(Geodesic(f.c.domain, f.c.start, d, 10, "Euclidean")).stillChanging)
            << f.c.label;
    }
    for (const Fixture& f : fixtures)
        for (const std::int32_t maxPairs : f.nbIts) {
            ExpectEveryBuildMatchesTheTranscription(f.c, maxPairs);
            if (HasFailure()) return;
        }
}

// Baseline first, each build once, and a name for each.
TEST(SweepCodes, TheRunnableBuildsStartWithTheBaselineOne) {
    const std::vector<SweepCode> codes = RunnableSweepCodes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), SweepCode::Baseline);
    for (std::size_t i = 0; i < codes.size(); ++i)
        for (std::size_t j = i + 1; j < codes.size(); ++j)
            EXPECT_NE(codes[i], codes[j]);
    EXPECT_STREQ(SweepCodeName(SweepCode::Baseline), "baseline");
    EXPECT_STREQ(SweepCodeName(SweepCode::Avx2), "avx2");
    EXPECT_STREQ(SweepCodeName(SweepCode::Avx512), "avx512");
}

// The thread counts the sharing is tried with: two, an odd count, and more lanes than
// the machine has cores (so lanes are descheduled in the middle of cells).
constexpr int kThreadCounts[] = {2, 3, 8};

// Several threads sharing the sweeps must give the one-thread results to the bit,
// including the pair count and whether the map was still changing.
template <class T, class Run>
void ExpectSameWithManyThreads(const Run& run, int W, int H, int Z, const std::string& what) {
    Volume<T> one(W, H, Z);
    const SweepOutcome outcomeOne = run(one, 1);
    for (const int threads : kThreadCounts) {
        Volume<T> many(W, H, Z);
        const SweepOutcome outcomeMany = run(many, threads);
        EXPECT_EQ(outcomeMany, outcomeOne) << what << ", " << threads << " threads";
        EXPECT_TRUE(SameBits(many, one)) << what << ", " << threads << " threads";
    }
}

void ExpectEveryVariantSameWithManyThreads(const Case& c, std::int32_t maxPairs) {
    const int W = c.start.GetW(), H = c.start.GetH(), Z = c.start.GetZ();
    for (const char* choice : {"Euclidean", "EuclideanApprox"}) {
        ExpectSameWithManyThreads<double>(
            [&](Volume<double>& d, int threads) {
                return Ran(Geodesic(c.domain, c.start, d, maxPairs, choice, threads));
            },
            W, H, Z, std::string("geodesic ") + choice);
        ExpectSameWithManyThreads<double>(
            [&](Volume<double>& d, int threads) {
                return Ran(Unobstructed(c.start, d, maxPairs, choice, threads));
            },
            W, H, Z, std::string("unobstructed ") + choice);
    }
    for (const IntegerSet& set : kIntegerSets) {
        ExpectSameWithManyThreads<std::int32_t>(
            [&](Volume<std::int32_t>& d, int threads) {
                return Ran(Geodesic(c.domain, c.start, d, maxPairs, set.name, threads));
            },
            W, H, Z, std::string("geodesic ") + set.name);
        const std::string name = set.name;
        if (name != "294150" && name != "123") continue;
        ExpectSameWithManyThreads<std::int32_t>(
            [&](Volume<std::int32_t>& d, int threads) {
                return Ran(Unobstructed(c.start, d, maxPairs, set.name, threads));
            },
            W, H, Z, std::string("unobstructed ") + set.name);
    }
}

TEST_F(DifferentialTest, ManyThreadsGiveTheOneThreadMaps) {
    std::mt19937 rng(4242);
    for (int i = 0; i < 40; ++i) {
        // Two and three planes (one plane per thread, and an odd count), then any depth.
        const int planes = i % 3 == 0   ? 2
                           : i % 3 == 1 ? 3
                                        : std::uniform_int_distribution<int>(2, 9)(rng);
        const Case c = RandomCase(rng, i, planes);
        // Two pairs stop right after the first sweeps that skip rows and planes.
        for (const std::int32_t maxPairs : {0, 1, 2, 3, 10}) {
            SCOPED_TRACE(c.label + " maxPairs " + std::to_string(maxPairs));
            ExpectEveryVariantSameWithManyThreads(c, maxPairs);
            if (HasFailure()) return;
        }
    }
}

// Runs cut off a pair or two after the skipping starts show any row the threads
// skip that one thread would update, or the reverse: the map is not yet settled, so a
// missed update is not made good by a later sweep.
TEST_F(DifferentialTest, ManyThreadsSkipTheSameRowsAsOne) {
    std::mt19937 rng(1);
    for (int i = 0; i < 300; ++i) {
        const int planes = std::uniform_int_distribution<int>(2, 6)(rng);
        const Case c = RandomCase(rng, i, planes);
        for (const std::int32_t maxPairs : {2, 3, 4}) {
            SCOPED_TRACE(c.label + " maxPairs " + std::to_string(maxPairs));
            for (const char* choice : {"5711", "111"}) {
                ExpectSameWithManyThreads<std::int32_t>(
                    [&](Volume<std::int32_t>& d, int threads) {
                        return Ran(Geodesic(c.domain, c.start, d, maxPairs, choice, threads));
                    },
                    c.start.GetW(), c.start.GetH(), c.start.GetZ(), choice);
            }
            if (HasFailure()) return;
        }
    }
}

// Long runs: many planes and bands, long rows, fronts that wind through a porous domain over
// many pairs, so that planes are skipped, resumed and cut off at maxPairs.
TEST_F(DifferentialTest, ManyThreadsGiveTheOneThreadMapsOnLargerPorousVolumes) {
    std::mt19937 rng(31337);
    struct Shape {
        int W, H, Z;
        double porosity;
        int seeds;
    };
    const Shape shapes[] = {
        {40, 37, 33, 0.6, 2}, {41, 9, 20, 0.75, 1}, {17, 30, 12, 0.5, 5}, {33, 1, 16, 0.9, 1}};
    for (const Shape& sh : shapes) {
        Case c{RandomDomain(sh.W, sh.H, sh.Z, sh.porosity, rng),
               FilledVolume(sh.W, sh.H, sh.Z, 0),
               {}};
        std::uniform_int_distribution<std::int64_t> voxel(0, c.start.size() - 1);
        for (int k = 0; k < sh.seeds; ++k)
            c.start(voxel(rng)) = 255;
        for (const std::int32_t maxPairs : {2, 5, 100}) {
            SCOPED_TRACE(::testing::Message()
                         << sh.W << "x" << sh.H << "x" << sh.Z << " maxPairs " << maxPairs);
            ExpectSameWithManyThreads<double>(
                [&](Volume<double>& d, int threads) {
                    return Ran(Geodesic(c.domain, c.start, d, maxPairs, "Euclidean", threads));
                },
                sh.W, sh.H, sh.Z, "geodesic Euclidean");
            ExpectSameWithManyThreads<std::int32_t>(
                [&](Volume<std::int32_t>& d, int threads) {
                    return Ran(Geodesic(c.domain, c.start, d, maxPairs, "5711", threads));
                },
                sh.W, sh.H, sh.Z, "geodesic 5711");
            ExpectSameWithManyThreads<double>(
                [&](Volume<double>& d, int threads) {
                    return Ran(Unobstructed(c.start, d, maxPairs, "Euclidean", threads));
                },
                sh.W, sh.H, sh.Z, "unobstructed Euclidean");
        }
    }
}

// Threads may join a running transform at any moment, before its first sweep, in the
// middle of any sweep, after its end, or never; the run must give the one-thread
// results to the bit whenever they come. Each case is run with one helper, then with
// three (one lane fewer than they are, so one finds every lane taken), that come after
// a range of delays, so that across the runs they join in every phase.
template <class T, class Run>
void ExpectSameWithAJoiningThread(const Run& run, int W, int H, int Z, const std::string& what) {
    Volume<T> one(W, H, Z);
    const SweepOutcome outcomeOne = run(one, nullptr);
    for (const int helpers : {1, 3})
        for (const int delayUs : {-1, 0, 50, 200, 1000, 5000}) {
            SCOPED_TRACE(what + ", " + std::to_string(helpers) + " helpers after " +
                         std::to_string(delayUs) + " us");
            Volume<T> joined(W, H, Z);
            JoinPoint join(std::max(helpers - 1, 1));
            std::vector<std::thread> coming;
            if (delayUs >= 0)
                for (int h = 0; h < helpers; ++h)
                    coming.emplace_back([&, h] {
                        std::this_thread::sleep_for(std::chrono::microseconds(delayUs * (h + 1)));
                        join.Help();
                    });
            const SweepOutcome outcomeJoined = run(joined, &join);
            join.Close();
            for (std::thread& t : coming)
                t.join();
            EXPECT_EQ(outcomeJoined, outcomeOne);
            EXPECT_TRUE(SameBits(joined, one));
        }
}

TEST_F(DifferentialTest, AThreadJoiningARunningTransformChangesNothing) {
    std::mt19937 rng(2718);
    struct Shape {
        int W, H, Z;
        double porosity;
        int seeds;
    };
    const Shape shapes[] = {{48, 40, 36, 0.6, 1}, {30, 23, 17, 0.8, 3}, {9, 5, 4, 0.7, 1}};
    for (const Shape& sh : shapes) {
        Case c{RandomDomain(sh.W, sh.H, sh.Z, sh.porosity, rng),
               FilledVolume(sh.W, sh.H, sh.Z, 0),
               {}};
        std::uniform_int_distribution<std::int64_t> voxel(0, c.start.size() - 1);
        for (int k = 0; k < sh.seeds; ++k)
            c.start(voxel(rng)) = 255;
        for (const std::int32_t maxPairs : {3, 100}) {
            SCOPED_TRACE(::testing::Message()
                         << sh.W << "x" << sh.H << "x" << sh.Z << " maxPairs " << maxPairs);
            ExpectSameWithAJoiningThread<double>(
                [&](Volume<double>& d, JoinPoint* join) {
                    return Ran(Geodesic(c.domain, c.start, d, maxPairs, "Euclidean", 1, join));
                },
                sh.W, sh.H, sh.Z, "geodesic Euclidean");
            ExpectSameWithAJoiningThread<std::int32_t>(
                [&](Volume<std::int32_t>& d, JoinPoint* join) {
                    return Ran(Geodesic(c.domain, c.start, d, maxPairs, "5711", 1, join));
                },
                sh.W, sh.H, sh.Z, "geodesic 5711");
            ExpectSameWithAJoiningThread<double>(
                [&](Volume<double>& d, JoinPoint* join) {
                    return Ran(Unobstructed(c.start, d, maxPairs, "EuclideanApprox", 1, join));
                },
                sh.W, sh.H, sh.Z, "unobstructed EuclideanApprox");
            // Longer steps, whose cells wait for the planes further behind, on the
            // smaller shapes.
            for (const Steps& steps : {Steps{5, 1.0, 1.0, 3.0}, Steps{7, 0.7, 1.3, 2.1}}) {
                if (sh.W > 40) break;
                ExpectSameWithAJoiningThread<double>(
                    [&](Volume<double>& d, JoinPoint* join) {
                        How how;
                        how.join = join;
                        how.steps = steps;
                        return Ran(Measured(&c.domain, Seeds::Of(c.start), d, maxPairs, how));
                    },
                    sh.W, sh.H, sh.Z,
                    "geodesic in " + std::to_string(steps.neighbourhood) + "-neighbourhood steps");
            }
            if (HasFailure()) return;
        }
    }
}

// A stop asked for ends a transform at the end of a sweep, alone or shared by threads,
// with every lane gone: a transform asked before it starts is refused as stopped, and
// one asked while it runs is refused as stopped or, if it was in its last sweep, ends
// as it would have without the stop.
TEST_F(DifferentialTest, AStopEndsATransformAtASweepsEnd) {
    std::mt19937 rng(77);
    const int W = 40, H = 37, Z = 33;
    Case c{RandomDomain(W, H, Z, 0.6, rng), FilledVolume(W, H, Z, 0), {}};
    c.start(W * H * (Z / 2) + W * (H / 2) + W / 2) = 255;
    // The default steps, and longer ones in voxels of three sizes.
    for (const Steps& steps : {Steps{}, Steps{7, 0.7, 1.3, 2.1}}) {
        How how;
        how.steps = steps;
        Volume<double> whole(W, H, Z);
        const SweepOutcome wholeOutcome =
            Ran(Measured(&c.domain, Seeds::Of(c.start), whole, 100, how));
        for (const int threads : {1, 2, 8})
            for (const int delayUs : {-1, 0, 300, 3000}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, stop after " +
                             std::to_string(delayUs) + " us, neighbourhood " +
                             std::to_string(steps.neighbourhood));
                StopFlag stop{delayUs < 0 ? 1 : 0};
                std::thread asker;
                if (delayUs >= 0)
                    asker = std::thread([&] {
                        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
                        stop.store(2);
                    });
                Volume<double> d(W, H, Z);
                How stopped = how;
                stopped.threads = threads;
                stopped.stop = &stop;
                const Checked<SweepOutcome> got =
                    Measured(&c.domain, Seeds::Of(c.start), d, 100, stopped);
                if (asker.joinable()) asker.join();
                if (delayUs < 0) {
                    EXPECT_FALSE(got.ok());
                }
                if (got) {
                    EXPECT_EQ(*got, wholeOutcome);
                    EXPECT_TRUE(SameBits(d, whole));
                } else {
                    EXPECT_EQ(got.refusal().kind, Refusal::Kind::Stopped);
                }
            }
    }
}

// A helper that comes when no transform is offered leaves once the point is closed,
// and a transform whose helper never comes runs to the end alone.
TEST(JoinPoint, AHelperLeavesWhenClosedAndATransformNeedsNone) {
    JoinPoint join;
    std::thread helper([&] { join.Help(); });
    join.Close();
    helper.join();

    const auto start = [] {
        auto s = FilledVolume(6, 5, 4, 0);
        s(0) = 255;
        return s;
    }();
    Volume<double> alone(6, 5, 4), offered(6, 5, 4);
    JoinPoint unused;
    EXPECT_EQ(Ran(Unobstructed(start, offered, 10, "Euclidean", 1, &unused)),
              Ran(Unobstructed(start, alone, 10, "Euclidean")));
    EXPECT_TRUE(SameBits(offered, alone));
}

}  // namespace
}  // namespace tort::testing
