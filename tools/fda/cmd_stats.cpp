/*
 * Summarises the values of an image as lines of text and, on request, draws their histogram as a
 * PNG. Stats reads the raster, reduces it to one ValueDistribution over all or only the non-zero
 * voxels, and derives the rows, the percentiles and the histogram from that. The text histogram
 * and the picture share one Histogram, so they agree.
 */
#include <filesystem>

#include "platform/utf8_path.hpp"

#include "common/text.hpp"
#include "tools/fda/commands.hpp"
#include "tools/fda/error.hpp"
#include "tools/fda/fda_io.hpp"
#include "tools/fda/histogram.hpp"
#include "tools/fda/histogram_picture.hpp"
#include "tools/fda/value_distribution.hpp"

namespace tort::fdatool {

namespace {

// Rows appear in this order, and 50 is labelled as the median.
constexpr int kPercents[] = {1, 5, 25, 50, 75, 95, 99};

std::string Number(double v) {
    return DoubleText(v, NumberStyle{});
}

// "6 non-zero voxels of 9".
std::string Selected(const ValueDistribution& d, VoxelSelection selection) {
    return Format(
        selection == VoxelSelection::All ? "{0} voxels of {1}" : "{0} non-zero voxels of {1}",
        d.count(), d.voxels);
}

// What was summarised and what was left out.
std::string Scope(const ValueDistribution& d, VoxelSelection selection) {
    // Builds up text such as "over 6 non-zero voxels of 9; 1 not a number, left out", with a part
    // for NaN or infinite values only if there are some.
    std::string line = "over " + Selected(d, selection);
    if (d.nanCount > 0) line += Format("; {0} not a number, left out", d.nanCount);
    if (d.infiniteCount > 0) line += Format("; {0} infinite, left out", d.infiniteCount);
    return line;
}

std::string Row(const std::string& name, const std::string& value) {
    std::string row = "  " + name;
    // Pads the name so that the values line up at column 22, and would cut a longer one. The
    // longest name in use, "standard deviation", takes 2 + 18 = 20 characters and leaves two
    // spaces.
    row.resize(22, ' ');
    return row + value;
}

}  // namespace

std::vector<std::string> Stats(const std::string& fn, const StatsOptions& o) {
    if (o.bins < 1) throw ToolError("--bins must be at least 1");
    const Raster r = ReadImage(fn);
    if (!o.png.empty()) PrepareOutput(o.png, o.force);
    const VoxelSelection selection = o.all ? VoxelSelection::All : VoxelSelection::NonZero;
    const ValueDistribution d = Distribute(r, selection);

    std::vector<std::string> lines{Scope(d, selection)};
    // Leaves before the percentiles and the histogram, which would have no values to work on. A
    // requested picture makes this an error instead of a line of text.
    if (d.count() == 0) {
        if (!o.png.empty()) throw ToolError("no values to draw a histogram of");
        lines.push_back("  no values");
        return lines;
    }
    lines.push_back(Row("count", IntegerText(d.count())));
    lines.push_back(Row("minimum", Number(d.min)));
    lines.push_back(Row("maximum", Number(d.max)));
    lines.push_back(Row("mean", Number(d.mean)));
    lines.push_back(Row("standard deviation", Number(d.sd)));
    for (int p : kPercents)
        lines.push_back(
            Row(p == 50 ? "median" : Format("percentile {0}", p), Number(Percentile(d, p))));

    const Histogram h = MakeHistogram(d, o.bins);
    // The number of bins is taken from the histogram as built, not from the option.
    lines.push_back(Format("histogram, {0} bins:", h.counts.size()));
    for (const auto& line : HistogramLines(h))
        lines.push_back("  " + line);

    if (!o.png.empty()) {
        const std::string title =
            platform::PathFromUtf8(fn).filename().string() + ", " + Selected(d, selection);
        WritePngRgb(DrawHistogram(h, title), o.png);
    }
    return lines;
}

}  // namespace tort::fdatool
