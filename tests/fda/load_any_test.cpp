// The program's loader of any image gives, for every outside format, the 8-bit volume
// and 2D flag that `fda convert` followed by the .fda loader gives; files of no accepted
// kind and values the conversion refuses are refused.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>

#include "fda_test_support.hpp"
#include "formats/load_any.hpp"
#include "formats/npy_io.hpp"
#include "formats/png_io.hpp"
#include "formats/tiff_io.hpp"
#include "image/load_uc.hpp"
#include "tools/fda/commands.hpp"

namespace {

using fdatest::ScratchDir;
using tort::formats::MakeRaster;
using tort::formats::Raster;

constexpr int kW = 5, kH = 4;

// A raster whose voxel i holds value(i), cycling through values the conversion treats
// differently (negative, beyond 255, fractions, not a number).
template <class T>
Raster Filled(int Z, bool image2D, const std::vector<T>& values) {
    Raster r = MakeRaster<T>(kW, kH, Z, image2D);
    auto& v = std::get<tort::Volume<T>>(r.voxels);
    for (std::int64_t i = 0; i < v.size(); ++i)
        v.Data[i] = values[static_cast<std::size_t>(i * 7 + i / kW) % values.size()];
    return r;
}

const std::vector<std::uint8_t> kU8 = {0, 1, 127, 128, 255, 42};
const std::vector<std::uint16_t> kU16 = {0, 255, 256, 511, 65535, 4242};
const std::vector<std::int32_t> kI32 = {std::numeric_limits<std::int32_t>::min(), -1, 0, 300,
                                        std::numeric_limits<std::int32_t>::max()};
const std::vector<double> kF64 = {254.9, 256.5, -1.5, -0.0, std::nan(""), 1e300, 0.98};
const std::vector<float> kF32 = {0.5f, 255.0f, 1e10f, -std::numeric_limits<float>::infinity()};

struct Source {
    const char* name;
    // Writes the source into dir and returns the path to load.
    std::function<std::string(const ScratchDir&)> write;
    bool converted;  // not 8-bit unsigned: the conversion is announced
};

const Source kSources[] = {
    {"Tiff8BitImage",
     [](const ScratchDir& d) {
         tort::formats::WriteTiffStack(Filled(1, true, kU8), d / "in.tif");
         return d / "in.tif";
     },
     false},
    {"Tiff16BitStack",
     [](const ScratchDir& d) {
         tort::formats::WriteTiffStack(Filled(3, false, kU16), d / "in.tif");
         return d / "in.tif";
     },
     true},
    {"TiffRealStack",
     [](const ScratchDir& d) {
         tort::formats::WriteTiffStack(Filled(2, false, kF32), d / "in.tif");
         return d / "in.tif";
     },
     true},
    {"Png8Bit",
     [](const ScratchDir& d) {
         tort::formats::WritePngGrey(Filled(1, true, kU8), d / "in.png");
         return d / "in.png";
     },
     false},
    {"Png16Bit",
     [](const ScratchDir& d) {
         tort::formats::WritePngGrey(Filled(1, true, kU16), d / "in.png");
         return d / "in.png";
     },
     true},
    {"Npy2DDouble",
     [](const ScratchDir& d) {
         tort::formats::WriteNpy(Filled(1, true, kF64), d / "in.npy");
         return d / "in.npy";
     },
     true},
    {"Npy3DInt32",
     [](const ScratchDir& d) {
         tort::formats::WriteNpy(Filled(3, false, kI32), d / "in.npy");
         return d / "in.npy";
     },
     true},
    {"TiffSliceFolder",
     [](const ScratchDir& d) {
         std::filesystem::create_directories(d / "slices");
         for (int z = 0; z < 3; ++z) {
             std::vector<std::uint16_t> values = kU16;
             values.push_back(static_cast<std::uint16_t>(1000 * z));  // slices differ
             tort::formats::WriteTiffStack(Filled(1, true, values),
                                           d / ("slices/s" + std::to_string(z) + ".tif"));
         }
         return d / "slices";
     },
     true},
    {"PngSliceFolder",
     [](const ScratchDir& d) {
         std::filesystem::create_directories(d / "slices");
         for (int z = 0; z < 3; ++z) {
             std::vector<std::uint16_t> values = kU16;
             values.push_back(static_cast<std::uint16_t>(1000 * z));  // slices differ
             tort::formats::WritePngGrey(Filled(1, true, values),
                                         d / ("slices/p" + std::to_string(z) + ".png"));
         }
         return d / "slices";
     },
     true},
    {"TiffSlicePattern",
     [](const ScratchDir& d) {
         for (int z = 0; z < 2; ++z)
             tort::formats::WriteTiffStack(Filled(1, true, kU8),
                                           d / ("s" + std::to_string(z) + ".tif"));
         return d / "s*.tif";
     },
     false},
};

class LoadAnyFormat : public ::testing::TestWithParam<Source> {};

TEST_P(LoadAnyFormat, GivesWhatTheConvertedFdaGives) {
    ScratchDir dir;
    const std::string in = GetParam().write(dir);
    tort::fdatool::Convert(in, dir / "converted.fda", {});
    const auto expected = tort::LoadFdaAs8Bit(dir / "converted.fda");
    ASSERT_TRUE(expected);

    bool announced = false;
    const auto loaded = tort::formats::LoadAnyImageUC(in, [&] { announced = true; });

    ASSERT_TRUE(loaded) << loaded.refusal().subject;
    EXPECT_EQ(loaded->is2D, expected->is2D);
    EXPECT_EQ(announced, GetParam().converted);
    const auto& a = loaded->volume;
    const auto& b = expected->volume;
    ASSERT_EQ(std::vector<std::int64_t>({a.W, a.H, a.Z}),
              std::vector<std::int64_t>({b.W, b.H, b.Z}));
    EXPECT_TRUE(std::equal(a.data(), a.data() + a.size(), b.data()));
}

INSTANTIATE_TEST_SUITE_P(Formats, LoadAnyFormat, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadAnyImage, AnFdaFileIsLoadedAsBefore) {
    ScratchDir dir;
    fdatest::WriteBytes(dir / "in", fdatest::FdaBytes<std::int32_t>({201, 2, 1}, {-1, 256}));
    bool announced = false;
    const auto loaded = tort::formats::LoadAnyImageUC(dir / "in", [&] { announced = true; });
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(announced);
    EXPECT_TRUE(loaded->is2D);
    EXPECT_EQ(loaded->volume.Data[0], 255);
    EXPECT_EQ(loaded->volume.Data[1], 0);
}

TEST(LoadAnyImage, TheKindComesFromTheContent) {
    ScratchDir dir;
    tort::formats::WritePngGrey(Filled(1, true, kU8), dir / "png.fda");
    const auto loaded = tort::formats::LoadAnyImageUC(dir / "png.fda");
    ASSERT_TRUE(loaded) << loaded.refusal().subject;
    EXPECT_TRUE(loaded->is2D);
    EXPECT_EQ(loaded->volume.W, kW);
    EXPECT_EQ(loaded->volume.Data[1], kU8[7 % kU8.size()]);
}

TEST(LoadAnyImage, RefusesWhatNoReaderTakes) {
    using Kind = tort::Refusal::Kind;
    ScratchDir dir;
    fdatest::WriteBytes(dir / "notes.txt", {'h', 'e', 'l', 'l', 'o'});
    const auto unknown = tort::formats::LoadAnyImageUC(dir / "notes.txt");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.refusal(), (tort::Refusal{Kind::FileTypeNotAllowed, dir / "notes.txt"}));

    // A TIFF cut after its magic: the reader's reason comes back.
    fdatest::WriteBytes(dir / "cut.tif", {'I', 'I', '*', 0, 8});
    const auto cut = tort::formats::LoadAnyImageUC(dir / "cut.tif");
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.refusal().kind, Kind::FileUnreadable);
    EXPECT_NE(cut.refusal().subject.find("cut.tif"), std::string::npos);

    // Values `fda convert` refuses, as 32-bit unsigned samples beyond the int32 range.
    tort::formats::WriteTiffStack(Filled<std::uint32_t>(1, true, {7, 1u << 31}), dir / "u32.tif");
    const auto wide = tort::formats::LoadAnyImageUC(dir / "u32.tif");
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.refusal().kind, Kind::FileUnreadable);
    EXPECT_NE(wide.refusal().subject.find("does not fit i32"), std::string::npos)
        << wide.refusal().subject;

    // A folder or pattern without slices is of no accepted kind either.
    for (const std::string& empty : {dir / "missing_*.tif", dir / "empty"}) {
        std::filesystem::create_directories(dir / "empty");
        const auto none = tort::formats::LoadAnyImageUC(empty);
        ASSERT_FALSE(none);
        EXPECT_EQ(none.refusal(), (tort::Refusal{Kind::FileTypeNotAllowed, empty}));
    }
}

}  // namespace
