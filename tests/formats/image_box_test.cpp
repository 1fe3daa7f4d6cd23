// A box of rows read alone gives LoadAnyImageUC's voxels: for every format and sample
// type the loader takes, for partitions of the rows and planes into boxes, the boxes'
// summaries merge into the whole image's, that decides as the loader decides (the same
// refusals), and the boxes' 8-bit voxels are the loader's. Only the box is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "formats/hdf5_io.hpp"
#include "formats/image_box.hpp"
#include "formats/image_shape.hpp"
#include "formats/load_any.hpp"
#include "formats/npy_io.hpp"
#include "formats/png_io.hpp"
#include "formats/slice_list.hpp"
#include "formats/tiff_io.hpp"
#include "image/fda.hpp"
#include "support/temp_dir.hpp"

#ifdef TORTUOSITY_TEST_HDF5
#include "hdf5_fixtures.hpp"
#endif

namespace tort::formats {

// Failures name the summary's fields.
void PrintTo(const LevelsSummary& s, std::ostream* os) {
    *os << "{allBytes " << s.allBytes << ", allWhole " << s.allWhole << ", " << s.lowest.size()
        << " levels from " << (s.lowest.empty() ? 0 : s.lowest.front()) << ", more " << s.more
        << ", phaseMet " << s.phaseMet << ", outsideMet " << s.outsideMet << "}";
}

}  // namespace tort::formats

namespace {

using fixtures::BytesRead;
using fixtures::Make;
using fixtures::TiffLayout;
using fixtures::Values;
using tort::LoadedVolume;
using tort::OwnLevelChoice;
using tort::Refusal;
using tort::RowBox;
using tort::formats::LevelsSummary;
using tort::testing::TempDir;

// The three extents differ, so swapped axes show up as wrong voxels. Seven rows reach every way of
// cutting in Partitions (six of them) and three planes reach four, which makes 24 sets of boxes
// for an ordinary stack.
constexpr std::int64_t kW = 6, kH = 7, kZ = 3;

// Samples within 0..255, different in every voxel of a plane.
const Values kBytes = [](auto x, auto y, auto z) {
    // Voxel (5, 6, 2) gives 185 + 66 + 202 = 453, stored as 197. Within a plane of 6 x 7 no two
    // voxels agree, so a row or column read from the wrong place cannot match by chance.
    return double((x * 37 + y * 11 + z * 101) % 256);
};
// Ones where x + 2y + z is a multiple of 3 and zeros elsewhere; the two values fit 1-bit and 4-bit
// samples as well as booleans.
const Values kBits = [](auto x, auto y, auto z) { return double((x + 2 * y + z) % 3 == 0); };
const Values kSmallBytes = [](auto x, auto y, auto z) {
    // Staying below 128 keeps the values positive in signed bytes, so the same levels come back
    // from int8 samples.
    return double((x * 5 + y * 3 + z * 17) % 128);
};
// Reals: negative, beyond 255, fractions; not a number and infinities.
const Values kReals = [](auto x, auto y, auto z) {
    // The running index spreads the special values over the volume: voxel 5 is not a number, voxel
    // 7 is minus infinity, and voxel 1 is an ordinary 0.25 * 37 - 20 = -10.75.
    const std::int64_t i = (z * kH + y) * kW + x;
    if (i % 17 == 5) return std::nan("");
    if (i % 19 == 7) return -std::numeric_limits<double>::infinity();
    return 0.25 * static_cast<double>((x * 37 + y * 11 + z * 7) % 1300) - 20.0;
};
// .fda integers fold modulo 256.
const Values kWideInts = [](auto x, auto y, auto z) {
    // The remainder keeps the sign of its left side, so the planes after the first hold negative
    // numbers: voxel (0, 0, 1) is -5000, which is 120 modulo 256.
    return double((x * 977 + y * 31 - z * 5000) % 70000);
};
const Values kTwoLevels = [](auto x, auto y, auto z) { return (x + y + z) % 2 ? 1000.0 : 0.0; };
const Values kThreeLevels = [](auto x, auto y, auto z) {
    // The index relies on coordinates that are not negative. Both neighbours in a row differ from
    // a voxel, so even a box of one row holds all three levels.
    return std::vector<double>{0, 1000, 2000}[(x + 2 * y + z) % 3];
};
// Whole numbers held as reals, with 300 beyond a byte: the sample type alone cannot tell that such
// an image consists of labels.
const Values kWholeReals = [](auto x, auto y, auto z) { return (x + y + z) % 2 ? 300.0 : 0.0; };
const Values kNegativeLabels = [](auto x, auto y, auto z) {
    return std::vector<double>{-5, 0, 7, 300}[(x + y + 2 * z) % 4];
};
// Bytes in every plane but the last, whose 1000 makes the whole image one of own levels.
const Values kLastPlaneBeyond = [](auto x, auto y, auto z) {
    // The 1000 stands in column 2 of every row of plane 2. A box without that plane holds bytes
    // only, so nothing but the merged summary can tell it how the whole image is to be read.
    return z == kZ - 1 && x == 2 ? 1000.0 : double((x * 37 + y * 11 + z * 101) % 256);
};
// Whole numbers beyond a byte in the first plane, fractions in the others: read sample by
// sample everywhere.
const Values kWholeThenFractions = [](auto x, auto y, auto z) {
    // Plane 0 holds 300 to 305 and the others start at 0.5. Taken alone, plane 0 looks like an
    // image of labels; the fractions met in other boxes must overrule that.
    return z == 0 ? 300.0 + double(x) : 0.5 + double(x + y);
};

// More distinct levels than the loader keeps: 64 x 72 distinct values.
constexpr std::int64_t kManyW = 64, kManyH = 72;
// The values run from 1000 to 1000 + 3 * 4607 = 14821, which still fits 16 unsigned bits. Each
// voxel has its own level, rising along the rows, so the last rows hold the highest.
const Values kMany = [](auto x, auto y, auto) { return 1000.0 + 3.0 * double(y * kManyW + x); };
// The same order beyond 32 bits. A double still holds these whole numbers exactly, so no two
// levels merge on the way through Values.
const Values kManyWide = [](auto x, auto y, auto) { return 1.0e12 + double(y * kManyW + x); };

// One image and the level choice to read it with. The file is written when the test runs, into
// that case's own directory, and not when the table is built.
struct BoxCase {
    // Besides labelling failures, the name sets an expectation: it must end with MinIsWhite
    // exactly when the image loads with that flag set.
    const char* name;
    std::function<std::string(const TempDir&)> write;  // the image's path
    // The chosen phase comes first, then the outside level. Left empty, the choice is the
    // loader's, which may refuse the image.
    OwnLevelChoice choice = {};
};

// Z stands before W and H among the defaults, since single images are the common exception:
// (kBits, kBilevel, 1, 13) is one plane, 13 wide.
template <class T>
std::function<std::string(const TempDir&)> Tiff(Values values, TiffLayout layout,
                                                std::int64_t Z = kZ, std::int64_t W = kW,
                                                std::int64_t H = kH) {
    // Captured by value: the closure is stored in a table and runs long after the arguments of
    // this call are gone. The other writers below do the same.
    return [=](const TempDir& d) {
        fixtures::WriteTiff(Make<T>(W, H, Z, values), d.File("in.tif"), layout);
        return d.File("in.tif");
    };
}

// The files go into the folder slices whatever the pattern; the pattern is just the path handed to
// the loader, either the folder itself or a wildcard such as slices/s*.tif.
template <class T>
std::function<std::string(const TempDir&)> TiffSlices(Values values, TiffLayout layout,
                                                      const char* pattern = "slices") {
    return [=](const TempDir& d) {
        fixtures::WriteTiffSlices(Make<T>(kW, kH, kZ, values), d.File("slices"), layout);
        return d.File(pattern);
    };
}

template <class T>
std::function<std::string(const TempDir&)> Npy(Values values, bool is2D, std::string descr = "",
                                               std::int64_t W = kW, std::int64_t H = kH) {
    return [=](const TempDir& d) {
        // Samples of two bytes are written with header version 2 and the others with version 1, so
        // both kinds of header are met without a parameter for it. A 2D array has a single plane.
        fixtures::WriteNpy(Make<T>(W, H, is2D ? 1 : kZ, values), is2D, d.File("in.npy"), descr,
                           sizeof(T) == 2 ? 2 : 1);
        return d.File("in.npy");
    };
}

// The bit depth is given apart from T because samples of 4 bits are still held in bytes here; the
// values must fit the depth.
template <class T>
std::function<std::string(const TempDir&)> Png(Values values, int bits, bool interlaced) {
    return [=](const TempDir& d) {
        fixtures::WritePng(Make<T>(kW, kH, 1, values), d.File("in.png"), bits, interlaced);
        return d.File("in.png");
    };
}

template <class T>
std::function<std::string(const TempDir&)> PngSlices(Values values, int bits) {
    return [=](const TempDir& d) {
        std::filesystem::create_directories(d.File("slices"));
        const auto v = Make<T>(kW, kH, kZ, values);
        // One file for each plane, the last argument choosing the plane of v. With single digits,
        // p0 to p2 sort alike by name and by number.
        for (std::int64_t z = 0; z < kZ; ++z)
            fixtures::WritePng(v, d.File("slices/p" + std::to_string(z) + ".png"), bits, false, z);
        return d.File("slices");
    };
}

template <class T>
std::function<std::string(const TempDir&)> Fda(Values values, bool is2D) {
    return [=](const TempDir& d) {
        const std::string fn = d.File("in.fda");
        const auto v = Make<T>(kW, kH, is2D ? 1 : kZ, values);
        // A 2D file is written from an Image, not a Volume of one plane. With Z = 1 the two hold
        // the same number of values in the same order, so a flat copy is enough.
        if (is2D) {
            tort::Image<T> image;
            tort::Resize(image, kW, kH);
            std::copy_n(v.data(), v.size(), image.data());
            tort::WriteFdaImage(image, fn);
        } else {
            tort::WriteFdaVolume(v, fn, true);
        }
        return fn;
    };
}

#ifdef TORTUOSITY_TEST_HDF5
// A Data Exchange volume (or a 2D image), or a NeXus entry whose frames of image_key 0
// are the volume, a dark and a flat field before them and a flat field after.
template <class T>
std::function<std::string(const TempDir&)> Hdf5(Values values, fixtures::Hdf5Layout layout,
                                                bool is2D = false, bool nexus = false) {
    return [=](const TempDir& d) {
        const std::string fn = d.File("in.h5");
        const hid_t f = fixtures::CreateHdf5(fn);
        const std::int64_t Z = is2D ? 1 : kZ;
        if (!nexus) {
            fixtures::WriteVolume(f, "/exchange/data", Make<T>(kW, kH, Z, values), is2D, layout);
        } else {
            // For three planes the file has six frames: 0 and 1 come before the volume, 2 to 4
            // hold it, and 5 follows. The others are filled with 40, 41 and 45, so a frame wrongly
            // taken in changes the voxels, and adds a third level to an image of two labels.
            const Values framed = [&](auto x, auto y, auto z) {
                return z < 2 || z >= Z + 2 ? double(40 + z) : values(x, y, z - 2);
            };
            fixtures::NexusGroup(f, "/entry", "NXentry");
            fixtures::WriteVolume(f, "/entry/data/data", Make<T>(kW, kH, Z + 3, framed), false,
                                  layout);
            // The keys must follow the layout of framed: 2 marks the dark field, 1 the flat fields
            // and 0 the frames of the volume. For three planes they read 2, 1, 0, 0, 0, 1.
            std::vector<std::int32_t> key(static_cast<std::size_t>(Z + 3), 0);
            key[0] = 2, key[1] = 1, key.back() = 1;
            fixtures::WriteRaw(f, "/entry/data/image_key", {key.size()}, H5T_STD_I32LE,
                               H5T_NATIVE_INT32, key.data());
        }
        // Closed before the path is handed back, so that the loader opens a finished file.
        fixtures::CloseHdf5(f);
        return fn;
    };
}
#endif

// The second number is the rows in a strip, 0 meaning the whole page. Three rows a strip cut seven
// rows into 3, 3 and 1, so boxes begin and end inside strips and the last strip is short. These
// layouts must stand above kCases, which copies them while it is being initialised.
const TiffLayout kPlain{};
const TiffLayout kLzw3{COMPRESSION_LZW, 3};
const TiffLayout kDeflate1{COMPRESSION_ADOBE_DEFLATE, 1};
const TiffLayout kDeflatePage{COMPRESSION_ADOBE_DEFLATE, 0};
const TiffLayout kPackBits2{COMPRESSION_PACKBITS, 2};
const TiffLayout kBilevel{COMPRESSION_NONE, 2, true};
const TiffLayout kBilevelPackBits{COMPRESSION_PACKBITS, 0, true};
const TiffLayout kMinIsWhite{COMPRESSION_LZW, 3, false, true};

// A width of 13 leaves unused bits at the end of each 1-bit row. The levels chosen in the large
// images lie in late rows: 1000 + 3 * 4500 is voxel 20 of row 70, while the wide phase is in row
// 71 and its outside level in row 65. Some partitions put those two in different boxes, so merging
// must keep what each box met.
const BoxCase kCases[] = {
    {"fda 200", Fda<unsigned char>(kBytes, true)},
    {"fda 201", Fda<std::int32_t>(kWideInts, true)},
    {"fda 202", Fda<float>(kReals, true)},
    {"fda 203", Fda<double>(kReals, true)},
    {"fda 300", Fda<unsigned char>(kBytes, false)},
    {"fda 301", Fda<std::int32_t>(kWideInts, false)},
    {"fda 302", Fda<float>(kReals, false)},
    {"fda 303 of two levels beyond a byte", Fda<double>(kTwoLevels, false)},
    {"tiff u8 image", Tiff<std::uint8_t>(kBytes, kPlain, 1)},
    {"tiff u8 stack", Tiff<std::uint8_t>(kBytes, kPlain)},
    {"tiff i8 packbits", Tiff<std::int8_t>(kSmallBytes, kPackBits2)},
    {"tiff u16 lzw", Tiff<std::uint16_t>(kBytes, kLzw3)},
    {"tiff i16 deflate by row", Tiff<std::int16_t>(kBytes, kDeflate1)},
    {"tiff u32 packbits", Tiff<std::uint32_t>(kBytes, kPackBits2)},
    {"tiff i32", Tiff<std::int32_t>(kBytes, kPlain)},
    {"tiff u64 lzw", Tiff<std::uint64_t>(kBytes, kLzw3)},
    {"tiff i64", Tiff<std::int64_t>(kBytes, kPlain)},
    {"tiff f32 lzw", Tiff<float>(kReals, kLzw3)},
    {"tiff f64 deflate by page", Tiff<double>(kReals, kDeflatePage)},
    {"tiff 1-bit image", Tiff<std::uint8_t>(kBits, kBilevel, 1, 13)},
    {"tiff 1-bit stack packbits", Tiff<std::uint8_t>(kBits, kBilevelPackBits, kZ, 13)},
    {"tiff slice folder u16 deflate", TiffSlices<std::uint16_t>(kBytes, kDeflate1)},
    {"tiff slice pattern u8", TiffSlices<std::uint8_t>(kBytes, kLzw3, "slices/s*.tif")},
    {"tiff u8 stack MinIsWhite", Tiff<std::uint8_t>(kBytes, kMinIsWhite)},
    {"tiff slice folder MinIsWhite", TiffSlices<std::uint8_t>(kBytes, kMinIsWhite)},
    {"png 8-bit", Png<std::uint8_t>(kBytes, 8, false)},
    {"png 16-bit", Png<std::uint16_t>(kBytes, 16, false)},
    {"png 4-bit", Png<std::uint8_t>(kBits, 4, false)},
    {"png 8-bit interlaced", Png<std::uint8_t>(kBytes, 8, true)},
    {"png 16-bit interlaced of two levels", Png<std::uint16_t>(kTwoLevels, 16, true)},
    {"png slices 8-bit", PngSlices<std::uint8_t>(kBytes, 8)},
    {"png slices 16-bit", PngSlices<std::uint16_t>(kBytes, 16)},
    {"npy b1", Npy<std::uint8_t>(kBits, false, "|b1")},
    {"npy u1 2D", Npy<std::uint8_t>(kBytes, true)},
    {"npy i1", Npy<std::int8_t>(kSmallBytes, false)},
    {"npy u2 (version 2)", Npy<std::uint16_t>(kBytes, false)},
    {"npy i2 2D", Npy<std::int16_t>(kBytes, true)},
    {"npy u4", Npy<std::uint32_t>(kBytes, false)},
    {"npy i4", Npy<std::int32_t>(kBytes, false)},
    {"npy u8", Npy<std::uint64_t>(kBytes, false)},
    {"npy i8", Npy<std::int64_t>(kBytes, false)},
    {"npy f4", Npy<float>(kReals, false)},
    {"npy f8 2D", Npy<double>(kReals, true)},
#ifdef TORTUOSITY_TEST_HDF5
    {"hdf5 u8 contiguous", Hdf5<std::uint8_t>(kBytes, {})},
    {"hdf5 u8 2D", Hdf5<std::uint8_t>(kBytes, {}, true)},
    {"hdf5 i8 deflate", Hdf5<std::int8_t>(kSmallBytes, {{2, 3, 4}, {H5Z_FILTER_DEFLATE}})},
    {"hdf5 u16 shuffle and deflate",
     Hdf5<std::uint16_t>(kBytes, {{1, 2, 6}, {H5Z_FILTER_SHUFFLE, H5Z_FILTER_DEFLATE}})},
    {"hdf5 i16 lz4", Hdf5<std::int16_t>(kBytes, {{3, 4, 5}, {fixtures::kLz4}})},
    {"hdf5 u32 blosc", Hdf5<std::uint32_t>(kBytes, {{2, 7, 6}, {fixtures::kBlosc}})},
    {"hdf5 i32 chunks of one plane", Hdf5<std::int32_t>(kBytes, {{1, 7, 6}, {}})},
    {"hdf5 u64", Hdf5<std::uint64_t>(kBytes, {})},
    {"hdf5 i64 chunked", Hdf5<std::int64_t>(kBytes, {{3, 3, 3}, {}})},
    {"hdf5 f32 lz4", Hdf5<float>(kReals, {{2, 2, 6}, {fixtures::kLz4}})},
    {"hdf5 f64 2D deflate", Hdf5<double>(kReals, {{4, 4}, {H5Z_FILTER_DEFLATE}}, true)},
    {"hdf5 NeXus frames of image_key 0, blosc",
     Hdf5<std::uint16_t>(kBytes, {{2, 7, 6}, {fixtures::kBlosc}}, false, true)},
    {"hdf5 NeXus u16 labels 0 and 1000",
     Hdf5<std::uint16_t>(kTwoLevels, {{2, 3, 3}, {fixtures::kLz4}}, false, true)},
#endif
    // By the image's own levels.
    {"u16 labels 0 and 1000", Tiff<std::uint16_t>(kTwoLevels, kLzw3)},
    {"u16 three labels, the phase chosen",
     Tiff<std::uint16_t>(kThreeLevels, kDeflate1),
     {1000, std::nullopt}},
    {"i32 three labels, phase and outside", Npy<std::int32_t>(kThreeLevels, false), {2000, 0}},
    {"whole reals 0 and 300", Npy<double>(kWholeReals, false)},
    {"i16 negative labels, the phase chosen",
     Tiff<std::int16_t>(kNegativeLabels, kPlain),
     {-5, 300}},
    {"one label beyond a byte in the last plane",
     Tiff<std::uint16_t>(kLastPlaneBeyond, kPlain),
     {1000, std::nullopt}},
    {"whole reals in one plane, fractions in the others", Tiff<float>(kWholeThenFractions, kPlain)},
    {"many levels, the phase chosen beyond the lowest kept",
     Tiff<std::uint16_t>(kMany, kDeflate1, 1, kManyW, kManyH),
     {1000 + 3 * 4500, std::nullopt}},
    {"many wide levels, phase and outside beyond the lowest kept",
     Npy<std::int64_t>(kManyWide, true, "", kManyW, kManyH),
     {static_cast<std::int64_t>(1.0e12) + 4600, static_cast<std::int64_t>(1.0e12) + 4200}},
    // Refused for their levels.
    {"three labels", Tiff<std::uint16_t>(kThreeLevels, kPlain)},
    {"a phase the image lacks", Npy<std::int32_t>(kThreeLevels, false), {5, std::nullopt}},
    {"an outside level the image lacks", Npy<std::int32_t>(kThreeLevels, false), {1000, 7}},
    {"bytes and one label beyond", Tiff<std::uint16_t>(kLastPlaneBeyond, kLzw3)},
    {"many levels", Tiff<std::uint16_t>(kMany, kPlain, 1, kManyW, kManyH)},
    {"many wide levels", Npy<std::int64_t>(kManyWide, true, "", kManyW, kManyH)},
};

// Ways to cut n rows (or planes) into 1 to 4 ranges of uneven sizes, ranges of one and
// an empty range among them.
std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> Partitions(std::int64_t n) {
    // Ranges are half open, adjoin and cover 0 to n. For n = 7 the ways are 0-7; 0-1-7; 0-3-7;
    // 0-6-7; 0-1-3-3-7; and 0-2-3-6-7. The conditions on n keep all ranges but the intended 3-3
    // from being empty; for n = 3 the first two cuts coincide, which does no harm.
    std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> ways = {{{0, n}}};
    if (n >= 2) ways.push_back({{0, 1}, {1, n}});
    if (n >= 2) ways.push_back({{0, n / 2}, {n / 2, n}});
    if (n >= 3) ways.push_back({{0, n - 1}, {n - 1, n}});
    if (n >= 4) ways.push_back({{0, 1}, {1, 3}, {3, 3}, {3, n}});
    if (n >= 5) ways.push_back({{0, 2}, {2, 3}, {3, n - 1}, {n - 1, n}});
    return ways;
}

// The second number of each pair is the first row or plane beyond the box.
std::string Describe(const RowBox& b) {
    return "rows " + std::to_string(b.y0) + ".." + std::to_string(b.y1) + " of planes " +
           std::to_string(b.z0) + ".." + std::to_string(b.z1);
}

void ExpectSameLevels(const std::optional<tort::OwnLevels>& a,
                      const std::optional<tort::OwnLevels>& b) {
    // Both must have own levels or both lack them; the assertion leaves this function alone, and
    // the caller goes on to compare voxels.
    ASSERT_EQ(a.has_value(), b.has_value());
    if (!a) return;
    EXPECT_EQ(a->found, b->found);
    EXPECT_EQ(a->phase, b->phase);
    EXPECT_EQ(a->outside, b->outside);
    EXPECT_EQ(a->chosen, b->chosen);
    EXPECT_EQ(a->code, b->code);
}

// The whole raster as the format's own reader gives it.
tort::formats::Raster ReadWhole(const std::string& path) {
    using namespace tort::formats;
    // Slice folders and patterns fall to the default. So would an .fda file, which has no raster
    // reader here: the caller must keep that kind out.
    switch (RecogniseImage(path)) {
        case ImageKind::Tiff:
            return ReadTiffStack(path);
        case ImageKind::Png:
            return ReadPngGrey(path);
        case ImageKind::Npy:
            return ReadNpy(path);
        case ImageKind::Hdf5:
            return ReadHdf5(path);
        default:
            return ReadSlices(ListSlices(path));
    }
}

// The whole loader's result is the reference. For each partition the boxes are summarised, the
// summaries merged, and the merged one is used to load every box, as separate workers sharing one
// decision would do. A failed ASSERT in the body ends the test, so the cases after it do not run.
TEST(ImageBox, BoxesGiveTheLoadersVoxelsAndRefusals) {
    for (const BoxCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = c.write(dir);
        // Set by the loader's callback, and compared below with what AnnouncesConversion tells
        // from the shape and the merged summary.
        bool announced = false;
        const auto whole = tort::formats::LoadAnyImageUC(
            path, [&] { announced = true; }, c.choice);
        const auto shape = tort::formats::ProbeImage(path);
        ASSERT_TRUE(shape) << shape.refusal().subject;
        const std::int64_t W = shape->W, H = shape->H, Z = shape->Z;
        const RowBox all{0, H, 0, Z};
        // Taken over one box that covers everything, this is what each partition's merged summary
        // must equal, field by field. It must succeed even for images that are refused for their
        // levels, since summarising does not decide.
        const auto allSummary = tort::formats::SummariseBoxLevels(path, all, c.choice);
        ASSERT_TRUE(allSummary) << allSummary.refusal().subject;
        // A refused image has no flag to compare.
        if (whole) {
            EXPECT_EQ(whole->minIsWhite, std::string(c.name).ends_with("MinIsWhite"));
        }
        // Stays empty for .fda, whose boxes are then compared by their 8-bit voxels alone.
        std::optional<tort::formats::Raster> samples;
        if (shape->kind != tort::formats::ImageKind::Fda) samples = ReadWhole(path);

        for (const auto& rows : Partitions(H)) {
            for (const auto& planes : Partitions(Z)) {
                std::vector<RowBox> boxes;
                for (const auto& [z0, z1] : planes)
                    for (const auto& [y0, y1] : rows)
                        boxes.push_back({y0, y1, z0, z1});
                // Summaries merged last box first: the order does not matter.
                LevelsSummary merged;
                // Merging starts from a default summary, so the equality below also requires that
                // one to change nothing. The same holds for the empty box of rows 3..3, which must
                // summarise without a refusal.
                for (auto b = boxes.rbegin(); b != boxes.rend(); ++b) {
                    const auto part = tort::formats::SummariseBoxLevels(path, *b, c.choice);
                    ASSERT_TRUE(part) << part.refusal().subject;
                    merged = tort::formats::MergeLevels(*part, merged);
                }
                ASSERT_EQ(merged, *allSummary);
                const auto reading = tort::formats::ReadingOfLevels(merged, c.choice);
                // The first box may look harmless on its own: with one label beyond a byte in the
                // last plane, a box of plane 0 holds bytes only. It must still be refused, for the
                // same reason as the whole, because the merged summary decides.
                if (!whole) {
                    ASSERT_FALSE(reading);
                    EXPECT_EQ(reading.refusal(), whole.refusal());
                    const auto box =
                        tort::formats::LoadBoxUC(path, boxes.front(), merged, c.choice);
                    ASSERT_FALSE(box);
                    EXPECT_EQ(box.refusal(), whole.refusal());
                    continue;
                }
                EXPECT_EQ(tort::formats::AnnouncesConversion(*shape, merged), announced);
                for (const RowBox& b : boxes) {
                    SCOPED_TRACE(Describe(b));
                    // The box gets the merged summary, not its own; otherwise neighbouring boxes
                    // could be converted by different rules and would not fit together.
                    const auto box = tort::formats::LoadBoxUC(path, b, merged, c.choice);
                    ASSERT_TRUE(box) << box.refusal().subject;
                    EXPECT_EQ(box->is2D, whole->is2D);
                    EXPECT_EQ(box->minIsWhite, whole->minIsWhite);
                    EXPECT_EQ(shape->minIsWhite, whole->minIsWhite);
                    ExpectSameLevels(box->ownLevels, whole->ownLevels);
                    ASSERT_EQ(box->volume.W, W);
                    // Just the number of rows is pinned, not how they are split between H and Z;
                    // the offsets below count rows through the box and need no more.
                    ASSERT_EQ(box->volume.H * box->volume.Z, b.Rows() * b.Planes());
                    const auto raw = tort::formats::ReadBoxSamples(path, b);
                    ASSERT_TRUE(raw) << raw.refusal().subject;
                    for (std::int64_t z = b.z0; z < b.z1; ++z)
                        for (std::int64_t y = b.y0; y < b.y1; ++y) {
                            // For rows 3..7 of planes 1..3, row 4 of plane 2 starts in the box at
                            // ((2 - 1) * 4 + 1) * 6 = 30 and in the whole image at (2 * 7 + 4) * 6
                            // = 108.
                            const std::int64_t from = ((z - b.z0) * b.Rows() + (y - b.y0)) * W;
                            const std::int64_t at = (z * H + y) * W;
                            ASSERT_TRUE(std::equal(box->volume.data() + from,
                                                   box->volume.data() + from + W,
                                                   whole->volume.data() + at))
                                << "row " << y << " of plane " << z;
                            if (!samples) continue;
                            std::visit(
                                [&](const auto& s) {
                                    using V = std::remove_cvref_t<decltype(s)>;
                                    // The box's samples must have the same type as the whole
                                    // raster's: std::get throws if the variant holds another,
                                    // which fails the test.
                                    const auto& r = std::get<V>(raw->voxels);
                                    // Bytes are compared, not values, because the reals include
                                    // not a number, which is unequal to itself.
                                    ASSERT_EQ(std::memcmp(r.data() + from, s.data() + at,
                                                          sizeof(s.Data[0]) * W),
                                              0)
                                        << "samples of row " << y << " of plane " << z;
                                },
                                samples->voxels);
                        }
                }
            }
        }
    }
}

// The three boxes go one row beyond the image, begin after their end, and go beyond the last
// plane. The last one also lies outside the single plane of the PNG image.
TEST(ImageBox, ABoxOutsideTheImageIsRefusedNamingIt) {
    TempDir dir;
    for (const auto& write :
         {Tiff<std::uint8_t>(kBytes, kPlain), Npy<std::uint8_t>(kBytes, false),
          Fda<unsigned char>(kBytes, false), Png<std::uint8_t>(kBytes, 8, false),
#ifdef TORTUOSITY_TEST_HDF5
          Hdf5<std::uint8_t>(kBytes, {}), Hdf5<std::uint8_t>(kBytes, {{2, 2, 2}, {}}),
#endif
          TiffSlices<std::uint8_t>(kBytes, kPlain)}) {
        const std::string path = write(dir);
        SCOPED_TRACE(path);
        for (const RowBox& outside :
             {RowBox{0, kH + 1, 0, 1}, RowBox{2, 1, 0, 1}, RowBox{0, 1, 0, kZ + 1}}) {
            // The summary and the choice are left at their defaults, so the refusal has to come
            // from the box's bounds.
            const auto box = tort::formats::LoadBoxUC(path, outside, {}, {});
            ASSERT_FALSE(box);
            EXPECT_EQ(box.refusal().kind, Refusal::Kind::FileUnreadable);
            EXPECT_NE(box.refusal().subject.find("are not within its " + std::to_string(kW) +
                                                 " x " + std::to_string(kH)),
                      std::string::npos)
                << box.refusal().subject;
        }
    }
}

// A reader that strayed beyond the box would meet strips it cannot decode: the whole
// loader refuses the file, the box reads, and the probe reads no sample at all.
TEST(ImageBox, ReadsOnlyTheBoxsPagesAndStripsOfTiffFiles) {
    constexpr std::int64_t Z = 5, H = 8;
    const RowBox box{3, 6, 1, 3};
    // True for strips that overlap the box. With two rows a strip, those starting at rows 2 and 4
    // are kept for rows 3..6: row 2 lies outside the box but shares its strip with row 3. The
    // strips at 0 and 6 are spoilt.
    const auto keep = [&](int plane, std::uint32_t row, std::uint32_t rowsPerStrip) {
        return plane >= box.z0 && plane < box.z1 && row < box.y1 && row + rowsPerStrip > box.y0;
    };
    const auto v = Make<std::uint16_t>(kW, H, Z, kBytes);
    for (const TiffLayout& layout : {kDeflate1, TiffLayout{COMPRESSION_LZW, 2}, kPlain}) {
        for (const bool slices : {false, true}) {
            SCOPED_TRACE(std::to_string(layout.compression) + (slices ? " slices" : " stack"));
            TempDir dir;
            const std::string path = slices ? dir.File("slices") : dir.File("in.tif");
            if (slices)
                fixtures::WriteTiffSlices(v, path, layout);
            else
                fixtures::WriteTiff(v, path, layout);
            // Loaded before the spoiling, which changes the same files in place; these voxels are
            // the reference for the box.
            const auto clean = tort::formats::LoadAnyImageUC(path);
            ASSERT_TRUE(clean);
            const std::uint32_t rps = layout.rowsPerStrip == 0 ? H : layout.rowsPerStrip;
            if (slices) {
                // Each slice file has its own page numbering, so the plane is taken from the
                // file's number and the page argument is ignored.
                for (int z = 0; z < Z; ++z)
                    fixtures::SpoilStrips(
                        path + "/s" + std::to_string(z) + ".tif",
                        [&](int, std::uint32_t row) { return keep(z, row, rps); });
            } else {
                fixtures::SpoilStrips(
                    path, [&](int page, std::uint32_t row) { return keep(page, row, rps); });
            }
            // Uncompressed strips are any bytes: only the codecs notice the spoiling.
            if (layout.compression != COMPRESSION_NONE) {
                // Shows that the spoiling took effect; without this, a reader that strays beyond
                // the box could pass unnoticed.
                const auto spoilt = tort::formats::LoadAnyImageUC(path);
                ASSERT_FALSE(spoilt);
                EXPECT_EQ(spoilt.refusal().kind, Refusal::Kind::FileUnreadable);
            }

            const auto shape = tort::formats::ProbeImage(path);
            ASSERT_TRUE(shape) << shape.refusal().subject;
            EXPECT_EQ(std::vector<std::int64_t>({shape->W, shape->H, shape->Z}),
                      std::vector<std::int64_t>({kW, H, Z}));
            // The box's own summary will do here: all samples are within a byte, in the box as in
            // the whole image, so both are read alike.
            const auto summary = tort::formats::SummariseBoxLevels(path, box, {});
            ASSERT_TRUE(summary) << summary.refusal().subject;
            const auto loaded = tort::formats::LoadBoxUC(path, box, *summary, {});
            ASSERT_TRUE(loaded) << loaded.refusal().subject;
            for (std::int64_t z = box.z0; z < box.z1; ++z)
                for (std::int64_t y = box.y0; y < box.y1; ++y) {
                    const std::int64_t from = ((z - box.z0) * box.Rows() + (y - box.y0)) * kW;
                    const std::int64_t at = (z * H + y) * kW;
                    ASSERT_TRUE(std::equal(loaded->volume.data() + from,
                                           loaded->volume.data() + from + kW,
                                           clean->volume.data() + at));
                }
        }
    }
}

// .fda and .npy boxes are read at their offsets: the bytes read are the box's and a few
// small reads of headers, whatever the size of the file.
TEST(ImageBox, ReadsOnlyTheBoxsBytesOfFdaAndNpyFiles) {
    // The count may be unavailable, and it is dereferenced freely below, so the test has to stop
    // here first.
    if (!BytesRead()) GTEST_SKIP() << "no count of the bytes read on this system";
    constexpr std::int64_t W = 128, H = 128, Z = 16;
    const RowBox box{40, 44, 5, 8};
    // 128 * 4 * 3 * 8 = 12288 bytes, against 2097152 in the whole array. With the 65536 allowed
    // for headers the limit is 77824, less than the 131072 bytes of one plane, so reading even a
    // single whole plane instead of its four rows would fail.
    const std::int64_t boxBytes = W * box.Rows() * box.Planes() * 8;
    const std::int64_t fileBytes = W * H * Z * 8;
    constexpr std::int64_t kHeaders = 64 * 1024;
    TempDir dir;
    const auto v = Make<double>(W, H, Z, kReals);
    tort::WriteFdaVolume(v, dir.File("in.fda"), true);
    fixtures::WriteNpy(v, false, dir.File("in.npy"));
    for (const std::string& path : {dir.File("in.fda"), dir.File("in.npy")}) {
        SCOPED_TRACE(path);
        // The count keeps growing, so each step takes a new starting value and looks at the
        // difference.
        std::int64_t before = *BytesRead();
        ASSERT_TRUE(tort::formats::LoadAnyImageUC(path));
        // Without this lower bound, a count that missed the reads would let all the upper limits
        // below pass.
        EXPECT_GE(*BytesRead() - before, fileBytes);  // the count sees what is read

        before = *BytesRead();
        ASSERT_TRUE(tort::formats::ProbeImage(path));
        EXPECT_LE(*BytesRead() - before, kHeaders);

        before = *BytesRead();
        const auto summary = tort::formats::SummariseBoxLevels(path, box, {});
        ASSERT_TRUE(summary);
        EXPECT_LE(*BytesRead() - before, boxBytes + kHeaders);

        before = *BytesRead();
        ASSERT_TRUE(tort::formats::LoadBoxUC(path, box, *summary, {}));
        const std::int64_t read = *BytesRead() - before;
        // The lower bound shows that the box was read anew from the file; the upper one, that
        // little else was.
        EXPECT_GE(read, boxBytes);
        EXPECT_LE(read, boxBytes + kHeaders);
    }
}

}  // namespace
