// The preview slice written after every point: its plane and axis, its markers, the 2D
// case, the files it may or may not write, and the plane read again while the run goes
// on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "run_fixture.hpp"

namespace tort::testing {
namespace {

// Loaded 6 x 4 x 3; the phase spans x 1..4, y 0..2, z 1..2, so the cropped volume is
// 4 x 3 x 2 with offsets (1, 0, 1); three voxels of the box are not phase.
Grid LoadedSample() {
    Grid g(6, 4, 3, 0);
    g.Box(1, 4, 0, 2, 1, 2, 255);
    // In cropped coordinates the holes are (1, 1, 0), (2, 0, 1) and (3, 2, 1). None of them
    // empties a face of the box, so the crop keeps its size.
    g.at(2, 1, 1) = 0;
    g.at(3, 0, 2) = 0;
    g.at(4, 2, 2) = 0;
    return g;
}

Grid CroppedPhase() {
    // Crop takes the three offsets, then the three sizes. A loaded voxel becomes a cropped one by
    // subtracting (1, 0, 1).
    return LoadedSample().Crop(1, 0, 1, 4, 3, 2);
}

// The expected pixel of voxel w: the tortuosity, or a marker.
double Shown(const Grid& phase, const std::vector<double>& t, std::size_t w) {
    // The phase is tested first, so a voxel outside it gives 0.98 whatever t holds. A tortuosity
    // of 0 inside the phase means the point does not reach that voxel, shown as 0.99. Both markers
    // stay below the 1 of the point's own voxel.
    if (phase.v[w] != 255) return 0.98;
    return t[w] == 0.0 ? 0.99 : t[w];
}

// An axis and plane as set in the parameters, with the preview size they should give.
struct AxisCase {
    const char* name;
    int axis, plane;
    int cols, rows;  // 0 x 0: the one-pixel preview
};

class PreviewAxis : public ::testing::TestWithParam<AxisCase> {};

TEST_P(PreviewAxis, ShowsThePlaneOfTheCroppedVolume) {
    const AxisCase& c = GetParam();
    RunFolder f;
    f.WriteInput(LoadedSample());
    f.WritePoints("4;2;1\n2;0;2\n");  // the last point, cropped (1, 0, 1), is shown
    f.WriteParams(
        f.Standard().Set("Axe3D", std::to_string(c.axis)).Set("Plan3D", std::to_string(c.plane)));
    ASSERT_EQ(f.Run().exitCode, 0);

    Raster preview;
    ASSERT_TRUE(ReadRaster(f.File("preview.fda"), preview));
    EXPECT_EQ(preview.code, 203);
    // An unknown axis or a plane outside the volume does not stop the run: the preview is then a
    // single pixel of value 0.
    if (c.cols == 0) {
        EXPECT_EQ(std::vector<int>({preview.W, preview.H}), std::vector<int>({1, 1}));
        EXPECT_EQ(preview.values, std::vector<double>{0.0});
        return;
    }
    // The size must be right before the loops below index the preview by the expected columns and
    // rows.
    ASSERT_EQ(std::vector<int>({preview.W, preview.H}), std::vector<int>({c.cols, c.rows}));
    const Grid phase = CroppedPhase();
    const auto t = TortuosityMap(phase, phase.Index(1, 0, 1));
    for (int row = 0; row < c.rows; ++row)
        for (int col = 0; col < c.cols; ++col) {
            // Index takes x, y, z. Columns and rows are x and y for axis 0, z and x for axis 1, y
            // and z for axis 2. In ConstantY2, column 1 and row 3 give voxel (3, 2, 1), one of the
            // holes, so 0.98 is expected there.
            std::size_t w = 0;
            if (c.axis == 0) w = phase.Index(col, row, c.plane);
            if (c.axis == 1) w = phase.Index(row, c.plane, col);
            if (c.axis == 2) w = phase.Index(c.plane, col, row);
            ExpectClose(preview.at(col, row), Shown(phase, t, w),
                        "column " + std::to_string(col) + ", row " + std::to_string(row));
        }
    // The point's own voxel shows 1.
    if (c.axis == 0 && c.plane == 1) {
        // Column 1, row 0 of plane z = 1 is the cropped voxel (1, 0, 1), the last point.
        EXPECT_EQ(preview.at(1, 0), 1.0);
    }
}

// Planes count from 0 within the cropped volume of 4 x 3 x 2, so z = 1, y = 2 and x = 3 are the
// last valid ones. The three PlaneBeyond cases are one past these yet still inside the loaded 6 x
// 4 x 3 image, so a check against the loaded size would fail here.
INSTANTIATE_TEST_SUITE_P(
    Axes, PreviewAxis,
    ::testing::Values(AxisCase{"ConstantZ0", 0, 0, 4, 3}, AxisCase{"ConstantZ1", 0, 1, 4, 3},
                      AxisCase{"ConstantY2", 1, 2, 2, 4}, AxisCase{"ConstantY0", 1, 0, 2, 4},
                      AxisCase{"ConstantX3", 2, 3, 3, 2}, AxisCase{"ConstantX1", 2, 1, 3, 2},
                      AxisCase{"UnknownAxis", 3, 0, 0, 0}, AxisCase{"NegativeAxis", -1, 0, 0, 0},
                      AxisCase{"PlaneBeyondZ", 0, 2, 0, 0}, AxisCase{"PlaneBeyondY", 1, 3, 0, 0},
                      AxisCase{"PlaneBeyondX", 2, 4, 0, 0}, AxisCase{"NegativePlane", 2, -1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Preview, PointOutsideThePhaseShowsOnlyMarkers) {
    RunFolder f;
    f.WriteInput(LoadedSample());
    f.WritePoints("2;1;1\n");  // cropped (1, 1, 0): not phase
    f.WriteParams(f.Standard().Set("Axe3D", "0").Set("Plan3D", "0"));
    ASSERT_EQ(f.Run().exitCode, 0);

    Raster preview;
    ASSERT_TRUE(ReadRaster(f.File("preview.fda"), preview));
    ASSERT_EQ(std::vector<int>({preview.W, preview.H}), std::vector<int>({4, 3}));
    const Grid phase = CroppedPhase();
    // No distances start from such a point, so no pixel shows a tortuosity. In plane z = 0 only
    // the hole (1, 1) shows 0.98, and the other 11 pixels show 0.99.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(preview.at(x, y), phase.at(x, y, 0) ? 0.99 : 0.98) << x << "," << y;
}

// A corridor and a separate one-voxel pore in a 2D image.
Grid Corridor2D() {
    Grid g(8, 3, 1, 0);
    g.Box(0, 7, 0, 0, 0, 0, 255);
    g.Box(2, 4, 1, 1, 0, 0, 255);
    // This voxel touches no other phase voxel, not even diagonally. It also stretches the phase to
    // row 2, so the crop keeps all 8 x 3 pixels and the coordinates stay as loaded.
    g.at(7, 2) = 255;
    return g;
}

TEST(Preview, A2DInputShowsTheWholeMapWhateverTheFileSays) {
    RunFolder f;
    const Grid phase = Corridor2D();
    f.WriteInput(phase, true);
    // The order matters: the preview left at the end belongs to the last point, (0, 0). For the
    // first one the values at (7, 2) and (0, 0) would be swapped.
    f.WritePoints("7;2;0\n0;0;0\n");
    // In a 3D volume of this size x = 5 would be a valid plane, 3 columns by 1 row, so the 8 x 3
    // size expected below shows that both settings are ignored.
    f.WriteParams(f.Standard().Set("Axe3D", "2").Set("Plan3D", "5"));
    ASSERT_EQ(f.Run().exitCode, 0);

    Raster preview;
    ASSERT_TRUE(ReadRaster(f.File("preview.fda"), preview));
    EXPECT_EQ(preview.code, 203);
    ASSERT_EQ(std::vector<int>({preview.W, preview.H}), std::vector<int>({8, 3}));
    const auto t = TortuosityMap(phase, phase.Index(0, 0));
    for (std::size_t w = 0; w < phase.size(); ++w)
        ExpectClose(preview.values[w], Shown(phase, t, w), std::to_string(w));
    EXPECT_EQ(preview.at(7, 2), 0.99);  // the pore: phase out of reach
    EXPECT_EQ(preview.at(0, 0), 1.0);
}

// The names directly in the run folder, without descending into subfolders. A set makes the
// comparison independent of the order in which the directory is listed.
std::set<std::string> FolderEntries(const RunFolder& f) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(f.Temp().path()))
        names.insert(e.path().filename().string());
    return names;
}

TEST(Preview, AnEarlierPreviewIsReplacedAndNoTemporaryFileStays) {
    RunFolder f;
    f.WriteInput(LoadedSample());
    f.WritePoints("2;0;2\n");
    // The old content is not a raster, so reading the preview back below proves that it was
    // replaced. Files of single points behave the other way and are kept.
    f.WriteText("preview.fda", "an earlier preview");
    f.WriteParams(f.Standard());
    ASSERT_EQ(f.Run().exitCode, 0);

    Raster preview;
    ASSERT_TRUE(ReadRaster(f.File("preview.fda"), preview));
    EXPECT_EQ(std::vector<int>({preview.W, preview.H}), std::vector<int>({4, 3}));
    // An exact listing, so a temporary file left beside the preview would fail the test.
    EXPECT_EQ(FolderEntries(f),
              (std::set<std::string>{kProgramFile, "tortuosityPAR.xml", "in.fda", "points.txt",
                                     "report.txt", "out.fda", "preview.fda"}));
}

TEST(Preview, AnEmptyPathWritesNoPreview) {
    RunFolder f;
    f.WriteInput(LoadedSample());
    f.WritePoints("2;0;2\n4;2;1\n");
    f.WriteParams(f.Standard().Set("OUTPREV", ""));
    const RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0);
    // The display step is still announced once for each point, although no preview is written.
    EXPECT_EQ(CountOf(r.lines, "Display: slice of the 3D current map of tortuosities (1/2)"), 1);
    EXPECT_EQ(CountOf(r.lines, "Display: slice of the 3D current map of tortuosities (2/2)"), 1);
    // Having no preview path is a choice and not a failed write, so no warning may appear.
    for (const auto& line : r.lines)
        EXPECT_FALSE(line.starts_with("WARNING")) << line;
    EXPECT_EQ(FolderEntries(f), (std::set<std::string>{kProgramFile, "tortuosityPAR.xml", "in.fda",
                                                       "points.txt", "report.txt", "out.fda"}));
}

TEST(Preview, AnUnwritablePreviewWarnsAndTheRunGoesOn) {
    RunFolder f;
    f.WriteInput(LoadedSample());
    f.WritePoints("2;0;2\n4;2;1\n");
    // The folder is not created by the test, so each attempt to write the preview fails.
    const std::string path = f.File("missing/preview.fda");
    f.WriteParams(f.Standard().Set("OUTPREV", path));
    const RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 0);
    const std::string warning = "WARNING FILE: CANNOT WRITE '" + path + "'";
    // One warning per point: the first failure does not stop the second attempt.
    EXPECT_EQ(CountOf(r.lines, warning), 2);
    EXPECT_TRUE(InOrder(
        r.lines,
        {"Display: slice of the 3D current map of tortuosities (1/2)", warning, "Point 2/2",
         "Display: slice of the 3D current map of tortuosities (2/2)", warning, "0/2 points out"}));
    EXPECT_TRUE(std::filesystem::exists(f.File("out.fda")));
    const auto rep = f.Report();
    // back() on an empty vector is undefined, so an empty report must end the test here.
    ASSERT_FALSE(rep.empty());
    EXPECT_TRUE(IsCompletedLine(rep.back()));
}

}  // namespace
}  // namespace tort::testing
