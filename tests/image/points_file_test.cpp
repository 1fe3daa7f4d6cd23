#include "image/points_file.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tort {
namespace {

using testing::TempDir;

struct Read {
    bool ok;
    std::string console;
    std::int32_t n;
    std::vector<std::int32_t> index;
};

// Reads with the crop offsets (5, 10, 0) and a cropped volume of 20 x 30 x 8.
Read ReadPoints(const std::string& fn) {
    Read r{false, "", -1, {}};
    FDTModel<std::int32_t> Index;
    const std::int32_t minX = 5, minY = 10, minZ = 0, W = 20, H = 30, Z = 8;
    const int sleepTime = 0;
    ::testing::internal::CaptureStdout();
    try {
        r.ok = LoadTXT_Index3D(fn, ";", Index, r.n, minX, minY, minZ, W, H, Z, sleepTime);
    } catch (...) {
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    r.console = ::testing::internal::GetCapturedStdout();
    if (r.ok)
        for (std::int32_t i = 0; i < r.n; ++i) r.index.push_back(Index[i]);
    return r;
}

TEST(PointsFile, AcceptedFiles) {
    TempDir dir;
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
        {"byte-order mark", "\xEF\xBB\xBF" "12;35;7\n", {4707}},
        {"empty file", "", {}},
        {"last corner", "24;39;7", {(30 * 7 + 29) * 20 + 19}},
    };
    for (const auto& c : cases) {
        const auto r = ReadPoints(dir.Write("p.txt", c.text));
        EXPECT_TRUE(r.ok) << c.name << ": " << r.console;
        EXPECT_EQ(r.index, c.index) << c.name;
        EXPECT_EQ(r.console, "") << c.name;
    }
}

TEST(PointsFile, RefusedFilesAndTheirMessages) {
    TempDir dir;
    const auto fn = dir.File("p.txt");
    const std::string three = "ERROR COORDINATES: 3 COORDINATES ARE REQUIRED X;Y;Z\n";
    const std::string unreadable = "ERROR FILE: PROBLEM TO READ FILE '" + fn + "'\n";
    const std::string txt = "ERROR TXT FILE: PROBLEM TO READ '" + fn + "'\n";
    const std::string outside = "ERROR COORDINATES: DO NOT MATCH IMAGE\n";
    const struct {
        const char* name;
        std::string text;
        std::string console;
    } cases[] = {
        {"trailing semicolon", "12;35;7;", three + txt},
        {"two fields", "12;35", three + txt},
        {"empty last line", "12;35;7\n\n", three + txt},
        {"decimal point", "12.0;35;7", unreadable + txt},
        {"empty field", "12;;7", unreadable + txt},
        {"exponent", "1e1;35;7", unreadable + txt},
        {"beyond 32 bits", "2147483648;35;7", unreadable + txt},
        {"sign alone", "-;35;7", unreadable + txt},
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
        EXPECT_EQ(r.console, c.console) << c.name;
    }
}

TEST(PointsFile, MissingFileIsRaisedToTheCaller) {
    TempDir dir;
    EXPECT_THROW(ReadPoints(dir.File("missing.txt")), TextFileError);
    std::int32_t n = 0;
    EXPECT_THROW(GetLinesNumber(dir.File("missing.txt"), n), TextFileError);
}

TEST(PointsFile, LinesAreCountedLikeTheReaderSeesThem) {
    TempDir dir;
    std::int32_t n = -1;
    EXPECT_TRUE(GetLinesNumber(dir.Write("a", "1;2;3\n4;5;6"), n));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(GetLinesNumber(dir.Write("b", "1;2;3\r\n\r\n"), n));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(GetLinesNumber(dir.Write("c", ""), n));
    EXPECT_EQ(n, 0);
}

TEST(XYZfromU, InvertsTheLinearIndex) {
    std::int32_t x = 0, y = 0, z = 0;
    XYZfromU(x, y, z, 20, 30, 8, 4707);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 25);
    EXPECT_EQ(z, 7);
    for (std::int32_t u = 0; u < 7 * 5 * 3; ++u) {
        XYZfromU(x, y, z, 7, 5, 3, u);
        EXPECT_EQ(x, u % 7);
        EXPECT_EQ(y, (u / 7) % 5);
        EXPECT_EQ(z, u / 35);
    }
    XYZfromU(x, y, z, 1000, 1000, 1000, 999999999);
    EXPECT_EQ(x, 999);
    EXPECT_EQ(y, 999);
    EXPECT_EQ(z, 999);
}

}  // namespace
}  // namespace tort
