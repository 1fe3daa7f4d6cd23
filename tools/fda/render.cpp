#include "tools/fda/render.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/fda/axis_ticks.hpp"
#include "tools/fda/error.hpp"
#include "tools/fda/font.hpp"
#include "tortuosity/preview_plane.hpp"

namespace tort::fdatool {

namespace {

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

std::int64_t Extent(const Raster& r, int axis) {
    if (axis < 0 || axis > 2) throw ToolError("--axis must be 0, 1 or 2");
    return preview::ShapeAlong(axis, r.W(), r.H(), r.Z()).planes;
}

template <class T>
Plane Extract(const Volume<T>& v, int axis, std::int64_t p) {
    const preview::PlaneShape shape = preview::ShapeAlong(axis, v.W, v.H, v.Z);
    Plane out;
    out.W = shape.cols;
    out.H = shape.rows;
    out.values.reserve(static_cast<std::size_t>(shape.cols * shape.rows));
    for (std::int64_t row = 0; row < shape.rows; ++row)
        for (std::int64_t col = 0; col < shape.cols; ++col) {
            const preview::Voxel at = preview::VoxelAt(axis, p, col, row);
            out.values.push_back(static_cast<double>(v.Data[(at.z * v.H + at.y) * v.W + at.x]));
        }
    return out;
}

// The value as stored in a map of doubles or of floats.
bool IsMarker(double v, double marker) {
    return v == marker || v == static_cast<double>(static_cast<float>(marker));
}

}  // namespace

std::int64_t MiddlePlane(const Raster& r, int axis) {
    return r.image2D ? 0 : Extent(r, axis) / 2;
}

Plane ExtractPlane(const Raster& r, int axis, std::int64_t index) {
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

Rgb ValueColour(double v, double lo, double hi, Lut lut) {
    if (IsMarker(v, preview::kOutsidePhase)) return kOutsideColour;
    if (IsMarker(v, preview::kUnreached)) return kUnreachedColour;
    if (v == 0.0) return kZeroColour;
    if (!std::isfinite(v)) return kNotFiniteColour;
    // A single value takes the middle of the table.
    const double t = hi > lo ? (v - lo) / (hi - lo) : 0.5;
    return LutColour(lut, t);
}

RgbImage RenderPlane(const Plane& plane, const RenderOptions& options, RenderLayout* layoutOut) {
    RenderLayout L;
    if (options.lo && options.hi) {
        L.lo = *options.lo;
        L.hi = *options.hi;
    } else {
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
    const std::int64_t imgW = plane.W * L.scale, imgH = plane.H * L.scale;
    if (imgW > 60000 || imgH > 60000)
        throw ToolError("the rendered picture would be too large; lower --scale");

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
    L.imageX = kMargin;
    L.imageY = L.barLabelY + L.textH + kTitleGap;
    L.barX = kMargin + static_cast<int>(imgW) + kBarGap;
    L.barY = L.imageY;
    L.barW = kBarWidth;
    L.barH = std::max(static_cast<int>(imgH), kMinBarHeight);
    L.tickX = L.barX + L.barW;
    const int labelX = L.tickX + kTickLength + kLabelGap;
    const int width =
        std::max({labelX + tickTextW, L.barX + TextWidth(options.barLabel, kFontScale),
                  kMargin + TextWidth(options.title, kFontScale)}) +
        kMargin;
    // Half a line below the bar, for the label centred on its lowest tick.
    const int height = L.imageY + std::max(static_cast<int>(imgH), L.barH) + L.textH / 2 + kMargin;
    RgbImage img(width, height, kBackgroundColour[0], kBackgroundColour[1], kBackgroundColour[2]);

    DrawText(img, kMargin, L.titleY, options.title, kFontScale, kTextColour);
    DrawText(img, L.barX, L.barLabelY, options.barLabel, kFontScale, kTextColour);
    for (std::int64_t y = 0; y < plane.H; ++y)
        for (std::int64_t x = 0; x < plane.W; ++x) {
            const Rgb c = ValueColour(plane.values[y * plane.W + x], L.lo, L.hi, options.lut);
            FillRect(img, L.imageX + static_cast<int>(x) * L.scale,
                     L.imageY + static_cast<int>(y) * L.scale, L.scale, L.scale, c);
        }
    // The bar runs from hi at the top to lo at the bottom.
    for (int r = 0; r < L.barH; ++r) {
        const double t = L.barH > 1 ? 1.0 - static_cast<double>(r) / (L.barH - 1) : 1.0;
        FillRect(img, L.barX, L.barY + r, L.barW, 1, LutColour(options.lut, t));
    }
    for (std::size_t i = 0; i < L.ticks.size(); ++i) {
        // A single value sits in the middle of the table, as its voxels do.
        const double t = L.hi > L.lo ? (L.ticks[i] - L.lo) / (L.hi - L.lo) : 0.5;
        const int row = L.barY + static_cast<int>(std::lround((1.0 - t) * (L.barH - 1)));
        FillRect(img, L.tickX, row, kTickLength, 1, kTextColour);
        DrawText(img, labelX, row - L.textH / 2, tickTexts[i], kFontScale, kTextColour);
    }
    if (layoutOut) *layoutOut = L;
    return img;
}

}  // namespace tort::fdatool
