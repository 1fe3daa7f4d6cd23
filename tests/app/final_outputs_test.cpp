// The end of a run: the final mean map at OUT (wanted or not, writable or not, replacing
// an earlier one) and a run that runs out of memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_fixture.hpp"

namespace tort::testing {
namespace {

Grid Corridor() {
    Grid g(6, 2, 1, 0);
    g.Box(0, 5, 0, 0, 0, 0, 255);
    g.at(5, 1) = 255;
    return g;
}

TEST(FinalMap, AnEmptyPathMeansNoMap) {
    RunFolder f;
    f.WriteInput(Corridor());
    f.WritePoints("0;0;0\n5;0;0\n");
    f.WriteParams(f.Standard().Set("OUT", ""));

    const RunResult r = f.Run();

    EXPECT_EQ(r.exitCode, 0);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_TRUE(IsCompletedLine(r.lines.back())) << r.lines.back();
    EXPECT_FALSE(std::filesystem::exists(f.File("out.fda")));
    const auto rep = f.Report();
    ASSERT_FALSE(rep.empty());
    EXPECT_TRUE(IsCompletedLine(rep.back()));
}

TEST(FinalMap, AnUnwritableMapIsAnErrorAfterTheReportIsComplete) {
    RunFolder f;
    f.WriteInput(Corridor());
    f.WritePoints("0;0;0\n5;0;0\n");
    const std::string out = f.File("missing/out.fda");
    f.WriteParams(f.Standard().Set("OUT", out));

    const RunResult r = f.Run();

    EXPECT_EQ(r.exitCode, 1);
    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_TRUE(IsCompletedLine(r.lines[r.lines.size() - 2])) << r.lines[r.lines.size() - 2];
    EXPECT_EQ(r.lines.back(), "ERROR FILE: CANNOT WRITE '" + out + "'");
    const auto rep = f.Report();
    ASSERT_FALSE(rep.empty());
    EXPECT_TRUE(IsCompletedLine(rep.back()));
    EXPECT_EQ(rep.back(), r.lines[r.lines.size() - 2]);
}

TEST(FinalMap, AnEarlierMapIsReplaced) {
    RunFolder f;
    f.WriteInput(Corridor());
    f.WritePoints("0;0;0\n5;0;0\n");
    f.WriteText("out.fda", std::string(200, 'x'));
    f.WriteParams(f.Standard());

    ASSERT_EQ(f.Run().exitCode, 0);

    Raster mean;
    ASSERT_TRUE(ReadRaster(f.File("out.fda"), mean));
    EXPECT_EQ(mean.code, 303);
    ASSERT_EQ(std::vector<int>({mean.W, mean.H, mean.Z}), std::vector<int>({6, 2, 1}));
    // The corridor: 1 from both points; (5, 1): (4 + sqrt 2) / (4 + sqrt 2) from point 1
    // and sqrt 2 / sqrt 2 from point 2, so 1 within rounding; (0..4, 1): nothing.
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(mean.at(x, 0), 1.0);
    ExpectClose(mean.at(5, 1), 1.0);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(mean.at(x, 1), 0.0);
}

TEST(FinalMap, TheReportIsFreshEachRun) {
    RunFolder f;
    f.WriteInput(Corridor());
    f.WritePoints("0;0;0\n");
    f.WriteText("report.txt", "an earlier report\r\nwith two lines\r\n");
    f.WriteParams(f.Standard());

    ASSERT_EQ(f.Run().exitCode, 0);

    const auto rep = f.Report();
    ASSERT_FALSE(rep.empty());
    EXPECT_EQ(rep.front(), "File name: sample");
    EXPECT_EQ(CountOf(rep, "an earlier report"), 0);
}

TEST(Memory, PairTablesTooLargeEndTheRunWithOneLine) {
    // 46341 points need pair tables of 46341 x 46341 entries: more than a table holds.
    RunFolder f;
    f.WriteInput(Corridor());
    std::string points;
    for (int i = 0; i < 46341; ++i)
        points += "2;0;0\n";
    f.WritePoints(points);
    f.WriteParams(f.Standard());

    const RunResult r = f.Run();

    EXPECT_EQ(r.exitCode, 1);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_TRUE(r.lines.back().starts_with("ERROR MEMORY: NOT ENOUGH MEMORY FOR "))
        << r.lines.back();
    EXPECT_EQ(r.lines[r.lines.size() - 2], "Trying to open file " + f.File("points.txt"));
    int errors = 0;
    for (const auto& line : r.lines)
        errors += line.starts_with("ERROR") ? 1 : 0;
    EXPECT_EQ(errors, 1);
    // What was reported before stays in the report.
    EXPECT_EQ(f.Report(), (std::vector<std::string>{
                              "File name: sample",
                              "Euclidean distance; geodesic distance; morphological tortuosity"}));
    EXPECT_FALSE(std::filesystem::exists(f.File("out.fda")));
}

}  // namespace
}  // namespace tort::testing
