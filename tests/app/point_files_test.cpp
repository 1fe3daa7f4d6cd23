// The files written for each starting point: which kind, what they hold for points in
// and outside the phase, in 2D and 3D, and that an existing file is never replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "run_fixture.hpp"

namespace tort::testing {
namespace {

// An L-shaped pore of 5 x 5: the row y = 0 and the column x = 4.
Grid LPore() {
    Grid g(5, 5, 1, 0);
    // Box takes inclusive x, y and z ranges, then the value. The two boxes share the corner (4,
    // 0), so the pore has 5 + 5 - 1 = 9 voxels and touches all four sides: cropping to it leaves
    // coordinates unchanged.
    g.Box(0, 4, 0, 0, 0, 0, 255);
    g.Box(4, 4, 0, 4, 0, 0, 255);
    return g;
}

// Points 1, 2 and 4 lie in the pore, 3 and 5 outside it; files of points 4 and 5 are
// left by an earlier run.
const char* kPoints = "0;0;0\n4;4;0\n2;2;0\n2;0;0\n1;1;0\n";

// The paths drawn for points 1 and 2 in the L: from each other point of the pore down
// to the point, cutting the corner, so every pore voxel but the corner (4, 0).
bool OnPath(int x, int y) {
    // The diagonal step from (3, 0) to (4, 1) costs sqrt 2 where going through (4, 0) would cost
    // 2, so the corner is the one pore voxel left off, and 8 remain.
    return LPore().at(x, y) != 0 && !(x == 4 && y == 0);
}

// One combination of the two output switches and the input's dimension, with the part of the file
// name that combination should produce.
struct KindCase {
    const char* name;
    bool map, path, image;  // Tor3DMapS, path, 2D input
    const char* infix;      // nullptr: no file
};

class PointFiles : public ::testing::TestWithParam<KindCase> {};

TEST_P(PointFiles, HoldWhatTheirKindSays) {
    const KindCase& c = GetParam();
    RunFolder f;
    const Grid phase = LPore();
    f.WriteInput(phase, c.image);
    f.WritePoints(kPoints);
    // The cases without a file still need a name for the two earlier files, and a std::string must
    // not be built from nullptr, so they borrow the map's infix.
    const std::string infix = c.infix ? c.infix : "_TorMap_Pt";
    const auto name = [&](int k) { return f.File("sample" + infix + std::to_string(k) + ".fda"); };
    // Both ways of writing are covered: point 4 lies in the pore and would get a real map, point 5
    // lies outside and would get zeros. The files must exist before the run starts.
    f.WriteText("sample" + infix + "4.fda", "earlier 4");
    f.WriteText("sample" + infix + "5.fda", "earlier 5");
    f.WriteParams(f.Standard()
                      .Set("savePerPts", "true")
                      .Set("Tor3DMapS", c.map ? "true" : "false")
                      .Set("path", c.path ? "true" : "false"));

    const RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0);
    // Keeping an existing file is not a failure, so it must pass without a warning.
    for (const auto& line : r.lines)
        EXPECT_FALSE(line.starts_with("WARNING")) << line;
    EXPECT_EQ(ReadBytes(name(4)), "earlier 4");
    EXPECT_EQ(ReadBytes(name(5)), "earlier 5");
    if (!c.infix) {
        // All three infixes are tried, since a file of a wrong kind would be an error too. The
        // loop stops at 3 because the test itself put _TorMap_Pt4 and _TorMap_Pt5 there.
        for (const char* other : {"_TorMap_Pt", "_Paths_Pt", "_TorMapPaths_Pt"})
            for (int k = 1; k <= 3; ++k)
                EXPECT_FALSE(std::filesystem::exists(
                    f.File("sample" + std::string(other) + std::to_string(k) + ".fda")));
        return;
    }

    // The expected type code depends on the input being 2D or 3D and on the values being doubles
    // or bytes.
    const int doubles = c.image ? 203 : 303, bytes = c.image ? 200 : 300;
    const auto checkSize = [&](const Raster& raster) {
        EXPECT_EQ(std::vector<int>({raster.W, raster.H, raster.Z}), std::vector<int>({5, 5, 1}));
    };
    for (int k : {1, 2}) {
        SCOPED_TRACE("point " + std::to_string(k));
        Raster file;
        ASSERT_TRUE(ReadRaster(name(k), file));
        checkSize(file);
        // The seeds repeat the first two lines of kPoints, so k and the points' order must stay in
        // step.
        const auto t = TortuosityMap(phase, k == 1 ? phase.Index(0, 0) : phase.Index(4, 4));
        // Path voxels are marked with ten times the largest tortuosity of the same map. From (0,
        // 0) the largest is at (4, 4): (6 + sqrt 2) / (4 sqrt 2), about 1.31, so the marker is
        // about 13.1 and stands clear of the real values.
        const double marker = *std::max_element(t.begin(), t.end()) * 10.0;
        EXPECT_EQ(file.code, c.map ? doubles : bytes);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                const std::size_t w = phase.Index(x, y);
                const std::string at = std::to_string(x) + "," + std::to_string(y);
                // Paths alone give a 0/255 mask. With a map as well, the marker replaces the
                // tortuosity on the path, while the corner (4, 0) keeps its own value.
                if (!c.map)
                    EXPECT_EQ(file.values[w], OnPath(x, y) ? 255.0 : 0.0) << at;
                else if (c.path && OnPath(x, y))
                    ExpectClose(file.values[w], marker, at);
                else
                    ExpectClose(file.values[w], t[w], at);
            }
    }
    // A point outside the phase: zeros, as doubles whatever the kind.
    Raster outside;
    ASSERT_TRUE(ReadRaster(name(3), outside));
    checkSize(outside);
    // In the Paths cases this differs from the files of points 1 and 2, which hold bytes.
    EXPECT_EQ(outside.code, doubles);
    EXPECT_EQ(outside.values, std::vector<double>(25, 0.0));
}

// The eight cases are all combinations of the three switches. GoogleTest needs distinct names,
// hence the 2D suffix.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PointFiles,
    ::testing::Values(KindCase{"TorMap", true, false, false, "_TorMap_Pt"},
                      KindCase{"Paths", false, true, false, "_Paths_Pt"},
                      KindCase{"TorMapPaths", true, true, false, "_TorMapPaths_Pt"},
                      KindCase{"None", false, false, false, nullptr},
                      KindCase{"TorMap2D", true, false, true, "_TorMap_Pt"},
                      KindCase{"Paths2D", false, true, true, "_Paths_Pt"},
                      KindCase{"TorMapPaths2D", true, true, true, "_TorMapPaths_Pt"},
                      KindCase{"None2D", false, false, true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PointFiles, NotAskedForWithoutSavePerPoint) {
    RunFolder f;
    f.WriteInput(LPore());
    f.WritePoints(kPoints);
    // Both kinds are requested and only savePerPts is left as f.Standard() sets it.
    f.WriteParams(f.Standard().Set("Tor3DMapS", "true").Set("path", "true"));
    ASSERT_EQ(f.Run().exitCode, 0);
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(f.Temp().path()))
        names.insert(e.path().filename().string());
    // Comparing the whole folder catches an extra file under whatever name, not just the three
    // known infixes.
    EXPECT_EQ(names, (std::set<std::string>{kProgramFile, "tortuosityPAR.xml", "in.fda",
                                            "points.txt", "report.txt", "out.fda", "preview.fda"}));
}

TEST(PointFiles, TheNameJoinsFolderAndDataSetName) {
    RunFolder f;
    f.WriteInput(LPore());
    f.WritePoints("0;0;0\n4;4;0\n");
    // The folder has to be there before the run: a missing one leads to a warning and no file, as
    // the next test shows.
    std::filesystem::create_directory(f.File("maps"));
    f.WriteParams(f.Standard()
                      .Set("savePerPts", "true")
                      .Set("Tor3DMapS", "true")
                      .Set("FileName", "run7")
                      .Set("FileDirSave", f.File("maps/x-")));
    ASSERT_EQ(f.Run().exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(f.File("maps/x-run7_TorMap_Pt1.fda")));
    EXPECT_TRUE(std::filesystem::exists(f.File("maps/x-run7_TorMap_Pt2.fda")));
}

TEST(PointFiles, AnUnwritableFileWarnsAndTheRunGoesOn) {
    RunFolder f;
    f.WriteInput(LPore());
    // Point 1 lies in the pore and point 2 outside it, so both the path file and the file of zeros
    // fail to be written.
    f.WritePoints("0;0;0\n2;2;0\n");
    f.WriteParams(f.Standard()
                      .Set("savePerPts", "true")
                      .Set("path", "true")
                      .Set("FileDirSave", f.File("missing/")));
    const RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 0);
    const std::string w1 =
        "WARNING FILE: CANNOT WRITE '" + f.File("missing/sample_Paths_Pt1.fda") + "'";
    const std::string w2 =
        "WARNING FILE: CANNOT WRITE '" + f.File("missing/sample_Paths_Pt2.fda") + "'";
    // Each warning falls between its point's map step and its display step, and point 2 still runs
    // after the first failure.
    EXPECT_TRUE(InOrder(
        r.lines, {"3D current map of tortuosities (1/2)", w1,
                  "Display: slice of the 3D current map of tortuosities (1/2)", "Point 2/2",
                  "3D maps of morphological tortuosities (2/2)", w2,
                  "Display: slice of the 3D current map of tortuosities (2/2)", "1/2 points out"}));
    EXPECT_TRUE(std::filesystem::exists(f.File("out.fda")));
}

}  // namespace
}  // namespace tort::testing
