// A map cut off at the largest number of sweep pairs is told on the console; the report
// and the results stay as they are.
#include <gtest/gtest.h>

#include <string>

#include "app/run_fixture.hpp"

namespace tort::testing {
namespace {

// A serpentine pore whose legs run along x, joined at alternate ends: each leg that
// runs against a sweep waits for the next one, so 30 legs need more than 10 pairs.
Grid Serpentine(int W, int legs) {
    Grid g(W, 2 * legs - 1, 1);
    for (int leg = 0; leg < legs; ++leg) {
        g.Box(0, W - 1, 2 * leg, 2 * leg, 0, 0, 255);
        if (leg + 1 < legs) g.at(leg % 2 == 0 ? W - 1 : 0, 2 * leg + 1) = 255;
    }
    return g;
}

TEST(Convergence, ACutOffMapIsWarnedAboutAndNothingElseChanges) {
    RunFolder f;
    const Grid phase = Serpentine(6, 30);
    f.WriteInput(phase);
    // From the last leg's end and from the first leg's start.
    f.WritePoints("5;58;0\n0;0;0\n");
    f.WriteParams(f.Standard());
    const RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0) << r.console;
    const std::string warning = "WARNING: DISTANCE MAP NOT CONVERGED AFTER 10 SWEEP PAIRS";
    // Each point's geodesic map is cut off; its straight-line map settles in 2 pairs.
    EXPECT_EQ(CountOf(r.lines, warning), 2) << r.console;
    EXPECT_TRUE(InOrder(r.lines, {"Geodesic Distance Transform (1/2)", warning,
                                  "3D current map of tortuosities (1/2)"}));
    for (const auto& line : f.Report())
        EXPECT_EQ(line.find("WARNING"), std::string::npos) << line;
    // The far end of the serpentine is beyond the front: no geodesic distance.
    const auto rep = f.Report();
    ASSERT_GE(rep.size(), 6u);
    EXPECT_TRUE(rep[3].ends_with(" sec, iterations = 10 (max=10)")) << rep[3];
    EXPECT_TRUE(rep[5].starts_with("5;58;0;0;0;0;0;")) << rep[5];
}

TEST(Convergence, ASettledMapGivesNoWarning) {
    RunFolder f;
    f.WriteInput(Serpentine(6, 3));
    f.WritePoints("5;4;0\n0;0;0\n");
    f.WriteParams(f.Standard());
    const RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.console.find("WARNING"), std::string::npos) << r.console;
}

}  // namespace
}  // namespace tort::testing
