// `fda stats` on small maps whose statistics are known by hand: the non-zero selection
// and --all, values that are not numbers left out, the text histogram, the picture.
#include <cmath>
#include <limits>
#include <sstream>

#include "fda_test_support.hpp"
#include "tools/fda/commands.hpp"
#include "tools/fda/fda_io.hpp"
#include "tools/fda/histogram.hpp"
#include "tools/fda/value_distribution.hpp"

namespace {

using fdatest::FdaBytes;
using fdatest::RunFda;
using fdatest::ScratchDir;
using tort::fdatool::VoxelSelection;

// One small map with statistics worked out by hand is checked at several levels. WriteMap stores
// it as .fda; ReadFda and Distribute turn such a file into a ValueDistribution, which Percentile
// queries and MakeHistogram bins. Other tests run the whole command through RunFda and read its
// log, with HistogramRows picking out the bins, or call Stats directly for its lines. Zeros are
// left out unless all voxels are selected, while values that are not numbers are left out in both
// selections.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A 4 x 3 map: 1..8 in the phase, three zeros (solid), one value that is not a number.
const std::vector<double> kMap = {0, 5, 1, kNaN, 8, 0, 3, 2, 7, 0, 4, 6};

// The header is the code 203, a double image, then width and height; their product must equal the
// 12 values of kMap.
std::string WriteMap(const ScratchDir& dir) {
    const std::string fn = dir / "map.fda";
    fdatest::WriteBytes(fn, FdaBytes<double>({203, 4, 3}, kMap));
    return fn;
}

// Expected results for one selection. The variance is kept rather than its root, so that it can be
// written as an exact fraction.
struct SummaryCase {
    VoxelSelection selection;
    std::int64_t count;
    double min, max, mean, variance, p25, median, p99;
};

TEST(Stats, SummariesOfAKnownMap) {
    ScratchDir dir;
    const auto r = tort::fdatool::ReadFda(WriteMap(dir));
    const SummaryCase cases[] = {
        // 1..8: variance 42 / 8; nearest ranks ceil(p * 8 / 100) = 2, 4, 8.
        {VoxelSelection::NonZero, 8, 1, 8, 4.5, 5.25, 2, 4, 8},
        // 0, 0, 0, 1..8: mean 36 / 11, variance 204 / 11 - (36 / 11)^2; ranks 3, 6, 11.
        {VoxelSelection::All, 11, 0, 8, 36.0 / 11, 948.0 / 121, 0, 3, 8},
    };
    for (const auto& c : cases) {
        const auto d = tort::fdatool::Distribute(r, c.selection);
        // voxels and nanCount describe the whole map and do not depend on the selection. Only
        // count() does: 12 less one NaN is 11, less three zeros is 8.
        EXPECT_EQ(d.voxels, 12);
        EXPECT_EQ(d.nanCount, 1);
        EXPECT_EQ(d.count(), c.count);
        EXPECT_EQ(d.min, c.min);
        EXPECT_EQ(d.max, c.max);
        EXPECT_DOUBLE_EQ(d.mean, c.mean);
        // The squared deviations are divided by the count, not by the count less one: for 1..8
        // that is 42 / 8 = 5.25, where 42 / 7 would give 6.
        EXPECT_DOUBLE_EQ(d.sd, std::sqrt(c.variance));
        // A percentile is a value from the map, never an interpolation: the median of 1..8 is 4,
        // not 4.5. Exact comparison is therefore right here.
        EXPECT_EQ(tort::fdatool::Percentile(d, 25), c.p25);
        EXPECT_EQ(tort::fdatool::Percentile(d, 50), c.median);
        EXPECT_EQ(tort::fdatool::Percentile(d, 99), c.p99);
        // The rank is ceil(0.08) = 1 or ceil(0.11) = 1, the smallest value in both cases.
        EXPECT_EQ(tort::fdatool::Percentile(d, 1), c.min);
    }
}

// The same values in every element type, as an image and as a volume.
TEST(Stats, EveryElementTypeAndBothDimensions) {
    ScratchDir dir;
    // Without the zeros 1, 2, 3, 6 remain: the mean is 12 / 4 = 3 and the median has rank 2, so it
    // is 2.
    const std::vector<int> values = {0, 3, 0, 1, 2, 6};
    for (int volume : {0, 1}) {
        // The last digit of the code is the element type: 0 for u8, 1 for i32, 2 for f32, 3 for
        // f64. The list of files below must keep this order. Both shapes hold six voxels.
        const auto header = [&](int type) {
            return volume ? std::vector<std::int32_t>{300 + type, 3, 1, 2}
                          : std::vector<std::int32_t>{200 + type, 3, 2};
        };
        const std::vector<std::vector<unsigned char>> files = {
            FdaBytes(header(0), std::vector<std::uint8_t>(values.begin(), values.end())),
            FdaBytes(header(1), std::vector<std::int32_t>(values.begin(), values.end())),
            FdaBytes(header(2), std::vector<float>(values.begin(), values.end())),
            FdaBytes(header(3), std::vector<double>(values.begin(), values.end())),
        };
        for (std::size_t type = 0; type < files.size(); ++type) {
            const std::string fn = dir / "typed.fda";
            fdatest::WriteBytes(fn, files[type]);
            const auto d =
                tort::fdatool::Distribute(tort::fdatool::ReadFda(fn), VoxelSelection::NonZero);
            EXPECT_EQ(d.voxels, 6) << "type " << type << ", volume " << volume;
            EXPECT_EQ(d.count(), 4) << "type " << type << ", volume " << volume;
            EXPECT_EQ(d.mean, 3.0) << "type " << type << ", volume " << volume;
            EXPECT_EQ(tort::fdatool::Percentile(d, 50), 2.0);
        }
    }
}

// The lines after "histogram, N bins:" as (line, count) pairs.
std::vector<std::pair<std::string, std::int64_t>> HistogramRows(const std::string& log) {
    std::vector<std::pair<std::string, std::int64_t>> rows;
    std::istringstream in(log);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // Tested before the heading is looked for, so the heading itself does not become a row.
        // Every later line does, which relies on the histogram being the last thing printed.
        if (inside) {
            // "  [lo, hi)  count  ###": the count follows the closing bracket.
            std::istringstream fields(line.substr(line.find_first_of(")]") + 1));
            // Stays -1 when nothing follows the bracket, which would upset the sums taken by the
            // caller.
            std::int64_t count = -1;
            fields >> count;
            rows.emplace_back(line, count);
        }
        if (line.rfind("histogram, ", 0) == 0) inside = true;
    }
    return rows;
}

TEST(Stats, CommandPrintsSummaryAndHistogram) {
    ScratchDir dir;
    const std::string map = WriteMap(dir);
    ASSERT_EQ(RunFda("stats \"" + map + "\" --bins 4", dir / "log"), 0);
    const std::string log = fdatest::ReadText(dir / "log");
    // rfind with position 0 can match only at the start, so this asks whether the log begins with
    // the line.
    EXPECT_EQ(log.rfind("over 8 non-zero voxels of 12; 1 not a number, left out\n", 0), 0u) << log;
    for (const char* row :
         {"  mean                4.5\n", "  median              4\n", "  percentile 25       2\n",
          "  standard deviation  2.29128784747792\n"})
        EXPECT_NE(log.find(row), std::string::npos) << row << log;
    // Four bins of width 1.75 over [1, 8]: two values each, so equal bars.
    const auto rows = HistogramRows(log);
    // The edges are 1, 2.75, 4.5, 6.25 and 8, which pair the values as 1 2, 3 4, 5 6 and 7 8.
    ASSERT_EQ(rows.size(), 4u) << log;
    EXPECT_EQ(rows[0].first, "  [1, 2.75)    2  " + std::string(50, '#'));
    EXPECT_EQ(rows[3].first, "  [6.25, 8]    2  " + std::string(50, '#'));

    // The counts must add up to the selected values whatever the number of bins, so none is lost
    // or counted twice at an edge.
    for (const auto& [options, count] :
         {std::pair<std::string, std::int64_t>{"", 8}, {" --all", 11}, {" --all --bins 7", 11}}) {
        ASSERT_EQ(RunFda("stats \"" + map + "\"" + options, dir / "log"), 0) << options;
        std::int64_t sum = 0;
        for (const auto& row : HistogramRows(fdatest::ReadText(dir / "log")))
            sum += row.second;
        EXPECT_EQ(sum, count) << options;
    }
}

TEST(Stats, BinsHoldTheirLowerEdgeAndTheLastHoldsTheMaximum) {
    // Filled in by hand with just the sorted values and the two ends, without going through
    // Distribute.
    tort::fdatool::ValueDistribution d;
    d.sorted = {1, 2, 2, 3};
    d.min = 1;
    d.max = 3;
    const auto h = tort::fdatool::MakeHistogram(d, 2);
    EXPECT_EQ(h.edges, (std::vector<double>{1, 2, 3}));
    // Both 2s lie on the inner edge and go to the upper bin; 3 is the maximum and joins them.
    EXPECT_EQ(h.counts, (std::vector<std::int64_t>{1, 3}));
    d.sorted = {5, 5};
    d.min = d.max = 5;
    // Equal ends leave no width to divide, so a single bin holds everything although 20 were asked
    // for.
    EXPECT_EQ(tort::fdatool::MakeHistogram(d, 20).counts, (std::vector<std::int64_t>{2}));
}

TEST(Stats, PictureIsWrittenAndNotReplacedWithoutForce) {
    ScratchDir dir;
    const std::string map = WriteMap(dir);
    const std::string png = dir / "hist.png";
    ASSERT_EQ(RunFda("stats \"" + map + "\" --png \"" + png + "\"", dir / "log"), 0)
        << fdatest::ReadText(dir / "log");
    const auto bytes = fdatest::FileBytes(png);
    // A PNG file starts with an eight-byte signature whose second to fourth bytes spell the
    // format's name.
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes[1], 'P');
    EXPECT_EQ(bytes[2], 'N');
    EXPECT_EQ(bytes[3], 'G');

    // The same command as before, so the existing picture is the only reason for it to fail.
    EXPECT_NE(RunFda("stats \"" + map + "\" --png \"" + png + "\"", dir / "log"), 0);
    EXPECT_NE(fdatest::ReadText(dir / "log").find("--force"), std::string::npos);
    EXPECT_EQ(fdatest::FileBytes(png), bytes);
    EXPECT_EQ(RunFda("stats \"" + map + "\" --all --png \"" + png + "\" --force", dir / "log"), 0);
}

TEST(Stats, MapWithoutNonZeroValues) {
    ScratchDir dir;
    fdatest::WriteBytes(dir / "solid.fda", FdaBytes<double>({203, 2, 1}, {0.0, 0.0}));
    tort::fdatool::StatsOptions options;
    const auto lines = tort::fdatool::Stats(dir / "solid.fda", options);
    // An empty selection stops after two lines, with no histogram, and the first line has no
    // remark about NaN because there is none.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "over 0 non-zero voxels of 2");
    EXPECT_EQ(lines[1], "  no values");
}

}  // namespace
