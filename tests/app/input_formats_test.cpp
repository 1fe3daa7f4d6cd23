// IN in an outside format: a TIFF stack, a .npy array or a PNG gives the same mean map
// bytes as the .fda file of the same 8-bit image, its samples converted as announced.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/npy_io.hpp"
#include "formats/png_io.hpp"
#include "formats/tiff_io.hpp"
#include "run_fixture.hpp"

namespace tort::testing {
namespace {

// A raster of sample type T whose voxel i holds sample(8-bit value of the grid, i).
template <class T>
formats::Raster RasterOf(const Grid& g, bool image2D,
                         const std::function<T(std::uint8_t, std::size_t)>& sample) {
    formats::Raster r = formats::MakeRaster<T>(g.W, g.H, g.Z, image2D);
    auto& v = std::get<Volume<T>>(r.voxels);
    for (std::size_t i = 0; i < g.size(); ++i)
        v.Data[static_cast<std::int64_t>(i)] = sample(g.v[i], i);
    return r;
}

struct FormatCase {
    const char* name;
    bool image2D;
    // Writes the grid into the folder in the case's format; returns the path for IN.
    std::function<std::string(const RunFolder&, const Grid&)> write;
    bool converted;
};

const FormatCase kCases[] = {
    {"Tiff16BitStack", false,
     [](const RunFolder& f, const Grid& g) {
         // 16-bit labels, 0 and 1792: read by their own levels, never modulo 256 (which
         // would leave one level).
         formats::WriteTiffStack(
             RasterOf<std::uint16_t>(g, false,
                                     [](std::uint8_t v, std::size_t) { return v == 0 ? 0 : 1792; }),
             f.File("in.tif"));
         return f.File("in.tif");
     },
     false},
    {"NpyDoubleVolume", false,
     [](const RunFolder& f, const Grid& g) {
         // Fractions are cut off.
         formats::WriteNpy(
             RasterOf<double>(g, false, [](std::uint8_t v, std::size_t) { return v + 0.75; }),
             f.File("in.npy"));
         return f.File("in.npy");
     },
     true},
    {"Npy8BitVolume", false,
     [](const RunFolder& f, const Grid& g) {
         formats::WriteNpy(
             RasterOf<std::uint8_t>(g, false, [](std::uint8_t v, std::size_t) { return v; }),
             f.File("in.npy"));
         return f.File("in.npy");
     },
     false},
    {"Png8BitImage", true,
     [](const RunFolder& f, const Grid& g) {
         formats::WritePngGrey(
             RasterOf<std::uint8_t>(g, true, [](std::uint8_t v, std::size_t) { return v; }),
             f.File("in.png"));
         return f.File("in.png");
     },
     false},
};

Grid Phase(bool image2D) {
    if (image2D) {
        Grid g(6, 2, 1, 0);
        g.Box(0, 5, 0, 0, 0, 0, 255);
        g.at(5, 1) = 255;
        return g;
    }
    Grid g(4, 3, 2, 0);
    g.Box(0, 3, 0, 2, 0, 0, 255);
    g.at(0, 0, 1) = 255;
    g.at(3, 2, 1) = 255;
    return g;
}

const char* PointsOf(bool image2D) {
    return image2D ? "0;0;0\n5;1;0\n" : "0;0;1\n3;2;1\n";
}

class OutsideFormatInput : public ::testing::TestWithParam<FormatCase> {};

TEST_P(OutsideFormatInput, GivesTheMeanMapOfTheFdaFile) {
    const FormatCase& c = GetParam();
    const Grid g = Phase(c.image2D);

    RunFolder reference;
    reference.WriteInput(g, c.image2D);
    reference.WritePoints(PointsOf(c.image2D));
    reference.WriteParams(reference.Standard());
    ASSERT_EQ(reference.Run().exitCode, 0);

    RunFolder f;
    const std::string in = c.write(f, g);
    f.WritePoints(PointsOf(c.image2D));
    f.WriteParams(f.Standard().Set("IN", in));
    const RunResult r = f.Run();

    ASSERT_EQ(r.exitCode, 0) << r.console;
    const std::string conversion = "Conversion to unsigned char (Intensities in [0, 255])";
    EXPECT_EQ(CountOf(r.lines, conversion), c.converted ? 1 : 0);
    EXPECT_TRUE(InOrder(r.lines, {"Trying to open file " + in, "Tests"}));
    const std::string map = ReadBytes(f.File("out.fda"));
    EXPECT_FALSE(map.empty());
    EXPECT_EQ(map, ReadBytes(reference.File("out.fda")));
}

INSTANTIATE_TEST_SUITE_P(Formats, OutsideFormatInput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder of single-page TIFF slices, a pattern of PNG slices, and levels beyond 0..255
// that name no phase: the stop names them.
TEST(OutsideFormatInput, SliceSetsAreVolumesAndWideLevelsWithoutAPhaseStopTheRun) {
    const Grid g = Phase(false);
    RunFolder reference;
    reference.WriteInput(g);
    reference.WritePoints(PointsOf(false));
    reference.WriteParams(reference.Standard());
    ASSERT_EQ(reference.Run().exitCode, 0);

    RunFolder f;
    std::filesystem::create_directories(f.File("slices"));
    for (int z = 0; z < g.Z; ++z)
        formats::WriteTiffStack(
            RasterOf<std::uint8_t>(g.Crop(0, 0, z, g.W, g.H, 1), true,
                                   [](std::uint8_t v, std::size_t) { return v; }),
            f.File("slices/slice_" + std::to_string(z) + ".tif"));
    f.WritePoints(PointsOf(false));
    f.WriteParams(f.Standard().Set("IN", f.File("slices")));
    const RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0) << r.console;
    EXPECT_EQ(ReadBytes(f.File("out.fda")), ReadBytes(reference.File("out.fda")));

    // The same slices as PNG images, given by a pattern.
    RunFolder png;
    for (int z = 0; z < g.Z; ++z)
        formats::WritePngGrey(RasterOf<std::uint8_t>(g.Crop(0, 0, z, g.W, g.H, 1), true,
                                                     [](std::uint8_t v, std::size_t) { return v; }),
                              png.File("slice_" + std::to_string(z) + ".png"));
    png.WritePoints(PointsOf(false));
    png.WriteParams(png.Standard().Set("IN", png.File("slice_*.png")));
    const RunResult fromPng = png.Run();
    ASSERT_EQ(fromPng.exitCode, 0) << fromPng.console;
    EXPECT_EQ(ReadBytes(png.File("out.fda")), ReadBytes(reference.File("out.fda")));

    RunFolder wide;
    formats::WriteTiffStack(
        RasterOf<std::uint32_t>(g, false,
                                [](std::uint8_t v, std::size_t) { return v + (1u << 31); }),
        wide.File("in.tif"));
    wide.WritePoints(PointsOf(false));
    wide.WriteParams(wide.Standard().Set("IN", wide.File("in.tif")));
    const RunResult stopped = wide.Run();
    EXPECT_EQ(stopped.exitCode, 1);
    ASSERT_FALSE(stopped.lines.empty());
    // Two levels, neither 0: which is the phase is not guessed, and nothing is folded.
    EXPECT_EQ(stopped.lines.back().rfind(
                  "ERROR LEVELS: THE IMAGE HOLDS 2 LEVELS (2147483648 2147483903), ", 0),
              0u)
        << stopped.lines.back();
    EXPECT_EQ(CountOf(stopped.lines, "Conversion to unsigned char (Intensities in [0, 255])"), 0);
}

}  // namespace
}  // namespace tort::testing
