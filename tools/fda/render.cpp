/*
 * Draws one plane of a raster as an RGB picture. ExtractPlane copies the plane into doubles,
 * whatever the element type, and RenderPlane first computes the whole layout, then creates the
 * canvas at its final size and draws on it. Values go through ValueColour, which gives special
 * values fixed colours and spreads the rest over a colour table. When the options hold classes,
 * RenderClasses takes over with a legend in place of the colour bar and axes.
 */
#include "tools/fda/render.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/fda/axis_ticks.hpp"
#include "tools/fda/error.hpp"
#include "tools/fda/font.hpp"
#include "tortuosity/preview_plane.hpp"

namespace tort::fdatool {

namespace {

// Lengths are in picture pixels and are not multiplied by the plane's scale.
constexpr int kMargin = 8;
constexpr int kBarGap = 12;
constexpr int kBarWidth = 16;
constexpr int kLabelGap = 4;
constexpr int kTickLength = 4;
constexpr int kTitleGap = 6;
// Room for five tick labels however flat the plane.
constexpr int kMinBarHeight = 120;
constexpr int kFontScale = 2;
// Planes are enlarged up to about this many pixels on their longer side.
constexpr int kTargetSize = 384;
constexpr int kMaxScale = 32;

// The number of planes along an axis. The axis is checked here, ahead of the lookup, so that
// volume calls to MiddlePlane and ExtractPlane both refuse a bad one.
std::int64_t Extent(const Raster& r, int axis) {
    if (axis < 0 || axis > 2) throw ToolError("--axis must be 0, 1 or 2");
    return preview::ShapeAlong(axis, r.W(), r.H(), r.Z()).planes;
}

// The plane's columns and rows as a reader expects them: the earlier of the two axes in
// x, y, z across (axis 0: x across, y down; axis 1: x across, z down; axis 2: y across,
// z down). The plane is the preview's; only its drawing is turned.
struct Across {
    char col, row;
};

constexpr Across AcrossOf(int axis) {
    switch (axis) {
        case 0:
            return {'x', 'y'};
        case 1:
            return {'x', 'z'};
        default:
            return {'y', 'z'};
    }
}

// Copies plane p row by row. The mapping from row and column to x, y, z below must agree with
// AcrossOf, which sets the plane's size and axis names; changing one alone would read wrong voxels
// or mislabel them.
template <class T>
Plane Extract(const Volume<T>& v, int axis, std::int64_t p) {
    const Across across = AcrossOf(axis);
    const auto extent = [&](char a) { return a == 'x' ? v.W : a == 'y' ? v.H : v.Z; };
    Plane out;
    out.W = extent(across.col);
    out.H = extent(across.row);
    out.colAxis = std::string(1, across.col);
    out.rowAxis = std::string(1, across.row);
    out.values.reserve(static_cast<std::size_t>(out.W * out.H));
    for (std::int64_t row = 0; row < out.H; ++row)
        for (std::int64_t col = 0; col < out.W; ++col) {
            // Along axis 1 with p = 4, row 2 and column 3 mean x = 3, y = 4, z = 2, so the value
            // comes from (2 * H + 4) * W + 3.
            const std::int64_t x = axis == 2 ? p : col;
            const std::int64_t y = axis == 0 ? row : axis == 1 ? p : col;
            const std::int64_t z = axis == 0 ? p : row;
            out.values.push_back(static_cast<double>(v.Data[(z * v.H + y) * v.W + x]));
        }
    return out;
}

// Whole voxel indices marked along an axis of n voxels: 0, a few round ones, n - 1.
std::vector<double> IndexTicks(std::int64_t n) {
    // Fractional ticks are dropped, because an index such as 2.5 names no voxel. The max keeps an
    // empty axis from giving a range that ends at -1.
    std::vector<double> ticks;
    for (const double t : AxisTicks(0.0, static_cast<double>(std::max<std::int64_t>(n - 1, 0))))
        if (t == std::floor(t)) ticks.push_back(t);
    return ticks;
}

// The value as stored in a map of doubles or of floats.
bool IsMarker(double v, double marker) {
    // A marker with no exact float form changes when stored as a float, and widening it back does
    // not restore it, so both forms are compared.
    return v == marker || v == static_cast<double>(static_cast<float>(marker));
}

}  // namespace

// Integer division takes the upper of two middle planes: index 2 of 4 planes, and also of 5.
std::int64_t MiddlePlane(const Raster& r, int axis) {
    return r.image2D ? 0 : Extent(r, axis) / 2;
}

Plane ExtractPlane(const Raster& r, int axis, std::int64_t index) {
    // Both arguments are overwritten before any check, so an image accepts values that a volume
    // would refuse.
    if (r.image2D) {
        axis = 0;
        index = 0;
    }
    const std::int64_t n = Extent(r, axis);
    if (index < 0 || index >= n)
        throw ToolError("--plane " + std::to_string(index) + " is outside 0.." +
                        std::to_string(n - 1) + " along axis " + std::to_string(axis));
    return std::visit([&](const auto& v) { return Extract(v, axis, index); }, r.voxels);
}

bool IsSpecialValue(double v) {
    return v == 0.0 || !std::isfinite(v) || IsMarker(v, preview::kOutsidePhase) ||
           IsMarker(v, preview::kUnreached);
}

// The fixed colours are tested first, so neither a marker nor 0 ever reaches the colour table,
// even when it lies inside lo..hi.
Rgb ValueColour(double v, double lo, double hi, Lut lut) {
    if (IsMarker(v, preview::kOutsidePhase)) return kOutsideColour;
    if (IsMarker(v, preview::kUnreached)) return kUnreachedColour;
    if (v == 0.0) return kZeroColour;
    if (!std::isfinite(v)) return kNotFiniteColour;
    // A single value takes the middle of the table.
    const double t = hi > lo ? (v - lo) / (hi - lo) : 0.5;
    return LutColour(lut, t);
}

std::vector<ClassColour> PartClasses() {
    return {{0, "solid", kZeroColour},
            {1, "through", {46, 160, 44}},
            {2, "blind from plane 0", {255, 127, 14}},
            {3, "blind from the last plane", {148, 103, 189}},
            {4, "isolated", {214, 39, 40}}};
}

std::optional<std::pair<double, double>> PercentileRange(const Plane& plane, double p, double q) {
    std::vector<double> v;
    for (const double x : plane.values)
        if (!IsSpecialValue(x)) v.push_back(x);
    if (v.empty()) return std::nullopt;
    std::sort(v.begin(), v.end());
    // The rank counts from 1. Of 10 sorted values, percentile 2 gives ceil(0.2) = 1, the smallest,
    // and 98 gives ceil(9.8) = 10, the largest. The small subtraction absorbs rounding: 7 percent
    // of 100 computes to slightly more than 7 and would otherwise become rank 8.
    const auto at = [&](double pct) {
        const auto rank = static_cast<std::size_t>(
            std::max(1.0, std::ceil(pct / 100.0 * static_cast<double>(v.size()) - 1e-9)));
        return v[std::min(rank, v.size()) - 1];
    };
    return std::pair{at(p), at(q)};
}

namespace {

// A map of classes: the plane in the classes' colours, their names beside it.
RgbImage RenderClasses(const Plane& plane, const RenderOptions& options) {
    // The 1 in the list prevents a division by zero for an empty plane. A longer side of 100 gives
    // scale 3, 1000 gives 0 raised to 1, and 5 gives 76 cut to 32.
    const std::int64_t longer = std::max<std::int64_t>({plane.W, plane.H, 1});
    const int scale =
        options.scale > 0
            ? options.scale
            : static_cast<int>(std::clamp<std::int64_t>(kTargetSize / longer, 1, kMaxScale));
    // The size is computed in 64 bits and checked before the casts to int below.
    const std::int64_t imgW = plane.W * scale, imgH = plane.H * scale;
    if (imgW > 60000 || imgH > 60000)
        throw ToolError("the rendered picture would be too large; lower --scale");
    const int textH = kGlyphH * kFontScale;
    const int titleH = options.title.empty() ? 0 : textH + kTitleGap;
    const int imageX = kMargin, imageY = kMargin + titleH;
    const int keyX = imageX + static_cast<int>(imgW) + kBarGap;
    // The legend is as wide as its widest entry: a square swatch as high as a line of text, a gap
    // and the name.
    int keyW = 0;
    for (const ClassColour& c : options.classes)
        keyW = std::max(keyW, textH + kLabelGap + TextWidth(c.name, kFontScale));
    const int width =
        std::max(keyX + keyW, kMargin + TextWidth(options.title, kFontScale)) + kMargin;
    const int keyH = static_cast<int>(options.classes.size()) * (textH + kLabelGap);
    const int height = imageY + std::max(static_cast<int>(imgH), keyH) + kMargin;
    RgbImage img(width, height, kBackgroundColour[0], kBackgroundColour[1], kBackgroundColour[2]);
    DrawText(img, kMargin, kMargin, options.title, kFontScale, kTextColour);
    for (std::int64_t y = 0; y < plane.H; ++y)
        for (std::int64_t x = 0; x < plane.W; ++x) {
            // Black stays for a value that equals no class. The comparison is exact, and if two
            // classes share a value the later one wins.
            Rgb c = kNotFiniteColour;
            for (const ClassColour& k : options.classes)
                if (plane.values[y * plane.W + x] == k.value) c = k.colour;
            FillRect(img, imageX + static_cast<int>(x) * scale,
                     imageY + static_cast<int>(y) * scale, scale, scale, c);
        }
    int row = imageY;
    for (const ClassColour& k : options.classes) {
        FillRect(img, keyX, row, textH, textH, k.colour);
        DrawText(img, keyX + textH + kLabelGap, row, k.name, kFontScale, kTextColour);
        row += textH + kLabelGap;
    }
    return img;
}

}  // namespace

// Lays out and draws the plane with its colour bar. The layout is handed back only on this path; a
// map of classes returns before layoutOut is written.
RgbImage RenderPlane(const Plane& plane, const RenderOptions& options, RenderLayout* layoutOut) {
    if (!options.classes.empty()) return RenderClasses(plane, options);
    RenderLayout L;
    // The given range counts only when both ends are set; a single end is ignored and the range
    // comes from the plane.
    if (options.lo && options.hi) {
        L.lo = *options.lo;
        L.hi = *options.hi;
    } else {
        // The first ordinary value sets both ends, whatever the defaults hold. If the plane has
        // none, lo and hi stay 0.
        bool any = false;
        for (double v : plane.values) {
            if (IsSpecialValue(v)) continue;
            if (!any || v < L.lo) L.lo = v;
            if (!any || v > L.hi) L.hi = v;
            any = true;
        }
    }
    const std::int64_t longer = std::max<std::int64_t>({plane.W, plane.H, 1});
    L.scale = options.scale > 0
                  ? options.scale
                  : static_cast<int>(std::clamp<std::int64_t>(kTargetSize / longer, 1, kMaxScale));
    // The product is 64-bit, so the limit is tested before any narrowing: 1000 columns at scale 61
    // make 61000 and are refused.
    const std::int64_t imgW = plane.W * L.scale, imgH = plane.H * L.scale;
    if (imgW > 60000 || imgH > 60000)
        throw ToolError("the rendered picture would be too large; lower --scale");

    // Tick texts are made and measured now because the picture's width depends on the widest one;
    // the same strings are drawn at the end.
    L.ticks = AxisTicks(L.lo, L.hi);
    std::vector<std::string> tickTexts;
    int tickTextW = 0;
    for (double v : L.ticks) {
        tickTexts.push_back(TickText(v));
        tickTextW = std::max(tickTextW, TextWidth(tickTexts.back(), kFontScale));
    }
    L.textH = kGlyphH * kFontScale;
    L.titleY = kMargin;
    const int titleH = options.title.empty() ? 0 : L.textH + kTitleGap;
    L.barLabelY = kMargin + titleH;
    // Voxel indices along the plane's two axes: left of it and below it, each axis named.
    const bool axes = !plane.colAxis.empty();
    int rowTextW = 0;
    if (axes) {
        L.colTicks = IndexTicks(plane.W);
        L.rowTicks = IndexTicks(plane.H);
        rowTextW = TextWidth(plane.rowAxis, kFontScale);
        for (const double v : L.rowTicks)
            rowTextW = std::max(rowTextW, TextWidth(TickText(v), kFontScale));
    }
    // The left margin fits the widest row label, or the axis name if that is wider, plus the gap
    // and the tick. Labels are later right-aligned against the ticks, so the widest starts at
    // kMargin.
    L.imageX = kMargin + (axes ? rowTextW + kLabelGap + kTickLength : 0);
    L.imageY = L.barLabelY + L.textH + kTitleGap;
    L.barX = L.imageX + static_cast<int>(imgW) + kBarGap;
    L.barY = L.imageY;
    L.barW = kBarWidth;
    // A flat plane still gets a bar of kMinBarHeight, so the bar can reach below the plane and the
    // height must allow for both.
    L.barH = std::max(static_cast<int>(imgH), kMinBarHeight);
    L.tickX = L.barX + L.barW;
    const int labelX = L.tickX + kTickLength + kLabelGap;
    const int width =
        std::max({labelX + tickTextW, L.barX + TextWidth(options.barLabel, kFontScale),
                  kMargin + TextWidth(options.title, kFontScale)}) +
        kMargin;
    // Half a line below the bar, for the label centred on its lowest tick; below the
    // plane, its column ticks, their labels and the axis name.
    const int belowPlane =
        axes ? static_cast<int>(imgH) + kTickLength + kLabelGap + 2 * L.textH + kLabelGap : 0;
    // The tallest of plane, bar and column labels decides the height. A new element below the
    // plane has to be added to belowPlane, or it would fall outside the canvas.
    const int height =
        L.imageY + std::max({static_cast<int>(imgH), L.barH + L.textH / 2, belowPlane}) + kMargin;
    RgbImage img(width, height, kBackgroundColour[0], kBackgroundColour[1], kBackgroundColour[2]);

    DrawText(img, kMargin, L.titleY, options.title, kFontScale, kTextColour);
    DrawText(img, L.barX, L.barLabelY, options.barLabel, kFontScale, kTextColour);
    for (std::int64_t y = 0; y < plane.H; ++y)
        for (std::int64_t x = 0; x < plane.W; ++x) {
            const Rgb c = ValueColour(plane.values[y * plane.W + x], L.lo, L.hi, options.lut);
            FillRect(img, L.imageX + static_cast<int>(x) * L.scale,
                     L.imageY + static_cast<int>(y) * L.scale, L.scale, L.scale, c);
        }
    if (axes) {
        // A tick at the middle of its voxel.
        const auto centre = [&](double v) { return static_cast<int>(v) * L.scale + L.scale / 2; };
        const int below = L.imageY + static_cast<int>(imgH);
        for (const double v : L.colTicks) {
            const int x = L.imageX + centre(v);
            FillRect(img, x, below, 1, kTickLength, kTextColour);
            const std::string t = TickText(v);
            const int w = TextWidth(t, kFontScale);
            // The label is centred on its tick, then shifted where it would cross the left or
            // right edge of the picture.
            DrawText(img, std::clamp(x - w / 2, 0, width - w), below + kTickLength + kLabelGap, t,
                     kFontScale, kTextColour);
        }
        DrawText(img,
                 L.imageX + static_cast<int>(imgW) / 2 - TextWidth(plane.colAxis, kFontScale) / 2,
                 below + kTickLength + kLabelGap + L.textH + kLabelGap, plane.colAxis, kFontScale,
                 kTextColour);
        for (const double v : L.rowTicks) {
            const int y = L.imageY + centre(v);
            FillRect(img, L.imageX - kTickLength, y, kTickLength, 1, kTextColour);
            const std::string t = TickText(v);
            DrawText(img, L.imageX - kTickLength - kLabelGap - TextWidth(t, kFontScale),
                     y - L.textH / 2, t, kFontScale, kTextColour);
        }
        // The row axis name goes in the line above the plane, level with the bar's label, where no
        // row label is centred.
        DrawText(img, kMargin, L.barLabelY, plane.rowAxis, kFontScale, kTextColour);
    }
    // The bar runs from hi at the top to lo at the bottom.
    for (int r = 0; r < L.barH; ++r) {
        // Dividing by barH - 1 makes both ends exact: with 120 rows, row 0 has t = 1 and row 119
        // has t = 0.
        const double t = L.barH > 1 ? 1.0 - static_cast<double>(r) / (L.barH - 1) : 1.0;
        FillRect(img, L.barX, L.barY + r, L.barW, 1, LutColour(options.lut, t));
    }
    for (std::size_t i = 0; i < L.ticks.size(); ++i) {
        // A single value sits in the middle of the table, as its voxels do.
        const double t = L.hi > L.lo ? (L.ticks[i] - L.lo) / (L.hi - L.lo) : 0.5;
        // The inverse of the bar's formula, so a tick meets the row of its own colour: t = 0.25 on
        // 120 rows gives 0.75 * 119 = 89.25, row 89.
        const int row = L.barY + static_cast<int>(std::lround((1.0 - t) * (L.barH - 1)));
        FillRect(img, L.tickX, row, kTickLength, 1, kTextColour);
        DrawText(img, labelX, row - L.textH / 2, tickTexts[i], kFontScale, kTextColour);
    }
    if (layoutOut) *layoutOut = L;
    return img;
}

}  // namespace tort::fdatool
