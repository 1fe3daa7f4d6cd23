/*
 * Checks how ProjectOntoPhase moves labelled points onto nonzero voxels of a phase volume. The
 * call rewrites Label in place, so the tests build a phase and a label volume, run it, and compare
 * the whole label volume with the expected one, which also catches stray writes. The small cases
 * fix distance, ties, the distance bound and what happens when labels collide. The last test
 * replays the rule by exhaustive search, using Chamfer for the distances, and compares the two on
 * random volumes.
 */
#include "analysis/projection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <vector>

#include "volumes.hpp"

namespace tort {
namespace {

using testing::Contents;
using testing::Filled;
using testing::MakeVolume;
using I32 = std::vector<std::int32_t>;
using U8 = std::vector<unsigned char>;

// 29-41-50 chamfer distance between two voxels, from the sorted absolute offsets.
std::int64_t Chamfer(std::int64_t dx, std::int64_t dy, std::int64_t dz) {
    std::int64_t o[3] = {std::abs(dx), std::abs(dy), std::abs(dz)};
    std::sort(o, o + 3);
    // With offsets sorted ascending, o[0] steps move along three axes (50), o[1] - o[0] along two
    // (41) and the rest along one (29). Offsets (344, 2, 0) give 342 * 29 + 2 * 41 + 0 = 10000.
    return (o[2] - o[1]) * 29 + (o[1] - o[0]) * 41 + o[0] * 50;
}

TEST(ProjectOntoPhase, PointInThePhaseStays) {
    const auto I = MakeVolume<unsigned char>(3, 1, 1, {0, 255, 0});
    auto Label = MakeVolume<std::int32_t>(3, 1, 1, {0, 1, 0});
    ProjectOntoPhase(I, Label);
    EXPECT_EQ(Contents(Label), (I32{0, 1, 0}));
}

TEST(ProjectOntoPhase, MovesToTheDiagonalNeighbourBeforeTheFaceVoxelTwoStepsAway) {
    auto I = Filled<unsigned char>(5, 5, 1, 0);
    // This voxel comes first in raster order (index 14 against 18), so the expected result can
    // come from distance alone, not from scan order.
    I(0, 2, 4) = 255;  // two face steps: 58
    I(0, 3, 3) = 255;  // one in-plane diagonal step: 41
    auto Label = Filled<std::int32_t>(5, 5, 1, 0);
    Label(0, 2, 2) = 1;
    ProjectOntoPhase(I, Label);
    auto expected = Filled<std::int32_t>(5, 5, 1, 0);
    expected(0, 3, 3) = 1;
    EXPECT_EQ(Contents(Label), Contents(expected));
}

// Among equally near phase voxels the first in raster order wins: smaller z first,
// then smaller y, then smaller x.
TEST(ProjectOntoPhase, TiesGoToTheFirstVoxelInRasterOrder) {
    struct Case {
        const char* name;
        std::vector<std::array<std::int32_t, 3>> phase;  // (x, y, z), all at distance 29
        std::array<std::int32_t, 3> winner;
    };
    const Case cases[] = {
        {"z before y and x", {{2, 2, 3}, {2, 1, 2}, {1, 2, 2}, {2, 2, 1}}, {2, 2, 1}},
        {"y before x", {{3, 2, 2}, {2, 3, 2}, {1, 2, 2}, {2, 1, 2}}, {2, 1, 2}},
        {"x in the row", {{3, 2, 2}, {1, 2, 2}}, {1, 2, 2}},
    };
    for (const Case& c : cases) {
        auto I = Filled<unsigned char>(5, 5, 5, 0);
        for (const auto& p : c.phase)
            I(p[2], p[1], p[0]) = 255;
        auto Label = Filled<std::int32_t>(5, 5, 5, 0);
        Label(2, 2, 2) = 1;
        ProjectOntoPhase(I, Label);
        auto expected = Filled<std::int32_t>(5, 5, 5, 0);
        expected(c.winner[2], c.winner[1], c.winner[0]) = 1;
        EXPECT_EQ(Contents(Label), Contents(expected)) << c.name;
    }
}

// The point may move up to 10000 units, that bound included.
TEST(ProjectOntoPhase, PointsFartherThanTheBoundAreRemoved) {
    struct Case {
        std::int32_t W, H, phaseX, phaseY;
        bool kept;  // distance from (0, 0)
    };
    const Case cases[] = {
        {400, 1, 344, 0, true},   // 344 face steps: 9976
        {400, 1, 345, 0, false},  // 345 face steps: 10005
        {345, 3, 344, 2, true},   // 342 face + 2 diagonal steps: exactly 10000
    };
    for (const Case& c : cases) {
        auto I = Filled<unsigned char>(c.W, c.H, 1, 0);
        I(0, c.phaseY, c.phaseX) = 255;
        auto Label = Filled<std::int32_t>(c.W, c.H, 1, 0);
        Label(0, 0, 0) = 1;
        ProjectOntoPhase(I, Label);
        auto expected = Filled<std::int32_t>(c.W, c.H, 1, 0);
        // Beyond the bound the expected volume stays all zero: the point vanishes instead of
        // remaining at (0, 0).
        if (c.kept) expected(0, c.phaseY, c.phaseX) = 1;
        EXPECT_EQ(Contents(Label), Contents(expected)) << c.phaseX << "," << c.phaseY;
    }
}

TEST(ProjectOntoPhase, WithoutAnyPhaseEveryOutsidePointIsRemoved) {
    const auto I = Filled<unsigned char>(4, 3, 2, 0);
    auto Label = Filled<std::int32_t>(4, 3, 2, 0);
    Label(0, 1, 1) = 1;
    Label(1, 2, 3) = 2;
    ProjectOntoPhase(I, Label);
    EXPECT_EQ(Contents(Label), I32(24, 0));
}

// Labels are handled in ascending order: 1 moves from x = 0 to x = 1, then 2 moves from x = 2 onto
// the same voxel and overwrites it.
TEST(ProjectOntoPhase, LaterPointProjectedOntoTheSameVoxelReplacesTheEarlier) {
    const auto I = MakeVolume<unsigned char>(3, 1, 1, {0, 255, 0});
    auto Label = MakeVolume<std::int32_t>(3, 1, 1, {1, 0, 2});
    ProjectOntoPhase(I, Label);
    EXPECT_EQ(Contents(Label), (I32{0, 2, 0}));
}

// Label 1 moves onto x = 1, the one voxel label 2 had. Label 2 is then nowhere to be found, so
// label 1 keeps the place.
TEST(ProjectOntoPhase, LabelWhoseVoxelWasTakenIsSkipped) {
    const auto I = MakeVolume<unsigned char>(3, 1, 1, {0, 255, 0});
    auto Label = MakeVolume<std::int32_t>(3, 1, 1, {1, 2, 0});
    ProjectOntoPhase(I, Label);
    EXPECT_EQ(Contents(Label), (I32{0, 1, 0}));
}

// Label 2's first voxel is taken by label 1; its next voxel becomes its point.
TEST(ProjectOntoPhase, LabelOnSeveralVoxelsUsesItsFirstRemainingVoxel) {
    const auto I = MakeVolume<unsigned char>(6, 1, 1, {0, 255, 0, 0, 0, 0});
    auto Label = MakeVolume<std::int32_t>(6, 1, 1, {1, 2, 0, 0, 2, 0});
    ProjectOntoPhase(I, Label);
    // Label 2 restarts from x = 4 and travels three face steps back to x = 1, where it overwrites
    // label 1 in turn.
    EXPECT_EQ(Contents(Label), (I32{0, 2, 0, 0, 0, 0}));

    // Only the first voxel of a label moves; the others stay where they are.
    auto Multi = MakeVolume<std::int32_t>(6, 1, 1, {0, 0, 1, 0, 1, 1});
    ProjectOntoPhase(I, Multi);
    EXPECT_EQ(Contents(Multi), (I32{0, 1, 0, 0, 1, 1}));
}

// Labels above the number of labelled voxels are never reached.
TEST(ProjectOntoPhase, LabelsAboveTheLabelledVoxelCountAreLeft) {
    const auto I = MakeVolume<unsigned char>(4, 1, 1, {0, 0, 255, 0});
    // Two labelled voxels mean labels 1 and 2 are tried. Label 1 is absent, which does not stop
    // label 2 from moving, while 7 stays put although it lies next to the phase.
    auto Label = MakeVolume<std::int32_t>(4, 1, 1, {2, 0, 0, 7});
    ProjectOntoPhase(I, Label);
    EXPECT_EQ(Contents(Label), (I32{0, 0, 2, 7}));
}

TEST(ProjectOntoPhase, EmptyLabelVolumeIsLeftAlone) {
    const auto I = MakeVolume<unsigned char>(2, 1, 1, {0, 255});
    auto Label = MakeVolume<std::int32_t>(2, 1, 1, {0, 0});
    ProjectOntoPhase(I, Label);
    EXPECT_EQ(Contents(Label), (I32{0, 0}));
}

// Against a direct reading of the rule, with the chamfer distance from its closed form,
// on random phases and one point per label.
TEST(ProjectOntoPhase, MatchesTheNearestPhaseVoxelRuleOnRandomVolumes) {
    std::mt19937 rng(2024);
    constexpr std::int32_t W = 9, H = 7, Z = 5;
    for (int trial = 0; trial < 12; ++trial) {
        // Trials 0, 3, 6 and 9 use a sparse phase, about 6 of the 315 voxels, which makes longer
        // moves and shared targets likelier.
        std::bernoulli_distribution inPhase(trial % 3 == 0 ? 0.02 : 0.15);
        Volume<unsigned char> I(W, H, Z);
        for (std::int64_t u = 0; u < I.size(); ++u)
            I.Data[u] = inPhase(rng) ? 255 : 0;

        auto Label = Filled<std::int32_t>(W, H, Z, 0);
        std::uniform_int_distribution<std::int64_t> anyVoxel(0, I.size() - 1);
        const std::int32_t P = 6;
        for (std::int32_t k = 1; k <= P; ++k) {
            std::int64_t u = anyVoxel(rng);
            // Redraw until the voxel is free; otherwise a later label could erase an earlier one
            // before the projection starts.
            while (Label.Data[u] != 0)
                u = anyVoxel(rng);
            Label.Data[u] = k;
        }

        // Copied before the call below, because that call overwrites Label.
        std::vector<std::int32_t> expected = Contents(Label);
        // Ascending order matters: expected is updated as the loop goes, so a label sees the moves
        // of the smaller ones.
        for (std::int32_t k = 1; k <= P; ++k) {
            const auto it = std::find(expected.begin(), expected.end(), k);
            // A label is missing here when a smaller one was projected onto its single voxel.
            if (it == expected.end()) continue;
            const std::int64_t s = it - expected.begin();
            if (I.Data[s] != 0) continue;
            // Cleared before the search, so a point that finds no phase voxel disappears.
            expected[s] = 0;
            // Inverts u = (z * H + y) * W + x. For u = 100 this gives x = 1, y = 11 % 7 = 4, z =
            // 1.
            const std::int64_t sx = s % W, sy = s / W % H, sz = s / (W * H);
            std::int64_t best = -1;
            std::int64_t bestDistance = 10000;
            for (std::int64_t u = 0; u < I.size(); ++u) {
                if (I.Data[u] == 0) continue;
                const std::int64_t d = Chamfer(u % W - sx, u / W % H - sy, u / (W * H) - sz);
                // The second condition admits a first candidate lying exactly at 10000. After that
                // a strictly smaller distance is needed, so ties stay with the earlier voxel in
                // raster order. In this volume distances reach at most 340, so the bound itself
                // does not remove points.
                if (d < bestDistance || (d == bestDistance && best < 0)) {
                    bestDistance = d;
                    best = u;
                }
            }
            if (best >= 0) expected[best] = k;
        }

        ProjectOntoPhase(I, Label);
        EXPECT_EQ(Contents(Label), expected) << "trial " << trial;
    }
}

}  // namespace
}  // namespace tort
