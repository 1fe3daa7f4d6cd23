// How the run reads its parameter file: which element counts, how integers and
// booleans are parsed. The preview plane and the report header make the values visible.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_fixture.hpp"

namespace tort::testing {
namespace {

// The parameter file of Standard() without key, with fragment added inside the root.
std::string WithFragment(const RunFolder& f, const std::string& key, const std::string& fragment) {
    std::string xml = f.Standard().Remove(key).Xml();
    xml.insert(xml.rfind("</Parameters>"), fragment);
    return xml;
}

// A 9 x 1 x 9 volume, all phase but the voxels (z, 0, z) for z = 1 .. 8: the plane
// z = p of the preview shows the marker 0.98 in column p, and none for p = 0.
Grid MarkedPlanes() {
    Grid g(9, 1, 9, 255);
    for (int z = 1; z < 9; ++z)
        g.at(z, 0, z) = 0;
    return g;
}

// The plane shown by the preview of a MarkedPlanes run; -1 for the one-pixel preview.
int PlaneShown(const RunFolder& f) {
    Raster preview;
    EXPECT_TRUE(ReadRaster(f.File("preview.fda"), preview));
    if (preview.W == 1 && preview.H == 1) {
        EXPECT_EQ(preview.values, std::vector<double>{0.0});
        return -1;
    }
    EXPECT_EQ(preview.W, 9);
    EXPECT_EQ(preview.H, 1);
    int plane = 0;
    for (int x = 0; x < preview.W; ++x)
        if (preview.values[static_cast<std::size_t>(x)] == 0.98) plane = x;
    return plane;
}

// The plane shown when fragment stands in the place of the Plan3D element.
int RunWithPlan3D(const std::string& fragment) {
    RunFolder f;
    f.WriteInput(MarkedPlanes());
    f.WritePoints("0;0;0\n");
    f.WriteParamText(WithFragment(f, "Plan3D", fragment));
    EXPECT_EQ(f.Run().exitCode, 0);
    return PlaneShown(f);
}

struct IntegerCase {
    const char* text;
    int plane;  // -1: outside the volume
};

class IntegerValue : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerValue, ParsesAsA32BitDecimalOrGivesZero) {
    RunFolder f;
    f.WriteInput(MarkedPlanes());
    f.WritePoints("0;0;0\n");
    f.WriteParams(f.Standard().Set("Plan3D", GetParam().text));
    ASSERT_EQ(f.Run().exitCode, 0);
    EXPECT_EQ(PlaneShown(f), GetParam().plane) << "'" << GetParam().text << "'";
}

INSTANTIATE_TEST_SUITE_P(Plan3D, IntegerValue,
                         ::testing::Values(IntegerCase{"5", 5}, IntegerCase{" 7 ", 7},
                                           IntegerCase{"+3", 3}, IntegerCase{"08", 8},
                                           IntegerCase{"-1", -1}, IntegerCase{"9", -1},
                                           IntegerCase{"7.0", 0}, IntegerCase{"2147483648", 0},
                                           IntegerCase{"2147483647", -1}, IntegerCase{"", 0},
                                           IntegerCase{"1,5", 0}, IntegerCase{"3x", 0},
                                           IntegerCase{"x", 0}));

TEST(ParameterElements, TheFirstInDocumentOrderCountsAtAnyDepth) {
    const auto run = RunWithPlan3D;
    EXPECT_EQ(run("<a><b><c><Plan3D Value=\"5\"/></c></b></a>"), 5);
    EXPECT_EQ(run("<a><Plan3D Value=\"2\"/></a><Plan3D Value=\"6\"/>"), 2);
    EXPECT_EQ(run("<Plan3D Value=\"6\"/><a><Plan3D Value=\"2\"/></a>"), 6);
    EXPECT_EQ(run("<Plan3D Value=\"6\">4</Plan3D>"), 6);
    // The first element has no Value: the default, later elements are not consulted.
    EXPECT_EQ(run("<Plan3D value=\"4\"/><Plan3D Value=\"3\"/>"), 0);
    // Names compare exactly.
    EXPECT_EQ(run("<plan3D Value=\"4\"/>"), 0);
}

TEST(ParameterElements, TheFirstInputElementNamesTheImage) {
    RunFolder f;
    f.WriteInput(MarkedPlanes());
    const std::string first = f.File("first.fda");
    f.WriteParamText(WithFragment(
        f, "IN", "<x><IN Value=\"" + first + "\"/></x><IN Value=\"" + f.File("in.fda") + "\"/>"));

    const RunResult r = f.Run();

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"Image loading", "Trying to open file " + first,
                                                 "ERROR FILE: NOT EXIST " + first}));
}

TEST(ParameterElements, ValuesAreTakenVerbatimWithEntities) {
    RunFolder f;
    f.WriteInput(MarkedPlanes());
    f.WritePoints("0;0;0\n");
    f.WriteParams(f.Standard().Set("FileName", " a&b <c> \"d\" é "));
    ASSERT_EQ(f.Run().exitCode, 0);
    const auto rep = f.Report();
    ASSERT_FALSE(rep.empty());
    EXPECT_EQ(rep[0], "File name:  a&b <c> \"d\" é ");
}

struct BoolCase {
    const char* text;
    bool value;
};

class BooleanValue : public ::testing::TestWithParam<BoolCase> {};

TEST_P(BooleanValue, OnlyTheExactTextTrueIsTrue) {
    RunFolder f;
    f.WriteInput(MarkedPlanes());
    f.WritePoints("0;0;0\n");
    f.WriteParams(f.Standard().Set("distTorPair", GetParam().text));
    ASSERT_EQ(f.Run().exitCode, 0);
    const auto rep = f.Report();
    ASSERT_GE(rep.size(), 2u);
    EXPECT_EQ(rep[1] == "Euclidean distance; geodesic distance; morphological tortuosity",
              GetParam().value)
        << "'" << GetParam().text << "'";
}

INSTANTIATE_TEST_SUITE_P(distTorPair, BooleanValue,
                         ::testing::Values(BoolCase{"true", true}, BoolCase{"True", false},
                                           BoolCase{"TRUE", false}, BoolCase{"1", false},
                                           BoolCase{" true", false}, BoolCase{"true ", false},
                                           BoolCase{"", false}, BoolCase{"false", false}));

TEST(ParameterElements, AMissingBooleanIsFalse) {
    RunFolder f;
    f.WriteInput(MarkedPlanes());
    f.WritePoints("0;0;0\n");
    f.WriteParams(f.Standard().Remove("distTorPair"));
    ASSERT_EQ(f.Run().exitCode, 0);
    const auto rep = f.Report();
    ASSERT_GE(rep.size(), 2u);
    EXPECT_EQ(rep[1], "Point 1/1");
}

TEST(ParameterElements, ProcExecuteChangesNothing) {
    // Same run with procExecute true and false: same console, same report but for the
    // timings, same mean map.
    std::vector<std::string> consoles[2], reports[2];
    std::string maps[2];
    for (int i = 0; i < 2; ++i) {
        RunFolder f;
        f.WriteInput(MarkedPlanes());
        f.WritePoints("0;0;0\n8;0;0\n0;0;8\n");
        f.WriteParams(f.Standard().Set("procExecute", i == 0 ? "true" : "false"));
        const RunResult r = f.Run();
        ASSERT_EQ(r.exitCode, 0);
        for (auto line : std::vector<std::string>(r.lines.begin(), r.lines.end() - 1)) {
            if (const auto at = line.find(f.Dir()); at != std::string::npos)
                line.erase(at, f.Dir().size());
            consoles[i].push_back(line);
        }
        for (const auto& line : f.Report())
            if (!IsTimingLine(line) && !IsCompletedLine(line)) reports[i].push_back(line);
        maps[i] = ReadBytes(f.File("out.fda"));
    }
    EXPECT_EQ(consoles[0], consoles[1]);
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_EQ(maps[0], maps[1]);
}

}  // namespace
}  // namespace tort::testing
