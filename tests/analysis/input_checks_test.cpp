/*
 * Tests the checks made on an input image: CheckGreyLevels on its distinct intensities and
 * CheckSize on its dimensions. CheckGreyLevels has a two-image form, which can split an image of
 * three or four levels into a phase and a sample mask, and a one-image form, which takes two
 * levels only. One table drives both forms, and a refusal must leave the volumes as they were. The
 * size tests go through the SizeCheck fixture, which sets dimensions without allocating the voxels
 * they would imply.
 */
#include "analysis/input_checks.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "volumes.hpp"

namespace tort {
namespace {

using testing::Contents;
using testing::MakeVolume;
using U8 = std::vector<unsigned char>;

// One row feeds both parameterised tests. The input needs exactly six values, because the tests
// shape it as 3 x 2 x 1 and as 2 x 1 x 3.
struct IntensityCase {
    const char* name;
    U8 input;
    // Two-image form: expected refusal (none when accepted), I, M and hasMask after the call.
    std::optional<Refusal::Kind> twoImageRefusal;
    // Compared only when a form accepts the input. Rows refused by both forms leave phase and mask
    // empty, and the tests then expect the original voxels back.
    U8 phase;
    U8 mask;
    bool hasMask;
    // One-image form: expected refusal (none when accepted); accepted images become `phase`.
    std::optional<Refusal::Kind> oneImageRefusal;
};

constexpr auto kMore4 = Refusal::Kind::MoreThanFourIntensities;
constexpr auto kOne = Refusal::Kind::OnlyOneIntensity;
constexpr auto kNotBinary = Refusal::Kind::NotBinary;
constexpr std::nullopt_t kAccepted = std::nullopt;

// With two levels, every nonzero voxel becomes 255 and no mask is made, so {100, 200} turns
// entirely into 255. With three or four levels, the mask is 255 wherever the input is nonzero, and
// the phase is 255 only where the input is neither 0 nor 255: 0, 128, 255 gives phase 0, 255, 0
// and mask 0, 255, 255.
const std::vector<IntensityCase> kIntensityCases = {
    {"ZeroAnd255",
     {0, 255, 255, 0, 0, 255},
     kAccepted,
     {0, 255, 255, 0, 0, 255},
     {0},
     false,
     kAccepted},
    {"ZeroAndOne", {0, 1, 1, 0, 0, 1}, kAccepted, {0, 255, 255, 0, 0, 255}, {0}, false, kAccepted},
    {"NoZero",
     {100, 200, 200, 100, 100, 200},
     kAccepted,
     {255, 255, 255, 255, 255, 255},
     {0},
     false,
     kAccepted},
    {"ThreeWithZeroAnd255",
     {0, 128, 255, 0, 128, 255},
     kAccepted,
     {0, 255, 0, 0, 255, 0},
     {0, 255, 255, 0, 255, 255},
     true,
     kNotBinary},
    {"FourWithZeroAnd255",
     {0, 50, 100, 255, 50, 0},
     kAccepted,
     {0, 255, 255, 0, 255, 0},
     {0, 255, 255, 255, 255, 0},
     true,
     kNotBinary},
    {"ThreeWithout255",
     {0, 50, 100, 0, 100, 50},
     kAccepted,
     {0, 255, 255, 0, 255, 255},
     {0, 255, 255, 0, 255, 255},
     true,
     kNotBinary},
    {"ThreeWithoutZero",
     {10, 128, 255, 10, 255, 128},
     kAccepted,
     {255, 255, 0, 255, 0, 255},
     {255, 255, 255, 255, 255, 255},
     true,
     kNotBinary},
    {"FourWithoutZeroOr255",
     {1, 2, 3, 4, 1, 2},
     kAccepted,
     {255, 255, 255, 255, 255, 255},
     {255, 255, 255, 255, 255, 255},
     true,
     kNotBinary},
    {"FourWithZeroWithout255",
     {0, 10, 20, 30, 0, 30},
     kAccepted,
     {0, 255, 255, 255, 0, 255},
     {0, 255, 255, 255, 0, 255},
     true,
     kNotBinary},
    {"FourWith255WithoutZero",
     {10, 20, 30, 255, 255, 10},
     kAccepted,
     {255, 255, 255, 0, 0, 255},
     {255, 255, 255, 255, 255, 255},
     true,
     kNotBinary},
    {"FiveLevels", {0, 1, 2, 3, 255, 0}, kMore4, {}, {}, false, kNotBinary},
    {"SixLevels", {0, 1, 2, 3, 4, 5}, kMore4, {}, {}, false, kNotBinary},
    {"OneLevelZero", {0, 0, 0, 0, 0, 0}, kOne, {}, {}, false, kNotBinary},
    {"OneLevel255", {255, 255, 255, 255, 255, 255}, kOne, {}, {}, false, kNotBinary},
};

class IntensityTable : public ::testing::TestWithParam<IntensityCase> {};

TEST_P(IntensityTable, TwoImageFormAcceptsAndSplitsOrLeavesEverythingUnchanged) {
    const IntensityCase& c = GetParam();
    {
        auto I = MakeVolume<unsigned char>(3, 2, 1, c.input);
        // Size and values differ from both possible accepted results, so a mask that was not
        // replaced on success, or was touched on refusal, is noticed.
        auto M = MakeVolume<unsigned char>(2, 1, 1, {7, 9});  // a mask left by someone else
        const Checked<bool> hasMask = CheckGreyLevels(I, M);
        // Testing hasMask itself tells whether the image was accepted; *hasMask tells whether a
        // sample mask was produced. An accepted two-level image is therefore true in the first
        // sense and false in the second.
        EXPECT_EQ(hasMask ? std::nullopt : std::optional(hasMask.refusal().kind),
                  c.twoImageRefusal);
        const bool ok = hasMask.ok();
        EXPECT_EQ(I.GetW(), 3);
        EXPECT_EQ(I.GetH(), 2);
        EXPECT_EQ(I.GetZ(), 1);
        if (ok) {
            EXPECT_EQ(Contents(I), c.phase);
            EXPECT_EQ(*hasMask, c.hasMask);
            if (c.hasMask) {
                EXPECT_EQ(M.GetW(), 3);
                EXPECT_EQ(M.GetH(), 2);
                EXPECT_EQ(M.GetZ(), 1);
            } else {
                // An accepted image without a sample mask still resets M, to a single zero voxel,
                // so the old 2 x 1 x 1 mask does not survive.
                EXPECT_EQ(M.GetW(), 1);
                EXPECT_EQ(M.GetH(), 1);
                EXPECT_EQ(M.GetZ(), 1);
            }
            EXPECT_EQ(Contents(M), c.mask);
        } else {
            EXPECT_EQ(Contents(I), c.input);
            EXPECT_EQ(M.GetW(), 2);
            EXPECT_EQ(Contents(M), (U8{7, 9}));
        }
    }
}

TEST_P(IntensityTable, OneImageFormAcceptsOnlyTwoLevels) {
    const IntensityCase& c = GetParam();
    // The same six values are now spread over three slices, so levels have to be collected across
    // the whole volume and not from the first slice alone.
    auto I = MakeVolume<unsigned char>(2, 1, 3, c.input);

    const MaybeRefusal refusal = CheckGreyLevels(I);
    EXPECT_EQ(refusal ? std::optional(refusal->kind) : std::nullopt, c.oneImageRefusal);
    const bool ok = !refusal;
    // Rows accepted here have two levels, for which both forms produce the same phase, so one
    // column serves both.
    EXPECT_EQ(Contents(I), ok ? c.phase : c.input);
}

// The row name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Levels, IntensityTable, ::testing::ValuesIn(kIntensityCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A volume whose voxels cannot be read is refused by both forms, untouched.
TEST(IntensityCount, VolumeWithoutVoxelDataIsRefusedWithoutReadingIt) {
    const Refusal kNotRead{Refusal::Kind::IntensitiesOutOfRange, {}};

    // Two ways to have nothing readable: real dimensions with the data released, and allocated
    // data with a slice count of zero. Both must give the same refusal and leave M alone.
    Volume<unsigned char> noData(2, 2, 2);
    noData.Data.reset();
    Volume<unsigned char> zeroSlices(2, 2, 1);
    zeroSlices.Z = 0;

    for (Volume<unsigned char>* I : {&noData, &zeroSlices}) {
        auto M = MakeVolume<unsigned char>(1, 1, 1, {3});
        const Checked<bool> hasMask = CheckGreyLevels(*I, M);
        ASSERT_FALSE(hasMask);
        EXPECT_EQ(hasMask.refusal(), kNotRead);
        EXPECT_EQ(CheckGreyLevels(*I), kNotRead);
        EXPECT_EQ(M(0), 3);
    }
    EXPECT_EQ(zeroSlices.Z, 0);
}

// Stands in for a volume of any size: CheckSize reads the dimensions only, so they are
// set on a one-voxel container and put back before it is released.
class SizeCheck : public ::testing::Test {
  protected:
    MaybeRefusal Check(std::int64_t W, std::int64_t H, std::int64_t Z) {
        Volume<unsigned char> v(1, 1, 1);
        v.W = W;
        v.H = H;
        v.Z = Z;
        const MaybeRefusal refusal = CheckSize(v);
        EXPECT_EQ(v.W, W);
        EXPECT_EQ(v.H, H);
        EXPECT_EQ(v.Z, Z);
        v.W = v.H = v.Z = 1;
        return refusal;
    }
};

TEST_F(SizeCheck, AcceptsUpToExactlyOneBillionVoxels) {
    struct Case {
        std::int64_t W, H, Z;
    };
    // Four of these products are not all equal in shape but equal in size: 500 * 2000 * 1000 is
    // exactly 1000000000, so the limit itself is accepted along any axis.
    for (const Case c : {Case{1, 1, 1}, Case{1000, 1000, 1000}, Case{1000000000, 1, 1},
                         Case{1, 1, 1000000000}, Case{500, 2000, 1000}}) {
        EXPECT_EQ(Check(c.W, c.H, c.Z), std::nullopt) << c.W << " x " << c.H << " x " << c.Z;
    }
}

TEST_F(SizeCheck, RefusesMoreThanOneBillionVoxelsWithoutWrapping) {
    struct Case {
        std::int64_t W, H, Z;
    };
    // The cube of this value exceeds 64 bits, so multiplying all three dimensions first would
    // overflow. The other cases catch narrower arithmetic: in 32 bits 65536 * 65536 wraps to 0,
    // and 2000 * 2000 * 1000 turns negative when signed, so both would look small enough.
    constexpr std::int64_t kMax32 = 2147483647;
    for (const Case c : {Case{1000, 1000, 1001}, Case{2000, 2000, 1000}, Case{1000000001, 1, 1},
                         Case{kMax32, kMax32, kMax32}, Case{65536, 65536, 65536}}) {
        EXPECT_EQ(Check(c.W, c.H, c.Z), (Refusal{Refusal::Kind::TooBig, {}}))
            << c.W << " x " << c.H << " x " << c.Z;
    }
}

TEST_F(SizeCheck, RefusesAZeroDimensionWhateverTheOthers) {
    struct Case {
        std::int64_t W, H, Z;
    };
    // A zero makes the product 0, which is below the upper limit, so it needs its own refusal; 0 x
    // 5000 x 5000 must not pass as a small volume.
    for (const Case c :
         {Case{0, 1, 1}, Case{0, 5000, 5000}, Case{10, 0, 10}, Case{10, 10, 0}, Case{0, 0, 0}}) {
        EXPECT_EQ(Check(c.W, c.H, c.Z), (Refusal{Refusal::Kind::ZeroDimension, {}}))
            << c.W << " x " << c.H << " x " << c.Z;
    }
}

TEST(SizeCheckTemplate, WorksForEveryElementType) {
    Volume<double> d(4, 3, 2);
    Volume<std::int32_t> i(4, 3, 2);
    EXPECT_EQ(CheckSize(d), std::nullopt);
    EXPECT_EQ(CheckSize(i), std::nullopt);
}

}  // namespace
}  // namespace tort
