/*
 * Sorts a distribution's values into equal bins and prints the bins as aligned text. MakeHistogram
 * relies on the values being in ascending order, which lets it count them in one pass, and
 * HistogramLines relies on there being one more edge than counts.
 */
#include "tools/fda/histogram.hpp"

#include <algorithm>
#include <cmath>

#include "common/text.hpp"

namespace tort::fdatool {

namespace {

constexpr std::int64_t kLongestBar = 50;

std::string Number(double v) {
    return DoubleText(v, NumberStyle{});
}

// Pads on the right and never shortens: a text longer than the width is kept whole.
std::string Padded(std::string text, std::size_t width) {
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

}  // namespace

Histogram MakeHistogram(const ValueDistribution& d, int bins) {
    Histogram h;
    // No values give no edges and no counts, and HistogramLines then returns no lines.
    if (d.sorted.empty()) return h;
    // Equal bins over a range of zero width would all have the same edges, so one bin takes every
    // value.
    if (d.min == d.max) bins = 1;
    // std::lerp is monotonic and exact at both ends, and cannot overflow on max - min.
    for (int k = 0; k <= bins; ++k)
        h.edges.push_back(k == bins ? d.max
                                    : std::lerp(d.min, d.max, static_cast<double>(k) / bins));
    h.counts.assign(static_cast<std::size_t>(bins), 0);
    // The values are sorted: one walk along them and the edges.
    std::size_t bin = 0;
    for (double v : d.sorted) {
        // A value on an inner edge moves to the upper bin, and the loop may step over several
        // empty bins. With edges 0, 2, 4, 6, 8, 10 the value 4 lands in bin 2, while 10 stays in
        // bin 4 because there is no bin after it.
        while (bin + 1 < h.counts.size() && v >= h.edges[bin + 1])
            ++bin;
        ++h.counts[bin];
    }
    return h;
}

std::vector<std::string> HistogramLines(const Histogram& h) {
    // The first pass builds the texts and finds the widest, since no line can be aligned before
    // all widths are known.
    std::vector<std::string> ranges, counts;
    std::size_t rangeW = 0, countW = 0;
    for (std::size_t k = 0; k < h.counts.size(); ++k) {
        const bool last = k + 1 == h.counts.size();
        ranges.push_back("[" + Number(h.edges[k]) + ", " + Number(h.edges[k + 1]) +
                         (last ? "]" : ")"));
        counts.push_back(IntegerText(h.counts[k]));
        rangeW = std::max(rangeW, ranges.back().size());
        countW = std::max(countW, counts.back().size());
    }
    // The divisor of the bar lengths, at least 1 once a value has been counted. With a fullest bin
    // of 200, a count of 3 gives (150 + 199) / 200 = 1 mark and a count of 100 gives 25.
    const std::int64_t fullest =
        h.counts.empty() ? 0 : *std::max_element(h.counts.begin(), h.counts.end());
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < h.counts.size(); ++k) {
        // Rounded up, so every bin that holds a value shows at least one '#'.
        const std::int64_t bar = (h.counts[k] * kLongestBar + fullest - 1) / fullest;
        std::string line = Padded(ranges[k], rangeW) + "  " +
                           std::string(countW - counts[k].size(), ' ') + counts[k];
        if (bar > 0) line += "  " + std::string(static_cast<std::size_t>(bar), '#');
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace tort::fdatool
