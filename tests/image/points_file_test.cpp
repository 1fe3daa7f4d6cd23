/*
 * Tests the reading of point files, one point per line with three integer fields. ReadPointIndices
 * shifts each point by the crop offsets and turns it into a linear index into the cropped volume;
 * ReadPointCoordinates keeps the numbers as written. Bad contents come back as a refusal, whereas
 * a file that is missing raises TextFileError.
 */
#include "image/points_file.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tort {
namespace {

using testing::TempDir;

// What one read gave: index is filled when ok is true, refusal when it is false.
struct Read {
    bool ok;
    std::string console;
    std::vector<std::int32_t> index;
    MaybeRefusal refusal;
};

// Reads with the crop offsets (5, 10, 0) and a cropped volume of 20 x 30 x 8.
Read ReadPoints(const std::string& fn) {
    Read r{false, "", {}, std::nullopt};
    CropBox box;
    box.minX = 5, box.minY = 10, box.minZ = 0;
    box.W = 20, box.H = 30, box.Z = 8;
    ::testing::internal::CaptureStdout();
    // The capture must be ended on the way out too. GoogleTest allows one capture of standard
    // output at a time, so a throw that left it open would break the next CaptureStdout.
    try {
        const auto read = ReadPointIndices(fn, ";", box);
        r.ok = read.ok();
        if (r.ok)
            r.index = *read;
        else
            r.refusal = read.refusal();
    } catch (...) {
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    r.console = ::testing::internal::GetCapturedStdout();
    return r;
}

TEST(PointsFile, AcceptedFiles) {
    TempDir dir;
    // The index is (z * H + y) * W + x after the shift: 12;35;7 becomes (7, 25, 7) and (7 * 30 +
    // 25) * 20 + 7 = 4707. The last corner gives 4799, the final element of 20 x 30 x 8. The
    // literal after the byte-order mark is split because the digits 12 would otherwise be read as
    // part of the hex escape.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::int32_t> index;
    } cases[] = {
        {"one point", "12;35;7", {4707}},
        {"blanks around fields", " 12 ; 35 ; 7 ", {4707}},
        {"tabs and signs", "\t+12;35;\t7\t\n", {4707}},
        {"LF", "12;35;7\n5;10;0\n", {4707, 0}},
        {"CR only", "12;35;7\r5;10;0", {4707, 0}},
        {"CR LF", "12;35;7\r\n5;10;0\r\n", {4707, 0}},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "12;35;7\n",
         {4707}},
        {"empty file", "", {}},
        {"last corner", "24;39;7", {(30 * 7 + 29) * 20 + 19}},
    };
    for (const auto& c : cases) {
        const auto r = ReadPoints(dir.Write("p.txt", c.text));
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.index, c.index) << c.name;
        EXPECT_EQ(r.console, "") << c.name;
    }
}

TEST(PointsFile, RefusedFilesAndTheirRefusals) {
    TempDir dir;
    // One name serves all cases, since the unreadable refusal carries the path and is built before
    // the loop; each case rewrites the file.
    const auto fn = dir.File("p.txt");
    const Refusal three{Refusal::Kind::PointsNotThreeFields, ""};
    const Refusal unreadable{Refusal::Kind::PointsFileUnreadable, fn};
    const Refusal outside{Refusal::Kind::PointsOutsideImage, ""};
    // The field count, the number format and the position have separate refusals. A trailing
    // semicolon opens a fourth field, and one line end may close the file but a second leaves an
    // empty line. On position, y = 40 shifts to 30, which equals H and is the first row outside,
    // and x = 4 shifts to -1. Subtracting 5 from the most negative number would overflow 32 bits,
    // yet it must still count as outside.
    const struct {
        const char* name;
        std::string text;
        Refusal refusal;
    } cases[] = {
        {"trailing semicolon", "12;35;7;", three},
        {"two fields", "12;35", three},
        {"empty last line", "12;35;7\n\n", three},
        {"decimal point", "12.0;35;7", unreadable},
        {"empty field", "12;;7", unreadable},
        {"exponent", "1e1;35;7", unreadable},
        {"beyond 32 bits", "2147483648;35;7", unreadable},
        {"sign alone", "-;35;7", unreadable},
        {"y equal to H after shift", "12;40;7", outside},
        {"x below the crop", "4;10;0", outside},
        {"x equal to W after shift", "25;10;0", outside},
        {"z beyond", "12;35;8", outside},
        {"most negative", "-2147483648;35;7", outside},
        {"largest", "2147483647;35;7", outside},
    };
    for (const auto& c : cases) {
        dir.Write("p.txt", c.text);
        const auto r = ReadPoints(fn);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.refusal, c.refusal) << c.name;
        EXPECT_EQ(r.console, "") << c.name;
    }
}

TEST(PointsFile, CoordinatesInFileOrder) {
    TempDir dir;
    // No crop box is involved, so negative coordinates pass. H is the number of points, and the
    // three values of a point lie side by side.
    const auto coord = ReadPointCoordinates(dir.Write("p.txt", "1;2;3\n-4;5;-6\n"), ";");
    ASSERT_TRUE(coord.ok());
    ASSERT_EQ(coord->H, 2);
    EXPECT_EQ((std::vector<std::int32_t>(coord->data(), coord->data() + 6)),
              (std::vector<std::int32_t>{1, 2, 3, -4, 5, -6}));
}

TEST(PointsFile, MissingFileIsRaisedToTheCaller) {
    TempDir dir;
    // ReadPoints passes the exception on after closing its capture.
    EXPECT_THROW(ReadPoints(dir.File("missing.txt")), TextFileError);
    std::int32_t n = 0;
    EXPECT_THROW(CountLines(dir.File("missing.txt"), n), TextFileError);
}

// A last line without a line end counts, CR LF counts as one line end, and a blank line is counted
// as well, so the second file has 2 lines.
TEST(PointsFile, LinesAreCountedLikeTheReaderSeesThem) {
    TempDir dir;
    std::int32_t n = -1;
    EXPECT_TRUE(CountLines(dir.Write("a", "1;2;3\n4;5;6"), n));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(CountLines(dir.Write("b", "1;2;3\r\n\r\n"), n));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(CountLines(dir.Write("c", ""), n));
    EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace tort
