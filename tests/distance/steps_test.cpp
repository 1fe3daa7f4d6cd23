// The steps of each neighbourhood: their offsets, lengths and crossed voxels, which
// steps are valid, and the engine's own tables of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "distance/detail/stencil.hpp"
#include "distance/detail/step_weights.hpp"
#include "distance/steps.hpp"
#include "step_rule.hpp"

namespace tort::testing {
namespace {

// An offset as an ordered key, dz first, because std::set needs an ordering of its elements. The
// sets below are filled and searched with the three numbers in this order, so a lookup that put dx
// first would miss.
std::tuple<int, int, int> Key(const VoxelOffset& o) {
    return {o.dz, o.dy, o.dx};
}

// The counts follow from leaving out offsets with a common divisor. Of the 5 * 5 * 5 = 125
// offsets, the origin and the doubles of the 26 short ones drop out: 125 - 1 - 26 = 98. For 7 the
// doubles and the triples go: 343 - 1 - 26 - 26 = 290.
TEST(Steps, EachNeighbourhoodListsItsOffsetsOnceDxSlowest) {
    struct Want {
        std::int32_t neighbourhood;
        std::size_t count;
    };
    for (const Want w : {Want{3, 26}, Want{5, 98}, Want{7, 290}}) {
        SCOPED_TRACE(w.neighbourhood);
        const std::vector<Step> list = StepList({w.neighbourhood, 1.0, 1.0, 1.0});
        ASSERT_EQ(list.size(), w.count);
        const int r = w.neighbourhood / 2;
        std::set<std::tuple<int, int, int>> seen;
        for (std::size_t k = 0; k < list.size(); ++k) {
            const VoxelOffset& o = list[k].offset;
            // insert reports false for an offset already in the set, so a repeat fails here even
            // when the size is right.
            EXPECT_TRUE(seen.insert(Key(o)).second);
            EXPECT_LE(std::max({std::abs(o.dz), std::abs(o.dy), std::abs(o.dx)}), r);
            if (k > 0) {
                const VoxelOffset& p = list[k - 1].offset;
                // Strictly increasing with dx compared first, so dz changes fastest. RuleSteps
                // runs the other way, dz slowest, which is why the two lists are compared as sets.
                EXPECT_LT(std::make_tuple(p.dx, p.dy, p.dz), std::make_tuple(o.dx, o.dy, o.dz));
            }
        }
        // Each offset of the rule's own list, and no other.
        for (const RuleStep& s : RuleSteps(w.neighbourhood, 1.0, 1.0, 1.0))
            EXPECT_EQ(seen.count({s.d.dz, s.d.dy, s.d.dx}), 1u);
    }
}

TEST(Steps, TheDefaultLengthsAreOneAndTheRootsOfTwoAndThreeToTheBit) {
    for (const Step& s : StepList(Steps{})) {
        // The components are -1, 0 or 1 here, so the sum counts the axes a step moves along: 1
        // across a face, 2 across an edge, 3 across a corner.
        const int n = std::abs(s.offset.dz) + std::abs(s.offset.dy) + std::abs(s.offset.dx);
        const double want = n == 1 ? 1.0 : n == 2 ? std::sqrt(2.0) : std::sqrt(3.0);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(s.length), std::bit_cast<std::uint64_t>(want));
        EXPECT_TRUE(s.crossed.empty());  // no 3x3x3 step crosses another voxel
    }
}

TEST(Steps, LengthsTakeTheVoxelSizesInTheirOrder) {
    const Steps steps{5, 0.7, 1.3, 2.1};
    for (const Step& s : StepList(steps)) {
        // The squares are added z first, then y, then x. Floating-point addition is not
        // associative, so another order could change the last bit, and the comparison is exact.
        const double z = 2.1 * s.offset.dz, y = 1.3 * s.offset.dy, x = 0.7 * s.offset.dx;
        EXPECT_EQ(s.length, std::sqrt(z * z + y * y + x * x));
        EXPECT_EQ(StepLength(steps, s.offset), s.length);
    }
    EXPECT_EQ(StepLength({3, 1.0, 1.0, 3.0}, {1, 0, 0}), 3.0);
}

// Traced for (2, 1, 0): z passes 1/2 at t = 1/4 and 3/2 at t = 3/4, y passes 1/2 at t = 1/2. The
// segment is in (1, 0, 0) from 1/4 to 1/2 and in (1, 1, 0) from 1/2 to 3/4. Where coordinates
// cross at the same t, the voxels merely touched there are not listed; for (1, 1, 1) all three
// cross at t = 1/2, which leaves nothing.
TEST(Steps, CrossedVoxels) {
    struct Case {
        VoxelOffset step;
        std::vector<VoxelOffset> crossed;
    };
    const Case cases[] = {
        {{2, 1, 0}, {{1, 0, 0}, {1, 1, 0}}},
        {{2, 1, 1}, {{1, 0, 0}, {1, 1, 1}}},
        {{0, -1, 2}, {{0, 0, 1}, {0, -1, 1}}},
        {{2, 2, 1}, {{1, 1, 0}, {1, 1, 1}}},
        {{3, 1, 0}, {{1, 0, 0}, {2, 1, 0}}},  // through the corner at t = 1/2
        {{-3, 2, 0}, {{-1, 0, 0}, {-1, 1, 0}, {-2, 1, 0}, {-2, 2, 0}}},
        {{1, 1, 1}, {}},
    };
    const std::vector<Step> list = StepList({7, 1.0, 1.0, 1.0});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.step.dz << "," << c.step.dy << "," << c.step.dx);
        // A step absent from the list would run no comparison at all, so its presence is checked
        // separately.
        bool found = false;
        for (const Step& s : list)
            if (s.offset == c.step) {
                found = true;
                EXPECT_EQ(s.crossed, c.crossed);
            }
        EXPECT_TRUE(found);
    }
}

// The library's crossings, by intervals of the segment inside each voxel, against the
// test's own, by walking the segment from one plane crossing to the next.
TEST(Steps, CrossingsAgreeWithWalkingTheSegment) {
    const std::vector<RuleStep> rule = RuleSteps(7, 1.0, 1.0, 1.0);
    const std::vector<Step> list = StepList({7, 1.0, 1.0, 1.0});
    ASSERT_EQ(rule.size(), list.size());
    for (const RuleStep& r : rule)
        for (const Step& s : list) {
            // The lists run in different orders, so steps are paired by offset, not by index. A
            // rule offset without a partner would be passed over here; the first test checks that
            // there is none.
            if (!(s.offset == VoxelOffset{r.d.dz, r.d.dy, r.d.dx})) continue;
            std::vector<VoxelOffset> walked;
            for (const RuleOffset& c : r.crossed)
                walked.push_back({c.dz, c.dy, c.dx});
            EXPECT_EQ(s.crossed, walked) << r.d.dz << "," << r.d.dy << "," << r.d.dx;
        }
}

TEST(Steps, OnlyNeighbourhoodsOfThreeFiveAndSevenAndPositiveFiniteSizesAreValid) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Steps steps;
        std::string refused;  // the subject, or empty when valid
    };
    const Case cases[] = {
        {{3, 1.0, 1.0, 1.0}, ""},
        {{5, 0.5, 2.0, 1e-3}, ""},
        {{7, 1e6, 1.0, 1.0}, ""},
        {{4, 1.0, 1.0, 1.0}, "neighbourhood 4"},
        {{1, 1.0, 1.0, 1.0}, "neighbourhood 1"},
        {{9, 1.0, 1.0, 1.0}, "neighbourhood 9"},
        {{-3, 1.0, 1.0, 1.0}, "neighbourhood -3"},
        {{3, 0.0, 1.0, 1.0}, "sizeX 0"},
        {{3, 1.0, -1.0, 1.0}, "sizeY -1"},
        {{3, 1.0, 1.0, inf}, "sizeZ inf"},
        {{3, nan, 1.0, 1.0}, "sizeX nan"},
        {{3, 1.0, 1.0, -0.0}, "sizeZ -0"},
    };
    // Each refused case has one bad value, so the expected subject pins both the field and how its
    // value is written. Zero is refused with either sign, and Valid() must give the same verdict
    // as StepsRefused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        const MaybeRefusal refused = StepsRefused(c.steps);
        EXPECT_EQ(c.steps.Valid(), c.refused.empty());
        if (c.refused.empty()) {
            EXPECT_FALSE(refused.has_value());
        } else {
            ASSERT_TRUE(refused.has_value());
            EXPECT_EQ(*refused, (Refusal{Refusal::Kind::InvalidSteps, c.refused}));
        }
    }
    EXPECT_TRUE(Steps{}.IsDefault());
    // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
    EXPECT_FALSE((Steps{3, 1.0, 1.0, 2.0}.IsDefault()));
    EXPECT_FALSE((Steps{5, 1.0, 1.0, 1.0}.IsDefault()));
}

// The engine's half-masks and weights against the list: every long step once, with the
// voxels the list says it crosses, and every class's weight the length of each of its
// offsets to the bit; classes merge for cubic voxels of size 1, not for others.
template <int R, bool kSymmetric>
void ExpectTablesFollowTheList(const Steps& steps) {
    using L = sweeps::LongSteps<R, kSymmetric>;
    const std::vector<Step> list = StepList(steps);
    std::set<std::tuple<int, int, int>> longSteps;
    for (const Step& s : list) {
        const VoxelOffset& o = s.offset;
        if (sweeps::BeforeInSweep(o) && sweeps::IsLong(o)) longSteps.insert(Key(o));
    }
    ASSERT_EQ(static_cast<std::size_t>(L::kCount), longSteps.size());
    for (int j = 0; j < L::kCount; ++j) {
        const sweeps::LongStep& s = L::kTables.step[static_cast<std::size_t>(j)];
        // erase returns 1 just for an offset still in the set, so a step repeated in the table, or
        // not in the list, gives 0. With the equal counts above, no long step can be missing
        // either.
        EXPECT_EQ(longSteps.erase(Key(s.offset)), 1u);
        EXPECT_EQ(s.weightClass, sweeps::ClassOf(s.offset, kSymmetric));
        // Classes never decrease along the table, so the steps of one class lie next to each
        // other.
        if (j + 1 < L::kCount) {
            EXPECT_LE(s.weightClass, L::kTables.step[static_cast<std::size_t>(j + 1)].weightClass);
        }
        for (const Step& listed : list)
            if (listed.offset == s.offset) {
                ASSERT_EQ(static_cast<std::size_t>(s.crossedCount), listed.crossed.size());
                // A step holds its crossed voxels as indexes into the shared cell table; they are
                // looked up there and must come in the list's order.
                for (int k = 0; k < s.crossedCount; ++k)
                    EXPECT_EQ(L::kTables.cell[static_cast<std::size_t>(s.crossed[k])],
                              listed.crossed[static_cast<std::size_t>(k)]);
            }
    }
    const sweeps::StepWeights<double> w = sweeps::WeightsOf(steps);
    EXPECT_EQ(w.reach, R);
    // The whole list is asked for, short steps and both directions included, though the tables
    // hold one half of the long ones.
    for (const Step& s : list)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(w.Of(s.offset)),
                  std::bit_cast<std::uint64_t>(s.length));
}

// A sweep uses one of each pair d and -d, so half the list: 98 / 2 = 49 and 290 / 2 = 145. Of
// these, 13 are the short steps of the 3x3x3 neighbourhood, which leaves 36 and 132 long ones.
TEST(Steps, TheEnginesTablesFollowTheList) {
    EXPECT_EQ((sweeps::LongSteps<1, true>::kCount), 0);
    EXPECT_EQ((sweeps::LongSteps<2, true>::kCount), 49 - 13);
    EXPECT_EQ((sweeps::LongSteps<3, false>::kCount), 145 - 13);
    // The template arguments have to suit the steps passed: R is the neighbourhood halved and
    // rounded down, 7 / 2 = 3, and kSymmetric is true in the calls with three equal sizes.
    ExpectTablesFollowTheList<2, true>({5, 1.0, 1.0, 1.0});
    ExpectTablesFollowTheList<3, true>({7, 1.0, 1.0, 1.0});
    ExpectTablesFollowTheList<2, false>({5, 1.0, 1.0, 3.0});
    ExpectTablesFollowTheList<3, false>({7, 0.7, 1.3, 2.1});
    EXPECT_TRUE(sweeps::WeightsOf({7, 1.0, 1.0, 1.0}).symmetric);
    EXPECT_TRUE(sweeps::WeightsOf({3, 2.0, 2.0, 2.0}).symmetric);
    EXPECT_FALSE(sweeps::WeightsOf({3, 1.0, 1.0, 3.0}).symmetric);
    EXPECT_FALSE(sweeps::WeightsOf({5, 0.7, 1.3, 2.1}).symmetric);
}

}  // namespace
}  // namespace tort::testing
