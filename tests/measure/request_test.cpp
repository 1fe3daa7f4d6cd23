// The rules every front door takes from the engine: the settings' ranges and
// combinations, which starting points the settings ask for, and given points that lie
// outside the box or look written the other way round.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/refusal_text.hpp"
#include "measure/measure.hpp"
#include "measure/memory_need.hpp"
#include "support/grid.hpp"

namespace tort::testing {
namespace {

// One row of the table: set changes a default RunSettings, and refusal holds the exact line
// expected back, or nullopt where the settings must pass. Comparing whole lines pins the wording
// as well as the decision.
struct SettingsCase {
    const char* what;
    std::function<void(RunSettings&)> set;
    std::optional<std::string> refusal;  // the door's line, naming settings by keyword
};

TEST(SettingsRules, EachRangeAndCombinationIsCheckedOnce) {
    const std::vector<SettingsCase> cases = {
        {"nothing", [](RunSettings&) {}, std::nullopt},
        {"every point option with what it needs",
         [](RunSettings& s) {
             s.randomPoints = 5, s.seed = 3, s.threads = 2, s.sweepPairs = 4, s.phase = 0;
         },
         std::nullopt},
        {"no thread", [](RunSettings& s) { s.threads = 0; },
         "threads: 0 is not in the range 1 to 1024"},
        {"more threads than the cap", [](RunSettings& s) { s.threads = 1025; },
         "threads: 1025 is not in the range 1 to 1024"},
        {"no sweep pair", [](RunSettings& s) { s.sweepPairs = 0; },
         "max_pairs: 0 is not in the range 1 to 1000"},
        {"no random point", [](RunSettings& s) { s.randomPoints = 0; },
         "n_points: 0 is not in the range 1 to 2147483647"},
        {"a seed without random points", [](RunSettings& s) { s.seed = 1; },
         "seed is given only with n_points"},
        {"random and grid points", [](RunSettings& s) { s.randomPoints = 3, s.gridPoints = 3; },
         "grid_points and n_points: one or the other"},
        {"sweep pairs and converge", [](RunSettings& s) { s.sweepPairs = 3, s.converge = true; },
         "converge and max_pairs: one or the other"},
        {"maps without axes", [](RunSettings& s) { s.directionalMaps = true; },
         "directional_maps is given only with directional"},
        {"outside without phase", [](RunSettings& s) { s.outside = 0; },
         "outside is given only with phase"},
        {"centres without particles", [](RunSettings& s) { s.centres = true; },
         "centres is given only with points_from_particles"},
        {"longer steps in deeper voxels",
         [](RunSettings& s) { s.neighbourhood = 7, s.voxelSize = "0.5, 0.5,1.5"; }, std::nullopt},
        {"a neighbourhood of 4", [](RunSettings& s) { s.neighbourhood = 4; },
         "neighbourhood: 4 is not 3, 5 or 7"},
        {"a neighbourhood of 9", [](RunSettings& s) { s.neighbourhood = 9; },
         "neighbourhood: 9 is not in the range 3 to 7"},
        {"a voxel of size 0", [](RunSettings& s) { s.voxelSize = "1,0,1"; },
         "voxel_size: '1,0,1' is no voxel size: three sizes from 1e-30 to 1e30 (x, y, z) or "
         "one for all three, e.g. 1,1,3, optionally with a unit (nm, um, mm, cm, m), e.g. 1.3um"},
        {"a voxel size with its unit", [](RunSettings& s) { s.voxelSize = "10,10,30 nm"; },
         std::nullopt},
        {"a unit of its own", [](RunSettings& s) { s.voxelSize = "1.3", s.unit = "micron"; },
         std::nullopt},
        {"a unit that is none", [](RunSettings& s) { s.unit = "inch"; },
         "unit: 'inch' is no unit of length: nm, um, mm, cm or m"},
        {"two units", [](RunSettings& s) { s.voxelSize = "1.3um", s.unit = "nm"; },
         "unit: 'nm' and the voxel size's unit 'um': one or the other"},
    };
    for (const SettingsCase& c : cases) {
        RunSettings s;
        c.set(s);
        const MaybeRefusal refused = CheckSettings(s, KeywordName);
        EXPECT_EQ(refused ? std::optional(RefusalLine(*refused)) : std::nullopt, c.refusal)
            << c.what;
    }
}

TEST(SettingsRules, AVoxelSizeIsOneOrThreeFiniteSizesAboveZeroAndTheStepsFollow) {
    using Sizes = std::optional<std::array<double, 3>>;
    const std::vector<std::pair<const char*, Sizes>> cases = {
        {"", Sizes{{1.0, 1.0, 1.0}}},
        {"2", Sizes{{2.0, 2.0, 2.0}}},
        {"1,1,3", Sizes{{1.0, 1.0, 3.0}}},
        {" 0.5 , 0.25,1e1", Sizes{{0.5, 0.25, 10.0}}},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"1,2", std::nullopt},
        {"1,2,3,4", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1,,3", std::nullopt},
        {"1;1;3", std::nullopt},
        {"1,1,3x", std::nullopt},
        {"1.3um", Sizes{{1.3, 1.3, 1.3}}},
        {"10,10,30 nm", Sizes{{10.0, 10.0, 30.0}}},
        {"1e1mm", Sizes{{10.0, 10.0, 10.0}}},
        {"2 \xc2\xb5m", Sizes{{2.0, 2.0, 2.0}}},
        {"um", std::nullopt},
        // Steps of every size within these stay finite and normal, and so do their ratios.
        {"1e-30,1e30,1", Sizes{{1e-30, 1e30, 1.0}}},
        {"1e31", std::nullopt},
        {"1e-31", std::nullopt},
        {"1,1,1e300", std::nullopt},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(ParseSizes(text), want) << "'" << text << "'";
    EXPECT_EQ(SizesUnit("10,10,30 nm"), "nm");
    EXPECT_EQ(SizesUnit("2 \xce\xbcm"), "um");
    EXPECT_EQ(SizesUnit("1,1,3"), "");
    EXPECT_EQ(SizesUnit("1,1,3 ft"), std::nullopt);
    RunSettings s;
    EXPECT_TRUE(StepsOf(s).IsDefault());
    s.neighbourhood = 5;
    s.voxelSize = "1,1,3";
    EXPECT_EQ(StepsOf(s), (Steps{5, 1.0, 1.0, 3.0}));
}

// Processes on one machine share what it has: each is weighed against its share, and the
// processes that would hold the run are counted one to a machine. A user's limit is each
// process's own.
TEST(MemoryRules, ProcessesOnOneMachineShareItsMemory) {
    RunSettings s;
    const std::int64_t W = 200, H = 200, Z = 200;  // 26 bytes a voxel: 208 MB a process
    const std::int64_t available = 500'000'000;
    EXPECT_FALSE(WeighMemory(W, H, Z, 1, s, 10, available, 1, 1));
    EXPECT_FALSE(WeighMemory(W, H, Z, 1, s, 10, available, 1, 2));
    const MaybeRefusal three = WeighMemory(W, H, Z, 1, s, 10, available, 1, 3);
    ASSERT_TRUE(three);
    EXPECT_EQ(RefusalLine(*three),
              "ERROR MEMORY: EACH PROCESS NEEDS ABOUT 198.4 MiB (26 BYTES A VOXEL OF 8000000 "
              "VOXELS) AND ITS MACHINE HAS 476.8 MiB AVAILABLE FOR 3 PROCESSES: ONE PROCESS ON A "
              "MACHINE OF THIS SIZE HOLDS IT; START FEWER PROCESSES ON ONE MACHINE");
    s.maxMemory = "300M";
    EXPECT_FALSE(WeighMemory(W, H, Z, 1, s, 10, available, 1, 3));
}

// The fewest processes that hold a run are counted as the loop over every count would
// count them, and a header that announces more voxels than 64 bits count (a TIFF of
// 2986409990 x 4294901760 pixels, found by the fuzzer) is refused at once as one no split
// holds, without an overflow or a loop over its billions of rows.
TEST(MemoryRules, TheProcessesThatHoldARunAreTheFewestAndAHugeHeaderIsNoSplit) {
    RunSettings s;
    const std::int64_t W = 300, H = 300, Z = 300;
    for (const std::int64_t available :
         {100'000'000LL, 250'000'000LL, 700'000'000LL, 2'000'000LL}) {
        std::int64_t fewest = W * H * Z + 1;
        for (std::int64_t p = H; p >= 1; --p)
            if (EstimateMemory(W, H, Z, 1, s, 10, static_cast<int>(p)).bytes <= available)
                fewest = p;
        EXPECT_EQ(ProcessesToHold(W, H, Z, 1, s, 10, available), fewest) << available;
    }
    const MaybeRefusal huge = WeighMemory(2986409990LL, 4294901760LL, 1, 1, s, 10, 1LL << 34, 1, 1);
    ASSERT_TRUE(huge);
    EXPECT_NE(RefusalLine(*huge).find("NO SPLIT OF THE VOLUME WOULD HOLD IT"), std::string::npos)
        << RefusalLine(*huge);
}

TEST(PointRules, TheSettingsAndTheDataNameOneSourceAndFiftyRandomPointsByDefault) {
    struct Case {
        const char* what;
        std::function<void(RunSettings&)> set;
        bool coordinates;
        PointKind kind;
        // What randomPoints must hold once SetDefaultPoints has run. Only the row with no source
        // and no axes receives the default; an explicit count such as 7 stays, and the other
        // sources leave it empty.
        std::optional<std::int32_t> randomAfterDefault;
    };
    const std::vector<Case> cases = {
        {"nothing given", [](RunSettings&) {}, false, PointKind::Random, kDefaultRandomPoints},
        {"coordinates", [](RunSettings&) {}, true, PointKind::Coordinates, std::nullopt},
        {"particles", [](RunSettings& s) { s.fromParticles = true; }, false, PointKind::Particles,
         std::nullopt},
        {"random points", [](RunSettings& s) { s.randomPoints = 7; }, false, PointKind::Random, 7},
        {"grid points", [](RunSettings& s) { s.gridPoints = 7; }, false, PointKind::Grid,
         std::nullopt},
        {"the axes alone", [](RunSettings& s) { s.directional = "x"; }, false, PointKind::None,
         std::nullopt},
        {"the axes and random points",
         [](RunSettings& s) { s.directional = "x", s.randomPoints = 4; }, false, PointKind::Random,
         4},
    };
    for (const Case& c : cases) {
        RunSettings s;
        c.set(s);
        // The kind is asked before the default is filled in, so PointKindOf has to conclude Random
        // from empty settings by itself.
        EXPECT_EQ(PointKindOf(s, c.coordinates), c.kind) << c.what;
        SetDefaultPoints(s, c.coordinates);
        EXPECT_EQ(s.randomPoints, c.randomAfterDefault) << c.what;
        // Checked after the default is set: the filled-in random count must not be taken for a
        // second source beside coordinates, particles or the grid.
        EXPECT_FALSE(CheckPointSources(s, c.coordinates, "points", KeywordName)) << c.what;
    }
    // Coordinates come from the data and not from the settings, so the clash shows only when
    // CheckPointSources is told about them. The "points" argument is the name the refusal uses for
    // them.
    RunSettings two;
    two.gridPoints = 3;
    const MaybeRefusal refused = CheckPointSources(two, true, "points", KeywordName);
    ASSERT_TRUE(refused);
    EXPECT_EQ(RefusalLine(*refused), "one source of starting points, not points, grid_points");
}

// A measurement of the grid where it lies, nothing observed.
Checked<Measurement> MeasureOf(const Grid& g, PointSource points) {
    ImageInMemory reader({g.v.data(), g.W, g.H, g.Z}, false);
    MeasureRequest request;
    request.image = &reader;
    request.points = std::move(points);
    Executor executor(2);
    MeasureObserver silent;
    return Measure(request, {&executor}, silent);
}

// Builds the table of points as an image three columns wide with one row per point, columns in x,
// y, z order. For {{2, 2, 2}, {13, 2, 2}}, row 1 column 0 holds 13.
PointSource Given(const std::vector<std::array<int, 3>>& xyz) {
    auto rows = std::make_shared<Image<std::int32_t>>(3, static_cast<std::int32_t>(xyz.size()));
    for (std::size_t k = 0; k < xyz.size(); ++k)
        for (int c = 0; c < 3; ++c)
            (*rows)(static_cast<std::int32_t>(k), c) = xyz[k][c];
    return PointSourceOf(RunSettings{}, {rows, {}, {}});
}

// A slab of phase 12 wide along x, 4 along y, 3 along z, in a larger solid volume.
Grid Slab() {
    // Box takes inclusive bounds, so 1..12 is 12 voxels wide. In a volume of 14 x 6 x 5 this
    // leaves one solid layer on each side, and the measured box differs from the image's own
    // bounds.
    Grid g(14, 6, 5, 0);
    g.Box(1, 12, 1, 4, 1, 3, 255);
    return g;
}

TEST(PointRules, PointsOutsideTheBoxAreEachNamedWithWhetherTheyFitTurnedRound) {
    const Checked<Measurement> m = MeasureOf(Slab(), Given({{2, 2, 2}, {13, 2, 2}, {3, 2, 10}}));
    ASSERT_FALSE(m.ok());
    // Points are numbered from 1 here. The first lies inside and is not listed. The second, (13,
    // 2, 2), turned round is (2, 2, 13), still outside as z ends at 3: false. The third, (3, 2,
    // 10), becomes (10, 2, 3), which fits: true.
    const PointsOutsideBox want{{{2, 13, 2, 2, false}, {3, 3, 2, 10, true}}, 1, 12, 1, 4, 1, 3};
    EXPECT_EQ(m.refusal().outside, want);
    // In ZYX order the same refusal is told for index-style callers: the third point is now "point
    // 2", counted from 0, and its coordinates and the box are written z first.
    const std::vector<std::string> lines = RefusalLines(m.refusal(), CoordinateOrder::ZYX);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              "point 2 (z, y, x) = (10, 2, 3) lies outside the measured box z 1..3, y 1..4, x "
              "1..12 (the box of the phase): points are (z, y, x) indices: were they given as "
              "(x, y, z)?");
}

TEST(PointRules, PointsWrittenTheOtherWayRoundAreNoticed) {
    // The phase where x >= z: points written z;y;x with x < z fall in the solid.
    Grid wedge(13, 5, 13, 0);
    // On plane z the phase runs from x = z to x = 12, which makes the phase's box nearly symmetric
    // in x and z. Turned points therefore stay inside the box and the run isn't refused.
    for (int z = 0; z < 13; ++z)
        wedge.Box(z, 12, 1, 3, z, z, 255);
    // (2, 2, 9) and (1, 2, 7) have x < z and fall in the solid, which gives the 2 counted out;
    // reversed, both lie in the phase. (5, 2, 5) reads the same both ways and favours neither
    // order.
    const Checked<Measurement> turned = MeasureOf(wedge, Given({{2, 2, 9}, {1, 2, 7}, {5, 2, 5}}));
    ASSERT_TRUE(turned.ok());
    EXPECT_EQ(turned->outCount, 2);
    EXPECT_TRUE(turned->points.lookTurnedRound);
    const Checked<Measurement> right = MeasureOf(wedge, Given({{9, 2, 2}, {7, 2, 1}, {5, 2, 5}}));
    ASSERT_TRUE(right.ok());
    EXPECT_FALSE(right->points.lookTurnedRound);
}

TEST(PointRules, TheDefaultMeasuresFiftyRandomPointsInThePhase) {
    RunSettings s;
    // The default has to be written into the settings before PointSourceOf reads them; no
    // coordinates are passed, so the random count is the only source.
    SetDefaultPoints(s, false);
    const Checked<Measurement> m = MeasureOf(Slab(), PointSourceOf(s, {}));
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m->points.count, kDefaultRandomPoints);
    EXPECT_EQ(m->outCount, 0);
}

// Rounds toward a target width take their points in the draw's random order, so that the
// first round is points drawn at random over the whole phase, not the first planes'; a
// phase smaller than the most points gives all its voxels.
TEST(PointRules, RoundsTakeRandomPointsInTheOrderTheyWereDrawn) {
    Grid tall(6, 6, 40, 255);
    tall.Box(0, 0, 0, 0, 0, 39, 0);  // two levels
    RunSettings s;
    s.targetWidth = 0.1;
    s.randomPoints = 10;
    s.maxPoints = 30;
    s.pointsAnywhere = true;
    ImageInMemory tallImage({tall.v.data(), tall.W, tall.H, tall.Z}, false);
    MeasureRequest request;
    request.image = &tallImage;
    request.points = PointSourceOf(s, {});
    MeasureObserver silent;
    MeasureOptions rounds = OptionsOf(s, RunPolicy::Host());
    rounds.mostVoxels.reset();
    rounds.rounds->width = 0.0;  // never narrow enough: every round is measured
    const Checked<Measurement> m = Measure(request, rounds, silent);
    ASSERT_TRUE(m.ok()) << m.refusal().subject;
    ASSERT_EQ(m->points.count, 30);
    std::int64_t lowest = tall.Z, highest = 0;
    for (std::int32_t k = 0; k < 10; ++k) {
        const std::int64_t z = m->points.voxels[static_cast<std::size_t>(k)] / (tall.W * tall.H);
        lowest = std::min(lowest, z);
        highest = std::max(highest, z);
    }
    EXPECT_GT(highest - lowest, tall.Z / 2)
        << "the first round lies in planes " << lowest << " to " << highest;

    Grid few(3, 2, 2, 0);
    few.Box(0, 2, 0, 1, 0, 0, 255);  // 6 phase voxels, fewer than the 30 points at most
    ImageInMemory fewImage({few.v.data(), few.W, few.H, few.Z}, false);
    MeasureRequest small;
    small.image = &fewImage;
    small.points = PointSourceOf(s, {});
    const Checked<Measurement> all = Measure(small, rounds, silent);
    ASSERT_TRUE(all.ok()) << all.refusal().subject;
    EXPECT_EQ(all->points.count, 6);
}

}  // namespace
}  // namespace tort::testing
