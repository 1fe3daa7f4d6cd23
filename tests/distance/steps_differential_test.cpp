// The transforms in 5x5x5 and 7x7x7 steps and in voxels of other sizes against the
// literal transcription: maps to the bit and pair counts exactly, by every build of the
// sweep code and any number of threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cases.hpp"
#include "distance/distance_transform.hpp"
#include "outcome.hpp"
#include "reference_transform.hpp"
#include "transforms.hpp"
#include "volumes.hpp"

namespace tort::testing {
namespace {

// Each neighbourhood in cubic voxels of size 1 (whose weight classes merge), in voxels
// three times as deep as wide and in voxels of three sizes (whose classes do not), and
// in cubic voxels of another size.
const Steps kSteps[] = {{3, 1.0, 1.0, 1.0}, {5, 1.0, 1.0, 1.0}, {7, 1.0, 1.0, 1.0},
                        {3, 1.0, 1.0, 3.0}, {5, 1.0, 1.0, 3.0}, {7, 1.0, 1.0, 3.0},
                        {3, 0.7, 1.3, 2.1}, {5, 0.7, 1.3, 2.1}, {7, 0.7, 1.3, 2.1},
                        {5, 0.7, 0.7, 0.7}};

std::string Named(const Steps& s) {
    std::ostringstream text;
    text << s.neighbourhood << "x" << s.neighbourhood << "x" << s.neighbourhood << " voxels "
         << s.sizeX << "," << s.sizeY << "," << s.sizeZ;
    return text.str();
}

// The transcription's map and pair count.
struct Expected {
    Volume<double> map;
    std::int32_t pairs;
};

Expected Transcribed(const Case& c, bool geodesic, std::int32_t maxPairs, const Steps& steps) {
    Expected e{Volume<double>(c.start.GetW(), c.start.GetH(), c.start.GetZ()), 0};
    e.pairs = ReferenceTransform(geodesic ? &c.domain : nullptr, c.start, e.map, maxPairs, steps);
    return e;
}

// Random small cases, and rows of over 64 voxels: more than one word of the masks of
// where the long steps are allowed.
Case SmallOrLongRowCase(std::mt19937& rng, int index) {
    if (index % 4 != 3) return RandomCase(rng, index);
    const int W = std::uniform_int_distribution<int>(65, 130)(rng);
    const int H = std::uniform_int_distribution<int>(1, 4)(rng);
    const int Z = std::uniform_int_distribution<int>(1, 3)(rng);
    return PorousCase(W, H, Z, 0.5 + 0.1 * (index % 5), 1 + index % 3, rng);
}

TEST(StepsDifferential, EveryBuildMatchesTheTranscription) {
    std::mt19937 rng(5050);
    for (int i = 0; i < 48; ++i) {
        const Case c = SmallOrLongRowCase(rng, i);
        for (const Steps& steps : kSteps)
            for (const std::int32_t maxPairs : {1, 2, 50})
                for (const bool geodesic : {true, false}) {
                    const Expected want = Transcribed(c, geodesic, maxPairs, steps);
                    for (const SweepCode code : {SweepCode::Fastest, SweepCode::Baseline,
                                                 SweepCode::Avx2, SweepCode::Avx512}) {
                        SCOPED_TRACE(
                            c.label + " " + Named(steps) + " maxPairs " + std::to_string(maxPairs) +
                            (geodesic ? " geodesic " : " unobstructed ") + SweepCodeName(code));
                        How how;
                        how.code = code;
                        how.steps = steps;
                        Volume<double> got;
                        ASSERT_EQ(Pairs(Measured(geodesic ? &c.domain : nullptr, Seeds::Of(c.start),
                                                 got, maxPairs, how)),
                                  want.pairs);
                        ASSERT_TRUE(SameBits(got, want.map));
                    }
                }
    }
}

// One table: shapes (porous, a sample in a cylindrical mask, rows longer than a mask
// word, a serpentine cut off before it settles, planes thinner than the steps' reach,
// tall planes) by neighbourhood and voxel shape by thread count, more threads than the
// machine has cores among them. Every run matches the transcription, and tells whether
// it was cut off as the run of one thread does.
TEST(StepsDifferential, ThreadsShapesAndNeighbourhoodsMatchTheTranscription) {
    std::mt19937 rng(7373);
    struct Shape {
        Case c;
        std::vector<std::int32_t> maxPairs;
    };
    std::vector<Shape> shapes;
    shapes.push_back({PorousCase(23, 19, 17, 0.6, 2, rng), {2, 100}});
    shapes.push_back({SampleMaskCase(31, 29, 9, rng), {100}});
    shapes.push_back({PorousCase(97, 7, 6, 0.7, 1, rng), {3, 100}});
    shapes.push_back({SerpentineCase(21, 9, 4), {3}});
    shapes.push_back({PorousCase(40, 2, 12, 0.8, 1, rng), {100}});
    shapes.push_back({PorousCase(9, 40, 30, 0.65, 3, rng), {100}});
    shapes.push_back({PorousCase(61, 43, 1, 0.6, 2, rng), {100}});
    for (const Shape& shape : shapes)
        for (const Steps& steps : kSteps)
            for (const std::int32_t maxPairs : shape.maxPairs)
                for (const bool geodesic : {true, false}) {
                    const Case& c = shape.c;
                    const Expected want = Transcribed(c, geodesic, maxPairs, steps);
                    SweepOutcome alone{};
                    for (const int threads : {1, 2, 3, 8}) {
                        SCOPED_TRACE(c.label + " " + Named(steps) + " maxPairs " +
                                     std::to_string(maxPairs) +
                                     (geodesic ? " geodesic " : " unobstructed ") +
                                     std::to_string(threads) + " threads");
                        How how;
                        how.threads = threads;
                        how.steps = steps;
                        Volume<double> got;
                        const SweepOutcome o =
                            Ran(Measured(geodesic ? &c.domain : nullptr, Seeds::Of(c.start), got,
                                         maxPairs, how));
                        ASSERT_EQ(o.pairs, want.pairs);
                        ASSERT_TRUE(SameBits(got, want.map));
                        if (threads == 1) alone = o;
                        ASSERT_EQ(o, alone);
                    }
                }
}

}  // namespace
}  // namespace tort::testing
