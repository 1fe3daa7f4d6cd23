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

constexpr int kMargin = 16;
constexpr int kBarGap = 24;
constexpr int kBarWidth = 28;
constexpr int kLabelGap = 6;
constexpr int kTickLength = 8;
constexpr int kTitleGap = 10;
// Room for five tick labels however flat the plane.
constexpr int kMinBarHeight = 260;
// Planes are enlarged up to about this many pixels on their longer side: about 8 cm at
// 300 dots per inch, where the font reads at 6 to 7 points.
constexpr int kTargetSize = 900;
constexpr int kMaxScale = 64;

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

// The pixels a voxel takes across and down: the shorter side `scale` pixels (chosen so
// that the plane's longer side is about kTargetSize), the longer one in proportion.
void ScalePlane(const Plane& plane, const RenderOptions& o, RenderLayout& L) {
    const double shorter = std::min(o.sizeCol, o.sizeRow);
    const double col = o.sizeCol / shorter, row = o.sizeRow / shorter;
    const double longer =
        std::max({static_cast<double>(plane.W) * col, static_cast<double>(plane.H) * row, 1.0});
    L.scale = o.scale > 0 ? o.scale
                          : static_cast<int>(std::clamp(std::floor(kTargetSize / longer), 1.0,
                                                        static_cast<double>(kMaxScale)));
    L.scaleCol = L.scale * col;
    L.scaleRow = L.scale * row;
    const double w = std::round(static_cast<double>(plane.W) * L.scaleCol);
    const double h = std::round(static_cast<double>(plane.H) * L.scaleRow);
    if (w > 60000 || h > 60000)
        throw ToolError("the rendered picture would be too large; lower --scale");
    L.imageW = static_cast<int>(w);
    L.imageH = static_cast<int>(h);
}

// Lengths along the plane's axes: in the unit (or the voxel size's units), or voxel
// indices when a voxel is 1 by 1 and no unit is said.
bool Physical(const RenderOptions& o) {
    return !o.unit.empty() || o.sizeCol != 1.0 || o.sizeRow != 1.0;
}

std::string UnitSymbol(const std::string& unit) {
    return unit == "um" ? "\xc2\xb5m" : unit;
}

std::string AxisName(const std::string& axis, const RenderOptions& o) {
    if (!Physical(o)) return axis;
    return axis + " (" + (o.unit.empty() ? std::string("voxel size units") : UnitSymbol(o.unit)) +
           ")";
}

// The marks along an axis of n voxels of the given size: whole voxel indices, or round
// lengths from the centre of voxel 0.
std::vector<double> Marks(std::int64_t n, double size, bool physical, int pixels) {
    std::vector<double> marks;
    const double last =
        static_cast<double>(std::max<std::int64_t>(n - 1, 0)) * (physical ? size : 1);
    // Labels side by side along a short axis keep clear of the end labels.
    const double clearance = std::clamp(
        static_cast<double>(TextWidth("000.0") + kLabelGap) / std::max(pixels, 1), 0.1, 0.45);
    // Neighbouring labels keep as clear of one another.
    const double gap = clearance * last;
    for (const double t : AxisTicks(0.0, last, clearance))
        if ((physical || t == std::floor(t)) &&
            (marks.empty() || t == last || (t - marks.back() >= gap && last - t >= gap)))
            marks.push_back(t);
    return marks;
}

// The pixel column (or row) of a mark: the centre of its voxel, or its length's place.
int MarkPixel(double mark, double size, double pixelsPerVoxel, bool physical) {
    const double voxel = physical ? mark / size : mark;
    return static_cast<int>(std::floor((voxel + 0.5) * pixelsPerVoxel));
}

// The voxel a pixel of the picture shows.
std::int64_t VoxelOf(int pixel, double pixelsPerVoxel, std::int64_t n) {
    return std::min<std::int64_t>(static_cast<std::int64_t>(pixel / pixelsPerVoxel), n - 1);
}

// The title and the lines under it from the top margin; returns the row below them.
int DrawHeading(RgbImage& img, const RenderOptions& o) {
    int y = kMargin;
    if (!o.title.empty()) {
        DrawText(img, kMargin, y, o.title, kTextColour);
        y += TextHeight();
    }
    for (const std::string& line : o.subtitle) {
        DrawText(img, kMargin, y, line, kTextColour);
        y += TextHeight();
    }
    return y > kMargin ? y + kTitleGap : y;
}

int HeadingWidth(const RenderOptions& o) {
    int w = TextWidth(o.title);
    for (const std::string& line : o.subtitle)
        w = std::max(w, TextWidth(line));
    return w;
}

int HeadingHeight(const RenderOptions& o) {
    const int lines = (o.title.empty() ? 0 : 1) + static_cast<int>(o.subtitle.size());
    return lines > 0 ? lines * TextHeight() + kTitleGap : 0;
}

// The marks below and left of the plane, each axis named (below, and above the left marks).
struct AxisMarks {
    std::vector<double> cols, rows;
    std::string colName, rowName;
    int rowTextW = 0;  // the widest label left of the plane
};

AxisMarks MarksOf(const Plane& plane, const RenderOptions& o, const RenderLayout& L) {
    AxisMarks m;
    if (plane.colAxis.empty()) return m;
    const bool physical = Physical(o);
    m.cols = Marks(plane.W, o.sizeCol, physical, L.imageW);
    m.rows = Marks(plane.H, o.sizeRow, physical, 4 * L.imageH);
    m.colName = AxisName(plane.colAxis, o);
    m.rowName = AxisName(plane.rowAxis, o);
    for (const double v : m.rows)
        m.rowTextW = std::max(m.rowTextW, TextWidth(TickText(v)));
    return m;
}

int BelowPlane(const AxisMarks& m) {
    return m.cols.empty() ? 0 : kTickLength + kLabelGap + 2 * TextHeight() + kLabelGap;
}

int LeftOfPlane(const AxisMarks& m) {
    return m.rows.empty() ? 0 : m.rowTextW + kLabelGap + kTickLength;
}

void DrawMarks(RgbImage& img, const AxisMarks& m, const RenderLayout& L, const RenderOptions& o) {
    if (m.cols.empty()) return;
    const bool physical = Physical(o);
    const int below = L.imageY + L.imageH;
    for (const double v : m.cols) {
        const int x = L.imageX + MarkPixel(v, o.sizeCol, L.scaleCol, physical);
        FillRect(img, x, below, 2, kTickLength, kTextColour);
        const std::string t = TickText(v);
        const int w = TextWidth(t);
        DrawText(img, std::clamp(x - w / 2, 0, img.W - w), below + kTickLength + kLabelGap, t,
                 kTextColour);
    }
    DrawText(img, L.imageX + L.imageW / 2 - TextWidth(m.colName) / 2,
             below + kTickLength + kLabelGap + TextHeight() + kLabelGap, m.colName, kTextColour);
    for (const double v : m.rows) {
        const int y = L.imageY + MarkPixel(v, o.sizeRow, L.scaleRow, physical);
        FillRect(img, L.imageX - kTickLength, y, kTickLength, 2, kTextColour);
        const std::string t = TickText(v);
        DrawText(img, L.imageX - kTickLength - kLabelGap - TextWidth(t), y - TextHeight() / 2, t,
                 kTextColour);
    }
    DrawText(img, std::max(kMargin, L.imageX - TextWidth(m.rowName) / 2),
             L.imageY - TextHeight() - kLabelGap, m.rowName, kTextColour);
}

// The plane's voxels, each in its colour, to the voxel size's aspect.
template <class Colour>
void DrawVoxels(RgbImage& img, const Plane& plane, const RenderLayout& L, Colour colour) {
    for (int py = 0; py < L.imageH; ++py) {
        const std::int64_t y = VoxelOf(py, L.scaleRow, plane.H);
        for (int px = 0; px < L.imageW; ++px) {
            const std::int64_t x = VoxelOf(px, L.scaleCol, plane.W);
            const Rgb c = colour(plane.values[static_cast<std::size_t>(y * plane.W + x)]);
            std::uint8_t* p = img.At(L.imageX + px, L.imageY + py);
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    }
}

// A map of classes: the plane in the classes' colours, with its marks, their names beside it.
RgbImage RenderClasses(const Plane& plane, const RenderOptions& options, RenderLayout* layoutOut) {
    RenderLayout L;
    ScalePlane(plane, options, L);
    const AxisMarks marks = MarksOf(plane, options, L);
    L.colTicks = marks.cols;
    L.rowTicks = marks.rows;
    const int textH = TextHeight();
    L.textH = textH;
    L.titleY = kMargin;
    L.imageX = kMargin + LeftOfPlane(marks);
    L.imageY = kMargin + HeadingHeight(options) + (marks.rows.empty() ? 0 : textH + kLabelGap);
    const int keyX = L.imageX + L.imageW + kBarGap;
    int keyW = 0;
    for (const ClassColour& c : options.classes)
        keyW = std::max(keyW, textH + kLabelGap + TextWidth(c.name));
    const int width = std::max(keyX + keyW, kMargin + HeadingWidth(options)) + kMargin;
    const int keyH = static_cast<int>(options.classes.size()) * (textH + kLabelGap);
    const int height = L.imageY + std::max(L.imageH + BelowPlane(marks), keyH) + kMargin;
    RgbImage img(width, height, kBackgroundColour[0], kBackgroundColour[1], kBackgroundColour[2]);
    DrawHeading(img, options);
    DrawVoxels(img, plane, L, [&](double v) {
        for (const ClassColour& k : options.classes)
            if (v == k.value) return k.colour;
        return kNotFiniteColour;
    });
    DrawMarks(img, marks, L, options);
    int row = L.imageY;
    for (const ClassColour& k : options.classes) {
        FillRect(img, keyX, row, textH, textH, k.colour);
        DrawText(img, keyX + textH + kLabelGap, row, k.name, kTextColour);
        row += textH + kLabelGap;
    }
    if (layoutOut) *layoutOut = L;
    return img;
}

}  // namespace

RgbImage RenderPlane(const Plane& plane, const RenderOptions& options, RenderLayout* layoutOut) {
    if (!options.classes.empty()) return RenderClasses(plane, options, layoutOut);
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
    ScalePlane(plane, options, L);
    L.ticks = AxisTicks(L.lo, L.hi);
    std::vector<std::string> tickTexts;
    int tickTextW = 0;
    for (double v : L.ticks) {
        tickTexts.push_back(TickText(v));
        tickTextW = std::max(tickTextW, TextWidth(tickTexts.back()));
    }
    L.textH = TextHeight();
    L.titleY = kMargin;
    const AxisMarks marks = MarksOf(plane, options, L);
    L.colTicks = marks.cols;
    L.rowTicks = marks.rows;
    L.barLabelY = kMargin + HeadingHeight(options);
    L.imageX = kMargin + LeftOfPlane(marks);
    L.imageY = L.barLabelY + L.textH + kLabelGap;
    L.barX = L.imageX + L.imageW + kBarGap;
    L.barY = L.imageY;
    L.barW = kBarWidth;
    L.barH = std::max(L.imageH, kMinBarHeight);
    L.tickX = L.barX + L.barW;
    const int labelX = L.tickX + kTickLength + kLabelGap;
    const int width = std::max({labelX + tickTextW, L.barX + TextWidth(options.barLabel),
                                kMargin + HeadingWidth(options)}) +
                      kMargin;
    // Half a line below the bar, for the label centred on its lowest tick; below the
    // plane, its marks, their labels and the axis name.
    const int height =
        L.imageY + std::max({L.imageH + BelowPlane(marks), L.barH + L.textH / 2}) + kMargin;
    RgbImage img(width, height, kBackgroundColour[0], kBackgroundColour[1], kBackgroundColour[2]);

    DrawHeading(img, options);
    DrawText(img, L.barX, L.barLabelY, options.barLabel, kTextColour);
    DrawVoxels(img, plane, L, [&](double v) { return ValueColour(v, L.lo, L.hi, options.lut); });
    DrawMarks(img, marks, L, options);
    // The bar runs from hi at the top to lo at the bottom.
    for (int r = 0; r < L.barH; ++r) {
        const double t = L.barH > 1 ? 1.0 - static_cast<double>(r) / (L.barH - 1) : 1.0;
        FillRect(img, L.barX, L.barY + r, L.barW, 1, LutColour(options.lut, t));
    }
    for (std::size_t i = 0; i < L.ticks.size(); ++i) {
        // A single value sits in the middle of the table, as its voxels do.
        const double t = L.hi > L.lo ? (L.ticks[i] - L.lo) / (L.hi - L.lo) : 0.5;
        const int row = L.barY + static_cast<int>(std::lround((1.0 - t) * (L.barH - 1)));
        FillRect(img, L.tickX, row, kTickLength, 2, kTextColour);
        DrawText(img, labelX, row - L.textH / 2, tickTexts[i], kTextColour);
    }
    if (layoutOut) *layoutOut = L;
    return img;
}

}  // namespace tort::fdatool
