// A map split into slabs of rows, each slab swept by its own thread (or by a team of
// threads sharing its rows) with its halo rows brought in through the seams, against the
// whole map's transform: every slab's own rows to the bit, and the same pair count and
// outcome, for 1 to 4 slabs of 1 to 3 threads, every neighbourhood, voxels of other
// shapes, with and without a domain, cut off and settled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cases.hpp"
#include "common/executor.hpp"
#include "distance/distance_transform.hpp"
#include "distance/slab_transform.hpp"
#include "support/thread_seams.hpp"
#include "volumes.hpp"

namespace tort::testing {
namespace {

// Cuts a case into slabs along y, transforms them concurrently, joins their own rows into one map
// and compares it with a transform of the whole volume. RunInSlabs does the cutting, running and
// joining; its threads share a SlabRun, each writing only its own rows of the map and its own
// outcome, and exchange halo rows through ThreadSeams. The tests build the expected map first,
// skip splits too thin for the halo where the steps vary, and check refused before trusting the
// map, because a refused slab leaves its rows unwritten. The last test calls one slab directly to
// check refusals.
struct SlabRun {
    Volume<double> map;  // the own rows of every slab, put together
    std::vector<SweepOutcome> outcomes;
    bool refused = false;
};

// Rows [from, to) of every plane of v.
Volume<unsigned char> RowsOf(const Volume<unsigned char>& v, std::int64_t from, std::int64_t to) {
    Volume<unsigned char> out;
    Resize(out, v.W, to - from, v.Z);
    // Rows of one plane are contiguous but the kept rows of successive planes are not, so each
    // plane takes one copy. Voxels are single bytes, so the voxel count is also the byte count.
    for (std::int64_t z = 0; z < v.Z; ++z)
        std::memcpy(out.data() + z * v.W * (to - from), v.data() + (z * v.H + from) * v.W,
                    static_cast<std::size_t>(v.W * (to - from)));
    return out;
}

// The rows split as evenly as they go: slab k owns [k H / n, (k + 1) H / n); each slab
// sweeps with `threads` threads.
SlabRun RunInSlabs(const Case& c, bool geodesic, bool singleSeed, std::int64_t seedVoxel,
                   const Steps& steps, std::int32_t maxPairs, int slabs, int teamSize = 1) {
    const std::int64_t W = c.domain.W, H = c.domain.H, Z = c.domain.Z;
    const std::int64_t halo = HaloRows(steps);
    SlabRun run;
    // The map and the outcomes get their full size before any thread starts, since the threads
    // write into them without a lock and a later resize would move the storage under them.
    Resize(run.map, W, H, Z);
    run.outcomes.resize(static_cast<std::size_t>(slabs));
    // Shared by all slab threads, so it has to outlive them; the joins below come before it goes
    // out of scope.
    ThreadSeams seams(slabs);
    std::vector<std::thread> threads;
    // Ints rather than bools: std::vector<bool> packs its elements into shared words, so threads
    // setting neighbouring flags would race.
    std::vector<int> refused(static_cast<std::size_t>(slabs), 0);
    // k is captured by value because the loop changes it while earlier threads are still running;
    // everything else is shared by reference.
    for (int k = 0; k < slabs; ++k)
        threads.emplace_back([&, k] {
            // With 19 rows in 3 slabs the bounds are 0, 6, 12 and 19: the slabs own 6, 6 and 7
            // rows, with no gap or overlap.
            const std::int64_t y0 = k * H / slabs, y1 = (k + 1) * H / slabs;
            // Halo rows exist only on a side with a neighbour, so the first slab has none before
            // it, the last none after it, and a lone slab none at all.
            const SlabRows rows{k > 0 ? halo : 0, k + 1 < slabs ? halo : 0};
            // The local volumes cover own and halo rows together, so local row 0 is row `from` of
            // the whole map. This stays inside the map only if the neighbouring slabs own at least
            // `halo` rows.
            const std::int64_t from = y0 - rows.haloBefore, to = y1 + rows.haloAfter;
            const Volume<unsigned char> domain = RowsOf(c.domain, from, to);
            const Volume<unsigned char> start = RowsOf(c.start, from, to);
            Volume<double> map;
            Resize(map, W, to - from, Z);
            Seeds seeds = Seeds::Of(start);
            if (singleSeed) {
                // The index is taken apart with the whole map's height and rebuilt with the
                // slab's. For W 5, H 9, two slabs and a halo of 1, seed 77 is x 2, y 6, z 1; slab
                // 1 holds rows 3 to 8, so its index is (1 * 6 + 6 - 3) * 5 + 2 = 47. Slab 0 does
                // not own row 6 and passes -1, meaning no seed here. A seed in a halo row also
                // becomes -1, so exactly one slab holds it.
                const std::int64_t x = seedVoxel % W, y = seedVoxel / W % H, z = seedVoxel / W / H;
                seeds = Seeds::Single(
                    W, to - from, Z, y >= y0 && y < y1 ? (z * (to - from) + y - from) * W + x : -1);
            }
            // Each slab makes its own team inside its thread, and the options point to it, so it
            // must live until the transform returns.
            Executor team(teamSize);
            TransformOptions<double> o{RealWeights::Euclidean, maxPairs, &team};
            o.steps = steps;
            const Checked<SweepOutcome> out =
                SlabDistanceTransform(seeds,
                                      geodesic ? VolumeView<const unsigned char>(domain)
                                               : VolumeView<const unsigned char>(),
                                      map, o, rows, seams.LinkOf(k));
            // A refusal is only flagged here; the test thread reads the flags after the joins and
            // fails the test there.
            if (!out) {
                refused[static_cast<std::size_t>(k)] = 1;
                return;
            }
            run.outcomes[static_cast<std::size_t>(k)] = *out;
            // Only own rows are copied back: the source skips the haloBefore rows of each local
            // plane, and the target begins at row y0 of the whole plane. The ranges of different
            // slabs never overlap, so the threads need no lock.
            for (std::int64_t z = 0; z < Z; ++z)
                std::memcpy(run.map.data() + (z * H + y0) * W,
                            map.data() + (z * (to - from) + rows.haloBefore) * W,
                            static_cast<std::size_t>((y1 - y0) * W) * sizeof(double));
        });
    // Joining comes before any result is read, and a std::thread destroyed while still joinable
    // would end the program.
    for (std::thread& t : threads)
        t.join();
    run.refused = std::count(refused.begin(), refused.end(), 1) > 0;
    return run;
}

TEST(Slabs, EverySlabCountMatchesTheWholeMap) {
    // One generator with a fixed seed feeds the cases in turn, so adding or reordering a random
    // case changes the ones after it.
    std::mt19937 rng(2468);
    std::vector<Case> cases;
    cases.push_back(PorousCase(23, 19, 17, 0.6, 2, rng));
    cases.push_back(SampleMaskCase(31, 29, 9, rng));
    cases.push_back(SerpentineCase(21, 9, 4));
    cases.push_back(PorousCase(9, 40, 30, 0.65, 3, rng));
    cases.push_back(PorousCase(61, 43, 1, 0.6, 2, rng));
    cases.push_back(PorousCase(70, 12, 5, 0.9, 1, rng));
    // The neighbourhoods have different reaches, so the halo thickness varies along with the voxel
    // shape.
    const Steps kSteps[] = {{3, 1.0, 1.0, 1.0},
                            {5, 1.0, 1.0, 1.0},
                            {7, 1.0, 1.0, 1.0},
                            {3, 0.7, 1.3, 2.1},
                            {7, 1.0, 1.0, 3.0}};
    for (const Case& c : cases)
        for (const Steps& steps : kSteps)
            for (const std::int32_t maxPairs : {2, 1000})
                for (const bool geodesic : {true, false})
                    for (const bool single : {false, true}) {
                        // A single seed in the domain, away from the first slab.
                        std::int64_t seed = c.domain.size() - 1;
                        while (seed > 0 && c.domain(seed) == 0)
                            --seed;
                        Volume<unsigned char> start;
                        Resize(start, c.domain.W, c.domain.H, c.domain.Z);
                        if (single) std::fill_n(start.data(), start.size(), 0), start(seed) = 255;
                        const Seeds whole =
                            single ? Seeds::Single(c.domain.W, c.domain.H, c.domain.Z, seed)
                                   : Seeds::Of(c.start);
                        // No executor is given for the reference run; only the slab runs receive a
                        // team.
                        TransformOptions<double> o{RealWeights::Euclidean, maxPairs};
                        o.steps = steps;
                        Volume<double> want;
                        Resize(want, c.domain.W, c.domain.H, c.domain.Z);
                        const Checked<SweepOutcome> wanted = DistanceTransform<double>(
                            whole,
                            geodesic ? VolumeView<const unsigned char>(c.domain)
                                     : VolumeView<const unsigned char>(),
                            want, o);
                        // The result is dereferenced below, so it must hold an outcome first.
                        ASSERT_TRUE(wanted);
                        // Slabs x threads each.
                        for (const auto& [slabs, threads] :
                             {std::pair{1, 1}, {2, 1}, {2, 3}, {3, 2}, {4, 1}, {4, 3}}) {
                            // A halo has to come from the adjacent slab alone. With 9 rows, 4
                            // slabs own as few as 2 each, too few to fill a halo of 3, so that
                            // split is skipped.
                            if (slabs > 1 && c.domain.H / slabs < HaloRows(steps)) continue;
                            SCOPED_TRACE(c.label + " reach " + std::to_string(HaloRows(steps)) +
                                         " sizes " + std::to_string(steps.sizeZ) + " maxPairs " +
                                         std::to_string(maxPairs) +
                                         (geodesic ? " geodesic" : " unobstructed") +
                                         (single ? " single seed " : " seeds ") +
                                         std::to_string(slabs) + " slabs of " +
                                         std::to_string(threads) + " threads");
                            const SlabRun got = RunInSlabs(c, geodesic, single, seed, steps,
                                                           maxPairs, slabs, threads);
                            ASSERT_FALSE(got.refused);
                            // Every slab must report the outcome of the whole map, not one that
                            // describes only its own rows.
                            for (const SweepOutcome& o : got.outcomes)
                                ASSERT_EQ(o, *wanted);
                            ASSERT_TRUE(SameBits(got.map, want));
                        }
                    }
}

// Small media near the percolation threshold, deep in z: fronts that wind between the
// slabs for many sweeps, so that a plane quiet in one slab is woken from another.
TEST(Slabs, WindingMediaMatchTheWholeMap) {
    std::mt19937 rng(99);
    for (int i = 0; i < 200; ++i) {
        // Each size is drawn in its own statement, which fixes the order of the draws; as
        // arguments of a single call their order would be unspecified. H starts at 4 so that even
        // four slabs own a row each.
        const int W = std::uniform_int_distribution<int>(2, 9)(rng);
        const int H = std::uniform_int_distribution<int>(4, 16)(rng);
        const int Z = std::uniform_int_distribution<int>(3, 20)(rng);
        const double porosity = std::uniform_real_distribution<double>(0.4, 0.7)(rng);
        const Case c = PorousCase(W, H, Z, porosity, 1, rng);
        TransformOptions<double> o{RealWeights::Euclidean, 1000};
        Volume<double> want;
        Resize(want, W, H, Z);
        ASSERT_TRUE(DistanceTransform<double>(Seeds::Of(c.start), c.domain, want, o));
        for (int slabs = 2; slabs <= 4; ++slabs) {
            // The team size cycles through 1, 2 and 3 from case to case, and all slab counts of
            // one case share it.
            const int threads = 1 + i % 3;
            SCOPED_TRACE(c.label + " porosity " + std::to_string(porosity) + " " +
                         std::to_string(slabs) + " slabs of " + std::to_string(threads) +
                         " threads");
            // The seed index 0 is ignored because singleSeed is false; the seeds come from the
            // case's start volume.
            const SlabRun got = RunInSlabs(c, true, false, 0, Steps{}, 1000, slabs, threads);
            ASSERT_FALSE(got.refused);
            ASSERT_TRUE(SameBits(got.map, want));
        }
    }
}

// A ball's maps over slabs (rounds of searches, the seams handed over between them; the
// unobstructed map from a seed one slab holds) equal the whole map's to the bit.
TEST(Slabs, BallStepsMatchTheWholeMap) {
    std::mt19937 rng(1357);
    std::vector<Case> cases;
    cases.push_back(PorousCase(23, 19, 17, 0.6, 2, rng));
    cases.push_back(SampleMaskCase(31, 29, 9, rng));
    cases.push_back(PorousCase(9, 40, 30, 0.65, 3, rng));
    cases.push_back(PorousCase(61, 43, 1, 0.6, 2, rng));
    // The two cubic balls differ in radius setting only, while `deep` also stretches the voxels in
    // z, across the direction the slabs are cut along.
    Steps ball3, ball8, deep;
    ball3.ball = 3;
    ball8.ball = 8;
    deep.ball = 4;
    deep.sizeZ = 3.0;
    for (const Case& c : cases)
        for (const Steps& steps : {ball3, ball8, deep})
            for (const bool geodesic : {true, false})
                for (const bool single : {false, true}) {
                    if (!geodesic && !single) continue;  // refused: below
                    std::int64_t seed = c.domain.size() - 1;
                    while (seed > 0 && c.domain(seed) == 0)
                        --seed;
                    const Seeds whole =
                        single ? Seeds::Single(c.domain.W, c.domain.H, c.domain.Z, seed)
                               : Seeds::Of(c.start);
                    TransformOptions<double> o;
                    o.steps = steps;
                    Volume<double> want;
                    Resize(want, c.domain.W, c.domain.H, c.domain.Z);
                    ASSERT_TRUE(DistanceTransform<double>(
                        whole,
                        geodesic ? VolumeView<const unsigned char>(c.domain)
                                 : VolumeView<const unsigned char>(),
                        want, o));
                    for (const int slabs : {1, 2, 3, 4}) {
                        if (slabs > 1 && c.domain.H / slabs < HaloRows(steps)) continue;
                        SCOPED_TRACE(c.label + " ball " + std::to_string(steps.ball) + " sizeZ " +
                                     std::to_string(steps.sizeZ) +
                                     (geodesic ? " geodesic" : " unobstructed") +
                                     (single ? " single seed " : " seeds ") +
                                     std::to_string(slabs) + " slabs");
                        // The limit of 10 pairs must not show in the result: each slab has to
                        // report the fixed outcome checked below.
                        const SlabRun got = RunInSlabs(c, geodesic, single, seed, steps, 10, slabs);
                        ASSERT_FALSE(got.refused);
                        for (const SweepOutcome& out : got.outcomes)
                            ASSERT_EQ(out, (SweepOutcome{1, false, false}));
                        ASSERT_TRUE(SameBits(got.map, want));
                    }
                }
    // Straight lines from many seeds would need every slab's seeds.
    ThreadSeams seams(2);
    // Every voxel is a seed, and the halo of 3 rows after 6 own rows is meant for slab 0 of 2.
    // Nothing runs slab 1, so the refusal has to come without anything arriving from it.
    Volume<unsigned char> start = FilledVolume(5, 9, 2, 255);
    Volume<double> map;
    Resize(map, 5, 9, 2);
    TransformOptions<double> o;
    o.steps = ball3;
    EXPECT_FALSE(SlabDistanceTransform(Seeds::Of(start), {}, map, o, {0, 3}, seams.LinkOf(0)));
}

TEST(Slabs, RefusesHalosTooThinForTheSteps) {
    // Two slabs are declared but only slab 0 is ever called, so each refusal must be decided
    // before any exchange with the other.
    ThreadSeams seams(2);
    Volume<unsigned char> start = FilledVolume(5, 6, 2, 0);
    Volume<double> map;
    Resize(map, 5, 6, 2);
    TransformOptions<double> o{RealWeights::Euclidean, 10};
    o.steps = Steps{5, 1.0, 1.0, 1.0};
    // Reach 2: one halo row is too thin; a single seed outside the own rows is no seed.
    const auto kind = [&](const Seeds& seeds, const SlabRows& rows) {
        // The lambda holds `o` by reference, so the change of weights further down applies to the
        // call after it.
        const Checked<SweepOutcome> out =
            SlabDistanceTransform(seeds, {}, map, o, rows, seams.LinkOf(0));
        EXPECT_FALSE(out);
        // refusal() is read only when there is one. An accepted call has already failed the
        // expectation above, and Stopped matches none of the expected kinds.
        return out ? Refusal::Kind::Stopped : out.refusal().kind;
    };
    EXPECT_EQ(kind(Seeds::Of(start), {0, 1}), Refusal::Kind::SizeMismatch);
    // Index 25 is the first voxel of row 5 in plane 0. With 2 halo rows after them the own rows
    // are 0 to 3, so the seed lies in the halo and is refused, unlike the -1 that RunInSlabs
    // passes.
    EXPECT_EQ(kind(Seeds::Single(5, 6, 2, 5 * 5), {0, 2}), Refusal::Kind::SizeMismatch);
    // The halo is now thick enough for the reach, which leaves the pairing of these weights with a
    // neighbourhood of 5 as the reason for refusal.
    o.weights = RealWeights::EuclideanApprox;
    EXPECT_EQ(kind(Seeds::Of(start), {0, 2}), Refusal::Kind::StepsNeedEuclidean);
}

}  // namespace
}  // namespace tort::testing
