// .fda -> other format -> .fda through the tool gives the same bytes, for every
// element type each format holds, images and volumes alike.
#include <cmath>
#include <limits>

#include "fda_test_support.hpp"
#include "image/fda.hpp"

namespace {

using fdatest::FileBytes;
using fdatest::RunFda;
using fdatest::ScratchDir;

// Each round trip writes a fixture .fda, has the tool convert it to another format and back in two
// runs, and compares the two .fda files byte by byte. Cases lists the combinations, RoundTripTest
// runs once for each, and WriteFixture fills the source from Values, which depend on the element
// type and on whether PNG is the middle format. The ConvertValues tests cover the refusals: values
// the target type cannot hold, and an output that already exists. The three extents differ, so
// that swapped axes change the result.
constexpr int kW = 5, kH = 4, kZ = 3;

// pngRange matters for int32 alone: the other element types return the same list either way.
template <class T>
std::vector<T> Values(bool pngRange) {
    if constexpr (std::is_same_v<T, unsigned char>) {
        return {0, 1, 127, 128, 254, 255, 42};
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        // 256, 4242 and 65534 need more than eight bits, so a picture cut down to 8-bit grey could
        // not give them back.
        if (pngRange) return {0, 1, 255, 256, 65535, 4242, 65534};
        return {std::numeric_limits<std::int32_t>::min(), -1,    0, 1, 65536,
                std::numeric_limits<std::int32_t>::max(), 123456};
    } else {
        // A comparison of values would accept 0.0 for -0.0, but the bytes differ in the sign bit.
        // 0.1 has no exact binary form, so a detour through a narrower type or a short decimal
        // text would change it.
        return {T(-0.0),
                T(0.1),
                std::numeric_limits<T>::quiet_NaN(),
                std::numeric_limits<T>::infinity(),
                -std::numeric_limits<T>::infinity(),
                std::numeric_limits<T>::denorm_min(),
                std::numeric_limits<T>::max(),
                T(0.98)};
    }
}

// Writes a raster of type T cycling through the fixture values.
template <class T>
void WriteFixture(const std::string& fn, bool volume, bool pngRange) {
    const auto values = Values<T>(pngRange);
    if (volume) {
        tort::Volume<T> v;
        tort::Resize(v, kW, kH, kZ);
        // In column c of row r the index is 16r + 3c. With seven values, row 0 takes indices 0, 3,
        // 6, 2, 5 and row 1 starts again at 2, so neighbouring rows differ and a shifted row
        // shows.
        for (std::int64_t i = 0; i < v.size(); ++i)
            v.Data[i] = values[(i * 3 + i / kW) % values.size()];
        ASSERT_TRUE(tort::WriteFdaVolume(v, fn, true));
    } else {
        tort::Image<T> v;
        tort::Resize(v, kW, kH);
        for (std::int64_t i = 0; i < v.size(); ++i)
            v.Data[i] = values[(i * 3 + i / kW) % values.size()];
        ASSERT_TRUE(tort::WriteFdaImage(v, fn));
    }
}

// One parameter set. The type is spelled as the tool's --type option takes it, because the raw
// case passes it on unchanged.
struct RoundTrip {
    std::string type;  // u8, i32, f32, f64
    bool volume;
    std::string ext;
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique;
// u8, true and tif give "u8_volume_tif".
std::string Name(const testing::TestParamInfo<RoundTrip>& info) {
    return info.param.type + (info.param.volume ? "_volume_" : "_image_") + info.param.ext;
}

class RoundTripTest : public testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTripTest, BackToIdenticalBytes) {
    const RoundTrip& c = GetParam();
    ScratchDir dir;
    const std::string source = dir / "source.fda", middle = dir / ("middle." + c.ext),
                      back = dir / "back.fda";
    const bool png = c.ext == "png";
    // Exactly one of the four lines matches a case. A type spelled differently would write no
    // source, and the first conversion would have nothing to read.
    if (c.type == "u8") WriteFixture<unsigned char>(source, c.volume, png);
    if (c.type == "i32") WriteFixture<std::int32_t>(source, c.volume, png);
    if (c.type == "f32") WriteFixture<float>(source, c.volume, png);
    if (c.type == "f64") WriteFixture<double>(source, c.volume, png);

    ASSERT_EQ(RunFda("convert \"" + source + "\" \"" + middle + "\"", dir / "log1"), 0)
        << fdatest::ReadText(dir / "log1");
    std::string readBack = "convert \"" + middle + "\" \"" + back + "\"";
    // Only raw is told its element type and extents on the way back, as in "--type i32 --size
    // 5,4,3". Leaving out the third extent makes it an image.
    if (c.ext == "raw")
        readBack += " --type " + c.type + " --size " + std::to_string(kW) + "," +
                    std::to_string(kH) + (c.volume ? "," + std::to_string(kZ) : "");
    ASSERT_EQ(RunFda(readBack, dir / "log2"), 0) << fdatest::ReadText(dir / "log2");
    // The comparison takes in the header, so the element type and the choice of image or volume
    // have to survive as well as the voxels.
    EXPECT_EQ(FileBytes(back), FileBytes(source));
}

// Four types, two dimensions and three formats give 24 cases; the two PNG ones make 26.
std::vector<RoundTrip> Cases() {
    std::vector<RoundTrip> cases;
    for (const std::string type : {"u8", "i32", "f32", "f64"})
        for (const bool volume : {false, true})
            for (const std::string ext : {"tif", "npy", "raw"})
                cases.push_back({type, volume, ext});
    // PNG holds 2D grey images of 8 bits (u8) and 16 bits (i32 from 0 to 65535).
    cases.push_back({"u8", false, "png"});
    cases.push_back({"i32", false, "png"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest, testing::ValuesIn(Cases()), Name);

// Values that do not fit the target are refused with the first offending voxel, or
// clamped on request.
TEST(ConvertValues, RefusesOrClampsWhatTheTargetCannotHold) {
    ScratchDir dir;
    const std::string source = dir / "source.fda";
    tort::Volume<double> v;
    tort::Resize(v, 3, 2, 2);
    for (std::int64_t i = 0; i < v.size(); ++i)
        v.Data[i] = static_cast<double>(i);
    // Indices run z, y, x, the reverse of the order in Resize. This voxel is element 1 * 6 + 0 * 3
    // + 2 = 8 and the -5 below is element 9, so 300 is the one the message must name.
    v(1, 0, 2) = 300.0;  // z = 1, y = 0, x = 2
    v(1, 1, 0) = -5.0;
    ASSERT_TRUE(tort::WriteFdaVolume(v, source, true));

    EXPECT_NE(
        RunFda("convert \"" + source + "\" \"" + (dir / "u8.fda") + "\" --type u8", dir / "log"),
        0);
    EXPECT_NE(fdatest::ReadText(dir / "log").find("value 300 at x=2, y=0, z=1"), std::string::npos)
        << fdatest::ReadText(dir / "log");
    EXPECT_FALSE(std::filesystem::exists(dir / "u8.fda"));

    ASSERT_EQ(RunFda("convert \"" + source + "\" \"" + (dir / "u8.fda") + "\" --type u8 --clamp",
                     dir / "log"),
              0);
    tort::Volume<unsigned char> clamped;
    ASSERT_TRUE(tort::ReadFdaVolume(dir / "u8.fda", clamped, true));
    EXPECT_EQ(clamped(1, 0, 2), 255);
    EXPECT_EQ(clamped(1, 1, 0), 0);
    // A value that fits passes through clamping unchanged: element 0 * 6 + 1 * 3 + 1 = 4 still
    // holds 4.
    EXPECT_EQ(clamped(0, 1, 1), 4);

    // A refused conversion leaves an output it was allowed to replace as it was.
    const auto before = FileBytes(dir / "u8.fda");
    // --force permits replacing the file but does not permit clamping, so the values still stop
    // the run.
    EXPECT_NE(RunFda("convert \"" + source + "\" \"" + (dir / "u8.fda") + "\" --type u8 --force",
                     dir / "log"),
              0);
    EXPECT_EQ(FileBytes(dir / "u8.fda"), before);

    // A fraction does not fit an integer type either.
    v(0, 0, 1) = 1.5;
    // 300 and -5 are still in the volume but fit int32, which leaves 1.5 as the only value to
    // refuse.
    ASSERT_TRUE(tort::WriteFdaVolume(v, dir / "frac.fda", true));
    EXPECT_NE(
        RunFda("convert \"" + (dir / "frac.fda") + "\" \"" + (dir / "i32.fda") + "\" --type i32",
               dir / "log"),
        0);
    EXPECT_NE(fdatest::ReadText(dir / "log").find("value 1.5 at x=1, y=0, z=0"), std::string::npos);
}

TEST(ConvertValues, RefusesToReplaceAnOutputWithoutForce) {
    ScratchDir dir;
    tort::Image<unsigned char> img;
    tort::Resize(img, 2, 2);
    for (int i = 0; i < 4; ++i)
        img.Data[i] = static_cast<unsigned char>(i);
    ASSERT_TRUE(tort::WriteFdaImage(img, dir / "in.fda"));
    // Three arbitrary bytes stand in for an earlier output, so any write to the file would show.
    fdatest::WriteBytes(dir / "out.npy", {1, 2, 3});

    EXPECT_NE(
        RunFda("convert \"" + (dir / "in.fda") + "\" \"" + (dir / "out.npy") + "\"", dir / "log"),
        0);
    EXPECT_EQ(FileBytes(dir / "out.npy"), (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_EQ(RunFda("convert \"" + (dir / "in.fda") + "\" \"" + (dir / "out.npy") + "\" --force",
                     dir / "log"),
              0);
    EXPECT_GT(FileBytes(dir / "out.npy").size(), 3u);
}

}  // namespace
