/*
 * Fixes how a raster file of any accepted type turns into an 8-bit volume, and which refusal is
 * given otherwise. Most tests go through Load, which runs the loader and gathers its result, its
 * refusal and whatever it printed. Values are truncated towards zero and reduced modulo 256,
 * neither clamped nor scaled. The loader prints nothing in the tested cases, since messages are
 * left to its caller.
 */
#include "image/load_uc.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "image/fda.hpp"
#include "support/temp_dir.hpp"

namespace tort {
namespace {

using testing::ElementBytes;
using testing::Int32Bytes;
using testing::TempDir;

// The outcome of one load. volume and is2D mean something only when ok is true, refusal only when
// it is false.
struct Loaded {
    bool ok;
    bool is2D;
    std::string console;
    Volume<unsigned char> volume;
    MaybeRefusal refusal;
};

// Standard output is captured around the loader call alone, so console holds what the loader
// itself printed.
Loaded Load(const std::string& fn) {
    Loaded r{false, false, "", {}, std::nullopt};
    ::testing::internal::CaptureStdout();
    auto loaded = LoadFdaAs8Bit(fn);
    r.console = ::testing::internal::GetCapturedStdout();
    r.ok = loaded.ok();
    if (r.ok) {
        // Read only after the ok check, because a refused result holds no volume.
        r.volume = std::move(loaded->volume);
        r.is2D = loaded->is2D;
    } else {
        r.refusal = loaded.refusal();
    }
    return r;
}

TEST(LoadUC, EightBitVolumeLoadsAsItIs) {
    TempDir dir;
    // The explicit length keeps the leading zero byte in the payload.
    const auto fn =
        dir.Write("v.fda", Int32Bytes({300, 2, 1, 2}) + std::string("\x00\xFF\x07\x80", 4));
    auto r = Load(fn);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.is2D);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(r.volume.Z, 2);
    EXPECT_EQ(r.volume.Data[1], 255);
    EXPECT_EQ(r.volume.Data[3], 128);
}

TEST(LoadUC, EightBitImageBecomesAVolumeOfDepthOne) {
    TempDir dir;
    const auto fn = dir.Write("i.fda", Int32Bytes({200, 5, 4}) + std::string(20, '\x09'));
    auto r = Load(fn);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.is2D);
    EXPECT_EQ(r.volume.W, 5);
    EXPECT_EQ(r.volume.H, 4);
    EXPECT_EQ(r.volume.Z, 1);
    EXPECT_EQ(r.volume.Data[19], 9);
}

TEST(LoadUC, IntegerAndRealValuesKeepTheirLowEightBits) {
    TempDir dir;
    // 256 is 0x100, whose low byte is 0, and -1 has all bits set, which gives 255.
    auto r = Load(dir.Write("i32.fda", Int32Bytes({201, 4, 1, 0, 255, 256, -1})));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.is2D);
    EXPECT_EQ(r.console, "");  // the caller announces the conversion
    EXPECT_EQ((std::vector<int>(r.volume.Data.get(), r.volume.Data.get() + 4)),
              (std::vector<int>{0, 255, 0, 255}));

    // The fraction goes first and the modulo follows: 512.7 becomes 512, then 0.
    r = Load(dir.Write(
        "f64.fda", Int32Bytes({303, 4, 1, 1}) + ElementBytes<double>({0.0, 0.99, 255.0, 512.7})));
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.is2D);
    EXPECT_EQ((std::vector<int>(r.volume.Data.get(), r.volume.Data.get() + 4)),
              (std::vector<int>{0, 0, 255, 0}));

    // 255.5 stays 255 and 256.5 wraps to 0, so nothing is rounded up. 1000 - 3 * 256 = 232, and
    // 300 - 256 = 44.
    r = Load(dir.Write(
        "f32.fda",
        Int32Bytes({202, 5, 1}) + ElementBytes<float>({254.9f, 255.5f, 256.5f, 1000.0f, 300.0f})));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ((std::vector<int>(r.volume.Data.get(), r.volume.Data.get() + 5)),
              (std::vector<int>{254, 255, 0, 232, 44}));
}

// C++ leaves the conversion of a real to an integer type undefined when the truncated value does
// not fit, so the result is set by rule: NaN and the infinities give 0, finite values are
// truncated and taken modulo 256.
TEST(LoadUC, OutOfRangeRealsFollowOneFixedRule) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ToUnsignedChar(nan), 0);
    EXPECT_EQ(ToUnsignedChar(inf), 0);
    EXPECT_EQ(ToUnsignedChar(-inf), 0);
    EXPECT_EQ(ToUnsignedChar(-1.5), 255);  // truncated to -1, then modulo 256
    EXPECT_EQ(ToUnsignedChar(-256.0), 0);
    // Just above 2 to the power 32, so a detour through a 32-bit integer would not do.
    EXPECT_EQ(ToUnsignedChar(4294967296.0 + 7.0), 7);
    // fmod is exact. Doubles of this size are multiples of 256, so the expected value is 0.
    EXPECT_EQ(ToUnsignedChar(1e300), static_cast<unsigned char>(std::fmod(1e300, 256.0)));
    EXPECT_EQ(ToUnsignedChar(std::int32_t{300}), 44);
}

// 200 and 300 hold 8-bit elements already and need no conversion; 210 is colour, and 0 is what
// FdaCode returns when it can read no code.
TEST(LoadUC, ConvertsExactlyTheIntegerAndRealCodes) {
    for (const std::int32_t code : {201, 202, 203, 301, 302, 303})
        EXPECT_TRUE(ConvertsToUC(code)) << code;
    for (const std::int32_t code : {0, 200, 204, 210, 300, 304})
        EXPECT_FALSE(ConvertsToUC(code)) << code;
}

TEST(LoadUC, RefusedCodesNameTheFile) {
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"colour.fda", Int32Bytes({210, 1, 1}) + std::string(3, '\0')},
        {"unknown.fda", Int32Bytes({204, 1, 1}) + std::string(8, '\0')},
        {"short.fda", "ab"},
    };
    for (const auto& c : cases) {
        const auto fn = dir.Write(c.name, c.bytes);
        auto r = Load(fn);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.refusal, (Refusal{Refusal::Kind::FileTypeNotAllowed, fn})) << c.name;
        EXPECT_EQ(r.console, "") << c.name;
    }
    // A missing file gets the same kind of refusal as a code that is not allowed.
    const auto missing = dir.File("missing.fda");
    auto r = Load(missing);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.refusal, (Refusal{Refusal::Kind::FileTypeNotAllowed, missing}));
}

TEST(LoadUC, ShortPayloadIsUnreadable) {
    TempDir dir;
    // The code is an accepted one, so the refusal is of another kind: 64 floats need 256 bytes and
    // 10 are there.
    const auto fn = dir.Write("cut.fda", Int32Bytes({302, 4, 4, 4}) + std::string(10, '\0'));
    auto r = Load(fn);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.refusal, (Refusal{Refusal::Kind::FileUnreadable, fn}));
    EXPECT_EQ(r.console, "");
}

TEST(LoadFdaAsVolume, ChecksCodeAndElementType) {
    TempDir dir;
    const auto u8 = dir.Write("u8.fda", Int32Bytes({300, 1, 1, 1}) + std::string(1, '\0'));
    // An accepted code with the wrong element type names the file, whereas the colour code below
    // is refused as an unknown data type with no file name.
    auto asDouble = LoadFdaAsVolume<double>(u8);
    ASSERT_FALSE(asDouble.ok());
    EXPECT_EQ(asDouble.refusal(), (Refusal{Refusal::Kind::FileTypeNotAllowed, u8}));
    auto rgb = LoadFdaAsVolume<double>(
        dir.Write("rgb.fda", Int32Bytes({210, 1, 1}) + std::string(3, '\0')));
    ASSERT_FALSE(rgb.ok());
    EXPECT_EQ(rgb.refusal(), (Refusal{Refusal::Kind::UnknownDataType, ""}));
    // TestDataType returns a refusal or nothing, so false is the good answer here.
    EXPECT_FALSE(TestDataType(303));
    EXPECT_EQ(TestDataType(210), (Refusal{Refusal::Kind::UnknownDataType, ""}));
}

}  // namespace
}  // namespace tort
