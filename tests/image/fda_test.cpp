/*
 * Fixes the raster file format and the behaviour of its readers and writers. A file is a run of
 * 32-bit integers, the type code followed by the dimensions, and then the elements. Some tests
 * compare exact bytes or write and read back; others craft faulty files by hand and expect the
 * readers to refuse them and leave the caller's container alone. The header check is held to the
 * same verdicts as the readers, so a change to one has to be matched in the other.
 */
#include "image/fda.hpp"

#include <cstring>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tort {
namespace {

using testing::ElementBytes;
using testing::Int32Bytes;
using testing::ReadBytes;
using testing::TempDir;

TEST(FdaFiles, ImageOfDoublesHasTheDocumentedLayout) {
    TempDir dir;
    Image<double> image(3, 2);
    for (int i = 0; i < 6; ++i)
        image.Data[i] = i * 0.5;
    ASSERT_TRUE(WriteFdaImage(image, dir.File("a.fda")));
    const std::string bytes = ReadBytes(dir.File("a.fda"));
    // Three integers of 4 bytes and six doubles of 8: 12 + 48 = 60.
    ASSERT_EQ(bytes.size(), 60u);
    // The length 12 is passed because the literal contains zero bytes, at the first of which the
    // string would otherwise end. 0xCB is the code 203, lowest byte first.
    EXPECT_EQ(bytes.substr(0, 12), std::string("\xCB\0\0\0\x03\0\0\0\x02\0\0\0", 12));
    EXPECT_EQ(bytes.substr(12), ElementBytes<double>({0.0, 0.5, 1.0, 1.5, 2.0, 2.5}));

    Image<double> back;
    ASSERT_TRUE(ReadFdaImage(dir.File("a.fda"), back));
    EXPECT_EQ(back.W, 3);
    EXPECT_EQ(back.H, 2);
    EXPECT_EQ(std::memcmp(back.data(), image.data(), 48), 0);
    EXPECT_EQ(FdaCode(dir.File("a.fda")), 203);
}

TEST(FdaFiles, VolumeWithAndWithoutHeader) {
    TempDir dir;
    Volume<unsigned char> v(2, 2, 2);
    for (int i = 0; i < 8; ++i)
        v.Data[i] = static_cast<unsigned char>(10 * i);
    ASSERT_TRUE(WriteFdaVolume(v, dir.File("h.fda"), true));
    const std::string withHeader = ReadBytes(dir.File("h.fda"));
    // A volume's header has one dimension more than an image's: 16 bytes, and 8 elements of one
    // byte.
    ASSERT_EQ(withHeader.size(), 24u);
    EXPECT_EQ(withHeader.substr(0, 16), Int32Bytes({300, 2, 2, 2}));

    ASSERT_TRUE(WriteFdaVolume(v, dir.File("raw.fda"), false));
    EXPECT_EQ(ReadBytes(dir.File("raw.fda")).size(), 8u);
    // Without a header the file says nothing of its shape, so the container must have the right
    // dimensions before the read. With a header, as further down, a default-constructed volume
    // will do.
    Volume<unsigned char> back(2, 2, 2);
    ASSERT_TRUE(ReadFdaVolume(dir.File("raw.fda"), back, false));
    EXPECT_EQ(std::memcmp(back.data(), v.data(), 8), 0);

    Volume<unsigned char> loaded;
    ASSERT_TRUE(ReadFdaVolume(dir.File("h.fda"), loaded, true));
    EXPECT_EQ(loaded.W * loaded.H * loaded.Z, 8);
    EXPECT_EQ(std::memcmp(loaded.data(), v.data(), 8), 0);
}

TEST(FdaFiles, EveryElementTypeRoundTrips) {
    TempDir dir;
    // The type is taken from the argument, so each call runs the whole body for one element type.
    // The comparisons use memcmp, which demands identical bits and not just close values.
    auto roundTrip = [&](auto value) {
        using T = decltype(value);
        Volume<T> v(3, 2, 2);
        for (int i = 0; i < 12; ++i)
            v.Data[i] = static_cast<T>(value * i);
        // The name needs the type digit as well as the size, because int32 and float both take 4
        // bytes. A repeated name would fail, as the volume writer does not overwrite an existing
        // file.
        const auto fn =
            dir.File("v" + std::to_string(sizeof(T)) + std::to_string(fda::TypeDigit<T>()));
        ASSERT_TRUE(WriteFdaVolume(v, fn, true));
        EXPECT_EQ(FdaCode(fn), fda::VolumeCode<T>());
        Volume<T> back;
        ASSERT_TRUE(ReadFdaVolume(fn, back, true));
        EXPECT_EQ(std::memcmp(back.data(), v.data(), sizeof(T) * 12), 0);

        Image<T> image(4, 3);
        for (int i = 0; i < 12; ++i)
            image.Data[i] = static_cast<T>(value * i);
        ASSERT_TRUE(WriteFdaImage(image, fn + "i"));
        Image<T> backImage;
        ASSERT_TRUE(ReadFdaImage(fn + "i", backImage));
        EXPECT_EQ(std::memcmp(backImage.data(), image.data(), sizeof(T) * 12), 0);
    };
    roundTrip(static_cast<unsigned char>(7));
    // Too large for 16 bits and negative, so a lost upper half or sign would show. The largest
    // multiple, -770000, still fits in 32 bits.
    roundTrip(std::int32_t{-70000});
    roundTrip(0.1f);
    roundTrip(0.1);
}

TEST(FdaFiles, VolumeBlockWriterNeverReplacesButImageWriterDoes) {
    TempDir dir;
    const auto existing = dir.Write("e.fda", "keep me");
    Volume<double> v(10, 10, 10);
    for (int i = 0; i < 1000; ++i)
        v.Data[i] = 1.0;
    EXPECT_FALSE(WriteFdaVolume(v, existing, true));
    EXPECT_EQ(ReadBytes(existing), "keep me");

    Image<double> image;
    EXPECT_TRUE(WriteFdaImage(image, existing));
    // The 12 bytes of the header and one double: a default-constructed image is written as a
    // single element. Nothing of the old text is left over.
    EXPECT_EQ(ReadBytes(existing).size(), 20u);
}

TEST(FdaFiles, ColourImageIsReadAsTheMeanOfItsPlanes) {
    TempDir dir;
    // The planes hold 10, 20 and 31, whose mean 61 / 3 = 20.33 is stored as 20.
    const auto fn = dir.Write("rgb.fda", Int32Bytes({210, 1, 1}) + std::string("\x0A\x14\x1F", 3));
    Image<unsigned char> grey;
    ASSERT_TRUE(ReadFdaImage(fn, grey));
    EXPECT_EQ(grey.W, 1);
    EXPECT_EQ(grey.Data[0], 20);

    Image<double> other;
    EXPECT_FALSE(ReadFdaImage(fn, other));  // colour only for 8-bit images
}

TEST(FdaFiles, ReadersRefuseWrongKindsAndBadHeadersWithoutTouchingTheContainer) {
    TempDir dir;
    // Each entry breaks one rule. The short payload has 40 of the 64 bytes that 4 x 4 integers
    // take, and the negative width comes with the 64 bytes its absolute value would need, so only
    // the sign can give it away. The huge header asks for 9e10 elements, more than 32 bits can
    // count.
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"image u8 as int", Int32Bytes({200, 1, 1}) + std::string(1, '\0')},
        {"short payload", Int32Bytes({201, 4, 4}) + std::string(40, '\0')},
        {"negative width", Int32Bytes({201, -4, 4}) + std::string(64, '\0')},
        {"negative height", Int32Bytes({201, 4, -4})},
        {"huge header", Int32Bytes({201, 300000, 300000})},
        {"truncated header", Int32Bytes({201, 4})},
        {"empty", ""},
        {"text", "hello world, not a raster"},
    };
    for (const auto& f : files) {
        const auto fn = dir.Write("bad.fda", f.bytes);
        // Known contents in a shape that none of the files has, so that a reader that resizes or
        // fills before it has checked everything is caught.
        Image<std::int32_t> image(2, 1);
        image.Data[0] = 11;
        image.Data[1] = 12;
        EXPECT_FALSE(ReadFdaImage(fn, image)) << f.name;
        EXPECT_EQ(image.W, 2) << f.name;
        EXPECT_EQ(image.Data[1], 12) << f.name;
    }

    // Two negative dimensions multiply to a positive count, -2 * -2 * 1 = 4, with bytes enough for
    // it, so each dimension has to be tested by itself. The cube of 2147483647 is about 2 to the
    // power 93 and overflows 64 bits as well, so the size must be checked without simply
    // multiplying.
    const struct {
        const char* name;
        std::string bytes;
    } volumes[] = {
        {"code 203 given to a volume reader", Int32Bytes({203, 1, 1}) + std::string(8, '\0')},
        {"300 cubed doubles in 20 bytes", Int32Bytes({303, 300, 300, 300}) + std::string(4, '\0')},
        {"negative depth", Int32Bytes({303, 2, 2, -2}) + std::string(64, '\0')},
        {"two negatives", Int32Bytes({303, -2, -2, 1}) + std::string(64, '\0')},
        {"overflowing product", Int32Bytes({303, 2147483647, 2147483647, 2147483647})},
    };
    for (const auto& f : volumes) {
        const auto fn = dir.Write("badv.fda", f.bytes);
        Volume<double> v(1, 1, 2);
        v.Data[0] = 5.0;
        EXPECT_FALSE(ReadFdaVolume(fn, v, true)) << f.name;
        EXPECT_EQ(v.Z, 2) << f.name;
        EXPECT_EQ(v.Data[0], 5.0) << f.name;
    }

    Volume<double> v;
    EXPECT_FALSE(ReadFdaVolume(dir.File("missing.fda"), v, true));
    EXPECT_FALSE(ReadFdaVolume(dir.path().string(), v, true));  // a folder is not a raster
}

// No elements means no payload, and the header alone is a valid file. The other dimension is kept
// as written, not reset to 0.
TEST(FdaFiles, ZeroDimensionGivesAnEmptyRaster) {
    TempDir dir;
    const auto fn = dir.Write("zero.fda", Int32Bytes({200, 0, 7}));
    Image<unsigned char> image;
    ASSERT_TRUE(ReadFdaImage(fn, image));
    EXPECT_EQ(image.W, 0);
    EXPECT_EQ(image.H, 7);
}

TEST(FdaFiles, TypeProbe) {
    TempDir dir;
    EXPECT_EQ(FdaCode(dir.File("missing")), 0);
    EXPECT_EQ(FdaCode(dir.Write("short", "ab")), 0);
    // The probe returns the first four bytes as a number, lowest byte first, without asking
    // whether it is a known code: 'a' is 0x61. A result other than 0 therefore does not yet mean a
    // raster; 0 stands for a code that could not be read.
    EXPECT_EQ(FdaCode(dir.Write("text", "abcdef")), 0x64636261);
    EXPECT_EQ(FdaCode(dir.path().string()), 0);
}

TEST(FdaHeaderCheck, NamesTheFirstFaultAndTheReadersAgree) {
    TempDir dir;
    // The order of the checks shows in the expected faults: code, complete header, signs, size,
    // payload. Surplus bytes after the payload are accepted, while a payload one byte short is
    // not: the 2 x 1 colour image needs 6 bytes and has 5.
    const struct {
        const char* name;
        std::string bytes;
        FdaFault fault;
    } cases[] = {
        {"image", Int32Bytes({201, 2, 1, 7, 8}), FdaFault::None},
        {"trailing bytes", Int32Bytes({300, 1, 1, 1}) + "xyz", FdaFault::None},
        {"colour", Int32Bytes({210, 1, 1}) + "abc", FdaFault::None},
        {"empty", "", FdaFault::NoCode},
        {"three bytes", "abc", FdaFault::NoCode},
        {"unknown code", Int32Bytes({204, 1, 1, 0}), FdaFault::UnknownCode},
        {"image header cut", Int32Bytes({200, 1}), FdaFault::HeaderCutShort},
        {"volume header cut", Int32Bytes({300, 1, 1}), FdaFault::HeaderCutShort},
        {"negative depth", Int32Bytes({303, 1, 1, -1}), FdaFault::NegativeDimension},
        {"too large", Int32Bytes({303, 2147483647, 2147483647, 2147483647}), FdaFault::TooLarge},
        {"payload cut", Int32Bytes({202, 2, 2, 0, 0, 0}), FdaFault::PayloadCutShort},
        {"colour cut", Int32Bytes({210, 2, 1}) + "abcde", FdaFault::PayloadCutShort},
    };
    for (const auto& c : cases) {
        const auto fn = dir.Write("h.fda", c.bytes);
        const FdaHeader h = ReadFdaHeader(fn);
        EXPECT_EQ(h.fault, c.fault) << c.name;
        // With these two results the dimensions have passed their checks, so their product is
        // meaningful. For the earlier faults payloadBytes is not tested.
        if (h.fault == FdaFault::None || h.fault == FdaFault::PayloadCutShort) {
            EXPECT_EQ(h.payloadBytes, h.W * h.H * h.Z * fda::ElementBytes(h.code)) << c.name;
        }
        // Each reader of the file's own kind accepts exactly what the check accepts.
        bool read = false;
        // A code without a branch leaves read false, which agrees with the check only as long as
        // the file is refused. A new case with another valid code needs its own branch here.
        if (h.colour()) {
            Volume<unsigned char> planes;
            read = LoadColourPlanes(fn, planes);
        } else if (h.code == 201) {
            Image<std::int32_t> image;
            read = ReadFdaImage(fn, image);
        } else if (h.code == 202) {
            Image<float> image;
            read = ReadFdaImage(fn, image);
        } else if (h.code == 200) {
            Image<unsigned char> image;
            read = ReadFdaImage(fn, image);
        } else if (h.code == 300) {
            Volume<unsigned char> v;
            read = ReadFdaVolume(fn, v, true);
        } else if (h.code == 303) {
            Volume<double> v;
            read = ReadFdaVolume(fn, v, true);
        }
        EXPECT_EQ(read, h.ok()) << c.name;
    }
    // A missing file and a folder share one fault, distinct from NoCode, which is for a file too
    // short to hold a code.
    EXPECT_EQ(ReadFdaHeader(dir.File("missing.fda")).fault, FdaFault::NotAFile);
    EXPECT_EQ(ReadFdaHeader(dir.path().string()).fault, FdaFault::NotAFile);
}

TEST(FdaFiles, ColourPlanesComeBackInFileOrder) {
    TempDir dir;
    const auto fn = dir.Write("rgb.fda", Int32Bytes({210, 2, 1}) + "\x01\x02\x03\x04\x05\x06");
    Volume<unsigned char> planes;
    ASSERT_TRUE(LoadColourPlanes(fn, planes));
    EXPECT_EQ(planes.W, 2);
    EXPECT_EQ(planes.H, 1);
    // The three colour planes become the depth of the volume, each one whole before the next; the
    // values are not interleaved by pixel.
    EXPECT_EQ(planes.Z, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(planes.data()), 6),
              "\x01\x02\x03\x04\x05\x06");
    EXPECT_FALSE(LoadColourPlanes(dir.Write("grey.fda", Int32Bytes({200, 1, 1}) + "a"), planes));
    EXPECT_EQ(planes.Z, 3);  // untouched
}

}  // namespace
}  // namespace tort
