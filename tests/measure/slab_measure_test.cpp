// The tortuosity along the axes of a volume split into 1 to 4 slabs, each slab a thread
// (or a team of threads) reading its rows from the image, against Measure() of the whole
// volume held in memory with three threads: the crop, the centre, every profile value,
// the class counts and both maps to the bit; and the refusals that only a split run has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "measure/measure.hpp"
#include "support/grid.hpp"
#include "support/grid_boxes.hpp"
#include "support/thread_slabs.hpp"

namespace tort::testing {
namespace {

// The maps of one process, the whole volume.
struct MapKeeper {
    // Copies the values out while Measure is still running, so the comparison afterwards doesn't
    // depend on how long the maps behind the two pointers live. Each axis fills its own slot, and
    // a second call for the same axis would replace the first.
    void Keep(const AxisSlabMaps& maps) {
        const auto a = static_cast<std::size_t>(maps.axis);
        local[a].assign(maps.localTortuosity->data(),
                        maps.localTortuosity->data() + maps.localTortuosity->size());
        classes[a].assign(maps.classes->data(), maps.classes->data() + maps.classes->size());
    }
    std::vector<double> local[3];
    std::vector<std::uint8_t> classes[3];
};

// Asks for all axes with their maps. The executor is left unset here, because Whole and InSlabs
// each put in their own.
MeasureOptions AxesWithMaps(const Steps& steps, std::int32_t connectivity = 26) {
    MeasureOptions options;
    options.steps = steps;
    options.directional = DirectionalRequest{"all", true, connectivity};
    return options;
}

// The reference run. The options come by value, so the pointer to the local executor stays in this
// call's copy and never reaches the caller's options.
Checked<Measurement> Whole(const Grid& g, MeasureOptions options, MapKeeper& keeper) {
    ImageInMemory reader({g.v.data(), g.W, g.H, g.Z}, g.Z == 1);
    MeasureRequest request;
    request.image = &reader;
    request.axisMaps = [&keeper](const AxisSlabMaps& m) { keeper.Keep(m); };
    Executor executor(3);
    options.executor = &executor;
    MeasureObserver silent;
    return Measure(request, options, silent);
}

struct SlabRun {
    // One measurement for each slab, at the slab's number.
    std::vector<Checked<Measurement>> slabs;
    // Per axis (x, y, z), the slabs' own rows of its maps put together.
    std::vector<double> local[3];
    std::vector<std::uint8_t> classes[3];
};

// allRows: the cropped volume's rows, which the maps hold; each slab sweeps with
// `teamSize` threads.
SlabRun InSlabs(const Grid& g, const MeasureOptions& options, int n, std::int64_t allRows = 0,
                int teamSize = 1) {
    ThreadSlabs comms(n);
    SlabRun run;
    // Every element exists before a thread starts, so the vector never grows while threads write
    // to it. The Stopped refusal is a placeholder: a slab that stored nothing would fail the
    // tests' checks.
    for (int k = 0; k < n; ++k)
        run.slabs.emplace_back(Refusal{Refusal::Kind::Stopped, {}});
    // All slab threads call the one sink. The lock covers both the allocation by whichever slab
    // comes first and the copying into the shared vectors.
    std::mutex mutex;
    const AxisMapsSink sink = [&](const AxisSlabMaps& m) {
        const Volume<double>& local = *m.localTortuosity;
        // The local map can hold more rows than the slab owns: local.H is the stride between its
        // planes, while rows counts only the slab's own, which begin at m.first.
        const std::int64_t W = local.W, Z = local.Z, rows = m.box.Rows();
        std::lock_guard lock(mutex);
        const auto a = static_cast<std::size_t>(m.axis);
        // The fill of -1 and 255 marks voxels not yet written, so a row that no slab delivers
        // keeps the mark rather than a plausible zero.
        if (run.local[a].empty()) {
            run.local[a].assign(static_cast<std::size_t>(W * Z * allRows), -1.0);
            run.classes[a].assign(run.local[a].size(), 255);
        }
        for (std::int64_t z = 0; z < Z; ++z)
            for (std::int64_t r = 0; r < rows; ++r)
                for (std::int64_t x = 0; x < W; ++x) {
                    // Both indices run x fastest, then rows, then planes, but with different rows
                    // to a plane. For W = 10, local.H = 7, first = 2, allRows = 20 and y0 = 5, the
                    // voxel z = 1, r = 0, x = 0 goes from (7 + 2) * 10 = 90 to (20 + 5) * 10 =
                    // 250.
                    const std::int64_t from = (z * local.H + m.first + r) * W + x;
                    const auto to = static_cast<std::size_t>((z * allRows + m.box.y0 + r) * W + x);
                    run.local[a][to] = local.data()[from];
                    run.classes[a][to] = m.classes->data()[from];
                }
    };
    std::vector<std::thread> threads;
    // k is captured by value, since the loop changes it while the threads run; the rest is shared
    // by reference and has to outlive them.
    for (int k = 0; k < n; ++k)
        threads.emplace_back([&, k] {
            GridBoxes reader(g);
            MeasureRequest request;
            request.image = &reader;
            request.axisMaps = sink;
            Executor executor(teamSize);
            // Each slab needs its own copy of the options, because the executor pointer differs
            // from thread to thread.
            MeasureOptions mine = options;
            mine.executor = &executor;
            OneGroup slabs(comms.CommOf(k));
            MeasureObserver silent;
            // No lock is needed here: each thread assigns only its own element, and nobody reads
            // it before the joins.
            run.slabs[static_cast<std::size_t>(k)] = Measure(request, mine, slabs, silent);
        });
    // The threads refer to run, sink and comms on this stack frame, so all must end before the
    // function returns.
    for (std::thread& t : threads)
        t.join();
    return run;
}

// Floating-point values are compared exactly, without a tolerance. The size checks are ASSERTs
// because the loops index both sides; a failure there leaves this helper only, not the test that
// called it.
void ExpectSameAxes(const std::vector<AxisResult>& got, const std::vector<AxisResult>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const AxisResult &a = got[i], &b = want[i];
        EXPECT_EQ(a.axis, b.axis);
        EXPECT_EQ(a.extent, b.extent);
        EXPECT_EQ(a.tortuosity, b.tortuosity);
        EXPECT_EQ(a.parts.through, b.parts.through);
        EXPECT_EQ(a.parts.blindFromInlet, b.parts.blindFromInlet);
        EXPECT_EQ(a.parts.blindFromOutlet, b.parts.blindFromOutlet);
        EXPECT_EQ(a.parts.isolated, b.parts.isolated);
        // x points to the result under test and y to the expected one, first for the forward
        // direction, then for the reverse.
        for (const auto& [x, y] : {std::pair{&a.forward, &b.forward}, {&a.reverse, &b.reverse}}) {
            EXPECT_EQ(x->sweeps.pairs, y->sweeps.pairs);
            EXPECT_EQ(x->sweeps.stillChanging, y->sweeps.stillChanging);
            EXPECT_EQ(x->profile.faceToFace, y->profile.faceToFace);
            EXPECT_EQ(x->profile.slope, y->profile.slope);
            ASSERT_EQ(x->profile.planes.size(), y->profile.planes.size());
            for (std::size_t d = 0; d < y->profile.planes.size(); ++d) {
                EXPECT_EQ(x->profile.planes[d].phase, y->profile.planes[d].phase);
                EXPECT_EQ(x->profile.planes[d].reached, y->profile.planes[d].reached);
                EXPECT_EQ(x->profile.planes[d].mean, y->profile.planes[d].mean);
                EXPECT_EQ(x->profile.planes[d].sd, y->profile.planes[d].sd);
            }
        }
    }
}

// Random media with a solid rim (the crop takes it off), a phase inside a sample (three
// levels: the maps have a reference of their own), and a 2D image; 3x3x3 and 5x5x5
// steps in voxels of other shapes.
TEST(SlabMeasure, EverySplitGivesTheWholeVolumesAxesAndMaps) {
    // One generator with a fixed seed feeds all three images in turn, so adding or reordering
    // images changes those that follow.
    std::mt19937 rng(31);
    std::vector<std::pair<std::string, Grid>> images;
    {
        // Pores can lie only in x 1 to 15, y 2 to 18 and z 1 to 7, so the cropped box has at most
        // 17 of the 21 rows and slab rows must be counted from the crop.
        Grid g(17, 21, 9, 0);
        std::bernoulli_distribution pore(0.62);
        for (int z = 1; z < 8; ++z)
            for (int y = 2; y < 19; ++y)
                for (int x = 1; x < 16; ++x)
                    g.at(x, y, z) = pore(rng) ? 255 : 0;
        images.emplace_back("porous in a solid rim", g);
    }
    {
        Grid g(15, 18, 7, 0);
        std::bernoulli_distribution pore(0.6);
        // Level 0 stays outside the circle about (7, 9); inside it, voxels are 128 or 255 at
        // random. The bound is strict: x = 0, y = 9 gives 49 and stays outside.
        for (int z = 0; z < 7; ++z)
            for (int y = 0; y < 18; ++y)
                for (int x = 0; x < 15; ++x)
                    if ((x - 7) * (x - 7) + (y - 9) * (y - 9) < 49)
                        g.at(x, y, z) = pore(rng) ? 128 : 255;
        images.emplace_back("sample mask", g);
    }
    {
        Grid g(23, 19, 1, 0);
        std::bernoulli_distribution pore(0.65);
        for (std::size_t u = 0; u < g.size(); ++u)
            g.v[u] = pore(rng) ? 255 : 0;
        images.emplace_back("2D", g);
    }
    for (const auto& [label, g] : images)
        for (const auto& [steps, connectivity] :
             {std::pair{Steps{}, 26}, {Steps{5, 1.0, 1.3, 2.0}, 26}, {Steps{}, 6}, {Steps{}, 18}}) {
            const MeasureOptions options = AxesWithMaps(steps, connectivity);
            MapKeeper keeper;
            const Checked<Measurement> whole = Whole(g, options, keeper);
            ASSERT_TRUE(whole) << label;
            // A single slab is included, so the split code path is also checked without any seam.
            for (int n = 1; n <= 4; ++n) {
                SCOPED_TRACE(label + ", reach " + std::to_string(steps.Reach()) + ", " +
                             std::to_string(connectivity) + " neighbours, " + std::to_string(n) +
                             " slabs");
                // The team size alternates: 2 threads a slab for 1 and 3 slabs, 1 thread for 2 and
                // 4.
                const SlabRun run = InSlabs(g, options, n, whole->input.box.H, 1 + n % 2);
                for (const Checked<Measurement>& m : run.slabs) {
                    ASSERT_TRUE(m);
                    const CropBox &a = m->input.box, &b = whole->input.box;
                    EXPECT_EQ(
                        std::vector<std::int64_t>({a.minX, a.maxX, a.minY, a.maxY, a.minZ, a.maxZ}),
                        std::vector<std::int64_t>(
                            {b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ}));
                    EXPECT_EQ(m->input.centre.x, whole->input.centre.x);
                    EXPECT_EQ(m->input.centre.y, whole->input.centre.y);
                    EXPECT_EQ(m->input.centre.z, whole->input.centre.z);
                    EXPECT_EQ(m->input.hasMask, whole->input.hasMask);
                    // Every slab must hold the complete axis results, not just its share of them.
                    ExpectSameAxes(m->axes, whole->axes);
                }
                for (const AxisResult& r : whole->axes) {
                    const auto a = static_cast<std::size_t>(r.axis);
                    // Equal sizes are required before memcmp reads both buffers; an axis whose
                    // maps never reached the sink is empty and stops here.
                    ASSERT_EQ(run.local[a].size(), keeper.local[a].size());
                    // Comparing bytes tells 0.0 from -0.0 and accepts identical NaNs, which ==
                    // would not.
                    EXPECT_EQ(std::memcmp(run.local[a].data(), keeper.local[a].data(),
                                          keeper.local[a].size() * sizeof(double)),
                              0);
                    const std::vector<std::uint8_t>& classes = run.classes[a];
                    EXPECT_EQ(classes, keeper.classes[a]);
                }
            }
        }
}

// Five rows over three slabs leave at least one slab with a single row or none, while a 5x5x5 step
// reaches two rows away.
TEST(SlabMeasure, MoreSlabsThanTheStepsAllowAreRefusedEverywhere) {
    Grid g(6, 5, 4, 255);
    g.Box(1, 4, 1, 3, 1, 2, 0);
    MeasureOptions options = AxesWithMaps(Steps{5, 1.0, 1.0, 1.0});
    // allRows can stay 0 only because a refused run is expected to deliver no maps; a run that
    // does needs the cropped row count.
    const SlabRun run = InSlabs(g, options, 3);
    for (const Checked<Measurement>& m : run.slabs) {
        ASSERT_FALSE(m);
        // The kind also rules out the Stopped placeholder, so each slab must have returned this
        // refusal itself.
        EXPECT_EQ(m.refusal().kind, Refusal::Kind::SettingRefused);
        EXPECT_NE(m.refusal().subject.find("3 PROCESSES SPLIT 5 ROWS"), std::string::npos);
    }
}

}  // namespace
}  // namespace tort::testing
