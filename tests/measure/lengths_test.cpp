// How every output names its lengths, and the voxel sizes that look given in the wrong
// order for the image's shape.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "measure/lengths.hpp"

namespace tort::testing {
namespace {

TEST(Lengths, TheStepsTheVoxelSizeAndItsUnitAreSaidAlike) {
    RunSettings s;
    // One string carries the three sizes and the unit; the neighbourhood is left at its default,
    // which gives the 3x3x3 steps.
    s.voxelSize = "1.3,1.3,3.9um";
    const Lengths l = LengthsOf(s);
    EXPECT_EQ(l.steps, "3x3x3");
    EXPECT_EQ(l.unit, "um");
    EXPECT_EQ(LengthsText(l),
              "3x3x3 steps, voxel size 1.3 \xc3\x97 1.3 \xc3\x97 3.9 \xc2\xb5m (x, y, z)");
    // The cell and the column suffix keep the plain "um", while the sentence above writes the
    // micro and times signs in UTF-8.
    EXPECT_EQ(VoxelSizeCell(l), "1.3x1.3x3.9 um");
    EXPECT_EQ(LengthColumnSuffix(l), "_um");
    RunSettings plain;
    plain.neighbourhood = 7;
    EXPECT_EQ(LengthsText(LengthsOf(plain)),
              "7x7x7 steps, voxel size 1 \xc3\x97 1 \xc3\x97 1 (x, y, z)");
    // Without a unit the suffix is empty, so column names stay bare.
    EXPECT_EQ(LengthColumnSuffix(LengthsOf(plain)), "");
}

TEST(Lengths, AVoxelSizeThatMakesTheImageFarMoreUnevenThanItsShapeIsTurnedRound) {
    using Sizes = std::array<double, 3>;
    struct Case {
        const char* what;
        std::int64_t W, H, Z;
        Sizes size;
        // Empty when the given order is to be kept.
        std::optional<Sizes> better;
    };
    // What counts is voxels times size: 300 x 300 x 100 with 3, 1, 1 spans 900 x 300 x 100, and 1,
    // 1, 3 makes it 300 on every side. In the 2D case 900 x 100 becomes 300 x 300 by exchanging x
    // and y alone.
    const std::vector<Case> cases = {
        {"cubes", 100, 100, 100, {1, 1, 1}, std::nullopt},
        {"deep voxels, fewer planes", 300, 300, 100, {1, 1, 3}, std::nullopt},
        {"deep voxels given x first", 300, 300, 100, {3, 1, 1}, Sizes{1, 1, 3}},
        {"a long thin sample in cubes", 1000, 100, 100, {1, 1, 1}, std::nullopt},
        {"slightly uneven", 300, 300, 100, {1, 1, 1.5}, std::nullopt},
        {"a 2D image keeps its z", 300, 100, 1, {3, 1, 1}, Sizes{1, 3, 1}},
        {"a 2D image, z never taken", 300, 300, 1, {1, 1, 9}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BetterOrderOfSizes(c.W, c.H, c.Z, c.size), c.better) << c.what;
}

}  // namespace
}  // namespace tort::testing
