// The size analysis: the sub-volumes each layout cuts, the largest of them measuring as
// the whole volume does, the same cubes every time, and a sample's mask kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "measure/measure.hpp"
#include "measure/subvolumes.hpp"
#include "support/grid.hpp"

namespace tort::testing {
namespace {

// A medium of random solid spheres in a cube of 40 voxels.
Grid Medium() {
    Grid g(40, 40, 40, 255);
    std::mt19937 rng(5);
    for (int k = 0; k < 60; ++k) {
        const int cx = static_cast<int>(rng() % 40), cy = static_cast<int>(rng() % 40),
                  cz = static_cast<int>(rng() % 40), r = 3 + static_cast<int>(rng() % 3);
        for (int z = 0; z < 40; ++z)
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz) < r * r)
                        g.at(x, y, z) = 0;
    }
    return g;
}

Checked<Measurement> Whole(const Grid& g, const RunSettings& s) {
    ImageInMemory reader({g.v.data(), g.W, g.H, g.Z}, false);
    MeasureRequest request;
    request.image = &reader;
    request.points = PointSourceOf(s, {});
    Executor executor(2);
    MeasureOptions options = OptionsOf(s, RunPolicy{});
    options.executor = &executor;
    MeasureObserver silent;
    return Measure(request, options, silent);
}

TEST(Subvolumes, EachLayoutCutsItsBoxesAndTheLargestMeasuresAsTheWholeVolume) {
    const Grid g = Medium();
    RunSettings s;
    s.directional = kAllAxes;
    s.randomPoints = 6;
    s.subvolumeCount = 3;
    s.converge = true;
    const Checked<Measurement> whole = Whole(g, s);
    ASSERT_TRUE(whole.ok());
    Executor executor(2);
    for (const char* layout : {"grid", "random", "slabs"}) {
        SCOPED_TRACE(layout);
        s.subvolumes = layout;
        const Subvolumes r = MeasureSubvolumes(whole->input, s, &executor, nullptr);
        ASSERT_FALSE(r.cut.empty());
        for (const Subvolume& v : r.cut) {
            EXPECT_LE(v.x0 + v.W, 40);
            EXPECT_LE(v.y0 + v.H, 40);
            EXPECT_LE(v.z0 + v.Z, 40);
            EXPECT_LE(std::count_if(r.cut.begin(), r.cut.end(),
                                    [&](const Subvolume& w) { return w.size == v.size; }),
                      3 * 3);
        }
        // The largest size is the whole volume, measured alike.
        const Subvolume& last = r.cut.back();
        ASSERT_FALSE(last.refused) << *last.refused;
        EXPECT_EQ(last.W * last.H * last.Z, 40 * 40 * 40);
        for (const SubvolumeAxis& a : last.axes)
            for (const AxisResult& w : whole->axes)
                if (AxisLetter(w.axis) == a.axis) {
                    EXPECT_EQ(a.tortuosity, w.tortuosity) << a.axis;
                }
        EXPECT_EQ(last.mScalar, whole->statistics.Headline());
        if (std::string(layout) == "slabs")
            EXPECT_EQ(last.axes.size(), 1u);
        else
            EXPECT_EQ(last.axes.size(), 3u);
        // The same sub-volumes, to the bit, every time.
        const Subvolumes again = MeasureSubvolumes(whole->input, s, &executor, nullptr);
        ASSERT_EQ(again.cut.size(), r.cut.size());
        for (std::size_t i = 0; i < r.cut.size(); ++i) {
            EXPECT_EQ(again.cut[i].x0, r.cut[i].x0);
            EXPECT_EQ(again.cut[i].mScalar, r.cut[i].mScalar);
        }
    }
}

TEST(Subvolumes, ASampleMaskIsCutWithThePhase) {
    // A sample (levels 128 and 255 inside an outside of 0): the cubes are cut with the
    // mask.
    // A cylinder of sample along z (its box holds outside voxels at the corners), the phase
    // in it around grains of the other phase.
    Grid g = Medium();
    for (int z = 0; z < 40; ++z)
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool sample = (x - 20) * (x - 20) + (y - 20) * (y - 20) < 18 * 18;
                g.at(x, y, z) = !sample ? 0 : g.at(x, y, z) == 255 ? 128 : 255;
            }
    RunSettings s;
    s.directional = "z";
    s.converge = true;
    const Checked<Measurement> whole = Whole(g, s);
    ASSERT_TRUE(whole.ok());
    ASSERT_TRUE(whole->input.hasMask);
    s.subvolumes = "grid";
    Executor executor(2);
    const Subvolumes r = MeasureSubvolumes(whole->input, s, &executor, nullptr);
    ASSERT_FALSE(r.cut.empty());
    // The largest cube measures as that box of the image does, measured on its own.
    const Subvolume& v = r.cut.back();
    ASSERT_FALSE(v.refused) << *v.refused;
    const CropBox& b = whole->input.box;
    const Checked<Measurement> box =
        Whole(g.Crop(static_cast<int>(b.minX + v.x0), static_cast<int>(b.minY + v.y0),
                     static_cast<int>(b.minZ + v.z0), static_cast<int>(v.W), static_cast<int>(v.H),
                     static_cast<int>(v.Z)),
              s);
    ASSERT_TRUE(box.ok());
    ASSERT_TRUE(box->input.hasMask);
    EXPECT_EQ(v.axes.front().tortuosity, box->axes.front().tortuosity);
}

}  // namespace
}  // namespace tort::testing
