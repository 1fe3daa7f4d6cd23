/*
 * Pins down the contract of the image containers: dimensions, byte strides, index order, ownership
 * and the refusal of impossible sizes. Constructors and Resize treat small dimensions differently,
 * so each has its own test. The last test checks that VoxelCoordinates turns a linear index back
 * into the x, y, z that the containers' layout implies.
 */
#include "image/containers.hpp"

#include <cstdint>
#include <new>
#include <type_traits>

#include <gtest/gtest.h>

namespace tort {
namespace {

// Checked at compile time: a buffer can be moved but not copied by accident.
static_assert(!std::is_copy_constructible_v<Volume<double>>);
static_assert(!std::is_copy_assignable_v<Image<int>>);
static_assert(std::is_nothrow_move_constructible_v<Array<double>>);
static_assert(std::is_nothrow_move_assignable_v<Volume<unsigned char>>);

TEST(Containers, ConstructorsClampNonPositiveDimensionsToOne) {
    Volume<unsigned char> v(0, 5, -2);
    EXPECT_EQ(v.W, 1);
    EXPECT_EQ(v.H, 5);
    EXPECT_EQ(v.Z, 1);
    // The stride counts bytes, not elements: one unsigned char here, one double (8) below.
    EXPECT_EQ(v.Wstride, 1);
    EXPECT_EQ(v.size(), 5);

    Image<double> image;
    EXPECT_EQ(image.W, 1);
    EXPECT_EQ(image.H, 1);
    EXPECT_EQ(image.Wstride, 8);
    EXPECT_EQ(image.Data[0], 0.0);

    Volume<int> volume;
    EXPECT_EQ(volume.Data[0], 0);
    EXPECT_EQ(volume.Wstride, 4);

    Array<int> vec(-3);
    EXPECT_EQ(vec.W, 1);
}

// Unlike the constructors, Resize keeps a zero dimension, which gives an empty container.
TEST(Containers, ResizeSetsExactDimensionsAndStride) {
    Volume<int> v(4, 4, 4);
    Resize(v, 2, 3, 5);
    EXPECT_EQ(v.W, 2);
    EXPECT_EQ(v.H, 3);
    EXPECT_EQ(v.Z, 5);
    EXPECT_EQ(v.Wstride, 8);
    EXPECT_EQ(v.size(), 30);
    v.Data[29] = 7;  // the whole buffer is addressable (ASan checks)

    Image<int> image;
    Resize(image, 3, 0);
    EXPECT_EQ(image.W, 3);
    EXPECT_EQ(image.H, 0);
    EXPECT_EQ(image.size(), 0);
}

TEST(Containers, AccessorsTakeTheSlowestAxisFirst) {
    Volume<int> v(4, 3, 2);
    for (int i = 0; i < 24; ++i)
        v.Data[i] = i;
    // The order is (z, y, x): (1 * 3 + 2) * 4 + 3 = 23.
    EXPECT_EQ(v(1, 2, 3), 23);
    EXPECT_EQ(v(0, 1, 2), 6);
    // A single 64-bit argument is the linear index itself.
    EXPECT_EQ(v(std::int64_t{23}), 23);

    Image<int> image(5, 2);
    for (int i = 0; i < 10; ++i)
        image.Data[i] = i;
    EXPECT_EQ(image(1, 3), 8);
    EXPECT_EQ(v.GetW(), 4);
    EXPECT_EQ(v.GetH(), 3);
    EXPECT_EQ(v.GetZ(), 2);
}

TEST(Containers, ImpossibleSizesFailWithOutOfMemory) {
    Volume<double> v;
    EXPECT_THROW(Resize(v, -2, 3, 4), std::bad_alloc);
    EXPECT_EQ(v.size(), 0);  // left empty and consistent
    // Two negatives give a positive product, 24, so checking the product alone would miss them.
    EXPECT_THROW(Resize(v, -2, -3, 4), std::bad_alloc);
    EXPECT_THROW(Resize(v, std::int64_t{1} << 40, std::int64_t{1} << 40, 1), std::bad_alloc);
    // 2^31 * 2^31 * 4 is 2^64, which wraps to 0 in 64 bits, so the overflow must be caught before
    // multiplying.
    EXPECT_THROW(Resize(v, std::int64_t{1} << 31, std::int64_t{1} << 31, 4), std::bad_alloc);

    Image<unsigned char> image;
    EXPECT_THROW(Resize(image, 70000, 70000), std::bad_alloc);  // W x H overflows 32 bits
    EXPECT_THROW(Resize(image, -1, 5), std::bad_alloc);
    // The constructor clamps small dimensions but must refuse oversized ones just as Resize does.
    EXPECT_THROW((Image<unsigned char>(70000, 70000)), std::bad_alloc);

    Array<double> vec;
    EXPECT_THROW(Resize(vec, -1), std::bad_alloc);
}

TEST(Containers, MoveTransfersTheBuffer) {
    Volume<int> a(2, 2, 2);
    a.Data[7] = 42;
    Volume<int> b = std::move(a);
    EXPECT_EQ(b.Data[7], 42);
    EXPECT_EQ(b.size(), 8);
}

TEST(VoxelCoordinates, InvertsTheLinearIndex) {
    std::int32_t x = 0, y = 0, z = 0;
    // 4707 = 7 * 600 + 25 * 20 + 7, with 600 voxels per slice and 20 per row.
    VoxelCoordinates(x, y, z, 20, 30, 8, 4707);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 25);
    EXPECT_EQ(z, 7);
    // Goes through all 105 voxels of a volume with three different dimensions, so swapped axes
    // would show.
    for (std::int32_t u = 0; u < 7 * 5 * 3; ++u) {
        VoxelCoordinates(x, y, z, 7, 5, 3, u);
        EXPECT_EQ(x, u % 7);
        EXPECT_EQ(y, (u / 7) % 5);
        EXPECT_EQ(z, u / 35);
    }
    // The last voxel of a 1000^3 volume, whose index still fits in 32 signed bits.
    VoxelCoordinates(x, y, z, 1000, 1000, 1000, 999999999);
    EXPECT_EQ(x, 999);
    EXPECT_EQ(y, 999);
    EXPECT_EQ(z, 999);
}

}  // namespace
}  // namespace tort
