// Starting points taken from the particles of a second image: each combination of
// reducing to centres and projecting onto the phase, and each stop of that path.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "run_fixture.hpp"

namespace tort::testing {
namespace {

// The loaded input is 10 x 7 x 1; its phase is a ring whose box is x 1..8, y 1..5, so
// the cropped volume is 8 x 5 with offsets (1, 1, 0) and a hole x 1..6, y 1..3:
//   ########
//   #......#
//   #......#
//   #......#
//   ########
Grid RingInput() {
    Grid g(10, 7, 1, 0);
    g.Box(1, 8, 1, 5, 0, 0, 255);
    g.Box(2, 7, 2, 4, 0, 0, 0);
    return g;
}

// A particle image of the loaded size holding the given voxels, in cropped coordinates.
Grid Particles(std::vector<std::pair<int, int>> cropped) {
    Grid g(10, 7, 1, 0);
    for (auto [x, y] : cropped)
        g.at(x + 1, y + 1) = 255;
    return g;
}

// The starting points, in cropped coordinates, as the pair lines of the report show them.
std::vector<std::array<int, 2>> PointsOfReport(const std::vector<std::string>& report) {
    std::vector<std::array<int, 2>> points;
    for (const auto& line : report) {
        const auto f = Fields(line);
        if (f.size() != 9) continue;
        const std::array<int, 2> k{std::stoi(f[0]), std::stoi(f[1])},
            j{std::stoi(f[3]), std::stoi(f[4])};
        if (points.empty()) points.push_back(k);
        if (points.front() == k) points.push_back(j);
    }
    return points;
}

struct ParticleCase {
    const char* name;
    bool center, proj;
    std::vector<std::pair<int, int>> particles;
    std::vector<std::array<int, 2>> points;  // in scan order
    std::vector<std::string> console;        // in order, among the console lines
};

class ParticlePoints : public ::testing::TestWithParam<ParticleCase> {};

TEST_P(ParticlePoints, GiveOnePointPerParticleInScanOrder) {
    const ParticleCase& c = GetParam();
    RunFolder f;
    f.WriteInput(RingInput());
    WriteGrid(f.File("particles.fda"), Particles(c.particles));
    f.WriteParams(f.Standard()
                      .Set("img", "true")
                      .Set("IN2", f.File("particles.fda"))
                      .Set("center", c.center ? "true" : "false")
                      .Set("proj", c.proj ? "true" : "false"));

    const RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0) << r.console;
    EXPECT_EQ(PointsOfReport(f.Report()), c.points);
    std::vector<std::string> expected = {"Starting points",
                                         "Trying to open file " + f.File("particles.fda")};
    expected.insert(expected.end(), c.console.begin(), c.console.end());
    EXPECT_TRUE(InOrder(r.lines, expected));
    EXPECT_EQ(CountOf(r.lines, "Center of Mass"), c.center ? 2 : 1);
    EXPECT_EQ(CountOf(r.lines, "Orthogonal Projection"), c.proj ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ParticlePoints,
    ::testing::Values(
        // Single voxels; (1, 2) lies in the hole and is counted out; (-1, 0) in the loaded
        // image's margin is cut away with the crop.
        ParticleCase{"Voxels",
                     false,
                     false,
                     {{5, 4}, {1, 2}, {2, 0}, {-1, 0}},
                     {{2, 0}, {1, 2}, {5, 4}},
                     {"Point 1/3", "0/3 points out (2/3)", "1/3 points out"}},
        // Centres (2.5, 1) and (5.5, 3) round half to even: (2, 1) and (6, 3), both in the hole.
        ParticleCase{
            "Centres",
            true,
            false,
            {{2, 1}, {3, 1}, {5, 3}, {6, 3}},
            {{2, 1}, {6, 3}},
            {"Center of Mass", "0/2 points out (1/2)", "1/2 points out (2/2)", "2/2 points out"}},
        // The same centres projected: (2, 1) onto (2, 0) one face away; (6, 3) has (7, 3)
        // and (6, 4) one face away and takes the first in raster order.
        ParticleCase{"CentresProjected",
                     true,
                     true,
                     {{2, 1}, {3, 1}, {5, 3}, {6, 3}},
                     {{2, 0}, {7, 3}},
                     {"Center of Mass", "Orthogonal Projection", "0/2 points out"}},
        // Single voxels projected: (3, 2) is two faces from (3, 0) and (3, 4); (7, 1) stays.
        ParticleCase{"VoxelsProjected",
                     false,
                     true,
                     {{3, 2}, {7, 1}},
                     {{3, 0}, {7, 1}},
                     {"Orthogonal Projection", "0/2 points out"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ParticleStop {
    const char* name;
    bool center, proj;
    // Writes the particle file; nullptr leaves it missing.
    void (*write)(const RunFolder&);
    std::vector<std::string> console;  // after "Trying to open file {IN2}"; {IN2} as the path
};

void WriteParticles(const RunFolder& f, std::vector<std::pair<int, int>> voxels) {
    WriteGrid(f.File("particles.fda"), Particles(std::move(voxels)));
}

// A ring of radius 2 around (3, 2) and the voxel (3, 2): two particles, one centre.
std::vector<std::pair<int, int>> RingAndCentre() {
    std::vector<std::pair<int, int>> v = {{3, 2}};
    for (int y = 0; y <= 4; ++y)
        for (int x = 1; x <= 5; ++x)
            if (y == 0 || y == 4 || x == 1 || x == 5) v.emplace_back(x, y);
    return v;
}

const ParticleStop kParticleStops[] = {
    {"Missing", false, false, nullptr, {"ERROR FILE: NOT EXIST {IN2}"}},
    {"ColourFile",
     false,
     false,
     [](const RunFolder& f) {
         f.Temp().Write("particles.fda", Int32Bytes({210, 1, 1}) + "abc");
     },
     {"ERROR FILE: DATA TYPE NOT ALLOWED {IN2}", "ERROR FILE: PROBLEM TO READ '{IN2}'",
      AcceptedImagesLine()}},
    {"ThreeLevels",
     false,
     false,
     [](const RunFolder& f) {
         Grid g = Particles({{2, 0}});
         g.at(0, 0) = 7;
         WriteGrid(f.File("particles.fda"), g);
     },
     {"ERROR IMAGE: NOT BINARY", "ERROR TEST INTENSITIES: NOT BINARY"}},
    {"NoParticleAtAll",
     false,
     false,
     [](const RunFolder& f) { WriteParticles(f, {}); },
     {"ERROR IMAGE: NOT BINARY", "ERROR TEST INTENSITIES: NOT BINARY"}},
    {"OneVoxelWider",
     false,
     false,
     [](const RunFolder& f) {
         Grid g(11, 7, 1, 0);
         g.at(3, 1) = 255;
         WriteGrid(f.File("particles.fda"), g);
     },
     {"ERROR SIZE: NOT SAME SIZE"}},
    {"TwoDimensional",
     false,
     false,
     [](const RunFolder& f) {
         Grid g(10, 7, 1, 0);
         g.at(3, 1) = 255;
         WriteGrid(f.File("particles.fda"), g, true);
     },
     {}},
    {"ParticleOfEightVoxels",
     false,
     false,
     [](const RunFolder& f) {
         WriteParticles(f, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}});
     },
     {"ERROR POINTS: NUMBER DIFFERENT PARTICLES NUMBER", "1/1"}},
    {"SurplusStopsAtTheFirstVoxelBeyond",
     false,
     false,
     [](const RunFolder& f) {
         WriteParticles(f, {{0, 0}, {4, 0}, {5, 0}});
     },
     {"ERROR POINTS: NUMBER DIFFERENT PARTICLES NUMBER", "2/2"}},
    {"CentresOnOneVoxel",
     true,
     false,
     [](const RunFolder& f) { WriteParticles(f, RingAndCentre()); },
     {"Center of Mass", "ERROR POINTS: NUMBER DIFFERENT PARTICLES NUMBER", "1/2"}},
    {"CentresOnOneVoxelProjected",
     true,
     true,
     [](const RunFolder& f) { WriteParticles(f, RingAndCentre()); },
     {"Center of Mass", "Orthogonal Projection", "ERROR ORTH PROJ: MORE THAN ONE POINT PER LABEL"}},
    {"ProjectedParticleOfTwoVoxels",
     false,
     true,
     [](const RunFolder& f) {
         WriteParticles(f, {{2, 1}, {3, 1}});
     },
     {"Orthogonal Projection", "ERROR ORTH PROJ: MORE THAN ONE POINT PER LABEL"}},
};

class ParticleStops : public ::testing::TestWithParam<ParticleStop> {};

TEST_P(ParticleStops, PrintTheirLinesAndExitWithOne) {
    const ParticleStop& c = GetParam();
    RunFolder f;
    f.WriteInput(RingInput());
    if (c.write) c.write(f);
    const std::string in2 = f.File("particles.fda");
    f.WriteParams(f.Standard()
                      .Set("img", "true")
                      .Set("IN2", in2)
                      .Set("center", c.center ? "true" : "false")
                      .Set("proj", c.proj ? "true" : "false"));

    const RunResult r = f.Run();

    if (c.console.empty()) {  // not a stop: the particle image's own 2D flag is not used
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(PointsOfReport(f.Report()), (std::vector<std::array<int, 2>>{}));
        Raster mean;
        ASSERT_TRUE(ReadRaster(f.File("out.fda"), mean));
        EXPECT_EQ(mean.code, 303);
        return;
    }
    std::vector<std::string> expected = {
        "Image loading",   "Trying to open file " + f.File("in.fda"),
        "Tests",           "Pre-processing",
        "Center of Mass",  "Cut",
        "Starting points", "Trying to open file " + in2};
    for (std::string line : c.console) {
        for (auto at = line.find("{IN2}"); at != std::string::npos; at = line.find("{IN2}"))
            line.replace(at, 5, in2);
        expected.push_back(line);
    }
    EXPECT_EQ(r.lines, expected);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(f.Report(), std::vector<std::string>{"File name: sample"});
    EXPECT_FALSE(std::filesystem::exists(f.File("out.fda")));
}

INSTANTIATE_TEST_SUITE_P(Stops, ParticleStops, ::testing::ValuesIn(kParticleStops),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParticlePoints, ParticlesOutsideTheCropGiveNoPoint) {
    RunFolder f;
    f.WriteInput(RingInput());
    Grid g(10, 7, 1, 0);
    g.at(0, 0) = 255;
    g.at(9, 6) = 255;
    WriteGrid(f.File("particles.fda"), g);
    f.WriteParams(
        f.Standard().Set("img", "true").Set("IN2", f.File("particles.fda")).Set("center", "true"));

    const RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0);
    const auto rep = f.Report();
    ASSERT_GE(rep.size(), 3u);
    EXPECT_EQ(rep[2], "0/0 points out");
    EXPECT_EQ(ValueAfter(rep, "M-scalar = "), "0");
    EXPECT_EQ(ValueAfter(rep, "Half length confidence interval = "), "0");
}

}  // namespace
}  // namespace tort::testing
