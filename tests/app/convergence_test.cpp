// A map cut off at the largest number of sweep pairs is told on the console (each map on
// the host's, once for a person's run); the report and the results stay as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // The host's console has no line naming the point: that is the command line's.
    for (const auto& line : r.lines)
        EXPECT_EQ(line.find("STILL CHANGED"), std::string::npos) << line;
}

// A person's command line sweeps until the maps settle unless told how many sweep pairs
// to take; maps cut off by a number asked for are said once for the run, with how far a
// pair's two distances then disagree.
TEST(Convergence, TheCommandLineSettlesByDefaultAndSaysACutOnce) {
    RunFolder f;
    f.WriteInput(Serpentine(6, 30));
    f.WritePoints("5;58;0\n0;0;0\n");
    const std::vector<std::string> base = {"-i", f.File("in.fda"), "-p", f.File("points.txt")};
    struct Case {
        std::vector<std::string> extra;
        const char* said;  // the one warning, or none
    };
    const Case cases[] = {
        {{}, nullptr},
        {{"--sweep-pairs", "10"},
         "WARNING: 2 OF 4 DISTANCE MAPS STILL CHANGED IN THEIR LAST SWEEP PAIR, CUT OFF BY "
         "--sweep-pairs 10: A PAIR'S TWO GEODESIC DISTANCES (ONE FROM EACH POINT'S MAP) DIFFER "
         "BY UP TO 0 %, AND 0 PAIRS ARE JOINED IN ONE OF THEIR TWO MAPS ONLY"},
        {{"--sweep-pairs", "40"}, nullptr},
        {{"--converge"}, nullptr}};
    int k = 0;
    for (const Case& c : cases) {
        std::vector<std::string> args = base;
        args.insert(args.end(), {"-o", f.File("out" + std::to_string(k++))});
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = f.Run({}, args);
        ASSERT_EQ(r.exitCode, 0) << r.console;
        int warnings = 0;
        for (const std::string& line : r.lines)
            warnings += line.find("SWEEP PAIR") != std::string::npos ? 1 : 0;
        EXPECT_EQ(warnings, c.said ? 1 : 0) << r.console;
        if (c.said) {
            EXPECT_NE(r.console.find(c.said), std::string::npos) << r.console;
        }
    }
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
