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
    g.at(2, 1, 1) = 0;
    g.at(3, 0, 2) = 0;
    g.at(4, 2, 2) = 0;
    return g;
}

Grid CroppedPhase() {
    return LoadedSample().Crop(1, 0, 1, 4, 3, 2);
}

// The expected pixel of voxel w: the tortuosity, or a marker.
double Shown(const Grid& phase, const std::vector<double>& t, std::size_t w) {
    if (phase.v[w] != 255) return 0.98;
    return t[w] == 0.0 ? 0.99 : t[w];
}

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
    if (c.cols == 0) {
        EXPECT_EQ(std::vector<int>({preview.W, preview.H}), std::vector<int>({1, 1}));
        EXPECT_EQ(preview.values, std::vector<double>{0.0});
        return;
    }
    ASSERT_EQ(std::vector<int>({preview.W, preview.H}), std::vector<int>({c.cols, c.rows}));
    const Grid phase = CroppedPhase();
    const auto t = TortuosityMap(phase, phase.Index(1, 0, 1));
    for (int row = 0; row < c.rows; ++row)
        for (int col = 0; col < c.cols; ++col) {
            std::size_t w = 0;
            if (c.axis == 0) w = phase.Index(col, row, c.plane);
            if (c.axis == 1) w = phase.Index(row, c.plane, col);
            if (c.axis == 2) w = phase.Index(c.plane, col, row);
            ExpectClose(preview.at(col, row), Shown(phase, t, w),
                        "column " + std::to_string(col) + ", row " + std::to_string(row));
        }
    // The point's own voxel shows 1.
    if (c.axis == 0 && c.plane == 1) {
        EXPECT_EQ(preview.at(1, 0), 1.0);
    }
}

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
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(preview.at(x, y), phase.at(x, y, 0) ? 0.99 : 0.98) << x << "," << y;
}

// A corridor and a separate one-voxel pore in a 2D image.
Grid Corridor2D() {
    Grid g(8, 3, 1, 0);
    g.Box(0, 7, 0, 0, 0, 0, 255);
    g.Box(2, 4, 1, 1, 0, 0, 255);
    g.at(7, 2) = 255;
    return g;
}

TEST(Preview, A2DInputShowsTheWholeMapWhateverTheFileSays) {
    RunFolder f;
    const Grid phase = Corridor2D();
    f.WriteInput(phase, true);
    f.WritePoints("7;2;0\n0;0;0\n");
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
    f.WriteText("preview.fda", "an earlier preview");
    f.WriteParams(f.Standard());
    ASSERT_EQ(f.Run().exitCode, 0);

    Raster preview;
    ASSERT_TRUE(ReadRaster(f.File("preview.fda"), preview));
    EXPECT_EQ(std::vector<int>({preview.W, preview.H}), std::vector<int>({4, 3}));
    EXPECT_EQ(FolderEntries(f),
              (std::set<std::string>{"tortuosity", "tortuosityPAR.xml", "in.fda", "points.txt",
                                     "report.txt", "out.fda", "preview.fda"}));
}

TEST(Preview, AnEmptyPathWritesNoPreview) {
    RunFolder f;
    f.WriteInput(LoadedSample());
    f.WritePoints("2;0;2\n4;2;1\n");
    f.WriteParams(f.Standard().Set("OUTPREV", ""));
    const RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(CountOf(r.lines, "Display: slice of the 3D current map of tortuosities (1/2)"), 1);
    EXPECT_EQ(CountOf(r.lines, "Display: slice of the 3D current map of tortuosities (2/2)"), 1);
    for (const auto& line : r.lines)
        EXPECT_FALSE(line.starts_with("WARNING")) << line;
    EXPECT_EQ(FolderEntries(f), (std::set<std::string>{"tortuosity", "tortuosityPAR.xml", "in.fda",
                                                       "points.txt", "report.txt", "out.fda"}));
}

TEST(Preview, AnUnwritablePreviewWarnsAndTheRunGoesOn) {
    RunFolder f;
    f.WriteInput(LoadedSample());
    f.WritePoints("2;0;2\n4;2;1\n");
    const std::string path = f.File("missing/preview.fda");
    f.WriteParams(f.Standard().Set("OUTPREV", path));
    const RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 0);
    const std::string warning = "WARNING FILE: CANNOT WRITE '" + path + "'";
    EXPECT_EQ(CountOf(r.lines, warning), 2);
    EXPECT_TRUE(InOrder(
        r.lines,
        {"Display: slice of the 3D current map of tortuosities (1/2)", warning, "Point 2/2",
         "Display: slice of the 3D current map of tortuosities (2/2)", warning, "0/2 points out"}));
    EXPECT_TRUE(std::filesystem::exists(f.File("out.fda")));
    const auto rep = f.Report();
    ASSERT_FALSE(rep.empty());
    EXPECT_TRUE(IsCompletedLine(rep.back()));
}

// ---------------------------------------------------------------------------------
// The plane and axis read again before every preview. The test holds the run at each
// re-read by putting a named pipe at the parameter file's path: opening it blocks
// until the test opens the other end, and a pipe never parses (the re-read fails).

std::string WaitChannel(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
    std::string wchan;
    std::getline(in, wchan);
    return wchan;
}

bool BlockedOnNamedPipe(int pid) {
    return WaitChannel(pid) == "wait_for_partner";
}

// Waits until ready() holds; false after a generous bound (the run failed to get there).
template <class Ready>
bool WaitUntil(Ready ready) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Moves a new link of `from` onto `to` in one step.
void LinkOver(const std::string& from, const std::string& to) {
    const std::string tmp = to + ".new";
    ASSERT_EQ(::link(from.c_str(), tmp.c_str()), 0);
    ASSERT_EQ(::rename(tmp.c_str(), to.c_str()), 0);
}

// Lets a reader blocked on the named pipe go on (it then reads nothing).
void Release(const std::string& pipe) {
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);
}

struct RereadCase {
    const char* name;
    std::optional<std::string> lastFile;  // what the third re-read finds; none: no file
    int axis;                             // the axis of the last preview
};

class PreviewReread : public ::testing::TestWithParam<RereadCase> {};

TEST_P(PreviewReread, TakesTheHostsChangeAndKeepsThePlaneWhenItFails) {
    if (!std::ifstream("/proc/self/wchan")) GTEST_SKIP() << "no wait channel to watch";
    RunFolder f;
    Grid g(5, 3, 2, 0);  // a cuboid of 4 x 3 x 2 after the crop
    g.Box(0, 3, 0, 2, 0, 1, 255);
    f.WriteInput(g);
    f.WritePoints("0;0;0\n3;2;1\n1;1;0\n");
    f.WriteParams(f.Standard().Set("Axe3D", "1").Set("Plan3D", "0"));
    const std::string param = f.ParameterFile(), pipe1 = f.File("pipe1"), pipe2 = f.File("pipe2");
    ASSERT_EQ(::mkfifo(pipe1.c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(pipe2.c_str(), 0644), 0);

    // Held at its first console line, the program has read its parameters already.
    Launched run(f.File("tortuosity"), true);
    if (!WaitUntil([&] { return WaitChannel(run.pid()).ends_with("pipe_write"); })) {
        run.Finish();
        FAIL() << "the program did not wait at its first line";
    }
    LinkOver(pipe1, param);
    RunResult result;
    std::thread drain([&] { result = run.Finish(); });
    const auto stop = [&] {
        ::kill(run.pid(), SIGKILL);
        drain.join();
    };

    // First re-read: held on pipe 1; the second will be held on pipe 2.
    if (!WaitUntil([&] { return BlockedOnNamedPipe(run.pid()); })) {
        const std::string wchan = WaitChannel(run.pid());
        stop();
        FAIL() << "no first re-read (" << wchan << "):\n" << result.console << result.errors;
    }
    LinkOver(pipe2, param);
    Release(pipe1);

    // Second re-read: the first preview is there, on the plane read at the start.
    const std::string previewPath = f.File("preview.fda");
    if (!WaitUntil([&] {
            return BlockedOnNamedPipe(run.pid()) && std::filesystem::exists(previewPath);
        })) {
        stop();
        FAIL() << "no second re-read:\n" << result.console;
    }
    Raster preview;
    EXPECT_TRUE(ReadRaster(previewPath, preview));
    EXPECT_EQ(std::vector<int>({preview.W, preview.H}), std::vector<int>({2, 4}))
        << "axis 1 after point 1";

    // The third re-read finds what the case says.
    const RereadCase& c = GetParam();
    std::filesystem::remove(param);
    if (c.lastFile) {
        std::string text = *c.lastFile;
        if (text == "new") text = f.Standard().Set("Axe3D", "2").Set("Plan3D", "1").Xml();
        f.WriteText("next.xml", text);
        ASSERT_EQ(::rename(f.File("next.xml").c_str(), param.c_str()), 0);
    }
    Release(pipe2);
    drain.join();

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(CountOf(result.lines, "Display: slice of the 3D current map of tortuosities (3/3)"),
              1);
    ASSERT_TRUE(ReadRaster(previewPath, preview));
    if (c.axis == 2)
        EXPECT_EQ(std::vector<int>({preview.W, preview.H}), std::vector<int>({3, 2}));
    else
        EXPECT_EQ(std::vector<int>({preview.W, preview.H}), std::vector<int>({2, 4}));
}

INSTANTIATE_TEST_SUITE_P(Host, PreviewReread,
                         ::testing::Values(RereadCase{"Rewritten", std::string("new"), 2},
                                           RereadCase{"NotWellFormed",
                                                      std::string("<Parameters><Axe3D"), 1},
                                           RereadCase{"Gone", std::nullopt, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tort::testing
