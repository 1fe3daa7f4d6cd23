// The program's loader of any image gives, for every outside format whose whole values
// fit 0..255 (or whose values are fractions), the 8-bit volume and 2D flag that
// `fda convert` followed by the .fda loader gives; whole values beyond 0..255 are read by
// the image's own levels; files of no accepted kind are refused.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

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

// Builds small rasters, writes them to a scratch folder in each outside format, loads them back
// through LoadAnyImageUC and compares voxels, flags and refusals. Filled makes the rasters, and
// each Source entry turns them into a file, folder or pattern for the parameterised test, where
// Convert followed by LoadFdaAs8Bit supplies the expected volume. The later tests carry their own
// expectations, and the last one runs a table of OwnLevelCase entries. A slice is 5 by 4, so 20
// voxels, and changing that size changes which values Filled places and with them the levels some
// cases expect.
constexpr int kW = 5, kH = 4;

// A raster whose voxel i holds value(i), cycling through values the conversion treats
// differently (negative, beyond 255, fractions, not a number).
template <class T>
Raster Filled(int Z, bool image2D, const std::vector<T>& values) {
    Raster r = MakeRaster<T>(kW, kH, Z, image2D);
    // A reference into the raster itself, so the loop below fills r directly. std::get throws if
    // the variant holds another type than the T given to MakeRaster.
    auto& v = std::get<tort::Volume<T>>(r.voxels);
    // The index steps by 7 and gains one more for each row of kW voxels, wrapping at the number of
    // values, which must not be zero. With the five values of kU16, voxel 1 takes entry 7 % 5 = 2,
    // which is 128, and voxel 5 takes (35 + 1) % 5 = 1, which is 255.
    for (std::int64_t i = 0; i < v.size(); ++i)
        v.Data[i] = values[static_cast<std::size_t>(i * 7 + i / kW) % values.size()];
    return r;
}

const std::vector<std::uint8_t> kU8 = {0, 1, 127, 128, 255, 42};
// Wide types holding 8-bit values (beyond them, the image's own levels are read).
const std::vector<std::uint16_t> kU16 = {0, 255, 128, 1, 42};
const std::vector<std::int32_t> kI32 = {0, 7, 255, 200};
// 254.9, 256.5 and -1.5 are not whole, so the 8-bit conversion is expected for this set even
// though some of its values lie outside 0..255.
const std::vector<double> kF64 = {254.9, 256.5, -1.5, -0.0, std::nan(""), 1e300, 0.98};
// 0.5 makes this a set with fractions, so 1e10 and minus infinity are expected to go through the
// conversion and not to be read as levels of their own.
const std::vector<float> kF32 = {0.5f, 255.0f, 1e10f, -std::numeric_limits<float>::infinity()};

// One outside format for the parameterised test. The name becomes part of the test's name, so it
// must be unique and hold only letters, digits and underscores.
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
             values.push_back(static_cast<std::uint16_t>(100 * z));  // slices differ
             tort::formats::WriteTiffStack(Filled(1, true, values),
                                           d / ("slices/s" + std::to_string(z) + ".tif"));
         }
         // The folder itself is the path to load, so the loader has to find the slices and stack
         // them.
         return d / "slices";
     },
     true},
    {"PngSliceFolder",
     [](const ScratchDir& d) {
         std::filesystem::create_directories(d / "slices");
         for (int z = 0; z < 3; ++z) {
             std::vector<std::uint16_t> values = kU16;
             values.push_back(static_cast<std::uint16_t>(100 * z));  // slices differ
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
         // The asterisk reaches the loader as it stands, since no shell expands it; the loader has
         // to match s0.tif and s1.tif itself.
         return d / "s*.tif";
     },
     false},
};

// Holds no state; it only binds the tests below to a Source parameter.
class LoadAnyFormat : public ::testing::TestWithParam<Source> {};

TEST_P(LoadAnyFormat, GivesWhatTheConvertedFdaGives) {
    ScratchDir dir;
    const std::string in = GetParam().write(dir);
    // The reference result is made in this process by the tool's own conversion, so a change to
    // the conversion rules moves both sides of the comparison unless the direct loader departs
    // from them.
    tort::fdatool::Convert(in, dir / "converted.fda", {});
    const auto expected = tort::LoadFdaAs8Bit(dir / "converted.fda");
    ASSERT_TRUE(expected);

    // Set by the callback, so it stays false when the loader announces no conversion, as expected
    // for the 8-bit unsigned sources.
    bool announced = false;
    const auto loaded = tort::formats::LoadAnyImageUC(in, [&] { announced = true; });

    // The refusal is read only when the assertion fails, because gtest evaluates the streamed
    // message on failure alone.
    ASSERT_TRUE(loaded) << loaded.refusal().subject;
    EXPECT_EQ(loaded->is2D, expected->is2D);
    EXPECT_EQ(announced, GetParam().converted);
    const auto& a = loaded->volume;
    const auto& b = expected->volume;
    // The sizes must agree before the voxels are compared: std::equal below takes its length from
    // a and would run past the end of b if b were smaller.
    ASSERT_EQ(std::vector<std::int64_t>({a.W, a.H, a.Z}),
              std::vector<std::int64_t>({b.W, b.H, b.Z}));
    EXPECT_TRUE(std::equal(a.data(), a.data() + a.size(), b.data()));
}

INSTANTIATE_TEST_SUITE_P(Formats, LoadAnyFormat, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadAnyImage, AnFdaFileIsLoadedAsBefore) {
    ScratchDir dir;
    // The file has no extension, and its two 32-bit values lie just outside 0..255 on either side.
    // They come back modulo 256, -1 as 255 and 256 as 0, unlike the whole values of outside
    // formats, which are read by level.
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
    // PNG bytes under an .fda name: a loader that went by the extension would hand them to the
    // wrong reader.
    tort::formats::WritePngGrey(Filled(1, true, kU8), dir / "png.fda");
    const auto loaded = tort::formats::LoadAnyImageUC(dir / "png.fda");
    ASSERT_TRUE(loaded) << loaded.refusal().subject;
    EXPECT_TRUE(loaded->is2D);
    EXPECT_EQ(loaded->volume.W, kW);
    // Voxel 1 lies in the first row, so Filled gave it entry 7 % 6 = 1, whose value is 1.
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
    // Only the file name is looked for, so the wording of the reader's reason may change without
    // breaking the test.
    EXPECT_NE(cut.refusal().subject.find("cut.tif"), std::string::npos);

    // A folder or pattern without slices is said to hold none, not to be of another type.
    for (const std::string& empty : {dir / "missing_*.tif", dir / "empty"}) {
        // Needed for the second pass, where the folder must exist and be empty; repeating the call
        // on an existing folder does no harm.
        std::filesystem::create_directories(dir / "empty");
        const auto none = tort::formats::LoadAnyImageUC(empty);
        ASSERT_FALSE(none);
        EXPECT_EQ(none.refusal(),
                  (tort::Refusal{Kind::FileUnreadable, empty + ": no TIFF or PNG slices found"}));
    }
}

// Whole values beyond 0..255 (16-bit labels, say) are read by the image's own levels,
// never modulo 256: two levels, 0 and the phase, or a phase (and outside) named in the
// image's values; anything else is refused naming the lowest levels.
struct OwnLevelCase {
    // Shown by SCOPED_TRACE, so a failure inside the shared loop says which case it belongs to.
    const char* name;
    std::function<Raster()> raster;
    tort::OwnLevelChoice choice;
    // The code of each level of the raster, as {level, code}; or the refusal.
    std::vector<std::pair<std::int64_t, int>> codes;
    // When set, the load must fail with exactly this refusal and codes is not looked at.
    std::optional<tort::Refusal> refusal;
};

TEST(LoadAnyImage, ReadsLevelsBeyondAByteAsTheyAre) {
    using Kind = tort::Refusal::Kind;
    const auto many = [] {
        std::vector<std::uint16_t> v(kW * kH);
        // v runs from 1060 down to 1003 in steps of 3. Filled visits 20 voxels but reaches entries
        // 0, 8 and 16 twice and entries 5, 11 and 18 not at all, so 17 levels remain and 1045,
        // 1027 and 1006 are missing. That is why the refusal expected below counts 17 and goes
        // from 1003 to 1009 and from 1024 to 1030, naming the lowest eight.
        for (std::size_t k = 0; k < v.size(); ++k)
            v[k] = static_cast<std::uint16_t>(1000 + 3 * (v.size() - k));  // the lowest last
        return v;
    }();
    const OwnLevelCase cases[] = {
        {"zero and 256",
         [] {
             // 256 modulo 256 is 0, so a wrapping read would merge the phase with the zero voxels;
             // the expected code 255 rules that out.
             return Filled<std::uint16_t>(1, true, {0, 256});
         },
         {},
         {{0, 0}, {256, 255}},
         std::nullopt},
        {"whole doubles",
         [] {
             return Filled<double>(2, false, {300, 0});
         },
         {},
         {{0, 0}, {300, 255}},
         std::nullopt},
        {"three levels",
         [] {
             return Filled<std::int32_t>(1, true, {2000, 0, 1000});
         },
         {},
         {},
         tort::Refusal{Kind::LevelsAboveByte, "3 LEVELS (0 1000 2000)"}},
        {"no zero",
         [] {
             // 2147483648 does not fit a signed 32-bit integer, so the level must be carried in a
             // wider type to be named correctly. There are two levels, but neither is 0, so the
             // phase cannot be inferred.
             return Filled<std::uint32_t>(1, true, {7, 1u << 31});
         },
         {},
         {},
         tort::Refusal{Kind::LevelsAboveByte, "2 LEVELS (7 2147483648)"}},
        {"the phase named",
         [] {
             return Filled<std::int32_t>(1, true, {2000, 0, 1000});
         },
         {1000, std::nullopt},
         {{0, 0}, {1000, 255}, {2000, 0}},
         std::nullopt},
        {"phase and outside",
         [] {
             return Filled<std::int32_t>(1, true, {2000, 0, 1000});
         },
         {2000, 0},
         {{0, 0}, {1000, 255}, {2000, 128}},
         std::nullopt},
        {"a phase it lacks",
         [] {
             // The expected subject gives the level asked for, a slash, then the levels the image
             // has.
             return Filled<std::int32_t>(1, true, {2000, 0, 1000});
         },
         {5, std::nullopt},
         {},
         tort::Refusal{Kind::LevelAbsent, "5/0 1000 2000"}},
        {"many levels",
         [&] { return Filled<std::uint16_t>(1, true, many); },
         {},
         {},
         tort::Refusal{
             Kind::LevelsAboveByte,
             std::string("17") + " LEVELS (1003 1009 1012 1015 1018 1021 1024 1030 ...)"}},
        {"a range of levels",
         [] {
             // The ends 900 and 1600 need not be levels themselves: 1000 and 1500 lie between them
             // and both become 255, while 0 and 2000 fall outside and become 0.
             return Filled<std::int32_t>(1, true, {2000, 0, 1000, 1500});
         },
         {std::nullopt, std::nullopt, std::pair<std::int64_t, std::int64_t>{900, 1600}},
         {{0, 0}, {1000, 255}, {1500, 255}, {2000, 0}},
         std::nullopt},
        {"a range without a voxel",
         [] {
             return Filled<std::int32_t>(1, true, {2000, 0, 1000});
         },
         {std::nullopt, std::nullopt, std::pair<std::int64_t, std::int64_t>{1100, 1900}},
         {},
         tort::Refusal{Kind::LevelAbsent, "1100..1900/0 1000 2000"}},
    };
    ScratchDir dir;
    for (const OwnLevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept after writing, because its voxels are compared with the loaded codes at the end of
        // the pass.
        const Raster raster = c.raster();
        // Each pass overwrites the same file, so the load must follow the write within the pass.
        tort::formats::WriteTiffStack(raster, dir / "in.tif");
        bool announced = false;
        const auto loaded = tort::formats::LoadAnyImageUC(
            dir / "in.tif", [&] { announced = true; }, c.choice);
        if (c.refusal) {
            ASSERT_FALSE(loaded);
            EXPECT_EQ(loaded.refusal(), *c.refusal) << loaded.refusal().subject;
            // A refused load holds no volume, so the checks below must not be reached.
            continue;
        }
        ASSERT_TRUE(loaded) << loaded.refusal().subject;
        EXPECT_FALSE(announced);  // no conversion to 0..255: the levels are named instead
        ASSERT_TRUE(loaded->ownLevels);
        // The levels are compared as a sequence, so codes must list them in ascending order, each
        // once, including those coded 0.
        std::vector<std::int64_t> found;
        for (const auto& [level, code] : c.codes)
            found.push_back(level);
        EXPECT_EQ(loaded->ownLevels->found, found);
        EXPECT_EQ(loaded->ownLevels->chosen,
                  c.choice.phase.has_value() || c.choice.range.has_value());
        // The cases use different voxel types, so the comparison is instantiated for whichever the
        // raster holds. A failed ASSERT inside the lambda leaves only the lambda, and the loop
        // goes on to the next case.
        std::visit(
            [&](const auto& v) {
                for (std::int64_t i = 0; i < v.size(); ++i) {
                    // Every raster in the table holds whole values, so the cast is exact for the
                    // doubles too.
                    const auto level = static_cast<std::int64_t>(v.Data[i]);
                    const auto at = std::find_if(c.codes.begin(), c.codes.end(),
                                                 [&](const auto& lc) { return lc.first == level; });
                    // Guards the dereference below: a raster level left out of codes fails here.
                    ASSERT_NE(at, c.codes.end());
                    ASSERT_EQ(loaded->volume.Data[i], at->second) << "level " << level;
                }
            },
            raster.voxels);
    }
}

}  // namespace
