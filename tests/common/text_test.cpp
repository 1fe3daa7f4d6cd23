/*
 * Pins the text conversions: doubles to text, placeholder filling, and memory sizes read and
 * printed. The number tests pass a NumberStyle by hand, while the locale tests set LC_ALL, build a
 * style from the environment and put the variable back before checking. LC_ALL belongs to the
 * whole process, so a test that left it changed could affect those after it.
 */
#include "common/text.hpp"

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>

#include <gtest/gtest.h>

namespace tort {
namespace {

TEST(DoubleText, GeneralFormatWithFifteenDigits) {
    const NumberStyle dot;
    // Exponent form starts once the value needs more than 15 integer digits, so 1e14 is written
    // out and 1e15 is not; on the small side 0.0001 is written out and 1e-5 is not. The choice
    // follows the rounding: 999999999999999.9 rounds up to 1E+15. Exponents have a sign and at
    // least two digits.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2.0, "2"},
        {0.5, "0.5"},
        {1.0 / 3.0, "0.333333333333333"},
        {1e-5, "1E-05"},
        {1e15, "1E+15"},
        {1e14, "100000000000000"},
        {0.0001, "0.0001"},
        {7.0 / 6.0, "1.16666666666667"},
        {3.8284271247461903, "3.82842712474619"},
        {-2.5, "-2.5"},
        {1.5, "1.5"},
        {0.760725774312731, "0.760725774312731"},
        {123456789012345678.0, "1.23456789012346E+17"},
        {999999999999999.9, "1E+15"},
        {2.5e-7, "2.5E-07"},
        {1e100, "1E+100"},
        {0.0, "0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DoubleText(c.value, dot), c.text) << c.value;
}

TEST(DoubleText, UsesTheGivenSeparator) {
    NumberStyle comma;
    comma.decimal = ",";
    EXPECT_EQ(DoubleText(1.5, comma), "1,5");
    EXPECT_EQ(DoubleText(2.5e-7, comma), "2,5E-07");
    // A whole number shows no separator at all.
    EXPECT_EQ(DoubleText(3.0, comma), "3");
}

#ifdef _WIN32
TEST(NumberStyle, ReadsTheSeparatorOfTheEnvironmentLocale) {
    GTEST_SKIP() << "Windows takes the regional setting, not the environment's locale: "
                    "tests/windows/test_windows.py sets a comma there under Wine";
}
#else
TEST(NumberStyle, ReadsTheSeparatorOfTheEnvironmentLocale) {
    // Only meaningful where the machine has a locale with a comma separator.
    const char* candidates[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8"};
    const char* found = nullptr;
    for (const char* name : candidates) {
        try {
            // The constructor throws for a name the machine does not know, so the first one that
            // survives is usable.
            std::locale probe(name);
            found = name;
            break;
        } catch (const std::exception&) {
        }
    }
    if (!found) GTEST_SKIP() << "no locale with a comma separator on this machine";
    // Copied into a string because setenv may invalidate the pointer getenv returned. An empty
    // value is restored as unset.
    const std::string saved = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
    setenv("LC_ALL", found, 1);
    const NumberStyle style = NumberStyle::FromEnvironment();
    if (saved.empty())
        unsetenv("LC_ALL");
    else
        setenv("LC_ALL", saved.c_str(), 1);
    // LC_ALL is already restored here, so the style must carry the comma itself.
    EXPECT_EQ(DoubleText(1.5, style), "1,5");
}

TEST(NumberStyle, FallsBackToPointForAnUnknownLocale) {
    const std::string saved = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
    setenv("LC_ALL", "xx_NOWHERE.nothing", 1);
    const NumberStyle style = NumberStyle::FromEnvironment();
    if (saved.empty())
        unsetenv("LC_ALL");
    else
        setenv("LC_ALL", saved.c_str(), 1);
    EXPECT_EQ(style.decimal, ".");
}
#endif

TEST(Format, FillsPlaceholdersWithIntegersTextsAndDoubles) {
    const NumberStyle dot;
    EXPECT_EQ(Format("Point {0}/{1}", 3, 12), "Point 3/12");
    EXPECT_EQ(Format("ERROR FILE: NOT EXIST {0}", std::string("a b.fda")),
              "ERROR FILE: NOT EXIST a b.fda");
    EXPECT_EQ(
        Format(dot, "{0};{1};{2};{3};{4};{5};{6};{7};{8}", 1, 2, 0, 4, 2, 0, 3.5, 3.0, 3.5 / 3.0),
        "1;2;0;4;2;0;3.5;3;1.16666666666667");
    EXPECT_EQ(Format("{1} before {0}", "b", "a"), "a before b");
    // A name that is not a number, or an index past the arguments, stays in the text as it stands.
    EXPECT_EQ(Format("no {placeholder} {9}", 1), "no {placeholder} {9}");
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would pass a wider type.
    EXPECT_EQ(Format("{0}", -2147483647 - 1), "-2147483648");
}

TEST(MemorySize, ReadsBytesAndUnitsOfBase1024AndNothingElse) {
    // Fractions need a unit and digits on both sides of the point. 1.5T is 3 x 2^39, and
    // 1.0009765625K is 1024 + 1 bytes. The upper limit is 2^63 - 1: 8388607T fits, while 8388608T
    // is 2^23 x 2^40 = 2^63, one too many.
    const struct {
        const char* text;
        std::optional<std::int64_t> bytes;
    } cases[] = {
        {"2048", 2048},
        {"512M", 512LL << 20},
        {"24G", 24LL << 30},
        {"24g", 24LL << 30},
        {"1.5T", 3LL << 39},
        {"0.5k", 512},
        {"1.0009765625K", 1025},
        {"0.001K", 1},  // 1.024 bytes: the fraction of a byte dropped
        {"8388607T", 8388607LL << 40},
        {"9223372036854775807", 9223372036854775807LL},
        {"", std::nullopt},
        {"0", std::nullopt},
        {"0.0001K", std::nullopt},  // under a byte
        {"8388608T", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"1.5", std::nullopt},
        {"-1G", std::nullopt},
        {"+1G", std::nullopt},
        {" 1G", std::nullopt},
        {"1G ", std::nullopt},
        {"1 G", std::nullopt},
        {"1GB", std::nullopt},
        {"1GiB", std::nullopt},
        {"1P", std::nullopt},
        {"G", std::nullopt},
        {".5G", std::nullopt},
        {"1.G", std::nullopt},
        {"1,5G", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseMemorySize(c.text), c.bytes) << '"' << c.text << '"';
}

TEST(MemoryText, NamesTheBinaryUnit) {
    EXPECT_EQ(MemoryText(std::int64_t{12} << 20), "12.0 MiB");
    // 3 x 2^29 is 1.5 x 2^30. The operand is widened before the shift, since 223 << 40 would not
    // fit an int.
    EXPECT_EQ(MemoryText(std::int64_t{3} << 29), "1.5 GiB");
    EXPECT_EQ(MemoryText(std::int64_t{223} << 40), "223.0 TiB");
    EXPECT_EQ(MemoryText(16), "16 bytes");
}

}  // namespace
}  // namespace tort
