// A disk that fills up while the run writes (a file-size limit on the program): every
// raster is written beside its name and renamed, so a write cut short leaves neither a
// partial raster nor its temporary, and the run says which file it could not write.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.hpp"

namespace tort::testing {
namespace {

// 20^3 voxels around a hollow block: a map of doubles is 64 016 bytes, a preview slice
// 3 212 bytes.
Grid Input() {
    Grid g(20, 20, 20, 255);
    g.Box(5, 14, 5, 14, 5, 14, 0);
    return g;
}

struct Limit {
    std::uint64_t bytes;
    bool previewFits;
};

TEST(FullDisk, WritesCutShortLeaveNoPartialRaster) {
    for (const Limit limit : {Limit{8192, true}, Limit{2048, false}}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit.bytes));
        RunFolder f;
        f.WriteInput(Input());
        f.WritePoints("0;0;0\n19;19;19\n");
        f.WriteParams(f.Standard()
                          .Set("distTorPair", "false")
                          .Set("savePerPts", "true")
                          .Set("Tor3DMapS", "true"));

        ChildOptions options;
        options.fileSizeLimit = limit.bytes;
        const RunResult r = RunCapped(f, options);

        std::vector<std::string> expected;
        for (const int k : {1, 2}) {
            expected.push_back("WARNING FILE: CANNOT WRITE '" + f.Dir() + "sample_TorMap_Pt" +
                               std::to_string(k) + ".fda'");
            if (!limit.previewFits)
                expected.push_back("WARNING FILE: CANNOT WRITE '" + f.File("preview.fda") + "'");
        }
        expected.push_back("ERROR FILE: CANNOT WRITE '" + f.File("out.fda") + "'");
        EXPECT_EQ(Complaints(r.lines), expected) << r.console;
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(Temporaries(f.Dir()), std::vector<std::string>{});
        EXPECT_FALSE(std::filesystem::exists(f.File("out.fda")));
        EXPECT_FALSE(std::filesystem::exists(f.Dir() + "sample_TorMap_Pt1.fda"));
        EXPECT_FALSE(std::filesystem::exists(f.Dir() + "sample_TorMap_Pt2.fda"));
        Raster preview;
        EXPECT_EQ(ReadRaster(f.File("preview.fda"), preview), limit.previewFits);
        const auto report = f.Report();
        ASSERT_FALSE(report.empty());
        EXPECT_TRUE(IsCompletedLine(report.back())) << report.back();
    }
}

}  // namespace
}  // namespace tort::testing
