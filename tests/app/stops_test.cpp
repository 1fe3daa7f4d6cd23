// Every handled stop before the per-point loop: the console lines of the failing
// function and of the driver, exit code 1, the report holding what was written before
// the stop, and no output raster.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "run_fixture.hpp"

namespace tort::testing {
namespace {

// A 4 x 3 x 2 volume with a phase that touches every face: no crop.
Grid TwoLevelInput() {
    // The plane z = 0 is filled with 255 and z = 1 holds 255 in two opposite corners only, so 14
    // voxels are 255 and 10 are 0. Both values must be present, or the run would stop at the
    // intensity test instead of going on to the points.
    Grid g(4, 3, 2, 0);
    g.Box(0, 3, 0, 2, 0, 0, 255);
    g.at(0, 0, 1) = 255;
    g.at(3, 2, 1) = 255;
    return g;
}

struct StopCase {
    // Becomes the last part of the gtest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Runs before the parameters are written, so a case may change the folder's files, the
    // parameters or both.
    std::function<void(const RunFolder&, Params&)> setUp;
    // The console after "Image loading"; {IN} and {IN2} stand for the two paths.
    std::vector<std::string> console;
};

// The search resumes after the inserted text, so a replacement that itself contains the token is
// not expanded again. The token must not be empty: an empty one matches at every position and the
// loop would not end.
void ReplaceAll(std::string& line, const std::string& token, const std::string& text) {
    for (auto at = line.find(token); at != std::string::npos;
         at = line.find(token, at + text.size()))
        line.replace(at, token.size(), text);
}

// Works on a copy, because the table is built before any run folder exists and its entries have to
// stay templates. "{IN}" does not occur inside "{IN2}", where a 2 precedes the brace, so neither
// token spoils the other.
std::string Substitute(std::string line, const RunFolder& f) {
    ReplaceAll(line, "{IN2}", f.File("points.txt"));
    ReplaceAll(line, "{IN}", f.File("in.fda"));
    return line;
}

// Must stay above kStops, which copies it: objects at namespace scope are initialised in their
// order of definition within a file.
const std::string kAcceptedImages = AcceptedImagesLine();

// What a run prints when its image is accepted, up to opening the point file. UpToPoints reads it
// while kStops is being initialised, so it too must be defined first.
const std::vector<std::string> kUpToPoints = {
    "Trying to open file {IN}", "Tests", "Pre-processing",
    "Center of Mass",           "Cut",   "Starting points",
    "Trying to open file {IN2}"};

std::vector<std::string> UpToPoints(std::vector<std::string> tail) {
    std::vector<std::string> all = kUpToPoints;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

// Header and payload are written as given, with no check that their sizes agree; the short-payload
// cases depend on that.
void WriteBytes(const RunFolder& f, const std::string& name,
                std::initializer_list<std::int32_t> header, std::string payload) {
    f.Temp().Write(name, Int32Bytes(header) + payload);
}

const StopCase kStops[] = {
    {"InputMissing",
     [](const RunFolder&, Params&) {},
     {"Trying to open file {IN}", "ERROR FILE: NOT EXIST {IN}"}},
    {"InputColourCode",
     [](const RunFolder& f, Params&) {
         WriteBytes(f, "in.fda", {210, 2, 1}, std::string(6, '\1'));
     },
     {"Trying to open file {IN}", "ERROR FILE: DATA TYPE NOT ALLOWED {IN}",
      "ERROR FILE: PROBLEM TO READ '{IN}'", kAcceptedImages}},
    {"InputOfNoAcceptedKind",
     [](const RunFolder& f, Params&) { f.WriteText("in.fda", "P5 2 1 255\n"); },
     {"Trying to open file {IN}", "ERROR FILE: DATA TYPE NOT ALLOWED {IN}",
      "ERROR FILE: PROBLEM TO READ '{IN}'", kAcceptedImages}},
    {"InputShortPayload",
     [](const RunFolder& f, Params&) {
         // 4 x 3 x 2 needs 24 bytes, so the payload is one byte short.
         WriteBytes(f, "in.fda", {300, 4, 3, 2}, std::string(23, '\0'));
     },
     {"Trying to open file {IN}", "ERROR FILE: PROBLEM TO READ '{IN}'"}},
    {"InputShortFloatPayload",
     [](const RunFolder& f, Params&) {
         // Four voxels of 4 bytes need 16 and only 12 are there. The conversion line is still
         // expected, since it is printed before the failure shows.
         WriteBytes(f, "in.fda", {302, 2, 2, 1}, std::string(12, '\0'));
     },
     {"Trying to open file {IN}", "Conversion to unsigned char (Intensities in [0, 255])",
      "ERROR FILE: PROBLEM TO READ '{IN}'"}},
    {"FiveIntensities",
     [](const RunFolder& f, Params&) {
         Grid g(5, 1, 1);
         // One voxel for each value: the fifth distinct intensity is the first one over the limit
         // of 4.
         g.v = {0, 10, 20, 30, 40};
         f.WriteInput(g);
     },
     {"Trying to open file {IN}", "Tests", "ERROR IMAGE: MORE THAN 4 INTENSITIES",
      "ERROR INTENSITIES"}},
    {"OneIntensity",
     [](const RunFolder& f, Params&) { f.WriteInput(Grid(3, 2, 2, 255)); },
     {"Trying to open file {IN}", "Tests", "ERROR IMAGE: ONLY ONE INTENSITY", "ERROR INTENSITIES"}},
    {"PointFileMissing", [](const RunFolder& f, Params&) { f.WriteInput(TwoLevelInput()); },
     UpToPoints({"ERROR TXT FILE: PROBLEM TO READ '{IN2}'"})},
    {"PointNotAnInteger",
     [](const RunFolder& f, Params&) {
         f.WriteInput(TwoLevelInput());
         // The first line is a valid point, so the stop comes from the second, where "1.0" is
         // refused although its value is whole.
         f.WritePoints("0;0;0\n1.0;0;0\n");
     },
     UpToPoints({"ERROR FILE: PROBLEM TO READ FILE '{IN2}'",
                 "ERROR TXT FILE: PROBLEM TO READ '{IN2}'",
                 "ERROR TXT FILE: PROBLEM TO READ '{IN2}'"})},
    {"PointWithTwoFields",
     [](const RunFolder& f, Params&) {
         f.WriteInput(TwoLevelInput());
         f.WritePoints("1;0\n");
     },
     UpToPoints({"ERROR COORDINATES: 3 COORDINATES ARE REQUIRED X;Y;Z",
                 "ERROR TXT FILE: PROBLEM TO READ '{IN2}'",
                 "ERROR TXT FILE: PROBLEM TO READ '{IN2}'"})},
    {"PointOutsideTheVolume",
     [](const RunFolder& f, Params&) {
         f.WriteInput(TwoLevelInput());
         // The volume is 4 wide, so x runs from 0 to 3 and 4 is the first value outside.
         f.WritePoints("0;0;0\n4;0;0\n");
     },
     UpToPoints(
         {"ERROR COORDINATES: DO NOT MATCH IMAGE", "ERROR TXT FILE: PROBLEM TO READ '{IN2}'"})},
    {"PointOutsideTheCrop",
     [](const RunFolder& f, Params&) {
         Grid g(5, 3, 2, 0);  // the phase spans x 1..4: x = 0 is cropped away
         g.Box(1, 4, 0, 2, 0, 1, 255);
         f.WriteInput(g);
         // Counted from the crop's corner this point would be valid; the stop shows that points
         // are given in the coordinates of the uncropped input.
         f.WritePoints("0;1;1\n");
     },
     UpToPoints(
         {"ERROR COORDINATES: DO NOT MATCH IMAGE", "ERROR TXT FILE: PROBLEM TO READ '{IN2}'"})},
};

class InputStageStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(InputStageStop, PrintsItsLinesAndExitsWithOne) {
    const StopCase& c = GetParam();
    RunFolder f;
    Params p = f.Standard();
    // Has to come before WriteParams, or a case's changes to p would not reach the parameter file.
    c.setUp(f, p);
    f.WriteParams(p);

    const RunResult r = f.Run();

    std::vector<std::string> expected = {"Image loading"};
    for (const auto& line : c.console)
        expected.push_back(Substitute(line, f));
    // The whole console is compared, so an extra, missing or reordered line fails too.
    EXPECT_EQ(r.lines, expected);
    EXPECT_EQ(r.exitCode, 1);
    // The header line comes only after the starting points: a stop leaves the first line.
    EXPECT_EQ(f.Report(), std::vector<std::string>{"File name: sample"});
    EXPECT_FALSE(std::filesystem::exists(f.File("out.fda")));
    EXPECT_FALSE(std::filesystem::exists(f.File("preview.fda")));
}

INSTANTIATE_TEST_SUITE_P(Stops, InputStageStop, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

// The report cannot be created: one console line, exit 1, nothing else runs.
struct ReportCase {
    const char* name;
    // A function of the folder, because the path is known only once the test has made its folder.
    std::string (*exportPath)(const RunFolder&);
};

const ReportCase kReports[] = {
    {"Empty", [](const RunFolder&) { return std::string(); }},
    {"MissingFolder", [](const RunFolder& f) { return f.File("no-such-folder/report.txt"); }},
    {"IsAFolder", [](const RunFolder& f) { return f.Dir(); }},
};

class UncreatableReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(UncreatableReport, StopsBeforeAnythingElse) {
    RunFolder f;
    // Image and point are both valid, so the report is the only thing left that can stop the run.
    f.WriteInput(TwoLevelInput());
    f.WritePoints("0;0;0\n");
    const std::string path = GetParam().exportPath(f);
    f.WriteParams(f.Standard().Set("Export", path));

    const RunResult r = f.Run();

    EXPECT_EQ(r.lines, std::vector<std::string>{"ERROR FILE: CANNOT CREATE REPORT '" + path + "'"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(f.File("out.fda")));
    EXPECT_FALSE(std::filesystem::exists(f.File("preview.fda")));
}

INSTANTIATE_TEST_SUITE_P(Stops, UncreatableReport, ::testing::ValuesIn(kReports),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParameterFile, MissingGivesMinusOneAndNoOutputAtAll) {
    RunFolder f;
    f.WriteInput(TwoLevelInput());
    f.WritePoints("0;0;0\n");
    // The parameter file of another program name does not count.
    f.WriteText("otherPAR.xml", f.Standard().Xml());

    const RunResult r = f.Run();

    // A status of -1 is seen by the parent process as its low 8 bits, 255.
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.console, "");
    EXPECT_NE(r.errors.find(f.File("tortuosityPAR.xml")), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("--help"), std::string::npos) << r.errors;
    // The report's path is given only in the parameter file, so without one there is nowhere to
    // write it.
    EXPECT_FALSE(std::filesystem::exists(f.File("report.txt")));
    EXPECT_FALSE(std::filesystem::exists(f.File("out.fda")));
}

TEST(ParameterFile, NotWellFormedLeavesEveryKeyAtItsDefault) {
    // Nothing parses, so Export is empty: the report cannot be created.
    RunFolder f;
    f.WriteInput(TwoLevelInput());
    f.WriteParamText("<<< not a document");

    const RunResult r = f.Run();

    EXPECT_EQ(r.lines, std::vector<std::string>{"ERROR FILE: CANNOT CREATE REPORT ''"});
    EXPECT_EQ(r.exitCode, 1);
}

TEST(ParameterFile, AnyOtherStopAfterTheParametersKeepsTheReport) {
    // An empty IN with a report: the first line is there, then the image stop.
    RunFolder f;
    f.WriteParams(Params().Set("Export", f.File("report.txt")).Set("FileName", "a b"));

    const RunResult r = f.Run();

    // The empty path leaves a trailing space on both lines. The outer parentheses keep the macro
    // from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(r.lines, (std::vector<std::string>{"Image loading", "Trying to open file ",
                                                 "ERROR FILE: NOT EXIST "}));
    EXPECT_EQ(r.exitCode, 1);
    // Compared as raw bytes, which pins the CRLF line end, the space kept in the name and the
    // absence of anything after the first line.
    EXPECT_EQ(ReadBytes(f.File("report.txt")), "File name: a b\r\n");
}

}  // namespace
}  // namespace tort::testing
