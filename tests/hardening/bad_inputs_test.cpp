// Bad inputs through the whole executable, one row per case: whatever the files hold,
// the run ends with its ERROR lines and exit code 1, or completes; it never crashes,
// never allocates what a header merely announces, and never leaves a final map or a
// temporary file behind when it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "harness.hpp"

namespace tort::testing {
namespace {

// A 6 x 5 x 4 volume whose phase touches every face (no crop) around a hole.
Grid Input() {
    // The hole spans x 2 to 3, y 1 to 3 and z 1 to 2, so at least one layer of phase surrounds it.
    // The whole is 120 voxels, the payload several cases below are measured against.
    Grid g(6, 5, 4, 255);
    g.Box(2, 3, 1, 3, 1, 2, 0);
    return g;
}

// The paths a case may change, and the raw parameter file when it is not the usual XML.
struct CaseFiles {
    // Held by reference, so the run folder has to outlive this object.
    const RunFolder& f;
    std::string IN, IN2, OUT, OUTPREV, Export;
    bool img = false;
    // Being optional, it tells an empty parameter file, which is written as such, from no
    // override, which gives the usual XML.
    std::optional<std::string> parameterText;
    bool parameterFolder = false;  // a folder stands where the parameter file belongs

    explicit CaseFiles(const RunFolder& folder)
        : f(folder),
          IN(folder.File("in.fda")),
          IN2(folder.File("points.txt")),
          OUT(folder.File("out.fda")),
          OUTPREV(folder.File("preview.fda")),
          Export(folder.File("report.txt")) {}

    // Built from the paths as they stand at the call. A case that renders the XML itself must
    // therefore change its paths first, or the XML names the old ones.
    Params Parameters() const {
        return f.Standard()
            .Set("IN", IN)
            .Set("IN2", IN2)
            .Set("OUT", OUT)
            .Set("OUTPREV", OUTPREV)
            .Set("Export", Export)
            .Set("img", img ? "true" : "false");
    }
    // Creates the folder and returns its full path, so a case can put it straight where a file was
    // expected.
    std::string Folder(const std::string& name) const {
        std::filesystem::create_directories(f.File(name));
        return f.File(name);
    }
    // Writes the header numbers as given and then that many zero bytes. Nothing checks that the
    // two agree, which lets a case announce more than it holds.
    void Raw(const std::string& name, std::initializer_list<std::int32_t> header,
             std::size_t payload) const {
        f.Temp().Write(name, Int32Bytes(header) + std::string(payload, '\0'));
    }
};

// The rows go through one test body, so a new case needs only a row here. Those that fail leave
// the last field at its default, since no map is then read.
struct BadInput {
    // Also becomes the last part of the test's name, so it must be unique and made of letters and
    // digits, as GoogleTest requires.
    const char* name;
    // Changes what it needs; in.fda holds Input() and points.txt the line 0;0;0 unless
    // it rewrites them.
    std::function<void(CaseFiles&)> setUp;
    // The ERROR and WARNING lines, in order; {IN}, {IN2}, {OUT}, {OUTPREV}, {Export}
    // stand for the paths.
    std::vector<std::string> complaints;
    // A complaint does not imply 1: a preview that cannot be written gives a WARNING and the run
    // still ends with 0.
    int exitCode;
    int outCode = 0;  // the code of the final map of a completed run
};

// GoogleTest finds this by its name and argument type, and prints the row's name in place of the
// raw bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

constexpr int kVolume = 303;  // the final map of a 3D input
constexpr int kImage = 203;   // of a 2D input

// These strings must stay above the table that copies them, because globals in one source file are
// initialised in the order they appear.
const std::string kNotAllowed = "ERROR FILE: DATA TYPE NOT ALLOWED {IN}";
const std::string kCannotRead = "ERROR FILE: PROBLEM TO READ '{IN}'";
const std::string kTxt = "ERROR TXT FILE: PROBLEM TO READ '{IN2}'";
const std::string kField = "ERROR FILE: PROBLEM TO READ FILE '{IN2}'";
const std::string kThree = "ERROR COORDINATES: 3 COORDINATES ARE REQUIRED X;Y;Z";
const std::string kMatch = "ERROR COORDINATES: DO NOT MATCH IMAGE";
const std::string kEmptyRaster = "ERROR INTENSITIES: NOT IN [0, 255]";

void Points(CaseFiles& s, const std::string& text) {
    s.f.WritePoints(text);
}

std::string Repeated(const std::string& line, int n) {
    std::string out;
    // Reserves the full size at once: the largest use, 99999 lines of 6 characters, makes 599994
    // bytes.
    out.reserve(line.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out += line;
    return out;
}

// 2D content (phase touching every side around a hole) as an image or a volume of depth one.
Grid Flat() {
    // The hole is the pair (2,1) and (2,2), inside the rows 0 to 3, so 0;0;0 and 4;3;0 are
    // opposite corners in the phase.
    Grid g(5, 4, 1, 255);
    g.at(2, 1) = 0;
    g.at(2, 2) = 0;
    return g;
}

const BadInput kCases[] = {
    // --- The input raster
    {"InputEmptyFile",
     [](CaseFiles& s) { s.f.WriteText("in.fda", ""); },
     {kNotAllowed, kCannotRead},
     1},
    {"InputBinaryJunk",
     [](CaseFiles& s) {
         // The literal is split because E is a hexadecimal digit and would otherwise be taken into
         // the \x7F escape.
         s.f.WriteText("in.fda",
                       "\x7F"
                       "ELF\x02\x01\x01 junk junk");
     },
     {kNotAllowed, kCannotRead},
     1},
    {"InputVolumeHeaderCutShort",
     [](CaseFiles& s) {
         // A volume's code with two of its three dimensions, so the file ends where the depth
         // should be.
         s.Raw("in.fda", {300, 6, 5}, 0);
     },
     {kCannotRead},
     1},
    {"InputImageHeaderCutShort",
     [](CaseFiles& s) {
         // The two bytes after the width are half of the height: the header breaks off inside a
         // number.
         s.Raw("in.fda", {200, 6}, 2);
     },
     {kCannotRead},
     1},
    {"InputPayloadShorterThanHeader",
     [](CaseFiles& s) {
         // 6 x 5 x 4 needs 120 bytes, and the file is one short.
         s.Raw("in.fda", {300, 6, 5, 4}, 119);
     },
     {kCannotRead},
     1},
    {"InputHeaderOf300CubedDoubles",
     [](CaseFiles& s) {
         // 300 x 300 x 300 doubles would take 216000000 bytes, while 4 follow. The size has to be
         // held against the file before any memory is taken.
         s.Raw("in.fda", {303, 300, 300, 300}, 4);
     },
     {kCannotRead},
     1},
    {"InputHeaderOfLargestDimensions",
     [](CaseFiles& s) {
         // The product of the three is near 2 to the 93rd, beyond 64 bits as well, so a plain
         // multiplication would wrap before it could be compared.
         s.Raw("in.fda", {300, INT_MAX, INT_MAX, INT_MAX}, 16);
     },
     {kCannotRead},
     1},
    {"InputImageHeaderBeyond32Bits",
     [](CaseFiles& s) {
         // 46341 squared is 2147488281, which is 4634 more than a signed 32-bit integer holds. It
         // is the smallest square image whose pixel count overflows one.
         s.Raw("in.fda", {203, 46341, 46341}, 8);
     },
     {kCannotRead},
     1},
    {"InputIntegerHeaderOf8GB",
     [](CaseFiles& s) {
         // The element count still fits 32 bits, but at 4 bytes each it makes 8589934588 bytes, so
         // the overflow would come with the byte size.
         s.Raw("in.fda", {301, INT_MAX, 1, 1}, 64);
     },
     {kCannotRead},
     1},
    {"InputNegativeWidth",
     [](CaseFiles& s) {
         // The payload is what 6 x 5 x 4 would need, so a reader that dropped the sign would
         // accept the file.
         s.Raw("in.fda", {300, -6, 5, 4}, 120);
     },
     {kCannotRead},
     1},
    // Two negative dimensions multiply to the right element count: still refused.
    {"InputTwoNegativeDimensions",
     [](CaseFiles& s) {
         s.Raw("in.fda", {300, -6, -5, 4}, 120);
     },
     {kCannotRead},
     1},
    {"InputNegativeImageHeight",
     [](CaseFiles& s) {
         s.Raw("in.fda", {200, 6, -5}, 30);
     },
     {kCannotRead},
     1},
    // A zero dimension loads as an empty raster, which the intensity count refuses before
    // the size check is reached.
    {"InputZeroDepth",
     [](CaseFiles& s) {
         s.Raw("in.fda", {300, 6, 5, 0}, 0);
     },
     {kEmptyRaster, "ERROR INTENSITIES"},
     1},
    {"InputZeroWidthImage",
     [](CaseFiles& s) {
         s.Raw("in.fda", {200, 0, 5}, 0);
     },
     {kEmptyRaster, "ERROR INTENSITIES"},
     1},
    {"InputZeroWithLargestOthers",
     [](CaseFiles& s) {
         // The zero makes the count zero whatever the other two are, so this ends like the other
         // empty rasters and not as a size too large.
         s.Raw("in.fda", {300, 0, INT_MAX, INT_MAX}, 0);
     },
     {kEmptyRaster, "ERROR INTENSITIES"},
     1},
    {"InputColourCode210",
     [](CaseFiles& s) {
         // 6 x 5 pixels of 3 bytes are 90, so the payload is complete and the code is what is
         // refused. An unknown code gives both lines, a bad size just the second.
         s.Raw("in.fda", {210, 6, 5}, 90);
     },
     {kNotAllowed, kCannotRead},
     1},
    {"InputUnknownCode",
     [](CaseFiles& s) {
         // 120 voxels of 8 bytes are 960, so here too the length cannot be the reason.
         s.Raw("in.fda", {304, 6, 5, 4}, 960);
     },
     {kNotAllowed, kCannotRead},
     1},
    // A folder is read as slices: one without any says so, not that it is of another type.
    {"InputIsAFolder",
     [](CaseFiles& s) { s.IN = s.Folder("in-folder"); },
     {"ERROR FILE: {IN}: no TIFF or PNG slices found", kCannotRead},
     1},
    {"InputVolumeOfDepthOne",
     [](CaseFiles& s) {
         // Depth one does not turn a volume into an image: the final map keeps the volume's code,
         // where the same content written as an image gives the image's.
         WriteGrid(s.IN, Flat());
         Points(s, "0;0;0\n4;3;0\n");
     },
     {},
     0,
     kVolume},
    {"InputImage",
     [](CaseFiles& s) {
         WriteGrid(s.IN, Flat(), true);
         Points(s, "0;0;0\n4;3;0\n");
     },
     {},
     0,
     kImage},
    {"InputIntegerImage",
     [](CaseFiles& s) {
         // 256 and -1 lie outside 0 to 255, yet the run completes without a complaint. The
         // starting point avoids 0;0;0 because that pixel is 0 here, the value of the hole in the
         // other inputs.
         s.f.Temp().Write("in.fda", Int32Bytes({201, 2, 2}) + Int32Bytes({0, 255, 256, -1}));
         Points(s, "1;0;0\n");
     },
     {},
     0,
     kImage},

    // --- The particle image (img true)
    {"ParticlesImageForAVolumeOfDepthOne",
     [](CaseFiles& s) {
         // The input is a volume and the particles are an image of the same extent. The mix is
         // accepted, and the final map follows the kind of the input, as the reverse case below
         // shows too.
         WriteGrid(s.IN, Flat());
         Grid particles(5, 4, 1, 0);
         particles.at(0, 0) = particles.at(4, 3) = 255;
         s.IN2 = s.f.File("particles.fda");
         WriteGrid(s.IN2, particles, true);
         s.img = true;
     },
     {},
     0,
     kVolume},
    {"ParticlesVolumeForAnImage",
     [](CaseFiles& s) {
         WriteGrid(s.IN, Flat(), true);
         Grid particles(5, 4, 1, 0);
         particles.at(0, 0) = particles.at(4, 3) = 255;
         s.IN2 = s.f.File("particles.fda");
         WriteGrid(s.IN2, particles);
         s.img = true;
     },
     {},
     0,
     kImage},
    {"ParticlesHeaderOf300CubedDoubles",
     [](CaseFiles& s) {
         s.IN2 = s.f.File("particles.fda");
         // The input itself stays good, so the one complaint names the second path.
         s.Raw("particles.fda", {303, 300, 300, 300}, 4);
         s.img = true;
     },
     {"ERROR FILE: PROBLEM TO READ '{IN2}'"},
     1},
    {"ParticlesIsAFolder",
     [](CaseFiles& s) {
         s.IN2 = s.Folder("particles");
         s.img = true;
     },
     {"ERROR FILE: {IN2}: no TIFF or PNG slices found", "ERROR FILE: PROBLEM TO READ '{IN2}'"},
     1},

    // --- The starting-point file
    {"PointsCarriageReturnsOnly",
     [](CaseFiles& s) { Points(s, "0;0;0\r5;4;3\r1;0;0\r"); },
     {},
     0,
     kVolume},
    {"PointsByteOrderMarkAndCrLf",
     [](CaseFiles& s) {
         // Split after the mark because the 0 that follows is a hexadecimal digit and would extend
         // the last escape.
         Points(s,
                "\xEF\xBB\xBF"
                "0;0;0\r\n5;4;3\r\n");
     },
     {},
     0,
     kVolume},
    {"PointsNoLastLineEnd", [](CaseFiles& s) { Points(s, "0;0;0\n5;4;3"); }, {}, 0, kVolume},
    {"PointsTabsAroundFields",
     [](CaseFiles& s) { Points(s, "\t0\t;\t0 ;\t0\t\n"); },
     {},
     0,
     kVolume},
    {"PointsSignedZeros", [](CaseFiles& s) { Points(s, "-0;+0;0\n"); }, {}, 0, kVolume},
    {"PointsEmptyFile", [](CaseFiles& s) { Points(s, ""); }, {}, 0, kVolume},
    {"PointsTabSeparated", [](CaseFiles& s) { Points(s, "0\t0\t0\n"); }, {kThree, kTxt, kTxt}, 1},
    {"PointsEmptyLastLine", [](CaseFiles& s) { Points(s, "0;0;0\n\n"); }, {kThree, kTxt, kTxt}, 1},
    {"PointsBeyond32Bits",
     [](CaseFiles& s) { Points(s, "99999999999;0;0\n"); },
     {kField, kTxt, kTxt},
     1},
    {"PointsLargest32Bit", [](CaseFiles& s) { Points(s, "2147483647;0;0\n"); }, {kMatch, kTxt}, 1},
    {"PointsSmallest32Bit",
     [](CaseFiles& s) { Points(s, "0;-2147483648;0\n"); },
     {kMatch, kTxt},
     1},
    {"PointsMinusOne", [](CaseFiles& s) { Points(s, "0;0;-1\n"); }, {kMatch, kTxt}, 1},
    {"PointsNulByte",
     [](CaseFiles& s) { Points(s, std::string("0;0;0\0\n", 7)); },
     {kField, kTxt, kTxt},
     1},
    {"PointsUtf16",
     [](CaseFiles& s) { Points(s, Utf16WithBom("0;0;0\n")); },
     {kField, kTxt, kTxt},
     1},
    {"PointsBinaryJunk",
     [](CaseFiles& s) { Points(s, std::string("\x00\xFF;\x80\x01;\xFE", 7)); },
     {kField, kTxt, kTxt},
     1},
    {"Points100000LinesLastOutside",
     [](CaseFiles& s) { Points(s, Repeated("0;0;0\n", 99999) + "0;0;4\n"); },
     {kMatch, kTxt},
     1},
    {"PointsIsAFolder", [](CaseFiles& s) { s.IN2 = s.Folder("points"); }, {kTxt}, 1},

    // --- The parameter file
    {"ParametersEmpty",
     [](CaseFiles& s) { s.parameterText = ""; },
     {"ERROR FILE: CANNOT CREATE REPORT ''"},
     1},
    {"ParametersBinaryJunk",
     [](CaseFiles& s) { s.parameterText = std::string("\x00\xFF\xFE<\x01", 5); },
     {"ERROR FILE: CANNOT CREATE REPORT ''"},
     1},
    // It exists, so the run starts, but there is nothing to read: every key empty.
    {"ParametersIsAFolder",
     [](CaseFiles& s) { s.parameterFolder = true; },
     {"ERROR FILE: CANNOT CREATE REPORT ''"},
     1},
    // Cut before the root closes: the keys read so far stand, so the run completes.
    {"ParametersCutBeforeTheRootEnds",
     [](CaseFiles& s) {
         // The last "</" opens the closing tag of the root, so the cut removes that tag and leaves
         // each key before it whole.
         const std::string xml = s.Parameters().Xml();
         s.parameterText = xml.substr(0, xml.rfind("</"));
     },
     {},
     0,
     kVolume},
    {"ParametersUtf16WithByteOrderMark",
     [](CaseFiles& s) {
         std::string xml = s.Parameters().Xml();
         // The declaration has to name the encoding the bytes will have. If the text "utf-8" were
         // absent, find would return npos and replace would throw.
         xml.replace(xml.find("utf-8"), 5, "UTF-16");
         s.parameterText = Utf16WithBom(xml);
     },
     {},
     0,
     kVolume},
    {"ParametersUtf16NamingNonAsciiPaths",
     [](CaseFiles& s) {
         // The folder and the four lines after it come before the XML is rendered, so that the XML
         // carries the new names. The input and the points are written again because the default
         // files lie under the old paths.
         s.Folder("dossier été");
         s.IN = s.f.File("dossier été/entrée ü ∂.fda");
         s.IN2 = s.f.File("dossier été/points 点.txt");
         s.OUT = s.f.File("dossier été/sortie é.fda");
         WriteGrid(s.IN, Input());
         s.f.WriteText("dossier été/points 点.txt", "0;0;0\n");
         std::string xml = s.Parameters().Xml();
         xml.replace(xml.find("utf-8"), 5, "UTF-16");
         s.parameterText = Utf16WithBom(xml);
     },
     {},
     0,
     kVolume},
    {"ParametersNamingPathsWithSpacesAndNonAscii",
     [](CaseFiles& s) {
         // No parameter text is set, so the test body writes the usual XML after this, with the
         // paths changed here. The points stay in the default file.
         s.Folder("a folder with spaces ñ");
         s.IN = s.f.File("a folder with spaces ñ/in put 😀.fda");
         s.OUT = s.f.File("a folder with spaces ñ/out put Ω.fda");
         s.OUTPREV = s.f.File("a folder with spaces ñ/pre view.fda");
         s.Export = s.f.File("a folder with spaces ñ/re port.txt");
         WriteGrid(s.IN, Input());
     },
     {},
     0,
     kVolume},

    // --- Folders where the outputs go
    {"ExportIsAFolder",
     [](CaseFiles& s) { s.Export = s.Folder("report"); },
     {"ERROR FILE: CANNOT CREATE REPORT '{Export}'"},
     1},
    {"OutIsAFolderWithAFile",
     [](CaseFiles& s) {
         s.OUT = s.Folder("out");
         // Gives the folder something to lose: the snapshot later checks that this file is still
         // there with the same bytes.
         s.f.WriteText("out/keep.txt", "keep");
     },
     {"ERROR FILE: CANNOT WRITE '{OUT}'"},
     1},
    {"OutIsAnEmptyFolder",
     [](CaseFiles& s) { s.OUT = s.Folder("out"); },
     {"ERROR FILE: CANNOT WRITE '{OUT}'"},
     1},
    {"PreviewIsAFolder",
     [](CaseFiles& s) { s.OUTPREV = s.Folder("preview"); },
     {"WARNING FILE: CANNOT WRITE '{OUTPREV}'"},
     0,
     kVolume},
};

// Every file and folder that existed before a run, so that the run can be shown to
// have left them as they were.
struct Snapshot {
    // Full contents by path, so a file rewritten at the same length still shows as changed.
    std::map<std::string, std::string> files;
    std::vector<std::string> folders;

    static Snapshot Of(const std::string& dir) {
        Snapshot s;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
            // Skipped first, because is_directory and is_regular_file follow a link and would
            // record its target under the link's path.
            if (e.is_symlink()) continue;
            if (e.is_directory()) s.folders.push_back(e.path().string());
            if (e.is_regular_file()) s.files[e.path().string()] = ReadBytes(e.path().string());
        }
        return s;
    }
    // Looks at what the snapshot holds and nothing else, so files the run adds, such as its map
    // and report, do not fail it.
    void ExpectKept() const {
        for (const auto& d : folders)
            EXPECT_TRUE(std::filesystem::is_directory(d)) << "folder gone: " << d;
        for (const auto& [path, bytes] : files) {
            EXPECT_TRUE(std::filesystem::is_regular_file(path)) << "file gone: " << path;
            // Comparing inside EXPECT_TRUE makes a failure print the path and not two whole files.
            EXPECT_TRUE(ReadBytes(path) == bytes) << "file changed: " << path;
        }
    }
};

void ReplaceAll(std::string& line, const std::string& token, const std::string& text) {
    // The search resumes after the inserted text, so a path that held the token itself could not
    // make the loop endless. The token must not be empty.
    for (auto at = line.find(token); at != std::string::npos;
         at = line.find(token, at + text.size()))
        line.replace(at, token.size(), text);
}

// The closing brace belongs to each token, so {IN} cannot match inside {IN2}, nor {OUT} inside
// {OUTPREV}, whatever the order of the calls.
std::string Substitute(std::string line, const CaseFiles& s) {
    ReplaceAll(line, "{IN2}", s.IN2);
    ReplaceAll(line, "{IN}", s.IN);
    ReplaceAll(line, "{OUTPREV}", s.OUTPREV);
    ReplaceAll(line, "{OUT}", s.OUT);
    ReplaceAll(line, "{Export}", s.Export);
    return line;
}

class BadInputRun : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputRun, EndsCleanly) {
    const BadInput& c = GetParam();
    RunFolder f;
    // The good input and points are written before the case's own step, which can then replace
    // either or leave it.
    f.WriteInput(Input());
    f.WritePoints("0;0;0\n");
    CaseFiles s(f);
    c.setUp(s);
    // A folder wins over raw text, and raw text over the usual XML. The XML is rendered only now,
    // after the case has changed its paths.
    if (s.parameterFolder)
        std::filesystem::create_directory(f.ParameterFile());
    else if (s.parameterText)
        f.WriteParamText(*s.parameterText);
    else
        f.WriteParams(s.Parameters());

    // Taken after the last input is in place and before the program starts, so it holds the
    // parameter file too and none of the outputs.
    const Snapshot before = Snapshot::Of(f.Dir());

    // Nothing a bad file announces may be allocated: every run here needs a few
    // megabytes at most.
    const RunResult r = RunCapped(f, MemoryCapped(ProgramUnderTest(), 64, 512));

    before.ExpectKept();

    // The paths are filled in here, not in the table, since they depend on the run's folder. The
    // lists are compared whole, so an extra, missing or reordered complaint fails the case.
    std::vector<std::string> expected;
    for (const auto& line : c.complaints)
        expected.push_back(Substitute(line, s));
    EXPECT_EQ(Complaints(r.lines), expected) << r.console;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.console;
    EXPECT_EQ(r.errors, "");
    // Checked for completed runs as well as failed ones.
    EXPECT_EQ(Temporaries(f.Dir()), std::vector<std::string>{});

    Raster out;
    const bool haveOut = ReadRaster(s.OUT, out);
    if (c.exitCode == 0) {
        // Stops here when there is no map, because the code read next would mean nothing.
        ASSERT_TRUE(haveOut) << "no final map at " << s.OUT;
        EXPECT_EQ(out.code, c.outCode);
        // Exactly one such line, so a run that reported its completion twice would fail as well.
        EXPECT_EQ(std::count_if(r.lines.begin(), r.lines.end(), IsCompletedLine), 1);
    } else {
        // Asks for a regular file and not for mere existence, because in two cases the output path
        // is a folder that must remain.
        EXPECT_FALSE(std::filesystem::is_regular_file(s.OUT)) << "a final map after a failed run";
    }
}

// Makes one test per row, named after it, so a single case can be run alone with a filter on its
// name.
INSTANTIATE_TEST_SUITE_P(Hardening, BadInputRun, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tort::testing
