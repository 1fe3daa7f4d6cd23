#include "analysis/crop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "volumes.hpp"

namespace tort {
namespace {

using testing::Contents;
using testing::Filled;
using testing::MakeVolume;
using U8 = std::vector<unsigned char>;

using CropResult = CropBox;

CropResult Crop(Volume<unsigned char>& I, Volume<unsigned char>& M, bool hasMask) {
    return CropToForeground(I, M, hasMask);
}

// Bounds are inclusive at both ends, hence the + 1 in each extent: x from 2 to 5 is 4 voxels wide.
// The extents and the voxel count are derived here from the bounds, so callers state only the six
// bounds.
void ExpectBox(const CropResult& r, std::int32_t minX, std::int32_t maxX, std::int32_t minY,
               std::int32_t maxY, std::int32_t minZ, std::int32_t maxZ) {
    EXPECT_EQ(r.minX, minX);
    EXPECT_EQ(r.maxX, maxX);
    EXPECT_EQ(r.minY, minY);
    EXPECT_EQ(r.maxY, maxY);
    EXPECT_EQ(r.minZ, minZ);
    EXPECT_EQ(r.maxZ, maxZ);
    EXPECT_EQ(r.W, maxX - minX + 1);
    EXPECT_EQ(r.H, maxY - minY + 1);
    EXPECT_EQ(r.Z, maxZ - minZ + 1);
    EXPECT_EQ(r.voxels, r.W * r.H * r.Z);
}

void ExpectDims(const Volume<unsigned char>& V, std::int32_t W, std::int32_t H, std::int32_t Z) {
    EXPECT_EQ(V.GetW(), W);
    EXPECT_EQ(V.GetH(), H);
    EXPECT_EQ(V.GetZ(), Z);
}

// A volume whose every voxel is distinct (its linear index plus one, mod 256, never 0),
// so a shifted or transposed copy cannot pass.
Volume<unsigned char> Numbered(std::int32_t W, std::int32_t H, std::int32_t Z) {
    // The values run from 1 to 255 and then repeat, so they are distinct only up to 255 voxels;
    // the 7 x 6 x 5 volume used below has 210.
    Volume<unsigned char> V(W, H, Z);
    for (std::int64_t u = 0; u < V.size(); ++u)
        V.Data[u] = static_cast<unsigned char>(u % 255 + 1);
    return V;
}

// The box of the nonzero voxels found voxel by voxel, against the cut's.
TEST(CropToForeground, BoxOfRandomVolumesIsTheVoxelByVoxelBox) {
    std::mt19937 rng(7);
    for (int t = 0; t < 40; ++t) {
        const int W = std::uniform_int_distribution<int>(1, 40)(rng);
        const int H = std::uniform_int_distribution<int>(1, 15)(rng);
        const int Z = std::uniform_int_distribution<int>(1, 10)(rng);
        // From a single voxel to half of them: boxes touching the borders and not.
        const int voxels = std::uniform_int_distribution<int>(1, std::max(1, W * H * Z / 2))(rng);
        auto I = Filled<unsigned char>(W, H, Z, 0);
        std::uniform_int_distribution<std::int64_t> where(0, I.size() - 1);
        // Draws may hit the same voxel twice, but at least one voxel is set, so the box is never
        // empty.
        for (int k = 0; k < voxels; ++k)
            I.Data[where(rng)] = 255;
        std::int32_t minX = W, maxX = 0, minY = H, maxY = 0, minZ = Z, maxZ = 0;
        for (std::int32_t z = 0; z < Z; ++z)
            for (std::int32_t y = 0; y < H; ++y)
                for (std::int32_t x = 0; x < W; ++x)
                    if (I(z, y, x) != 0) {
                        minX = std::min(minX, x);
                        maxX = std::max(maxX, x);
                        minY = std::min(minY, y);
                        maxY = std::max(maxY, y);
                        minZ = std::min(minZ, z);
                        maxZ = std::max(maxZ, z);
                    }
        Volume<unsigned char> M;
        ExpectBox(Crop(I, M, false), minX, maxX, minY, maxY, minZ, maxZ);
        // Stop at the first failing volume, since later ones would mostly repeat the same message.
        if (HasFailure()) return;
    }
}

TEST(CropToForeground, SingleVoxelBecomesAOneVoxelImage) {
    auto I = Filled<unsigned char>(10, 10, 10, 0);
    // Indexed as (z, y, x). Three different coordinates make swapped axes show up in the box.
    I(5, 4, 3) = 255;
    auto M = MakeVolume<unsigned char>(1, 1, 1, {0});
    const CropResult r = Crop(I, M, false);
    ExpectBox(r, 3, 3, 4, 4, 5, 5);
    EXPECT_EQ(r.voxels, 1);
    ExpectDims(I, 1, 1, 1);
    EXPECT_EQ(I(0), 255);
}

TEST(CropToForeground, CopiesTheBoxContentInPlaneAndAcrossSlices) {
    auto I = Numbered(7, 6, 5);
    const auto original = Numbered(7, 6, 5);
    // Keep only the box x 2..5, y 1..3, z 1..3, with its corners marking the bounds.
    for (std::int32_t z = 0; z < 5; ++z)
        for (std::int32_t y = 0; y < 6; ++y)
            for (std::int32_t x = 0; x < 7; ++x)
                if (x < 2 || x > 5 || y < 1 || y > 3 || z < 1 || z > 3) I(z, y, x) = 0;
    auto M = MakeVolume<unsigned char>(1, 1, 1, {0});

    const CropResult r = Crop(I, M, false);
    ExpectBox(r, 2, 5, 1, 3, 1, 3);
    ExpectDims(I, 4, 3, 3);
    // A voxel of the cut lies at its old position minus the box minimum, so I(0, 0, 0) must equal
    // original(1, 1, 2). The extents 4, 3 and 3 differ from the old ones, so keeping the old row
    // or slice stride while reading the result would pick wrong values.
    for (std::int32_t z = 0; z < 3; ++z)
        for (std::int32_t y = 0; y < 3; ++y)
            for (std::int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(I(z, y, x), original(z + 1, y + 1, x + 2)) << x << "," << y << "," << z;
}

TEST(CropToForeground, VoxelsOnAllSixFacesKeepTheVolume) {
    auto I = Filled<unsigned char>(4, 3, 5, 0);
    // Each of these six voxels alone pins one bound of the box, so missing a single border column,
    // row or slice changes the result.
    I(2, 1, 0) = 255;  // x = 0
    I(2, 1, 3) = 255;  // x = W - 1
    I(2, 0, 1) = 255;  // y = 0
    I(2, 2, 1) = 255;  // y = H - 1
    I(0, 1, 1) = 255;  // z = 0
    I(4, 1, 2) = 255;  // z = Z - 1
    const auto before = Contents(I);
    auto M = MakeVolume<unsigned char>(1, 1, 1, {0});
    const CropResult r = Crop(I, M, false);
    ExpectBox(r, 0, 3, 0, 2, 0, 4);
    ExpectDims(I, 4, 3, 5);
    EXPECT_EQ(Contents(I), before);
}

TEST(CropToForeground, PlanarImageKeepsOneSlice) {
    auto I = MakeVolume<unsigned char>(5, 4, 1, {0, 0,   0,   0, 0,  //
                                                 0, 0,   255, 0, 0,  //
                                                 0, 255, 0,   0, 0,  //
                                                 0, 0,   0,   0, 0});
    auto M = MakeVolume<unsigned char>(1, 1, 1, {0});
    const CropResult r = Crop(I, M, false);
    ExpectBox(r, 1, 2, 1, 2, 0, 0);
    ExpectDims(I, 2, 2, 1);
    // The two voxels sit on one diagonal of the 2 x 2 box; the zeros on the other diagonal are
    // background that the cut must keep.
    EXPECT_EQ(Contents(I), (U8{0, 255, 255, 0}));
}

TEST(CropToForeground, WithoutSampleMaskTheMaskIsNeitherReadNorChanged) {
    auto I = Filled<unsigned char>(6, 1, 1, 0);
    I(0, 0, 4) = 255;
    auto M = MakeVolume<unsigned char>(1, 1, 1, {77});
    const CropResult r = Crop(I, M, false);
    ExpectBox(r, 4, 4, 0, 0, 0, 0);
    ExpectDims(M, 1, 1, 1);
    EXPECT_EQ(M(0), 77);
}

TEST(CropToForeground, SampleMaskModeCutsBothToTheSampleBox) {
    // The phase (I) lies strictly inside the sample (M): the margin of background
    // between them must survive the crop.
    auto I = Filled<unsigned char>(8, 7, 6, 0);
    auto M = Filled<unsigned char>(8, 7, 6, 0);
    for (std::int32_t z = 1; z <= 4; ++z)
        for (std::int32_t y = 2; y <= 5; ++y)
            for (std::int32_t x = 1; x <= 6; ++x)
                M(z, y, x) = 255;
    // The phase alone would give the box x 3..4, y 3..4, z 2..3. Cutting to the sample subtracts
    // its minimum (z 1, y 2, x 1) instead, so (2, 3, 3) moves to (1, 1, 2) and (3, 4, 4) to (2, 2,
    // 3).
    I(2, 3, 3) = 255;
    I(3, 4, 4) = 255;

    const CropResult r = Crop(I, M, true);
    ExpectBox(r, 1, 6, 2, 5, 1, 4);
    ExpectDims(I, 6, 4, 4);
    ExpectDims(M, 6, 4, 4);
    for (const unsigned char m : Contents(M))
        EXPECT_EQ(m, 255);
    auto expected = Filled<unsigned char>(6, 4, 4, 0);
    expected(1, 1, 2) = 255;
    expected(2, 2, 3) = 255;
    EXPECT_EQ(Contents(I), Contents(expected));
}

TEST(CropToForeground, EmptyReferenceKeepsTheWholeVolume) {
    for (const bool hasMask : {false, true}) {
        auto I = Filled<unsigned char>(3, 4, 2, 0);
        if (hasMask) I(1, 2, 1) = 255;  // the phase does not count in sample-mask mode
        const auto before = Contents(I);
        auto M = Filled<unsigned char>(3, 4, 2, 0);
        const CropResult r = Crop(I, M, hasMask);
        ExpectBox(r, 0, 2, 0, 3, 0, 1);
        ExpectDims(I, 3, 4, 2);
        ExpectDims(M, 3, 4, 2);
        EXPECT_EQ(Contents(I), before);
    }
}

}  // namespace
}  // namespace tort
