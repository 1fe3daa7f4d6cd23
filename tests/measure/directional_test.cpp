// The tortuosity along the axes through Measure(), on small volumes whose answers are
// known: straight channels, a part that touches no face, axes that cannot be measured.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "measure/measure.hpp"
#include "support/grid.hpp"

namespace tort::testing {
namespace {

// Keeps copies of the maps the measurement hands over (one process: the whole volume).
struct MapKeeper {
    // Called once for each axis measured, so the position of an entry in the two vectors is the
    // axis's place in the order of measurement, not its letter: with "all" on a volume that has
    // several planes every way, 0 is x and 1 is y. Both vectors grow together and keep the same
    // indices.
    void operator()(const AxisSlabMaps& maps) {
        local.emplace_back(maps.localTortuosity->data(),
                           maps.localTortuosity->data() + maps.localTortuosity->size());
        classes.emplace_back(maps.classes->data(), maps.classes->data() + maps.classes->size());
    }
    std::vector<std::vector<double>> local;
    std::vector<std::vector<std::uint8_t>> classes;
};

// Runs one whole measurement over the grid's own voxels. With the default empty point source only
// the axes are measured, and the maps are handed over only when a keeper is given. The keeper is
// captured by pointer, so it must outlive the call.
Checked<Measurement> Along(const Grid& g, const std::string& axes, bool maps = false,
                           MapKeeper* keeper = nullptr, bool is2D = false, PointSource points = {},
                           const StopFlag* stop = nullptr, MeasureObserver* observer = nullptr) {
    ImageInMemory reader({g.v.data(), g.W, g.H, g.Z}, is2D);
    MeasureRequest request;
    request.image = &reader;
    request.points = std::move(points);
    if (keeper) request.axisMaps = [keeper](const AxisSlabMaps& m) { (*keeper)(m); };
    Executor executor(2);
    MeasureOptions options{&executor, stop};
    options.directional = DirectionalRequest{axes, maps};
    // Asked for on every call, so a test that gives points can read the isolated ones without
    // another option.
    options.findIsolatedPoints = true;
    MeasureObserver silent;
    return Measure(request, options, observer ? *observer : silent);
}

// Straight channels along x, one voxel thick, at y and z in {0, 2, 4}.
Grid Channels() {
    // The odd rows and planes stay solid, so two channels never touch, not even by a corner. A
    // diagonal step therefore cannot join them, and nothing crosses y or z.
    Grid g(8, 5, 5, 0);
    for (int z = 0; z <= 4; z += 2)
        for (int y = 0; y <= 4; y += 2)
            g.Box(0, 7, y, y, z, z, 255);
    return g;
}

TEST(Directional, StraightChannelsAreExactlyOneAlongThemAndCrossNothingAcross) {
    MapKeeper keeper;
    const Checked<Measurement> m = Along(Channels(), "all", true, &keeper);
    ASSERT_TRUE(m.ok());
    ASSERT_EQ(m->axes.size(), 3u);
    EXPECT_FALSE(m->pointsMeasured);
    const AxisResult& x = m->axes[0];
    ASSERT_TRUE(x.tortuosity.has_value());
    // Exact equality is meant: a path along a channel is straight, so its length equals the
    // distance covered and no rounding enters.
    EXPECT_EQ(*x.tortuosity, 1.0);
    EXPECT_EQ(*x.forward.profile.faceToFace, 1.0);
    EXPECT_EQ(*x.reverse.profile.faceToFace, 1.0);
    EXPECT_EQ(*x.forward.profile.slope, 1.0);
    // 9 channels of 8 voxels make 72, and all of them join the two x faces.
    EXPECT_EQ(x.parts.through, 72);
    EXPECT_EQ(x.parts.Phase(), 72);
    EXPECT_FALSE(x.forward.sweeps.stillChanging);
    for (const AxisResult* across : {&m->axes[1], &m->axes[2]}) {
        EXPECT_FALSE(across->tortuosity.has_value());
        EXPECT_FALSE(across->forward.profile.faceToFace.has_value());
        // Across y or z the same 72 voxels split into three groups of 3 channels, 3 x 8 = 24
        // voxels each.
        EXPECT_EQ(across->parts.through, 0);
        // The channels on the first plane, on the last, and in the middle.
        EXPECT_EQ(across->parts.blindFromInlet, 24);
        EXPECT_EQ(across->parts.blindFromOutlet, 24);
        EXPECT_EQ(across->parts.isolated, 24);
    }
    ASSERT_EQ(keeper.local.size(), 3u);
    const Grid g = Channels();
    for (std::size_t w = 0; w < g.size(); ++w) {
        EXPECT_EQ(keeper.local[0][w], g.v[w] != 0 ? 1.0 : 0.0);
        // Voxels are stored x first, then y, then z, so with W = 8 and H = 5 the index 19 gives 19
        // / 8 % 5 = 2, a middle row.
        const int y = static_cast<int>(w / 8 % 5);
        // The class codes read here are 0 for solid, 1 for a part joining both faces, 2 for one
        // touching only the first plane, 3 only the last, and 4 neither.
        const std::uint8_t acrossY = y == 0 ? 2 : (y == 4 ? 3 : 4);
        EXPECT_EQ(keeper.classes[0][w], g.v[w] != 0 ? 1 : 0);
        EXPECT_EQ(keeper.classes[1][w], g.v[w] != 0 ? acrossY : 0);
    }
}

TEST(Directional, AxesThatCannotBeMeasuredAreRefused) {
    Grid flat(6, 1, 4, 255);  // one plane across y
    // One solid voxel gives the image both levels, 0 and 255.
    flat.at(0, 0, 0) = 0;
    struct Case {
        const char* axes;
        std::optional<Refusal> refusal;
        std::vector<Axis> measured;
    };
    // "all" leaves out an axis of a single plane, while naming that axis refuses the whole
    // request. The letters may come in any order and the results still come x before z; a repeated
    // letter, an unknown one or none at all is refused with the text as given.
    const std::vector<Case> cases = {
        {"all", std::nullopt, {Axis::X, Axis::Z}},
        {"zx", std::nullopt, {Axis::X, Axis::Z}},
        {"xy", Refusal{Refusal::Kind::AxisOfOnePlane, "y"}, {}},
        {"xx", Refusal{Refusal::Kind::UnknownAxes, "xx"}, {}},
        {"w", Refusal{Refusal::Kind::UnknownAxes, "w"}, {}},
        {"", Refusal{Refusal::Kind::UnknownAxes, ""}, {}},
    };
    for (const Case& c : cases) {
        const Checked<Measurement> m = Along(flat, c.axes);
        if (c.refusal) {
            ASSERT_FALSE(m.ok()) << c.axes;
            EXPECT_EQ(m.refusal(), *c.refusal) << c.axes;
            // A refused measurement holds no axes to compare.
            continue;
        }
        ASSERT_TRUE(m.ok()) << c.axes;
        std::vector<Axis> measured;
        for (const AxisResult& a : m->axes)
            measured.push_back(a.axis);
        EXPECT_EQ(measured, c.measured) << c.axes;
    }
    // A 2D image has no z.
    Grid image(5, 4, 1, 255);
    image.at(1, 1) = 0;
    EXPECT_EQ(Along(image, "z", false, nullptr, true).refusal(),
              (Refusal{Refusal::Kind::AxisOfOnePlane, "z"}));
    EXPECT_EQ(Along(image, "all", false, nullptr, true)->axes.size(), 2u);
}

TEST(Directional, PointsInPartsThatTouchNoFaceAreNamed) {
    // Pores crossing x in two blocks, and a pore enclosed in the solid between them.
    Grid g(9, 9, 9, 0);
    g.Box(0, 8, 0, 3, 0, 8, 255);
    g.Box(4, 6, 5, 6, 4, 5, 255);
    g.Box(0, 8, 8, 8, 0, 8, 255);
    auto xyz = std::make_shared<Image<std::int32_t>>(3, 3);
    // One row per point, as x, y, z: the first and third lie in the block at y 0 to 3, the second
    // in the enclosed pore.
    const int rows[3][3] = {{1, 1, 1}, {5, 6, 4}, {8, 2, 2}};
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            (*xyz)(k, c) = rows[k][c];
    const Checked<Measurement> m =
        Along(g, "x", false, nullptr, false, PointSourceOf(RunSettings{}, {xyz, {}, {}}));
    ASSERT_TRUE(m.ok());
    EXPECT_TRUE(m->pointsMeasured);
    ASSERT_TRUE(m->isolatedPoints.has_value());
    // Points are numbered from 1, so the middle row is 2.
    EXPECT_EQ(*m->isolatedPoints, std::vector<std::int32_t>{2});
    // The enclosed pore is 3 x 2 x 2 = 12 voxels.
    EXPECT_EQ(m->axes[0].parts.isolated, 12);
    // The enclosed point pairs with none; two points are too few for an interval.
    EXPECT_EQ(m->statistics.pointsWithPairs, 2);
    EXPECT_FALSE(m->statistics.interval.has_value());
}

TEST(Directional, AStopEndsItWithoutAResult) {
    // The flag is const and already raised when the measurement begins, so the outcome does not
    // depend on timing.
    const StopFlag stop{15};
    const Checked<Measurement> m = Along(Channels(), "x", false, nullptr, false, {}, &stop);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.refusal().kind, Refusal::Kind::Stopped);
}

}  // namespace
}  // namespace tort::testing
