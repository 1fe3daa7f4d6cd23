// What the engine finds worth a word, for every door to say: a table of images and
// settings against the notices each must give, in their order, with their numbers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "measure/measure.hpp"
#include "support/grid.hpp"

namespace tort::testing {
namespace {

using Kind = Notice::Kind;

struct NoticeCase {
    std::string label;
    Grid image;
    RunSettings settings;                            // the points and the levels
    std::vector<std::array<std::int32_t, 3>> given;  // coordinates x, y, z, when given
    std::int32_t maxPairs = kMostSweepPairs;
    std::vector<Kind> want;
};

Checked<Measurement> MeasureCase(const NoticeCase& c) {
    ImageInMemory reader({c.image.v.data(), c.image.W, c.image.H, c.image.Z}, c.image.Z == 1);
    MeasureRequest request;
    request.image = &reader;
    request.choice = PhaseChoiceOf(c.settings);
    GivenPoints given;
    if (!c.given.empty()) {
        auto xyz =
            std::make_shared<Image<std::int32_t>>(3, static_cast<std::int32_t>(c.given.size()));
        for (std::size_t k = 0; k < c.given.size(); ++k)
            for (int i = 0; i < 3; ++i)
                (*xyz)(static_cast<std::int32_t>(k), i) = c.given[k][static_cast<std::size_t>(i)];
        given.coordinates = std::move(xyz);
    }
    request.points = PointSourceOf(c.settings, std::move(given));
    MeasureOptions options = OptionsOf(c.settings, RunPolicy::Python());
    options.maxPairs = c.maxPairs;
    MeasureObserver silent;
    return Measure(request, options, silent);
}

// A winding medium: a serpentine channel through a solid block, whose maps take many
// sweep pairs to settle.
Grid Serpentine() {
    Grid g(15, 15, 3, 0);
    for (int y = 1; y < 15; y += 4)
        g.Box(1, 13, y, y, 0, 2, 255);
    for (int y = 1; y + 4 < 15; y += 8)
        g.Box(13, 13, y, y + 4, 0, 2, 255);
    for (int y = 5; y + 4 < 15; y += 8)
        g.Box(1, 1, y, y + 4, 0, 2, 255);
    return g;
}

std::vector<NoticeCase> Cases() {
    std::vector<NoticeCase> cases;
    {
        Grid g(10, 10, 4, 0);
        g.Box(2, 3, 2, 4, 1, 2, 255);  // 12 of 400 voxels: 3 %
        NoticeCase c{"a small phase", g, {}, {}, kMostSweepPairs, {Kind::SmallPhase}};
        c.settings.randomPoints = 3;
        cases.push_back(c);
    }
    {
        Grid g(10, 10, 4, 255);
        g.Box(0, 9, 0, 0, 0, 3, 0);  // 90 % phase by default
        NoticeCase c{"most of it the phase", g, {}, {}, kMostSweepPairs, {Kind::MostlyPhase}};
        c.settings.randomPoints = 3;
        cases.push_back(c);
    }
    {
        Grid g(12, 6, 3, 0);
        for (int x = 0; x < 12; ++x)
            g.Box(x, x, 0, 5, 0, 2, static_cast<std::uint8_t>(20 * (x % 6)));
        NoticeCase c{"one grey of six", g, {}, {}, kMostSweepPairs, {Kind::UnsegmentedPhase}};
        c.settings.phase = 40;
        c.settings.randomPoints = 3;
        cases.push_back(c);
    }
    {
        // The phase where x >= z: points written z;y;x with x < z fall in the solid.
        Grid wedge(13, 5, 13, 0);
        for (int z = 0; z < 13; ++z)
            wedge.Box(z, 12, 1, 3, z, z, 255);
        cases.push_back({"points written the other way round",
                         wedge,
                         {},
                         {{2, 2, 9}, {1, 2, 7}, {5, 2, 5}},
                         kMostSweepPairs,
                         {Kind::PointsOutside}});
    }
    {
        Grid g(9, 9, 5, 0);
        g.Box(0, 8, 0, 3, 0, 4, 255);
        g.at(6, 7, 2) = 255;  // a pore closed in the solid
        cases.push_back({"a point in an enclosed pore",
                         g,
                         {},
                         {{0, 0, 0}, {6, 7, 2}, {8, 3, 4}},
                         kMostSweepPairs,
                         {Kind::PointsInIsolatedParts}});
    }
    cases.push_back(
        {"maps cut off", Serpentine(), {}, {{1, 1, 0}, {13, 13, 2}}, 2, {Kind::MapsStillChanging}});
    {
        NoticeCase c{"nothing to say",         Serpentine(),    {},
                     {{1, 1, 0}, {13, 13, 2}}, kMostSweepPairs, {}};
        cases.push_back(c);
    }
    return cases;
}

TEST(Notices, EachImageGivesItsNoticesInOrder) {
    for (const NoticeCase& c : Cases()) {
        SCOPED_TRACE(c.label);
        const Checked<Measurement> m = MeasureCase(c);
        ASSERT_TRUE(m) << m.refusal().subject;
        std::vector<Kind> got;
        for (const Notice& n : m->notices)
            got.push_back(n.kind);
        EXPECT_EQ(got, c.want);
        for (const Notice& n : m->notices)
            switch (n.kind) {
                case Kind::SmallPhase:
                    EXPECT_EQ(n.fraction, 12.0 / 400.0);
                    break;
                case Kind::MostlyPhase:
                    EXPECT_EQ(n.level, 0);
                    EXPECT_EQ(n.fraction, 0.9);
                    break;
                case Kind::UnsegmentedPhase:
                    EXPECT_EQ(n.levels, 6);
                    EXPECT_FALSE(n.moreLevels);
                    break;
                case Kind::PointsOutside:
                    EXPECT_EQ(n.count, 2);
                    EXPECT_EQ(n.of, 3);
                    EXPECT_TRUE(n.turnedRound);
                    break;
                case Kind::PointsInIsolatedParts:
                    EXPECT_EQ(n.points, std::vector<std::int32_t>{2});
                    break;
                case Kind::MapsStillChanging:
                    // Both points' maps, geodesic and reference: the geodesic ones still
                    // winding, their pair joined in neither yet or one alone.
                    EXPECT_EQ(n.of, 4);
                    EXPECT_GE(n.count, 2);
                    EXPECT_LE(n.oneSided, 1);
                    break;
            }
    }
}

}  // namespace
}  // namespace tort::testing
