/*
 * Checks on real temporary files that the report writer replaces old content, has each line on
 * disk while still open, and stays closed after a refused path.
 */
#include "common/report_file.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tort {
namespace {

TEST(ReportFile, WritesUtf8LinesWithCrLfAndEmptiesAnOldFile) {
    testing::TempDir dir;
    const auto path = dir.Write("report.txt", "old content that must go");
    {
        ReportFile report;
        ASSERT_TRUE(report.Open(path));
        // The literal is split because "c" is a hex digit: joined up, \xA9c would be read as one
        // escape.
        report.Line(
            "File name: \xC3\xA9"
            "chantillon");
        report.Line("Point 1/2");
        // Each line is on disk as soon as it is written.
        EXPECT_EQ(testing::ReadBytes(path),
                  "File name: \xC3\xA9"
                  "chantillon\r\nPoint 1/2\r\n");
    }
    // Closing must neither add nor lose a byte.
    EXPECT_EQ(testing::ReadBytes(path),
              "File name: \xC3\xA9"
              "chantillon\r\nPoint 1/2\r\n");
}

TEST(ReportFile, RefusesAnEmptyPathAndAMissingFolder) {
    testing::TempDir dir;
    ReportFile report;
    EXPECT_FALSE(report.Open(""));
    EXPECT_FALSE(report.Open(dir.File("no/such/folder/report.txt")));
    EXPECT_FALSE(report.IsOpen());
    report.Line("ignored");  // harmless when closed
}

}  // namespace
}  // namespace tort
