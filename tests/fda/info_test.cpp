// `fda info` on valid files, and a clear refusal with a non-zero exit for files that
// are not valid .fda rasters.
#include "fda_test_support.hpp"
#include "image/fda.hpp"
#include "image/load_uc.hpp"
#include "tools/fda/commands.hpp"
#include "tools/fda/error.hpp"
#include "tools/fda/fda_io.hpp"

namespace {

using fdatest::FdaBytes;
using fdatest::RunFda;
using fdatest::ScratchDir;

// Joins the lines so a test can search the whole description with one find and print it when a
// check fails. Each line ends in a newline, so a searched phrase has to sit within a single line.
std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

// Looks for phrases in what InfoLines returns, so the text around them may change. The image holds
// two 0s and four 255s, and 1020 / 6 gives the mean of 170.
TEST(Info, DescribesImagesAndVolumes) {
    ScratchDir dir;
    fdatest::WriteBytes(dir / "img.fda",
                        FdaBytes<std::uint8_t>({200, 3, 2}, {0, 255, 0, 255, 255, 255}));
    const std::string img = Joined(tort::fdatool::InfoLines(dir / "img.fda"));
    EXPECT_NE(img.find("code 200, u8, image (2D), 3 x 2"), std::string::npos) << img;
    EXPECT_NE(img.find("min 0, max 255, mean 170"), std::string::npos) << img;
    EXPECT_NE(img.find("2 distinct values: 0 255"), std::string::npos) << img;

    // 24 values from 0 to 11.5 in steps of 0.5: the mean is 11.5 / 2 = 5.75, and 24 different
    // values pass the 16 named in the expected text.
    std::vector<double> ramp(2 * 3 * 4);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.5 * static_cast<double>(i);
    fdatest::WriteBytes(dir / "vol.fda", FdaBytes<double>({303, 2, 3, 4}, ramp));
    const std::string vol = Joined(tort::fdatool::InfoLines(dir / "vol.fda"));
    EXPECT_NE(vol.find("code 303, f64, volume (3D), 2 x 3 x 4"), std::string::npos) << vol;
    EXPECT_NE(vol.find("min 0, max 11.5, mean 5.75"), std::string::npos) << vol;
    EXPECT_NE(vol.find("more than 16 distinct values"), std::string::npos) << vol;

    fdatest::WriteBytes(dir / "rgb.fda", FdaBytes<std::uint8_t>({210, 1, 1}, {10, 20, 31}));
    EXPECT_NE(Joined(tort::fdatool::InfoLines(dir / "rgb.fda")).find("3 distinct values: 10 20 31"),
              std::string::npos);
}

struct BadFile {
    std::string name;
    std::vector<unsigned char> bytes;
    std::string message;
};

TEST(Info, RefusesFilesThatAreNotFdaRasters) {
    ScratchDir dir;
    // For "short", 4 x 4 values of 4 bytes need 64 bytes while ten values supply 40. "header" has
    // a volume code but only two of the three dimensions, and "tiny" stops inside the code itself.
    const BadFile cases[] = {
        {"code", FdaBytes<std::uint8_t>({199, 1, 1}, {0}), "unknown code 199"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "unknown code"},
        {"tiny", {200, 0}, "shorter than its 4-byte code"},
        {"header", FdaBytes<std::uint8_t>({300, 2, 2}, {}), "header cut short"},
        {"short", FdaBytes<std::int32_t>({201, 4, 4}, std::vector<std::int32_t>(10)),
         "payload cut short (40 bytes, 64"},
        {"negative", FdaBytes<double>({303, 2, -3, 1}, {}), "negative dimension"},
    };
    for (const auto& c : cases) {
        // short.fda stays in the folder, and the run of the executable below reads it again.
        const std::string fn = dir / (c.name + ".fda");
        fdatest::WriteBytes(fn, c.bytes);
        // Only a ToolError counts as a refusal; another exception would escape and fail the test.
        // ADD_FAILURE does not end the test, so the remaining cases still run.
        try {
            tort::fdatool::InfoLines(fn);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const tort::fdatool::ToolError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
    // Through the executable: the valid file is described, the bad one reported, and
    // the exit code is not 0.
    fdatest::WriteBytes(dir / "good.fda", FdaBytes<float>({202, 1, 1}, {2.5f}));
    // A non-zero status would also come from a run ended by a signal, for which RunFda gives -1,
    // so the log checks below are what show that both files were handled.
    EXPECT_NE(
        RunFda("info \"" + (dir / "good.fda") + "\" \"" + (dir / "short.fda") + "\"", dir / "log"),
        0);
    const std::string log = fdatest::ReadText(dir / "log");
    EXPECT_NE(log.find("code 202, f32, image (2D), 1 x 1"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR: "), std::string::npos) << log;
    EXPECT_EQ(RunFda("info \"" + (dir / "good.fda") + "\"", dir / "log"), 0);
}

// What the tool calls a valid .fda file is what the program loads, header fault by fault.
TEST(Info, ToolAndProgramAgreeOnMalformedHeaders) {
    ScratchDir dir;
    // "payload cut" has 28 of its 32 bytes. "too large" multiplies to about 2^93 voxels, so a
    // plain 64-bit product of the dimensions would overflow.
    const struct {
        std::string name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"valid image", FdaBytes<std::int32_t>({201, 2, 1}, {3, 4})},
        {"valid volume", FdaBytes<double>({303, 1, 1, 2}, {0.5, 1.5})},
        {"trailing bytes", FdaBytes<std::uint8_t>({300, 1, 1, 1}, {9, 9, 9})},
        {"unknown code", FdaBytes<std::uint8_t>({204, 1, 1}, {0, 0, 0, 0})},
        {"tiny", {200, 0}},
        {"image header cut", FdaBytes<std::uint8_t>({200, 1}, {})},
        {"volume header cut", FdaBytes<std::uint8_t>({302, 1, 1}, {0, 0, 0, 0})},
        {"negative width", FdaBytes<float>({202, -1, 1}, {0.f})},
        {"negative depth", FdaBytes<double>({303, 1, 1, -1}, {})},
        {"too large", FdaBytes<double>({303, 2147483647, 2147483647, 2147483647}, {})},
        {"payload cut", FdaBytes<std::int32_t>({301, 2, 2, 2}, std::vector<std::int32_t>(7))},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        const std::string fn = dir / "h.fda";
        fdatest::WriteBytes(fn, c.bytes);
        bool toolAccepts = true;
        try {
            tort::fdatool::ReadFdaHeaderOrThrow(fn);
        } catch (const tort::fdatool::ToolError&) {
            toolAccepts = false;
        }
        // Compares the two verdicts with each other and not with a fixed answer, so a rule changed
        // in one reader alone shows up here.
        EXPECT_EQ(toolAccepts, tort::LoadFdaAs8Bit(fn).ok()) << c.name;
    }
}

}  // namespace
