// The probe tells an image's size and sample type from its headers alone, as the loader
// would find them, and refuses what the loader refuses for a fault its headers show.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures.hpp"
#include "formats/image_shape.hpp"
#include "formats/levels_summary.hpp"
#include "formats/load_any.hpp"
#include "formats/png_io.hpp"
#include "image/fda.hpp"
#include "support/temp_dir.hpp"

namespace {

using fixtures::Make;
using tort::Refusal;
using tort::formats::ImageKind;
using tort::formats::ImageShape;
using tort::formats::SampleType;
using tort::testing::TempDir;

// The same sums of coordinates serve each sample type, as a double that the maker of the volume
// turns into its own type.
const fixtures::Values kSome = [](auto x, auto y, auto z) { return double(x + y + z); };

// A row pairs a writer with the shape its file must be found to have. The writer runs inside the
// test loop, in a folder of its own.
struct ShapeCase {
    const char* name;
    // Returns the path to probe, which need not be one file: the TIFF slices give a folder and the
    // PNG slices a wildcard pattern.
    std::function<std::string(const TempDir&)> write;
    // In order: kind, width, height, depth, whether it is 2D, sample type, and bits per sample in
    // the file. The last two can differ: a 1 bit TIFF has samples of type U8 but 1 bit.
    ImageShape shape;
};

TEST(ProbeImage, TellsTheSizeAndSampleTypeTheLoaderFinds) {
    const ShapeCase cases[] = {
        {"fda image of i32",
         [](const TempDir& d) {
             // Sized but never filled, since the check concerns the shape and not the values.
             tort::Image<std::int32_t> image;
             tort::Resize(image, 5, 3);
             tort::WriteFdaImage(image, d.File("a.fda"));
             return d.File("a.fda");
         },
         {ImageKind::Fda, 5, 3, 1, true, SampleType::I32, 32}},
        {"fda volume of f32",
         [](const TempDir& d) {
             tort::WriteFdaVolume(Make<float>(5, 3, 4, kSome), d.File("a.fda"), true);
             return d.File("a.fda");
         },
         {ImageKind::Fda, 5, 3, 4, false, SampleType::F32, 32}},
        {"tiff stack of i16, compressed",
         [](const TempDir& d) {
             fixtures::WriteTiff(Make<std::int16_t>(5, 3, 4, kSome), d.File("a.tif"),
                                 {COMPRESSION_LZW, 1});
             return d.File("a.tif");
         },
         {ImageKind::Tiff, 5, 3, 4, false, SampleType::I16, 16}},
        {"tiff single page of 1 bit",
         [](const TempDir& d) {
             // A width of 9 is no multiple of 8, so a packed row takes 2 bytes with 7 bits of
             // padding. The width cannot be told from the row's bytes, which would hold 16 pixels.
             fixtures::WriteTiff(Make<std::uint8_t>(9, 3, 1, kSome), d.File("a.tif"),
                                 {COMPRESSION_NONE, 0, true});
             return d.File("a.tif");
         },
         {ImageKind::Tiff, 9, 3, 1, true, SampleType::U8, 1}},
        {"tiff slices of f64",
         [](const TempDir& d) {
             fixtures::WriteTiffSlices(Make<double>(5, 3, 6, kSome), d.File("s"), {});
             return d.File("s");
         },
         {ImageKind::Slices, 5, 3, 6, false, SampleType::F64, 64}},
        {"png of 4 bits",
         [](const TempDir& d) {
             // Five pixels of 4 bits make 20 bits, so a row fills 3 bytes and leaves 4 bits over,
             // and the width again has to come from the header.
             fixtures::WritePng(Make<std::uint8_t>(5, 3, 1, kSome), d.File("a.png"), 4, false);
             return d.File("a.png");
         },
         {ImageKind::Png, 5, 3, 1, true, SampleType::U8, 4}},
        {"png slices of 16 bits",
         [](const TempDir& d) {
             std::filesystem::create_directories(d.File("s"));
             const auto v = Make<std::uint16_t>(5, 3, 2, kSome);
             // One volume of depth 2 supplies both files: z picks the slice and also names it,
             // giving p0.png and p1.png for the pattern below to match.
             for (int z = 0; z < 2; ++z)
                 fixtures::WritePng(v, d.File("s/p" + std::to_string(z) + ".png"), 16, false, z);
             return d.File("s/p*.png");
         },
         {ImageKind::Slices, 5, 3, 2, false, SampleType::U16, 16}},
        {"npy 3D of u4",
         [](const TempDir& d) {
             fixtures::WriteNpy(Make<std::uint32_t>(5, 3, 2, kSome), false, d.File("a.npy"));
             return d.File("a.npy");
         },
         {ImageKind::Npy, 5, 3, 2, false, SampleType::U32, 32}},
        {"npy 2D of b1",
         [](const TempDir& d) {
             // The descr given here replaces the one for the sample type. Booleans of one byte are
             // expected back as U8 with 8 bits, not as a type of their own.
             fixtures::WriteNpy(Make<std::uint8_t>(5, 3, 1, kSome), true, d.File("a.npy"), "|b1");
             return d.File("a.npy");
         },
         {ImageKind::Npy, 5, 3, 1, true, SampleType::U8, 8}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, because the cases reuse names such as a.fda, a.tif and s,
        // and a leftover slice would add to the depth.
        TempDir dir;
        const std::string path = c.write(dir);
        const auto shape = tort::formats::ProbeImage(path);
        // An assertion and not an expectation, as the shape is dereferenced below. A refusal here
        // ends the test, so the later cases do not run.
        ASSERT_TRUE(shape) << shape.refusal().subject;
        EXPECT_EQ(*shape, c.shape);
        // The table alone could agree with a wrong probe, so the file is also really loaded and
        // the two answers are compared.
        const auto loaded = tort::formats::LoadAnyImageUC(path);
        ASSERT_TRUE(loaded);
        // Only the product is compared, 60 for 5 x 3 x 4. Swapped axes would pass here and are
        // caught by the comparison with the table above.
        EXPECT_EQ(loaded->volume.W * loaded->volume.H * loaded->volume.Z, shape->Voxels());
        EXPECT_EQ(loaded->is2D, shape->is2D);
    }
}

// Takes the bytes as a string with its own length, so a caller that builds one with an explicit
// count keeps its zero bytes.
std::string WriteBytes(const TempDir& d, const std::string& name, const std::string& bytes) {
    return d.Write(name, bytes);
}

TEST(ProbeImage, RefusesWhatTheLoaderRefusesForItsHeaders) {
    using tort::testing::Int32Bytes;
    // Each entry makes a bad input and returns its path. No expected message is listed, because
    // the loader's own refusal serves as the expected one.
    const std::function<std::string(const TempDir&)> cases[] = {
        [](const TempDir& d) { return d.File("missing.fda"); },
        [](const TempDir& d) { return WriteBytes(d, "notes.txt", "hello"); },
        [](const TempDir& d) { return WriteBytes(d, "ab.fda", "ab"); },
        [](const TempDir& d) {
            // One pixel of three bytes, so the payload is complete for its size and the refusal
            // comes from the code.
            return WriteBytes(d, "rgb.fda", Int32Bytes({210, 1, 1}) + "abc");
        },
        [](const TempDir& d) {
            return WriteBytes(d, "code.fda", Int32Bytes({204, 1, 1}) + "abcd");
        },
        [](const TempDir& d) {
            // A volume's code followed by one dimension where three belong: the file ends inside
            // its header.
            return WriteBytes(d, "header.fda", Int32Bytes({301, 1}));
        },
        [](const TempDir& d) {
            // 4 x 4 x 4 is 64 voxels, more than the 3 bytes present even at one byte a voxel. The
            // probe has to hold the file's size against its header.
            return WriteBytes(d, "cut.fda", Int32Bytes({302, 4, 4, 4}) + "abc");
        },
        [](const TempDir& d) {
            return WriteBytes(d, "negative.fda", Int32Bytes({200, -4, 4}));
        },
        [](const TempDir& d) { return WriteBytes(d, "cut.tif", std::string("II*\0\x08", 5)); },
        [](const TempDir& d) {
            std::filesystem::create_directories(d.File("empty"));
            return d.File("empty");
        },
        [](const TempDir& d) { return d.File("none_*.tif"); },
        [](const TempDir& d) {
            // Pages of different sizes.
            fixtures::WriteTiff(Make<std::uint8_t>(5, 3, 2, kSome), d.File("a.tif"), {});
            // The rows differ, 5 pixels here against 4, while both heights are 3. Copying the two
            // files into a folder of their own keeps the other cases' files out of the stack.
            fixtures::WriteTiff(Make<std::uint8_t>(4, 3, 1, kSome), d.File("b.tif"), {});
            std::filesystem::create_directories(d.File("mixed"));
            std::filesystem::copy(d.File("a.tif"), d.File("mixed/s1.tif"));
            std::filesystem::copy(d.File("b.tif"), d.File("mixed/s2.tif"));
            return d.File("mixed");
        },
        [](const TempDir& d) {
            // A second page of another sample type.
            const std::string fn = d.File("two.tif");
            TIFF* t = TIFFOpen(fn.c_str(), "w");
            // Both pages are 2 x 1, so the sample type is the one thing that changes between them.
            for (const std::uint16_t bits : {8, 16}) {
                // TIFFSetField takes variable arguments and converts nothing, so the unsigned
                // literal has to match the 32-bit type libtiff reads for this tag.
                TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2u);
                TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1u);
                TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
                TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
                // The 4 bytes serve both pages: the 8 bit page takes the first 2 and the 16 bit
                // page all of them.
                const std::uint16_t row[2] = {1, 2};
                TIFFWriteScanline(t, const_cast<std::uint16_t*>(row), 0, 0);
                // Ends the page and starts another with default tags, which is why the loop sets
                // all the tags again.
                TIFFWriteDirectory(t);
            }
            TIFFClose(t);
            return fn;
        },
        [](const TempDir& d) {
            // Colour pages are not read.
            const std::string fn = d.File("rgb.tif");
            TIFF* t = TIFFOpen(fn.c_str(), "w");
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 1u);
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1u);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            const unsigned char rgb[3] = {1, 2, 3};
            TIFFWriteScanline(t, const_cast<unsigned char*>(rgb), 0, 0);
            TIFFClose(t);
            return fn;
        },
        [](const TempDir& d) {
            tort::formats::WritePngRgb(tort::formats::RgbImage(2, 2, 1, 2, 3), d.File("rgb.png"));
            return d.File("rgb.png");
        },
        [](const TempDir& d) {
            std::filesystem::create_directories(d.File("p"));
            // Both slices are 5 x 3, so nothing but the sample type, 8 bits against 16, stops them
            // from making a volume.
            fixtures::WritePng(Make<std::uint8_t>(5, 3, 1, kSome), d.File("p/1.png"), 8, false);
            fixtures::WritePng(Make<std::uint16_t>(5, 3, 1, kSome), d.File("p/2.png"), 16, false);
            return d.File("p");
        },
        [](const TempDir& d) { return WriteBytes(d, "cut.png", "\x89PNG\r\n\x1a\n"); },
        [](const TempDir& d) {
            fixtures::WriteNpy(Make<std::uint8_t>(5, 3, 2, kSome), false, d.File("a.npy"));
            // The header still announces 5 x 3 x 2, or 30 bytes, but 29 remain. One missing byte
            // is enough for a refusal.
            std::filesystem::resize_file(d.File("a.npy"),
                                         std::filesystem::file_size(d.File("a.npy")) - 1);
            return d.File("a.npy");
        },
        [](const TempDir& d) {
            fixtures::WriteNpy(Make<std::uint8_t>(5, 3, 2, kSome), false, d.File("a.npy"), "<c8");
            return d.File("a.npy");
        },
        [](const TempDir& d) {
            // The samples are two bytes wide as the descr says, but it names big-endian order,
            // which is refused and not swapped.
            fixtures::WriteNpy(Make<std::uint16_t>(5, 3, 2, kSome), false, d.File("a.npy"), ">u2");
            return d.File("a.npy");
        },
        [](const TempDir& d) {
            // The explicit length of 10 keeps the zero bytes of the preamble, which would
            // otherwise end the literal early. For a 1 x 1 array both storage orders hold the same
            // bytes, yet the file is refused.
            return WriteBytes(d, "f.npy",
                              std::string("\x93NUMPY\x01\x00\x3a\x00", 10) +
                                  "{'descr': '|u1', 'fortran_order': True, 'shape': (1, 1), }\n");
        },
        [](const TempDir& d) {
            return WriteBytes(
                d, "4d.npy",
                std::string("\x93NUMPY\x01\x00\x3e\x00", 10) +
                    "{'descr': '|u1', 'fortran_order': False, 'shape': (1, 1, 1, 1), }\n");
        },
    };
    // One folder for all the cases here. Several write a.npy anew, which works because each file
    // is loaded and probed before the next case runs.
    TempDir dir;
    for (const auto& write : cases) {
        const std::string path = write(dir);
        SCOPED_TRACE(path);
        const auto loaded = tort::formats::LoadAnyImageUC(path);
        // Shows first that the loader does refuse the input, or the case would prove nothing about
        // the probe.
        ASSERT_FALSE(loaded);
        const auto probed = tort::formats::ProbeImage(path);
        ASSERT_FALSE(probed);
        // The whole refusal is compared, so the probe must name the same fault as the loader and
        // not merely fail.
        EXPECT_EQ(probed.refusal(), loaded.refusal());
    }
}

TEST(LevelsSummary, PacksIntoIntegersAndBack) {
    // Between them the rows cover an empty summary, levels with a negative one among them, an
    // optional value both set and absent, and samples that are not all whole.
    const tort::formats::LevelsSummary summaries[] = {
        {},
        {false, true, {-7, 0, 1000}, true, true, false, std::nullopt, 0},
        {false, true, {-7, 0, 1000}, false, false, false, 1000, 3},
        {true, false, {}, false, false, false, std::nullopt, 0},
    };
    for (const auto& s : summaries) {
        const auto packed = tort::formats::PackLevels(s);
        const auto back = tort::formats::UnpackLevels(packed);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, s);
    }
    // The rows read as flags, the number of levels, the levels in increasing order, and a total.
    // Flags of 3 stand in the rows whose fault lies elsewhere. The last two announce -1 and 4097
    // levels with a single number left to follow.
    const std::vector<std::int64_t> malformed[] = {
        {},
        {3},
        {3, 2, 5, 0},     // fewer levels than counted
        {3, 2, 5, 5, 0},  // not increasing
        {64, 0, 0},       // no such flag
        {35, 0, 0},       // a level in the range not given
        {3, 0, -1},       // a negative total
        {1, 1, 5, 0},     // levels of samples that are not all whole
        {3, -1, 0},
        {3, 4097, 0},
    };
    for (const auto& m : malformed)
        EXPECT_FALSE(tort::formats::UnpackLevels(m)) << ::testing::PrintToString(m);
}

}  // namespace
