// The measurement as a library call, on volumes in memory: nothing printed, no file
// written, and the same numbers as the program's run of the same input.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "measure/measure.hpp"
#include "run_fixture.hpp"

namespace tort::testing {
namespace {

struct LibraryCase {
    const char* name;
    Grid image;
    std::vector<std::array<int, 3>> points;  // empty: particles
    Grid particles;                          // used when points is empty
    bool centres;
};

VolumeView<const unsigned char> ViewOf(const Grid& g) {
    return {g.v.data(), g.W, g.H, g.Z};
}

// Points given by their coordinates in the image, rows x, y, z.
PointSource Coordinates(Image<std::int32_t> coords) {
    return PointSourceOf(RunSettings{},
                         {std::make_shared<Image<std::int32_t>>(std::move(coords)), {}, {}});
}

// A measurement of the grid where it lies, nothing observed.
Checked<Measurement> MeasureGrid(const Grid& image, bool is2D, PointSource points, int threads) {
    ImageInMemory reader(ViewOf(image), is2D);
    MeasureRequest request;
    request.image = &reader;
    request.points = std::move(points);
    Executor executor(threads);
    MeasureObserver silent;
    return Measure(request, {&executor}, silent);
}

// A porous block with a hole through it, and a sample boundary when withSample.
Grid Block(bool withSample) {
    Grid g(9, 7, 5, 255);
    g.Box(3, 5, 0, 4, 1, 3, withSample ? 255 : 0);  // a wall with a gap at y 5..6
    if (withSample) {
        g.Box(0, 8, 0, 6, 0, 4, 100);  // the phase
        g.Box(3, 5, 0, 4, 1, 3, 255);  // the other phase inside the sample
        g.Box(0, 0, 0, 6, 0, 4, 0);    // outside the sample
    }
    return g;
}

Grid Particles() {
    Grid p(9, 7, 5, 0);
    p.Box(1, 2, 1, 2, 1, 2, 255);
    p.Box(7, 8, 5, 6, 3, 4, 255);
    p.at(6, 0, 0) = 255;
    return p;
}

std::vector<LibraryCase> Cases() {
    return {
        {"TextPointsOneOutside",
         Block(false),
         {{0, 0, 0}, {8, 6, 4}, {4, 2, 2}, {8, 0, 0}},
         Grid(1, 1, 1),
         false},
        {"SampleMask", Block(true), {{1, 0, 0}, {8, 6, 4}, {2, 6, 2}}, Grid(1, 1, 1), false},
        {"ParticleCentres", Block(false), {}, Particles(), true},
    };
}

std::string Text(double v) {
    return DoubleText(v, NumberStyle{});
}

TEST(Library, SameNumbersAsTheProgramWithoutConsoleOrFiles) {
    for (const LibraryCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        RunFolder f;
        f.WriteInput(c.image);
        Params params = f.Standard().Set("distTorPair", "true");
        PointSource source;
        if (c.points.empty()) {
            WriteGrid(f.File("particles.fda"), c.particles);
            params.Set("img", "true")
                .Set("center", c.centres ? "true" : "false")
                .Set("IN2", f.File("particles.fda"));
            RunSettings particles;
            particles.fromParticles = true;
            particles.centres = c.centres;
            source = PointSourceOf(
                particles, {nullptr,
                            [&c]() -> Checked<std::unique_ptr<VolumeReader>> {
                                return std::unique_ptr<VolumeReader>(
                                    std::make_unique<ImageInMemory>(ViewOf(c.particles), false));
                            },
                            {}});
        } else {
            std::string text;
            Image<std::int32_t> coords(3, static_cast<std::int32_t>(c.points.size()));
            for (std::size_t i = 0; i < c.points.size(); ++i) {
                text += Format("{0};{1};{2}\n", c.points[i][0], c.points[i][1], c.points[i][2]);
                for (int a = 0; a < 3; ++a)
                    coords(static_cast<std::int32_t>(i), a) = c.points[i][a];
            }
            f.WritePoints(text);
            source = Coordinates(std::move(coords));
        }
        f.WriteParams(params);
        const RunResult run = f.Run();
        ASSERT_EQ(run.exitCode, 0) << run.console;

        const auto before = std::filesystem::directory_iterator(f.Dir());
        const std::size_t filesBefore =
            std::distance(before, std::filesystem::directory_iterator());
        ::testing::internal::CaptureStdout();
        Checked<Measurement> m = MeasureGrid(c.image, false, std::move(source), 2);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.Dir()),
                                std::filesystem::directory_iterator()),
                  static_cast<std::ptrdiff_t>(filesBefore));
        ASSERT_TRUE(m.ok());

        // The mean map, bit for bit.
        Raster mean;
        ASSERT_TRUE(ReadRaster(f.File("out.fda"), mean));
        ASSERT_EQ(static_cast<std::int64_t>(mean.values.size()), m->meanMap.size());
        EXPECT_EQ(
            std::memcmp(mean.values.data(), m->meanMap.data(), mean.values.size() * sizeof(double)),
            0);

        // Pair lines, coefficients and M-scalar, as the report writes them.
        const auto report = f.Report();
        const std::int32_t N = m->points.count;
        std::vector<std::string> pairs;
        for (const auto& line : report)
            if (Fields(line).size() == 9) pairs.push_back(line);
        ASSERT_EQ(pairs.size(), static_cast<std::size_t>(N * (N - 1) / 2));
        std::size_t next = 0;
        for (std::int32_t k = 0; k < N; ++k)
            for (std::int32_t j = k + 1; j < N; ++j, ++next) {
                const auto fields = Fields(pairs[next]);
                EXPECT_EQ(fields[6], Text(m->tables.geodesic(k, j)));
                EXPECT_EQ(fields[7], Text(m->tables.reference(k, j)));
            }
        std::size_t at = 0;
        while (at < report.size() && report[at] != "M-coefficients:")
            ++at;
        ASSERT_LT(at + N, report.size());
        for (std::int32_t i = 0; i < N; ++i)
            EXPECT_EQ(report[at + 1 + i], Text(m->statistics.inverted[i]));
        EXPECT_EQ(ValueAfter(report, "M-scalar = "), Text(m->statistics.mScalar));
        EXPECT_EQ(ValueAfter(report, "Half length confidence interval = "),
                  Text(m->statistics.halfLength));
    }
}

// The count map is one byte per voxel up to 255 points: the 256th point must still be
// counted. Every point at the same seed, so each voxel's mean is the sum of 256 equal
// tortuosities over 256.
TEST(Library, CountsPastTheWidthOfOneByte) {
    Grid g(5, 4, 1, 0);
    g.Box(0, 4, 0, 1, 0, 0, 255);
    g.Box(4, 4, 2, 3, 0, 0, 255);
    auto pointsAt = [](std::int32_t n) {
        Image<std::int32_t> coords(3, n);
        for (std::int32_t i = 0; i < n; ++i)
            coords(i, 0) = 0, coords(i, 1) = 0, coords(i, 2) = 0;
        return Coordinates(std::move(coords));
    };
    Checked<Measurement> one = MeasureGrid(g, true, pointsAt(1), 2);
    ASSERT_TRUE(one.ok());
    for (const std::int32_t n : {255, 256}) {
        SCOPED_TRACE(n);
        Checked<Measurement> many = MeasureGrid(g, true, pointsAt(n), 2);
        ASSERT_TRUE(many.ok());
        for (std::int64_t w = 0; w < one->meanMap.size(); ++w) {
            double sum = 0.0;
            for (std::int32_t i = 0; i < n; ++i)
                sum = one->meanMap.data()[w] != 0.0 ? sum + one->meanMap.data()[w] : sum;
            const double mean = sum != 0.0 ? sum / n : 0.0;
            EXPECT_EQ(many->meanMap.data()[w], mean) << "voxel " << w;
        }
    }
}

TEST(Library, RefusalsAreValues) {
    Checked<Measurement> one = MeasureGrid(Grid(3, 3, 1, 7), true, {}, 1);
    ASSERT_FALSE(one.ok());
    EXPECT_EQ(one.refusal().kind, Refusal::Kind::OnlyOneIntensity);

    Image<std::int32_t> coords(3, 1);
    coords(0, 0) = 5, coords(0, 1) = 0, coords(0, 2) = 0;
    Grid g(4, 4, 1, 0);
    g.Box(0, 1, 0, 1, 0, 0, 255);
    Checked<Measurement> outside = MeasureGrid(g, true, Coordinates(std::move(coords)), 1);
    ASSERT_FALSE(outside.ok());
    EXPECT_EQ(outside.refusal().kind, Refusal::Kind::GivenPointsOutside);
    // Named with the box; read z, y, x the point (0, 0, 5) is no nearer to it.
    EXPECT_EQ(outside.refusal().outside,
              (PointsOutsideBox{{{1, 5, 0, 0, false}}, 0, 1, 0, 1, 0, 0}));
}

}  // namespace
}  // namespace tort::testing
