// `fda points`: every point lies in the phase, files read back with the program's own
// reader, the draw repeats for a seed.
#include "tools/fda/points.hpp"
#include "fda_test_support.hpp"
#include "image/fda.hpp"
#include "image/points_file.hpp"
#include "tools/fda/error.hpp"

namespace {

using fdatest::RunFda;
using fdatest::ScratchDir;
using tort::fdatool::Point;

// A 12 x 10 x 6 volume: phase (value 128) inside a ball-like region, 255 in a slab
// (the other phase of a sample-mask image), 0 elsewhere.
tort::Volume<unsigned char> Sample() {
    tort::Volume<unsigned char> v;
    tort::Resize(v, 12, 10, 6);
    for (int z = 0; z < 6; ++z)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                // Squared distance from (6, 5, 3). The limit of 12 lets x run from 3 to 9, since 3
                // * 3 = 9 fits and 4 * 4 = 16 does not, so the ball stays clear of the slab at x =
                // 0 and 1.
                const int d = (x - 6) * (x - 6) + (y - 5) * (y - 5) + (z - 3) * (z - 3);
                v(z, y, x) = d <= 12 ? 128 : (x < 2 ? 255 : 0);
            }
    return v;
}

// The bounds check is an ASSERT because the lookup after it would otherwise index outside the
// volume. It returns from this helper only, so the calling test goes on.
void ExpectInPhase(const std::vector<Point>& points, const tort::Volume<unsigned char>& image) {
    for (const Point& p : points) {
        ASSERT_TRUE(p.x >= 0 && p.x < image.W && p.y >= 0 && p.y < image.H && p.z >= 0 &&
                    p.z < image.Z);
        EXPECT_EQ(image(p.z, p.y, p.x), 128) << p.x << ";" << p.y << ";" << p.z;
    }
}

TEST(Points, GridAndRandomPointsLieInThePhase) {
    const auto image = Sample();
    const auto phase = tort::fdatool::PhaseOf(image);  // three levels: 255 is not the phase
    const auto grid = tort::fdatool::GridPoints(phase, 10);
    ExpectInPhase(grid, image);
    // The 10 passed to GridPoints is a target and not an exact count, so anything from 4 to 30
    // points is accepted.
    EXPECT_GE(grid.size(), 4u);
    EXPECT_LE(grid.size(), 30u);

    const auto a = tort::fdatool::RandomPoints(phase, 20, 7);
    ExpectInPhase(a, image);
    ASSERT_EQ(a.size(), 20u);
    for (std::size_t i = 1; i < a.size(); ++i)  // distinct, in raster order
        EXPECT_LT(std::tie(a[i - 1].z, a[i - 1].y, a[i - 1].x), std::tie(a[i].z, a[i].y, a[i].x));
    EXPECT_EQ(tort::fdatool::RandomPoints(phase, 20, 7), a);
    EXPECT_NE(tort::fdatool::RandomPoints(phase, 20, 8), a);
    // The whole volume has 12 * 10 * 6 = 720 voxels, so 10000 distinct points cannot exist.
    EXPECT_THROW(tort::fdatool::RandomPoints(phase, 10000, 7), tort::fdatool::ToolError);
}

TEST(Points, TwoLevelImagesUseEveryNonZeroVoxel) {
    tort::Volume<unsigned char> image;
    tort::Resize(image, 4, 1, 1);
    const unsigned char values[] = {0, 255, 0, 255};
    std::copy(std::begin(values), std::end(values), image.Data.get());
    // Asks for 2 points where exactly 2 voxels are non-zero, so the seed cannot change the result,
    // and raster order puts x = 1 before x = 3.
    const auto points = tort::fdatool::RandomPoints(tort::fdatool::PhaseOf(image), 2, 1);
    EXPECT_EQ(points, (std::vector<Point>{{1, 0, 0}, {3, 0, 0}}));

    // A single level, even a non-zero one, leaves nothing to tell the phase from the rest.
    tort::Volume<unsigned char> flat;
    tort::Resize(flat, 2, 2, 1);
    std::fill(flat.Data.get(), flat.Data.get() + 4, 7);
    EXPECT_THROW(tort::fdatool::PhaseOf(flat), tort::fdatool::ToolError);
}

TEST(Points, FileIsReadByTheProgramsReader) {
    ScratchDir dir;
    const auto image = Sample();
    ASSERT_TRUE(tort::WriteFdaVolume(image, dir / "phase.fda", true));
    ASSERT_EQ(RunFda("points \"" + (dir / "phase.fda") + "\" \"" + (dir / "pts.txt") +
                         "\" --random 15 --seed 3",
                     dir / "log"),
              0)
        << fdatest::ReadText(dir / "log");
    const std::string text = fdatest::ReadText(dir / "pts.txt");
    // ReadText opens the file in binary mode, so a carriage return would not be hidden by newline
    // translation.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // Has to come before back(), which is undefined on an empty string.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');

    auto coord = tort::ReadPointCoordinates(dir / "pts.txt", ";");
    ASSERT_TRUE(coord.ok());
    ASSERT_EQ(coord->H, 15);
    // Columns 0, 1 and 2 hold x, y and z, while the volume is indexed z, y, x, hence the reversed
    // column order.
    for (int i = 0; i < coord->H; ++i)
        EXPECT_EQ(image((*coord)(i, 2), (*coord)(i, 1), (*coord)(i, 0)), 128) << "line " << i + 1;

    // The same seed gives the same file; an existing output needs --force.
    EXPECT_NE(RunFda("points \"" + (dir / "phase.fda") + "\" \"" + (dir / "pts.txt") +
                         "\" --random 15 --seed 3",
                     dir / "log"),
              0);
    ASSERT_EQ(RunFda("points \"" + (dir / "phase.fda") + "\" \"" + (dir / "pts.txt") +
                         "\" --random 15 --seed 3 --force",
                     dir / "log"),
              0);
    // text still holds the first run's output, so this compares two separate runs of the program
    // byte for byte.
    EXPECT_EQ(fdatest::ReadText(dir / "pts.txt"), text);

    // The output name is new, so this run needs no --force.
    ASSERT_EQ(
        RunFda("points \"" + (dir / "phase.fda") + "\" \"" + (dir / "grid.txt") + "\" --grid 8",
               dir / "log"),
        0);
    coord = tort::ReadPointCoordinates(dir / "grid.txt", ";");
    ASSERT_TRUE(coord.ok());
    for (int i = 0; i < coord->H; ++i)
        EXPECT_EQ(image((*coord)(i, 2), (*coord)(i, 1), (*coord)(i, 0)), 128) << "line " << i + 1;
}

}  // namespace
