// TIFF stacks and slice folders written directly with libtiff are read with their
// pages as slices in order, and with their sample values.
#include <tiffio.h>

#include "fda_test_support.hpp"
#include "formats/format_error.hpp"
#include "formats/slice_list.hpp"
#include "formats/tiff_io.hpp"
#include "image/fda.hpp"

namespace {

using fdatest::RunFda;
using fdatest::ScratchDir;
using tort::formats::Raster;

// The fixtures are encoded by libtiff directly, so the reader is checked against files the tool
// did not write. WriteStack opens a file and calls WritePage for each page, which fills it from
// Expected; ExpectVoxels later compares the raster with the same function. The tests go from
// stacks of every sample type to single pages, folders of slices, one-bit pages and refused input,
// some of them through the convert command as well. Width and height differ so that a swap of the
// two is noticed.
constexpr int kW = 4, kH = 3;

// The value of voxel (x, y, z) in every fixture: distinct per slice and per position.
double Expected(int x, int y, int z) {
    // With x and y below 10 the digits read z, y, x: voxel x = 3, y = 2, z = 1 holds 123, so a
    // wrong value tells where it came from.
    return z * 100 + y * 10 + x;
}

// Must describe the type T given to WritePage: libtiff takes kW * bits / 8 bytes from each row, so
// more bits than T has would read past the array.
struct PageSpec {
    int bits;
    int format;  // SAMPLEFORMAT_*
};

template <class T>
void WritePage(TIFF* t, int z, int pages, const PageSpec& spec) {
    // The tags are set anew for every page, since TIFFWriteDirectory starts the next one with
    // defaults, and before the first scanline, which needs them to lay out the data.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kW);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kH);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, spec.bits);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, spec.format);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);  // the reader must decode, not copy
    // Three rows make one strip of two rows and one of a single row, so the reader has to join
    // strips and cope with a short last one.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
    // A lone page carries no page tags and looks like an ordinary picture.
    if (pages > 1) {
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_PAGENUMBER, z, pages);
    }
    for (int y = 0; y < kH; ++y) {
        T row[kW];
        for (int x = 0; x < kW; ++x)
            row[x] = static_cast<T>(Expected(x, y, z));
        // Rows go in from top to bottom, because libtiff cannot write compressed scanlines in
        // random order.
        ASSERT_GE(TIFFWriteScanline(t, row, y, 0), 0);
    }
    // Completes this page and opens the next one in the same file.
    ASSERT_TRUE(TIFFWriteDirectory(t));
}

// firstZ shifts the values and not the page position, so a file with a single page can play any
// slice of a larger volume.
template <class T>
void WriteStack(const std::string& fn, int pages, const PageSpec& spec, int firstZ = 0) {
    TIFF* t = TIFFOpen(fn.c_str(), "w");
    ASSERT_NE(t, nullptr);
    for (int z = 0; z < pages; ++z)
        WritePage<T>(t, firstZ + z, pages, spec);
    TIFFClose(t);
}

template <class T>
void ExpectVoxels(const Raster& r, int Z) {
    // Checked before std::get, which would throw on another type. It also proves that the reader
    // kept the sample type instead of widening it.
    ASSERT_TRUE(std::holds_alternative<tort::Volume<T>>(r.voxels)) << tort::formats::SampleName(r);
    const auto& v = std::get<tort::Volume<T>>(r.voxels);
    // The extents come first, so that the loops below stay inside the volume.
    ASSERT_EQ(v.W, kW);
    ASSERT_EQ(v.H, kH);
    ASSERT_EQ(v.Z, Z);
    for (int z = 0; z < Z; ++z)
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(static_cast<double>(v(z, y, x)), Expected(x, y, z))
                    << x << "," << y << "," << z;
}

TEST(TiffStack, PagesBecomeSlicesInOrderForEverySampleType) {
    ScratchDir dir;
    // The largest value is 2 * 100 + 2 * 10 + 3 = 223; a fourth slice would reach 323 and no
    // longer fit u8.
    const int Z = 3;  // values up to 233: within every type below
    WriteStack<std::uint8_t>(dir / "u8.tif", Z, {8, SAMPLEFORMAT_UINT});
    WriteStack<std::uint16_t>(dir / "u16.tif", Z, {16, SAMPLEFORMAT_UINT});
    WriteStack<std::int16_t>(dir / "i16.tif", Z, {16, SAMPLEFORMAT_INT});
    WriteStack<std::int32_t>(dir / "i32.tif", Z, {32, SAMPLEFORMAT_INT});
    WriteStack<std::uint32_t>(dir / "u32.tif", Z, {32, SAMPLEFORMAT_UINT});
    WriteStack<float>(dir / "f32.tif", Z, {32, SAMPLEFORMAT_IEEEFP});
    WriteStack<double>(dir / "f64.tif", Z, {64, SAMPLEFORMAT_IEEEFP});

    using tort::formats::ReadTiffStack;
    ExpectVoxels<std::uint8_t>(ReadTiffStack(dir / "u8.tif"), Z);
    ExpectVoxels<std::uint16_t>(ReadTiffStack(dir / "u16.tif"), Z);
    ExpectVoxels<std::int16_t>(ReadTiffStack(dir / "i16.tif"), Z);
    ExpectVoxels<std::int32_t>(ReadTiffStack(dir / "i32.tif"), Z);
    ExpectVoxels<std::uint32_t>(ReadTiffStack(dir / "u32.tif"), Z);
    ExpectVoxels<float>(ReadTiffStack(dir / "f32.tif"), Z);
    ExpectVoxels<double>(ReadTiffStack(dir / "f64.tif"), Z);
    // More than one page makes the raster a volume.
    EXPECT_FALSE(ReadTiffStack(dir / "u8.tif").image2D);
}

TEST(TiffStack, SinglePageIsAnImageAndSixteenBitsBecomeInt32) {
    ScratchDir dir;
    WriteStack<std::uint16_t>(dir / "one.tif", 1, {16, SAMPLEFORMAT_UINT});
    EXPECT_TRUE(tort::formats::ReadTiffStack(dir / "one.tif").image2D);

    WriteStack<std::uint16_t>(dir / "stack.tif", 2, {16, SAMPLEFORMAT_UINT});
    ASSERT_EQ(
        RunFda("convert \"" + (dir / "one.tif") + "\" \"" + (dir / "one.fda") + "\"", dir / "log"),
        0);
    ASSERT_EQ(RunFda("convert \"" + (dir / "stack.tif") + "\" \"" + (dir / "stack.fda") + "\"",
                     dir / "log"),
              0);
    // In both codes the final 1 means int32; the leading 2 or 3 tells image from volume.
    EXPECT_EQ(tort::FdaCode(dir / "one.fda"), 201);
    EXPECT_EQ(tort::FdaCode(dir / "stack.fda"), 301);
    tort::Volume<std::int32_t> v;
    ASSERT_TRUE(tort::ReadFdaVolume(dir / "stack.fda", v, true));
    // Indices run z, y, x, so this is 1 * 100 + 2 * 10 + 3.
    EXPECT_EQ(v(1, 2, 3), 123);

    // --volume keeps a single slice a volume.
    ASSERT_EQ(RunFda("convert \"" + (dir / "one.tif") + "\" \"" + (dir / "vol.fda") + "\" --volume",
                     dir / "log"),
              0);
    // The same file gave 201 above, so the option alone makes the difference.
    EXPECT_EQ(tort::FdaCode(dir / "vol.fda"), 301);
}

TEST(TiffStack, SliceFilesAreStackedInNaturalNameOrder) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "slices");
    // slice_2 must come before slice_10, which plain character order would not give.
    for (int z = 0; z < 12; ++z)
        WriteStack<std::uint16_t>(dir / ("slices/slice_" + std::to_string(z + 1) + ".tif"), 1,
                                  {16, SAMPLEFORMAT_UINT}, z);
    // Sits in the folder to be skipped: the listing must still count 12 files.
    fdatest::WriteBytes(dir / "slices/notes.txt", {'x'});

    const auto files = tort::formats::ListSlices(dir / "slices");
    ASSERT_EQ(files.size(), 12u);
    // In plain character order slice_10 would come second, and z = 1 would hold values from 900
    // instead of 100. The files need 16 bits, as the last slice reaches 1123.
    ExpectVoxels<std::uint16_t>(tort::formats::ReadTiffSlices(files), 12);

    // The quotes keep the shell from expanding the asterisk, so the tool itself has to find and
    // sort the files.
    ASSERT_EQ(RunFda("convert \"" + (dir / "slices/slice_*.tif") + "\" \"" + (dir / "v.fda") + "\"",
                     dir / "log"),
              0)
        << fdatest::ReadText(dir / "log");
    tort::Volume<std::int32_t> v;
    ASSERT_TRUE(tort::ReadFdaVolume(dir / "v.fda", v, true));
    EXPECT_EQ(v.Z, 12);
    EXPECT_EQ(v(11, 0, 1), 1101);
}

TEST(TiffStack, OneBitPagesGiveZeroAndOne) {
    ScratchDir dir;
    TIFF* t = TIFFOpen((dir / "bits.tif").c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 10);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The highest bit is the leftmost pixel. Ten pixels take two bytes; the second begins at x =
    // 8, so its second bit is x = 9, and its last six bits are padding.
    std::uint8_t row[2] = {0b10100000, 0b01000000};  // x = 0, 2 and 9
    ASSERT_GE(TIFFWriteScanline(t, row, 0, 0), 0);
    // Closing also writes the page's directory, so no TIFFWriteDirectory is needed for a single
    // page.
    TIFFClose(t);

    const Raster r = tort::formats::ReadTiffStack(dir / "bits.tif");
    const auto& v = std::get<tort::Volume<std::uint8_t>>(r.voxels);
    const std::uint8_t expected[10] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(v(0, 0, x), expected[x]) << "x=" << x;
}

TEST(TiffStack, NaturalOrder) {
    using tort::formats::NaturalLess;
    // Runs of digits compare as numbers: 2 is below 10, although the character '1' sorts before
    // '2'.
    EXPECT_TRUE(NaturalLess("s2.tif", "s10.tif"));
    EXPECT_FALSE(NaturalLess("s10.tif", "s2.tif"));
    EXPECT_TRUE(NaturalLess("s002.tif", "s2.tif"));  // same number: more zeros first
    EXPECT_TRUE(NaturalLess("a9", "b1"));
    EXPECT_TRUE(NaturalLess("s1", "s1a"));
    // A name is not less than itself, as sorting requires of its comparison.
    EXPECT_FALSE(NaturalLess("s1", "s1"));
}

TEST(TiffStack, MixedSlicesAndColourPagesAreRefused) {
    ScratchDir dir;
    WriteStack<std::uint8_t>(dir / "a1.tif", 1, {8, SAMPLEFORMAT_UINT});
    WriteStack<std::uint16_t>(dir / "a2.tif", 1, {16, SAMPLEFORMAT_UINT});
    // Same extents but different sample types: the slices are refused rather than converted to a
    // common type.
    EXPECT_THROW(tort::formats::ReadTiffSlices({dir / "a1.tif", dir / "a2.tif"}),
                 tort::formats::FormatError);

    TIFF* t = TIFFOpen((dir / "rgb.tif").c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 1);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    // Three samples per pixel are what makes this page colour; the reader takes one value per
    // voxel.
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::uint8_t px[3] = {1, 2, 3};
    TIFFWriteScanline(t, px, 0, 0);
    TIFFClose(t);
    EXPECT_THROW(tort::formats::ReadTiffStack(dir / "rgb.tif"), tort::formats::FormatError);
    // A file that cannot be opened raises the same exception type as one with unsuitable contents.
    EXPECT_THROW(tort::formats::ReadTiffStack(dir / "missing.tif"), tort::formats::FormatError);
}

}  // namespace
