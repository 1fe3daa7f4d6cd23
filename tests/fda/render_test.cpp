// `fda render` draws known voxels in the expected colours (decoded here with libpng),
// and planes are cut along the preview's axes.
#include <png.h>

#include "fda_test_support.hpp"
#include "image/fda.hpp"
#include "tools/fda/error.hpp"
#include "tools/fda/render.hpp"

namespace {

using fdatest::RunFda;
using fdatest::ScratchDir;
using tort::fdatool::Rgb;

struct Decoded {
    int W = 0, H = 0;
    std::vector<std::uint8_t> rgb;
    Rgb At(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * W + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Decoded DecodePng(const std::string& fn) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Decoded d;
    if (!png_image_begin_read_from_file(&image, fn.c_str())) return d;
    image.format = PNG_FORMAT_RGB;
    d.W = static_cast<int>(image.width);
    d.H = static_cast<int>(image.height);
    d.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr)) d.W = d.H = 0;
    return d;
}

TEST(Render, MarkersZeroAndTableEndsHaveTheirColours) {
    ScratchDir dir;
    // A 3 x 2 map: lo, middle and hi of the range, 0 and the two preview markers.
    tort::F2DTModel<double> map;
    tort::Resize(map, 3, 2);
    const double values[] = {1.0, 1.5, 2.0, 0.0, 0.98, 0.99};
    std::copy(std::begin(values), std::end(values), map.Data.get());
    ASSERT_TRUE(tort::SaveF2DT(map, dir / "map.fda"));

    ASSERT_EQ(
        RunFda("render \"" + (dir / "map.fda") + "\" \"" + (dir / "map.png") + "\" --scale 10",
               dir / "log"),
        0)
        << fdatest::ReadText(dir / "log");
    const Decoded png = DecodePng(dir / "map.png");
    ASSERT_GT(png.W, 0);

    // Where the tool put the plane: the same layout the library computes.
    tort::fdatool::Plane plane{3, 2, {values, values + 6}};
    tort::fdatool::RenderOptions options;
    options.scale = 10;
    tort::fdatool::RenderLayout layout;
    const auto expected = tort::fdatool::RenderPlane(plane, options, &layout);
    ASSERT_EQ(png.W, expected.W);
    ASSERT_EQ(png.H, expected.H);
    EXPECT_EQ(layout.lo, 1.0);  // 0 and the markers stay out of the range
    EXPECT_EQ(layout.hi, 2.0);

    const Rgb wanted[] = {
        {68, 1, 84}, {33, 145, 140},  {253, 231, 37},  // viridis at lo, middle, hi
        {0, 0, 0},   {255, 255, 255}, {255, 0, 0}};    // 0, outside, unreached
    for (int i = 0; i < 6; ++i) {
        const int x = i % 3, y = i / 3;
        // Every pixel of the enlarged voxel.
        for (int dy : {0, 9})
            for (int dx : {0, 9})
                EXPECT_EQ(png.At(layout.imageX + x * 10 + dx, layout.imageY + y * 10 + dy),
                          wanted[i])
                    << "voxel " << x << "," << y;
    }
    // The bar: hi at the top, lo at the bottom.
    EXPECT_EQ(png.At(layout.barX + 1, layout.barY), wanted[2]);
    EXPECT_EQ(png.At(layout.barX + 1, layout.barY + layout.barH - 1), wanted[0]);
}

TEST(Render, FixedRangeClampsAndGreyTableIsLinear) {
    ScratchDir dir;
    tort::F2DTModel<float> map;
    tort::Resize(map, 2, 1);
    map.Data[0] = 51.0f;   // 0.2 of the range: grey 51
    map.Data[1] = 500.0f;  // beyond the range: white
    ASSERT_TRUE(tort::SaveF2DT(map, dir / "map.fda"));
    ASSERT_EQ(RunFda("render \"" + (dir / "map.fda") + "\" \"" + (dir / "map.png") +
                         "\" --scale 4 --lut grey --range 0,255",
                     dir / "log"),
              0)
        << fdatest::ReadText(dir / "log");
    const Decoded png = DecodePng(dir / "map.png");
    tort::fdatool::RenderLayout layout;
    tort::fdatool::RenderOptions options;
    options.scale = 4;
    options.lo = 0;
    options.hi = 255;
    tort::fdatool::RenderPlane({2, 1, {51.0, 500.0}}, options, &layout);
    EXPECT_EQ(png.At(layout.imageX + 1, layout.imageY + 1), (Rgb{51, 51, 51}));
    EXPECT_EQ(png.At(layout.imageX + 5, layout.imageY + 1), (Rgb{255, 255, 255}));
}

TEST(Render, SinglePrecisionMarkersAreRecognised) {
    EXPECT_EQ(
        tort::fdatool::ValueColour(static_cast<float>(0.98), 1, 2, tort::fdatool::Lut::Viridis),
        tort::fdatool::kOutsideColour);
    EXPECT_EQ(
        tort::fdatool::ValueColour(static_cast<float>(0.99), 1, 2, tort::fdatool::Lut::Viridis),
        tort::fdatool::kUnreachedColour);
}

// A 2 x 3 x 4 volume whose voxel (x, y, z) holds 100x + 10y + z.
tort::fdatool::Raster Numbered() {
    auto r = tort::fdatool::MakeRaster<std::int32_t>(2, 3, 4, false);
    auto& v = std::get<tort::F3DTModel<std::int32_t>>(r.voxels);
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x)
                v(z, y, x) = 100 * x + 10 * y + z;
    return r;
}

struct PlaneCase {
    int axis;
    std::int64_t index;
    std::int64_t W, H;
    // value at column c, row r
    double (*value)(std::int64_t c, std::int64_t r, std::int64_t p);
};

TEST(Render, PlanesFollowThePreviewAxes) {
    const auto r = Numbered();
    const PlaneCase cases[] = {
        // axis 0: columns x, rows y, z = p
        {0, 3, 2, 3,
         [](std::int64_t c, std::int64_t row, std::int64_t p) {
             return 100.0 * c + 10.0 * row + p;
         }},
        // axis 1: columns z, rows x, y = p
        {1, 2, 4, 2,
         [](std::int64_t c, std::int64_t row, std::int64_t p) {
             return 100.0 * row + 10.0 * p + c;
         }},
        // axis 2: columns y, rows z, x = p
        {2, 1, 3, 4,
         [](std::int64_t c, std::int64_t row, std::int64_t p) {
             return 100.0 * p + 10.0 * c + row;
         }},
    };
    for (const auto& c : cases) {
        const auto plane = tort::fdatool::ExtractPlane(r, c.axis, c.index);
        ASSERT_EQ(plane.W, c.W) << "axis " << c.axis;
        ASSERT_EQ(plane.H, c.H) << "axis " << c.axis;
        for (std::int64_t row = 0; row < c.H; ++row)
            for (std::int64_t col = 0; col < c.W; ++col)
                EXPECT_EQ(plane.values[row * c.W + col], c.value(col, row, c.index))
                    << "axis " << c.axis;
    }
    EXPECT_EQ(tort::fdatool::MiddlePlane(r, 0), 2);
    EXPECT_EQ(tort::fdatool::MiddlePlane(r, 2), 1);
    EXPECT_THROW(tort::fdatool::ExtractPlane(r, 0, 4), tort::fdatool::ToolError);
    EXPECT_THROW(tort::fdatool::ExtractPlane(r, 2, -1), tort::fdatool::ToolError);
}

}  // namespace
