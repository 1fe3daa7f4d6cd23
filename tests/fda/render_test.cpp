// `fda render` draws known voxels in the expected colours (decoded here with libpng),
// and planes are cut along the preview's axes.
#include <png.h>

#include <cmath>

#include "fda_test_support.hpp"
#include "image/fda.hpp"
#include "tools/fda/axis_ticks.hpp"
#include "tools/fda/error.hpp"
#include "tools/fda/fda_io.hpp"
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
    tort::Image<double> map;
    tort::Resize(map, 3, 2);
    const double values[] = {1.0, 1.5, 2.0, 0.0, 0.98, 0.99};
    std::copy(std::begin(values), std::end(values), map.Data.get());
    ASSERT_TRUE(tort::WriteFdaImage(map, dir / "map.fda"));

    ASSERT_EQ(
        RunFda("render \"" + (dir / "map.fda") + "\" \"" + (dir / "map.png") + "\" --scale 10",
               dir / "log"),
        0)
        << fdatest::ReadText(dir / "log");
    const Decoded png = DecodePng(dir / "map.png");
    ASSERT_GT(png.W, 0);

    // Where the tool put the plane: the same layout the library computes.
    tort::fdatool::Plane plane{3, 2, {values, values + 6}, "x", "y"};
    tort::fdatool::RenderOptions options;
    options.scale = 10;
    options.title = "map.fda";  // the default title of an image: its file name
    tort::fdatool::RenderLayout layout;
    const auto expected = tort::fdatool::RenderPlane(plane, options, &layout);
    ASSERT_EQ(png.W, expected.W);
    ASSERT_EQ(png.H, expected.H);
    EXPECT_EQ(layout.lo, 1.0);  // 0 and the markers stay out of the range
    EXPECT_EQ(layout.hi, 2.0);

    const Rgb wanted[] = {{68, 1, 84},
                          {33, 145, 140},
                          {253, 231, 37},  // viridis at lo, middle, hi
                          tort::fdatool::kZeroColour,
                          {255, 255, 255},
                          {255, 0, 0}};  // 0, outside, unreached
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
    // Every voxel index marked, at the middle of its voxel, below the plane and left of it.
    EXPECT_EQ(layout.colTicks, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(layout.rowTicks, (std::vector<double>{0, 1}));
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(png.At(layout.imageX + x * 10 + 5, layout.imageY + 20 + 1),
                  tort::fdatool::kTextColour);
        EXPECT_NE(png.At(layout.imageX + x * 10 + 2, layout.imageY + 20 + 1),
                  tort::fdatool::kTextColour);
    }
    EXPECT_EQ(png.At(layout.imageX - 2, layout.imageY + 15), tort::fdatool::kTextColour);
}

TEST(Render, FixedRangeClampsAndGreyTableIsLinear) {
    ScratchDir dir;
    tort::Image<float> map;
    tort::Resize(map, 2, 1);
    map.Data[0] = 51.0f;   // 0.2 of the range: grey 51
    map.Data[1] = 500.0f;  // beyond the range: white
    ASSERT_TRUE(tort::WriteFdaImage(map, dir / "map.fda"));
    ASSERT_EQ(RunFda("render \"" + (dir / "map.fda") + "\" \"" + (dir / "map.png") +
                         "\" --scale 4 --lut grey --range 0,255",
                     dir / "log"),
              0)
        << fdatest::ReadText(dir / "log");
    const Decoded png = DecodePng(dir / "map.png");
    tort::fdatool::RenderLayout layout;
    tort::fdatool::RenderOptions options;
    options.scale = 4;
    options.title = "map.fda";
    options.lo = 0;
    options.hi = 255;
    tort::fdatool::RenderPlane({2, 1, {51.0, 500.0}, "x", "y"}, options, &layout);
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
    auto& v = std::get<tort::Volume<std::int32_t>>(r.voxels);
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

TEST(Render, PlanesAreThePreviewsWithTheEarlierAxisAcross) {
    const auto r = Numbered();
    const PlaneCase cases[] = {
        // axis 0: columns x, rows y, z = p
        {0, 3, 2, 3,
         [](std::int64_t c, std::int64_t row, std::int64_t p) {
             return 100.0 * c + 10.0 * row + p;
         }},
        // axis 1: columns x, rows z, y = p (x across, as a reader expects)
        {1, 2, 2, 4,
         [](std::int64_t c, std::int64_t row, std::int64_t p) {
             return 100.0 * c + 10.0 * p + row;
         }},
        // axis 2: columns y, rows z, x = p
        {2, 1, 3, 4,
         [](std::int64_t c, std::int64_t row, std::int64_t p) {
             return 100.0 * p + 10.0 * c + row;
         }},
    };
    const char* named[][2] = {{"x", "y"}, {"x", "z"}, {"y", "z"}};
    for (const auto& c : cases) {
        const auto plane = tort::fdatool::ExtractPlane(r, c.axis, c.index);
        EXPECT_EQ(plane.colAxis, named[c.axis][0]);
        EXPECT_EQ(plane.rowAxis, named[c.axis][1]);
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

TEST(Render, ZeroHasAColourOfItsOwnInEveryTable) {
    ScratchDir dir;
    // 0, the lowest and highest value of the range, a value that is not a number.
    fdatest::WriteBytes(dir / "map.fda",
                        fdatest::FdaBytes<double>({203, 4, 1}, {0.0, 1.0, 2.0, std::nan("")}));
    for (const char* lut : {"grey", "viridis", "magma"}) {
        ASSERT_EQ(RunFda("render \"" + (dir / "map.fda") + "\" \"" + (dir / "map.png") +
                             "\" --force --scale 4 --lut " + lut,
                         dir / "log"),
                  0)
            << fdatest::ReadText(dir / "log");
        const Decoded png = DecodePng(dir / "map.png");
        tort::fdatool::RenderOptions options;
        options.scale = 4;
        options.title = "map.fda";
        tort::fdatool::RenderLayout layout;
        const auto expected = tort::fdatool::RenderPlane(
            {4, 1, {0.0, 1.0, 2.0, std::nan("")}, "x", "y"}, options, &layout);
        ASSERT_EQ(png.W, expected.W);
        const auto voxel = [&](int x) {
            return png.At(layout.imageX + x * 4 + 1, layout.imageY + 1);
        };
        const Rgb zero = voxel(0);
        EXPECT_EQ(zero, tort::fdatool::kZeroColour) << lut;
        EXPECT_NE(zero, tort::fdatool::LutColour(tort::fdatool::ParseLut(lut), 0.0)) << lut;
        EXPECT_NE(zero, tort::fdatool::LutColour(tort::fdatool::ParseLut(lut), 1.0)) << lut;
        EXPECT_NE(zero, voxel(1)) << lut;
        EXPECT_NE(zero, voxel(3)) << lut << ": not a number";
        EXPECT_NE(zero, tort::fdatool::kBackgroundColour) << lut;
    }
}

struct TickCase {
    double lo, hi;
    std::vector<double> ticks;
};

TEST(Render, BarTicksAreRoundValuesBetweenTheEnds) {
    const TickCase cases[] = {
        {1, 2, {1, 1.25, 1.5, 1.75, 2}},
        {0, 7, {0, 2, 4, 6, 7}},
        {1.0123, 2.345, {1.0123, 1.5, 2, 2.345}},
        {-30, 30, {-30, -20, 0, 20, 30}},
        {5, 5, {5}},
    };
    for (const auto& c : cases) {
        const auto ticks = tort::fdatool::AxisTicks(c.lo, c.hi);
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.lo << ".." << c.hi;
        for (std::size_t i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], c.ticks[i], 1e-12) << c.lo << ".." << c.hi;
    }
}

// Whether any pixel of the rectangle has the colour.
bool Holds(const Decoded& png, int x0, int y0, int x1, int y1, Rgb colour) {
    for (int y = std::max(y0, 0); y < std::min(y1, png.H); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, png.W); ++x)
            if (png.At(x, y) == colour) return true;
    return false;
}

TEST(Render, TitleLabelAndTicksAreDrawn) {
    ScratchDir dir;
    std::vector<double> ramp(2 * 3 * 4);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 1.0 + static_cast<double>(i);
    fdatest::WriteBytes(dir / "vol.fda", fdatest::FdaBytes<double>({303, 2, 3, 4}, ramp));
    ASSERT_EQ(RunFda("render \"" + (dir / "vol.fda") + "\" \"" + (dir / "vol.png") + "\" --scale 2",
                     dir / "log"),
              0)
        << fdatest::ReadText(dir / "log");
    const Decoded png = DecodePng(dir / "vol.png");

    // The default title of a volume names the file, the axis and the middle plane; it is
    // wider than the plane and its bar, so it sets the picture's width.
    tort::fdatool::RenderOptions options;
    options.scale = 2;
    options.title = "vol.fda, plane z = 2 (axis 0)";
    tort::fdatool::RenderLayout layout;
    const auto expected = tort::fdatool::RenderPlane(
        tort::fdatool::ExtractPlane(tort::fdatool::ReadFda(dir / "vol.fda"), 0, 2), options,
        &layout);
    ASSERT_EQ(png.W, expected.W);
    ASSERT_EQ(png.H, expected.H);
    EXPECT_EQ(png.rgb, expected.rgb);

    const Rgb text = tort::fdatool::kTextColour;
    EXPECT_TRUE(Holds(png, 0, layout.titleY, png.W, layout.titleY + layout.textH, text));
    EXPECT_TRUE(
        Holds(png, layout.barX, layout.barLabelY, png.W, layout.barLabelY + layout.textH, text));
    // One tick mark per value, the first at the bottom of the bar and the last at its top.
    ASSERT_GE(layout.ticks.size(), 3u);
    ASSERT_LE(layout.ticks.size(), 5u);
    EXPECT_EQ(layout.ticks.front(), layout.lo);
    EXPECT_EQ(layout.ticks.back(), layout.hi);
    int marks = 0;  // each mark two rows high
    for (int y = layout.barY; y < layout.barY + layout.barH; ++y)
        marks += png.At(layout.tickX + 1, y) == text &&
                 (y == layout.barY || png.At(layout.tickX + 1, y - 1) != text);
    EXPECT_EQ(marks, static_cast<int>(layout.ticks.size()));
    EXPECT_EQ(png.At(layout.tickX + 1, layout.barY), text);
    EXPECT_EQ(png.At(layout.tickX + 1, layout.barY + layout.barH - 1), text);
    // Tick values beside the marks.
    EXPECT_TRUE(Holds(png, layout.tickX + 4, layout.barY, png.W, layout.barY + layout.barH, text));
}

// A map in a run's folder says what was measured, and is drawn to the voxel size's
// aspect with lengths in its unit; a map of classes is marked too.
TEST(Render, AVoxelIsDrawnToItsSizeWithLengthsInItsUnit) {
    ScratchDir dir;
    std::vector<std::uint8_t> classes(4 * 5 * 6, 1);
    fdatest::WriteBytes(dir / "parts_x.fda",
                        fdatest::FdaBytes<std::uint8_t>({300, 4, 5, 6}, classes));
    const std::string json = R"({"settings": {"name": {"value": "stack"}},
        "levels": {"phase": [0], "phase_range": null, "phase_fraction": 0.25},
        "lengths": {"steps": "3x3x3", "voxel_size": [1, 1, 3], "order": "x, y, z", "unit": "um"}})";
    fdatest::WriteBytes(dir / "results.json", {json.begin(), json.end()});
    ASSERT_EQ(RunFda("render \"" + (dir / "parts_x.fda") + "\" \"" + (dir / "yz.png") +
                         "\" --axis 2 --scale 10",
                     dir / "log"),
              0)
        << fdatest::ReadText(dir / "log");
    const Decoded png = DecodePng(dir / "yz.png");
    tort::fdatool::RenderOptions options;
    options.scale = 10;
    options.title = "parts_x.fda, plane x = 2 (axis 2)";
    options.subtitle = {"stack: phase 0 (25.0 % of the voxels)",
                        "3x3x3 steps; voxel size 1 \xc3\x97 1 \xc3\x97 3 \xc2\xb5m (x, y, z)"};
    options.sizeCol = 1;  // y across
    options.sizeRow = 3;  // z down
    options.unit = "um";
    options.classes = tort::fdatool::PartClasses();
    tort::fdatool::RenderLayout layout;
    const auto expected = tort::fdatool::RenderPlane(
        tort::fdatool::ExtractPlane(tort::fdatool::ReadFda(dir / "parts_x.fda"), 2, 2), options,
        &layout);
    ASSERT_EQ(png.W, expected.W);
    ASSERT_EQ(png.H, expected.H);
    EXPECT_EQ(png.rgb, expected.rgb);
    // 5 voxels across of 10 pixels, 6 down of 30: a deep voxel is drawn three times taller.
    EXPECT_EQ(layout.imageW, 50);
    EXPECT_EQ(layout.imageH, 180);
    // Marks in micrometres along both axes: z runs to 15 (5 planes of 3).
    ASSERT_FALSE(layout.colTicks.empty());
    ASSERT_FALSE(layout.rowTicks.empty());
    EXPECT_EQ(layout.rowTicks.back(), 15.0);
    EXPECT_EQ(png.At(layout.imageX + 5, layout.imageY + 5), (Rgb{46, 160, 44}));  // through
}

}  // namespace
