/*
 * Draws a histogram into an image sized to fit it. DrawHistogram first makes the ticks of both
 * axes and measures their labels, because the left margin and the image width depend on them. It
 * then allocates the image and draws the texts, the bars and finally the axes. Bars and count
 * ticks share one scale, on which the fullest bin is kPlotHeight pixels high, so a tick lines up
 * with the bars that reach its count.
 */
#include "tools/fda/histogram_picture.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/text.hpp"
#include "tools/fda/axis_ticks.hpp"
#include "tools/fda/drawing.hpp"
#include "tools/fda/font.hpp"

namespace tort::fdatool {

namespace {

constexpr int kMargin = 16;
constexpr int kGap = 10;
constexpr int kTickLength = 8;
constexpr int kPlotWidth = 900;
constexpr int kPlotHeight = 450;
constexpr Rgb kAxisColour = kTextColour;

struct Tick {
    double value;
    std::string text;
};

// With wholeNumbers set, a fractional tick is dropped, not rounded: 0.5 vanishes and 1 stays.
// Rounding would put a label beside a mark at another height.
std::vector<Tick> Ticks(double lo, double hi, bool wholeNumbers, double clearance) {
    std::vector<Tick> ticks;
    for (double v : AxisTicks(lo, hi, clearance))
        if (!wholeNumbers)
            ticks.push_back({v, TickText(v)});
        else if (v == std::floor(v))
            ticks.push_back({v, IntegerText(static_cast<std::int64_t>(v))});
    return ticks;
}

}  // namespace

RgbImage DrawHistogram(const Histogram& h, const std::string& title, Lut lut) {
    // At least 1, so that an empty histogram still gives a valid plot width and no division by
    // zero.
    const int bins = std::max<int>(static_cast<int>(h.counts.size()), 1);
    const double lo = h.edges.empty() ? 0.0 : h.edges.front();
    const double hi = h.edges.empty() ? 0.0 : h.edges.back();
    const std::int64_t fullest =
        h.counts.empty() ? 0 : *std::max_element(h.counts.begin(), h.counts.end());
    // Counts are whole, so the count axis marks whole numbers only.
    const std::vector<Tick> yTicks = Ticks(0.0, static_cast<double>(fullest), true, 0.1);
    // Labels side by side need more room than labels one above the other.
    const std::vector<Tick> xTicks = Ticks(lo, hi, false, 0.2);

    int yTextW = 0;
    for (const auto& t : yTicks)
        yTextW = std::max(yTextW, TextWidth(t.text));
    // Labels are centred on their ticks, so half of the first and last may overhang the plot.
    // AxisTicks must return at least one value, even when lo equals hi.
    const int firstXHalf = TextWidth(xTicks.front().text) / 2;
    const int lastXHalf = TextWidth(xTicks.back().text) / 2;
    // Bars have a whole number of pixels and the plot follows from them: 20 bins give 45 each and
    // 900 in all, 7 give 128 and 896, 1000 give 1 each and a plot of 1000.
    const int binW = std::max(1, kPlotWidth / bins);
    const int plotW = binW * bins;
    // Room on the left for the count labels with their ticks, or for the overhanging half label,
    // whichever needs more.
    const int plotX = kMargin + std::max(yTextW + kGap + kTickLength, firstXHalf);
    // Below the title and the count caption, with room for the top count's label.
    const int plotY = kMargin + 2 * (TextHeight() + kGap) + TextHeight() / 2;
    const int plotBottom = plotY + kPlotHeight;  // the row of the value axis
    const int xTextY = plotBottom + 1 + kTickLength + kGap;
    const int captionY = xTextY + TextHeight() + kGap;
    const int width = std::max({plotX + plotW + lastXHalf, kMargin + TextWidth(title)}) + kMargin;
    RgbImage img(width, captionY + TextHeight() + kMargin, kBackgroundColour[0],
                 kBackgroundColour[1], kBackgroundColour[2]);

    DrawText(img, kMargin, kMargin, title, kTextColour);
    DrawText(img, kMargin, kMargin + TextHeight() + kGap, "count", kTextColour);
    const std::string caption = "value";
    DrawText(img, plotX + (plotW - TextWidth(caption)) / 2, captionY, caption, kTextColour);

    for (int k = 0; k < static_cast<int>(h.counts.size()); ++k) {
        const double share = static_cast<double>(h.counts[k]) / static_cast<double>(fullest);
        // A count of 30 against a fullest bin of 120 is a share of 0.25, 112.5 pixels, rounded to
        // 113.
        const int barH = static_cast<int>(std::lround(share * kPlotHeight));
        const Rgb colour = LutColour(lut, (k + 0.5) / bins);
        // The bar ends one row above plotBottom, which leaves that row to the value axis.
        FillRect(img, plotX + k * binW, plotBottom - barH, binW, barH, colour);
    }

    // The extra pixel of height closes the corner with the value axis.
    FillRect(img, plotX - 1, plotY, 1, kPlotHeight + 1, kAxisColour);
    FillRect(img, plotX - 1, plotBottom, plotW + 1, 1, kAxisColour);
    for (const auto& t : yTicks) {
        // With nothing counted the scale is zero; the tick then goes to the foot of the axis
        // instead of dividing by zero.
        const double share = fullest > 0 ? t.value / static_cast<double>(fullest) : 0.0;
        const int row = plotBottom - static_cast<int>(std::lround(share * kPlotHeight));
        FillRect(img, plotX - 1 - kTickLength, row, kTickLength, 1, kAxisColour);
        DrawText(img, plotX - 1 - kTickLength - kGap / 2 - TextWidth(t.text),
                 row - TextHeight() / 2, t.text, kTextColour);
    }
    for (const auto& t : xTicks) {
        // A single value (one bin) sits in the middle of the axis.
        const double share = hi > lo ? (t.value - lo) / (hi - lo) : 0.5;
        // Scaled by plotW - 1, so that the maximum falls on the last column of the plot and not
        // one beyond it.
        const int col = plotX + static_cast<int>(std::lround(share * (plotW - 1)));
        FillRect(img, col, plotBottom + 1, 1, kTickLength, kAxisColour);
        DrawText(img, col - TextWidth(t.text) / 2, xTextY, t.text, kTextColour);
    }
    return img;
}

}  // namespace tort::fdatool
