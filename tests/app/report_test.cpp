// Complete runs on small samples whose distances are known: the report line by line,
// the console progress, the final statistics and the mean map.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "run_fixture.hpp"

namespace tort::testing {
namespace {

const double kSqrt2 = std::sqrt(2.0);
const double kSqrt3 = std::sqrt(3.0);

// Checks a pair line: six exact coordinates, then geodesic, reference and tortuosity
// within rounding (an expected 0 must be written "0").
void ExpectPairLine(const std::string& line, std::vector<int> coords, double g, double e,
                    double t) {
    const auto f = Fields(line);
    ASSERT_EQ(f.size(), 9u) << line;
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(f[i], std::to_string(coords[i])) << line;
    const double expected[3] = {g, e, t};
    for (std::size_t i = 0; i < 3; ++i) {
        if (expected[i] == 0.0)
            EXPECT_EQ(f[6 + i], "0") << line;
        else
            ExpectClose(Number(f[6 + i]), expected[i], line);
    }
}

// The distance of every point to the centre of mass of the phase, and the M-scalar of
// the coefficients m, both as the final statistics define them.
double MScalarOf(const Grid& phase, const std::vector<std::array<int, 3>>& points,
                 const std::vector<double>& m) {
    double sx = 0, sy = 0, sz = 0;
    int n = 0;
    for (int z = 0; z < phase.Z; ++z)
        for (int y = 0; y < phase.H; ++y)
            for (int x = 0; x < phase.W; ++x)
                if (phase.at(x, y, z)) sx += x, sy += y, sz += z, ++n;
    const double cx = sx / n, cy = sy / n, cz = sz / n;
    double result = 0.0, v = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto [x, y, z] = points[i];
        const double d = std::sqrt((y - cy) * (y - cy) + (x - cx) * (x - cx) + (z - cz) * (z - cz));
        if (d == 0.0) continue;
        if (m[i] != 0.0) result += m[i] / d;
        v += 1.0 / d;
    }
    return result != 0.0 ? v / result : 0.0;
}

// A one-voxel corridor along x (y = 0, x 0..7) and, apart from it, a pore of one voxel
// at (7, 2): integer geodesic distances, tortuosity exactly 1 in the corridor.
Grid CorridorAndPore() {
    Grid g(8, 3, 1, 0);
    g.Box(0, 7, 0, 0, 0, 0, 255);
    g.at(7, 2) = 255;
    return g;
}

TEST(CompleteRun, CorridorAndSeparatePoreReportLineByLine) {
    RunFolder f;
    const Grid phase = CorridorAndPore();
    f.WriteInput(phase);
    f.WritePoints("0;0;0\r\n3;0;0\r\n7;0;0\r\n7;2;0");
    f.WriteParams(f.Standard());

    const RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0);
    const auto rep = f.Report();
    ASSERT_EQ(rep.size(), 29u);

    EXPECT_EQ(rep[0], "File name: sample");
    EXPECT_EQ(rep[1], "Euclidean distance; geodesic distance; morphological tortuosity");
    EXPECT_EQ(rep[2], "Point 1/4");
    EXPECT_TRUE(IsTimingLine(rep[3])) << rep[3];
    EXPECT_TRUE(IsTimingLine(rep[4])) << rep[4];
    // Along a straight corridor the first sweep pair is final and the second confirms it.
    EXPECT_TRUE(rep[3].ends_with(" sec, iterations = 2 (max=10)")) << rep[3];
    EXPECT_EQ(rep[5], "0;0;0;3;0;0;3;3;1");
    EXPECT_EQ(rep[6], "0;0;0;7;0;0;7;7;1");
    // Another pore: no geodesic distance, the reference distance all the same.
    ExpectPairLine(rep[7], {0, 0, 0, 7, 2, 0}, 0.0, 5 + 2 * kSqrt2, 0.0);
    // 5 + 2 sqrt 2 = 7.828427124746190...: 15 digits whatever the order of the sum.
    EXPECT_EQ(rep[7], "0;0;0;7;2;0;0;7.82842712474619;0");
    EXPECT_EQ(rep[8], "Point 2/4");
    EXPECT_TRUE(IsTimingLine(rep[9]) && IsTimingLine(rep[10]));
    EXPECT_EQ(rep[11], "3;0;0;7;0;0;4;4;1");
    ExpectPairLine(rep[12], {3, 0, 0, 7, 2, 0}, 0.0, 2 + 2 * kSqrt2, 0.0);
    EXPECT_EQ(rep[13], "Point 3/4");
    EXPECT_TRUE(IsTimingLine(rep[14]) && IsTimingLine(rep[15]));
    EXPECT_EQ(rep[16], "7;0;0;7;2;0;0;2;0");
    EXPECT_EQ(rep[17], "Point 4/4");
    EXPECT_TRUE(IsTimingLine(rep[18]) && IsTimingLine(rep[19]));
    // The pore's only voxel is its seed: one pair changes nothing.
    EXPECT_TRUE(rep[18].ends_with(" sec, iterations = 1 (max=10)")) << rep[18];
    EXPECT_EQ(rep[20], "0/4 points out");
    EXPECT_EQ(rep[21], "M-coefficients:");
    // 1/M per point; the lone pore has no usable pair.
    EXPECT_EQ(std::vector<std::string>(rep.begin() + 22, rep.begin() + 26),
              (std::vector<std::string>{"1", "1", "1", "0"}));
    ASSERT_TRUE(rep[26].starts_with("M-scalar = ")) << rep[26];
    EXPECT_EQ(rep[27], "Half length confidence interval = 0.25");
    EXPECT_TRUE(IsCompletedLine(rep[28])) << rep[28];

    // The M-scalar weighs by the distance to the centre of mass (35/9, 2/9, 0); the
    // zero coefficient adds its weight to the numerator only.
    ExpectClose(Number(rep[26].substr(11)),
                MScalarOf(phase, {{0, 0, 0}, {3, 0, 0}, {7, 0, 0}, {7, 2, 0}}, {1, 1, 1, 0}));
}

TEST(CompleteRun, CorridorAndSeparatePoreStatisticsAndMeanMap) {
    RunFolder f;
    f.WriteInput(CorridorAndPore());
    f.WritePoints("0;0;0\n3;0;0\n7;0;0\n7;2;0\n");
    f.WriteParams(f.Standard());

    const RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0);
    const auto rep = f.Report();
    // Inverted coefficients 1, 1, 1, 0: the mean divides by all four points (0.75), the
    // deviations skip the zero: sqrt(3 * 0.0625 / 3) = 0.25, times 2 / sqrt(4).
    EXPECT_EQ(ValueAfter(rep, "Half length confidence interval = "), "0.25");
    ASSERT_FALSE(rep.empty());
    EXPECT_TRUE(IsCompletedLine(rep.back())) << rep.back();
    EXPECT_EQ(r.lines.back(), rep.back());

    // Corridor voxels: tortuosity 1 from each of the three corridor points; the pore:
    // 1 from its own point; elsewhere nothing.
    Raster mean;
    ASSERT_TRUE(ReadRaster(f.File("out.fda"), mean));
    EXPECT_EQ(mean.code, 303);
    ASSERT_EQ(std::vector<int>({mean.W, mean.H, mean.Z}), std::vector<int>({8, 3, 1}));
    const Grid phase = CorridorAndPore();
    for (std::size_t w = 0; w < phase.size(); ++w)
        EXPECT_EQ(mean.values[w], phase.v[w] ? 1.0 : 0.0) << w;
}

TEST(CompleteRun, ConsoleProgressOfEachPoint) {
    RunFolder f;
    f.WriteInput(CorridorAndPore());
    f.WritePoints("0;0;0\n7;2;0\n");
    f.WriteParams(f.Standard());

    const RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0);
    std::vector<std::string> expected = {
        "Image loading",   "Trying to open file " + f.File("in.fda"),
        "Tests",           "Pre-processing",
        "Center of Mass",  "Cut",
        "Starting points", "Trying to open file " + f.File("points.txt")};
    for (int k = 1; k <= 2; ++k) {
        const std::string kn = "(" + std::to_string(k) + "/2)";
        expected.insert(
            expected.end(),
            {"Point " + std::to_string(k) + "/2", "Geodesic Distance Transform " + kn,
             "Euclidean Distance Transform " + kn, "3D current map of tortuosities " + kn,
             "Display: slice of the 3D current map of tortuosities " + kn});
    }
    expected.insert(expected.end(), {"0/2 points out", "M-coefficients", "M-scalar"});
    ASSERT_EQ(r.lines.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(r.lines.begin(), r.lines.end() - 1), expected);
    EXPECT_TRUE(IsCompletedLine(r.lines.back())) << r.lines.back();
}

// A cuboid phase inside a margin: after the crop the phase is the whole volume, so the
// geodesic and Euclidean maps coincide; the coordinates of the report are cropped ones.
TEST(CompleteRun, OpenCuboidAfterCropGivesChamferDistancesAndTortuosityOne) {
    RunFolder f;
    Grid g(10, 5, 6, 0);
    g.Box(5, 8, 0, 3, 2, 4, 255);  // crop offsets (5, 0, 2), size 4 x 4 x 3
    f.WriteInput(g);
    f.WritePoints("7;3;4\n5;0;2\n8;1;3\n");
    f.WriteParams(f.Standard());

    const RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0);
    const auto rep = f.Report();
    ASSERT_GE(rep.size(), 14u);
    // (7, 3, 4) in the loaded image is (2, 3, 2) in the cropped volume.
    ExpectPairLine(rep[5], {2, 3, 2, 0, 0, 0}, Chamfer(2, 3, 2), Chamfer(2, 3, 2), 1.0);
    ExpectPairLine(rep[6], {2, 3, 2, 3, 1, 1}, Chamfer(1, 2, 1), Chamfer(1, 2, 1), 1.0);
    ExpectPairLine(rep[10], {0, 0, 0, 3, 1, 1}, Chamfer(3, 1, 1), Chamfer(3, 1, 1), 1.0);
    for (std::size_t i : {5u, 6u, 10u})
        EXPECT_EQ(Fields(rep[i]).back(), "1") << rep[i];
    EXPECT_EQ(rep[14], "0/3 points out");
    EXPECT_EQ(std::vector<std::string>(rep.begin() + 15, rep.begin() + 19),
              (std::vector<std::string>{"M-coefficients:", "1", "1", "1"}));
    EXPECT_EQ(ValueAfter(rep, "M-scalar = "), "1");
    EXPECT_LT(std::abs(Number(ValueAfter(rep, "Half length confidence interval = "))), 1e-12);

    Raster mean;
    ASSERT_TRUE(ReadRaster(f.File("out.fda"), mean));
    EXPECT_EQ(mean.code, 303);
    ASSERT_EQ(std::vector<int>({mean.W, mean.H, mean.Z}), std::vector<int>({4, 4, 3}));
    for (double v : mean.values)
        EXPECT_EQ(v, 1.0);
}

TEST(CompleteRun, PointsOutsideThePhase) {
    RunFolder f;
    Grid g(5, 2, 1, 0);
    g.Box(0, 4, 0, 0, 0, 0, 255);
    g.at(4, 1) = 255;  // crop 5 x 2; (0, 1) and (2, 1) lie outside the phase
    f.WriteInput(g);
    f.WritePoints("0;1;0\n1;0;0\n2;1;0\n");
    f.WriteParams(f.Standard());

    const RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(
        InOrder(r.lines,
                {"Point 1/3", "0/3 points out (1/3)", "3D maps of morphological tortuosities (1/3)",
                 "Display: slice of the 3D current map of tortuosities (1/3)", "Point 2/3",
                 "Geodesic Distance Transform (2/3)", "Point 3/3", "1/3 points out (3/3)",
                 "3D maps of morphological tortuosities (3/3)", "2/3 points out"}));
    EXPECT_EQ(CountOf(r.lines, "Geodesic Distance Transform (1/3)"), 0);
    EXPECT_EQ(CountOf(r.lines, "Geodesic Distance Transform (3/3)"), 0);

    const auto rep = f.Report();
    ASSERT_EQ(rep.size(), 18u);
    EXPECT_EQ(rep[2], "Point 1/3");
    EXPECT_EQ(rep[3], "0;1;0;1;0;0;0;0;0");
    EXPECT_EQ(rep[4], "0;1;0;2;1;0;0;0;0");
    EXPECT_EQ(rep[5], "Point 2/3");
    EXPECT_TRUE(IsTimingLine(rep[6]) && IsTimingLine(rep[7]));
    ExpectPairLine(rep[8], {1, 0, 0, 2, 1, 0}, 0.0, kSqrt2, 0.0);
    EXPECT_EQ(rep[9], "Point 3/3");
    EXPECT_EQ(rep[10], "2/3 points out");
    EXPECT_EQ(std::vector<std::string>(rep.begin() + 11, rep.begin() + 15),
              (std::vector<std::string>{"M-coefficients:", "0", "0", "0"}));
    EXPECT_EQ(rep[15], "M-scalar = 0");
    EXPECT_EQ(rep[16], "Half length confidence interval = 0");
    EXPECT_TRUE(IsCompletedLine(rep[17])) << rep[17];

    // Only point 2 adds to the mean map: the corridor row from x = 1, tortuosity 1.
    Raster mean;
    ASSERT_TRUE(ReadRaster(f.File("out.fda"), mean));
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(mean.at(x, 0), 1.0) << x;
    ExpectClose(mean.at(4, 1), (2 + kSqrt2) / Chamfer(3, 1, 0));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(mean.at(x, 1), 0.0) << x;
}

TEST(CompleteRun, SinglePointHasNoPairAndAHalfLengthThatIsNotANumber) {
    RunFolder f;
    f.WriteInput(CorridorAndPore());
    f.WritePoints("2;0;0\n");
    f.WriteParams(f.Standard());

    const RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0);
    const auto rep = f.Report();
    ASSERT_EQ(rep.size(), 11u);
    EXPECT_EQ(rep[2], "Point 1/1");
    EXPECT_EQ(rep[5], "0/1 points out");
    EXPECT_EQ(rep[6], "M-coefficients:");
    EXPECT_EQ(rep[7], "0");
    EXPECT_EQ(rep[8], "M-scalar = 0");
    EXPECT_EQ(rep[9], "Half length confidence interval = NaN");
    EXPECT_TRUE(IsCompletedLine(rep[10]));
}

TEST(CompleteRun, NoStartingPoint) {
    RunFolder f;
    f.WriteInput(CorridorAndPore());
    f.WritePoints("");
    f.WriteParams(f.Standard());

    const RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0);
    const auto rep = f.Report();
    ASSERT_EQ(rep.size(), 7u);
    EXPECT_EQ(
        std::vector<std::string>(rep.begin(), rep.begin() + 6),
        (std::vector<std::string>{"File name: sample",
                                  "Euclidean distance; geodesic distance; morphological tortuosity",
                                  "0/0 points out", "M-coefficients:", "M-scalar = 0",
                                  "Half length confidence interval = 0"}));
    EXPECT_TRUE(IsCompletedLine(rep[6]));
    EXPECT_EQ(CountOf(r.lines, "0/0 points out"), 1);
    EXPECT_FALSE(std::filesystem::exists(f.File("preview.fda")));

    Raster mean;
    ASSERT_TRUE(ReadRaster(f.File("out.fda"), mean));
    EXPECT_EQ(mean.values, std::vector<double>(24, 0.0));
}

TEST(CompleteRun, WithoutPairLinesTheReportHasNoHeader) {
    RunFolder f;
    f.WriteInput(CorridorAndPore());
    f.WritePoints("0;0;0\n3;0;0\n");
    f.WriteParams(f.Standard().Set("distTorPair", "false"));

    ASSERT_EQ(f.Run().exitCode, 0);
    const auto rep = f.Report();
    ASSERT_EQ(rep.size(), 14u);
    EXPECT_EQ(rep[0], "File name: sample");
    EXPECT_EQ(rep[1], "Point 1/2");
    EXPECT_TRUE(IsTimingLine(rep[2]) && IsTimingLine(rep[3]));
    EXPECT_EQ(rep[4], "Point 2/2");
    EXPECT_EQ(rep[7], "0/2 points out");
}

// An L-shaped pore in a 2D image: the path from (0, 0) to (4, 4) cuts the corner
// diagonally, 3 + sqrt 2 + 3; the reference is the chamfer length 4 sqrt 2.
Grid LPore() {
    Grid g(5, 5, 1, 0);
    g.Box(0, 4, 0, 0, 0, 0, 255);
    g.Box(4, 4, 0, 4, 0, 0, 255);
    return g;
}

TEST(CompleteRun, LShapedPoreIn2D) {
    RunFolder f;
    const Grid phase = LPore();
    f.WriteInput(phase, true);
    f.WritePoints("0;0;0\n4;4;0\n2;0;0\n");
    f.WriteParams(f.Standard());

    const RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0);
    const auto rep = f.Report();
    ASSERT_GE(rep.size(), 19u);
    const double g = 6 + kSqrt2, e = 4 * kSqrt2;
    ExpectPairLine(rep[5], {0, 0, 0, 4, 4, 0}, g, e, g / e);
    EXPECT_EQ(rep[6], "0;0;0;2;0;0;2;2;1");
    ExpectPairLine(rep[10], {4, 4, 0, 2, 0, 0}, 4 + kSqrt2, Chamfer(2, 4, 0),
                   (4 + kSqrt2) / Chamfer(2, 4, 0));

    // Coefficients: M = (sum e / g^2) / (sum 1 / g) over the row; the report lists 1/M.
    auto M = [](std::vector<std::pair<double, double>> pairs) {
        double num = 0, w = 0;
        for (auto [gg, ee] : pairs)
            num += ee / (gg * gg), w += 1 / gg;
        return num / w;
    };
    const double m1 = M({{g, e}, {2, 2}});
    const double m2 = M({{g, e}, {4 + kSqrt2, Chamfer(2, 4, 0)}});
    const double m3 = M({{2, 2}, {4 + kSqrt2, Chamfer(2, 4, 0)}});
    EXPECT_EQ(rep[15], "M-coefficients:");
    ExpectClose(Number(rep[16]), 1 / m1);
    ExpectClose(Number(rep[17]), 1 / m2);
    ExpectClose(Number(rep[18]), 1 / m3);
    ExpectClose(Number(ValueAfter(rep, "M-scalar = ")),
                MScalarOf(phase, {{0, 0, 0}, {4, 4, 0}, {2, 0, 0}}, {m1, m2, m3}));
    const double c[3] = {1 / m1, 1 / m2, 1 / m3};
    const double mean = (c[0] + c[1] + c[2]) / 3;
    const double sd = std::sqrt(((c[0] - mean) * (c[0] - mean) + (c[1] - mean) * (c[1] - mean) +
                                 (c[2] - mean) * (c[2] - mean)) /
                                2);
    ExpectClose(Number(ValueAfter(rep, "Half length confidence interval = ")),
                2 * sd / std::sqrt(3.0));

    // A 2D input gives a 2D mean map: the mean of the three points' tortuosity maps.
    Raster meanMap;
    ASSERT_TRUE(ReadRaster(f.File("out.fda"), meanMap));
    EXPECT_EQ(meanMap.code, 203);
    ASSERT_EQ(std::vector<int>({meanMap.W, meanMap.H}), std::vector<int>({5, 5}));
    const auto t1 = TortuosityMap(phase, phase.Index(0, 0));
    const auto t2 = TortuosityMap(phase, phase.Index(4, 4));
    const auto t3 = TortuosityMap(phase, phase.Index(2, 0));
    for (std::size_t w = 0; w < phase.size(); ++w)
        ExpectClose(meanMap.values[w], phase.v[w] ? (t1[w] + t2[w] + t3[w]) / 3 : 0.0,
                    std::to_string(w));
}

// Three levels: 128 is the phase, 255 the rest of the sample, 0 outside it. The
// reference distance runs inside the sample, and the crop keeps the sample's box.
TEST(CompleteRun, SampleWithMaskMeasuresTheReferenceInsideIt) {
    RunFolder f;
    // Cropped layout (x 0..4, y 0..3), loaded with a margin of one voxel:
    //   P P P P P
    //   P . . . P
    //   P S . S P
    //   . S S S .
    const char* rows[] = {"PPPPP", "P...P", "PS.SP", ".SSS."};
    Grid loaded(7, 6, 1, 0), phase(5, 4, 1, 0), sample(5, 4, 1, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const char c = rows[y][x];
            loaded.at(x + 1, y + 1) = c == 'P' ? 128 : c == 'S' ? 255 : 0;
            phase.at(x, y) = c == 'P' ? 255 : 0;
            sample.at(x, y) = c == '.' ? 0 : 255;
        }
    f.WriteInput(loaded);
    f.WritePoints("1;3;0\n5;3;0\n");
    f.WriteParams(f.Standard());

    const RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(InOrder(
        r.lines,
        {"Geodesic Distance Transform (1/2)", "Geodesic Distance Transform in Mask (1/2)",
         "Geodesic Distance Transform (2/2)", "Geodesic Distance Transform in Mask (2/2)"}));
    EXPECT_EQ(CountOf(r.lines, "Euclidean Distance Transform (1/2)"), 0);

    const auto rep = f.Report();
    ASSERT_GE(rep.size(), 9u);
    EXPECT_TRUE(IsTimingLine(rep[3]) && IsTimingLine(rep[4]));
    // Around the top in the phase: 4 + 2 sqrt 2; through the sample below: 2 + 2 sqrt 2.
    const double g = 4 + 2 * kSqrt2, e = 2 + 2 * kSqrt2;
    ExpectPairLine(rep[5], {0, 2, 0, 4, 2, 0}, g, e, g / e);

    Raster mean;
    ASSERT_TRUE(ReadRaster(f.File("out.fda"), mean));
    ASSERT_EQ(std::vector<int>({mean.W, mean.H, mean.Z}), std::vector<int>({5, 4, 1}));
    const auto t1 = TortuosityMap(phase, phase.Index(0, 2), &sample);
    const auto t2 = TortuosityMap(phase, phase.Index(4, 2), &sample);
    for (std::size_t w = 0; w < phase.size(); ++w)
        ExpectClose(mean.values[w], phase.v[w] ? (t1[w] + t2[w]) / 2 : 0.0, std::to_string(w));
}

}  // namespace
}  // namespace tort::testing
