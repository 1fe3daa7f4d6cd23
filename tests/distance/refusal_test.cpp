// Refused choices and mismatched sizes: one console line, the documented result, and
// the output map left exactly as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "distance/distance_transform.hpp"
#include "volumes.hpp"

namespace tort::testing {
namespace {

const char* const kRealMessage =
    "ERROR: Choice {0} does not correspond to any weights (choice = Euclidean, EuclideanApprox)\n";
const char* const kIntGeodesicMessage =
    "ERROR: Choice {0} does not correspond to any weights (choice = 294150, 123, 111, 579, 7911)\n";
const char* const kIntUnobstructedMessage =
    "ERROR: Choice {0} does not correspond to any weights (choice = 294150, 123)\n";
const char* const kSizeMessage = "ERROR: Dimensions of images Start and I are not equal\n";

std::string WithChoice(std::string pattern, const std::string& choice) {
    return pattern.replace(pattern.find("{0}"), 3, choice);
}

// A map whose size and contents a refusal must not touch.
template <class T>
F3DTModel<T> Sentinel() {
    F3DTModel<T> m(2, 3, 2);
    for (std::int64_t u = 0; u < m.size(); ++u)
        m(u) = static_cast<T>(100 + u);
    return m;
}

template <class T>
void ExpectSentinel(const F3DTModel<T>& m, const T* buffer) {
    EXPECT_EQ(m.data(), buffer);
    ASSERT_EQ(m.W, 2);
    ASSERT_EQ(m.H, 3);
    ASSERT_EQ(m.Z, 2);
    for (std::int64_t u = 0; u < m.size(); ++u)
        EXPECT_EQ(m(u), static_cast<T>(100 + u));
}

struct Refusal {
    std::string what;
    std::function<std::int32_t(F3DTModel<double>&, F3DTModel<std::int32_t>&)> call;
    bool realMap;
    std::int32_t result;
    std::string line;
};

TEST(Refusals, PrintTheirLineReturnTheirResultAndLeaveDistAlone) {
    const auto domain = FilledVolume(4, 3, 2, 255);
    const auto start = SingleSeed(4, 3, 2, 1, 1, 1);
    const auto other = SingleSeed(4, 3, 3, 1, 1, 1);
    const auto narrower = SingleSeed(3, 3, 2, 1, 1, 1);

    using R = F3DTModel<double>;
    using N = F3DTModel<std::int32_t>;
    std::vector<Refusal> cases;
    for (const std::string choice : {"euclidean", "294150", "", "Euclidean "}) {
        cases.push_back(
            {"geodesic real " + choice,
             [&, choice](R& r, N&) { return GeodesicDistanceRaster(domain, start, r, 10, choice); },
             true, 0, WithChoice(kRealMessage, choice)});
        cases.push_back({"unobstructed real " + choice,
                         [&, choice](R& r, N&) { return DistanceRaster(start, r, 10, choice); },
                         true, 0, WithChoice(kRealMessage, choice)});
    }
    for (const std::string choice : {"Euclidean", "EuclideanApprox", "12", "2941500", "1234"}) {
        cases.push_back(
            {"geodesic integer " + choice,
             [&, choice](R&, N& n) { return GeodesicDistanceRaster(domain, start, n, 10, choice); },
             false, 0, WithChoice(kIntGeodesicMessage, choice)});
    }
    for (const std::string choice :
         {"111", "122", "345", "357", "5711", "579", "7911", "Euclidean"}) {
        cases.push_back({"unobstructed integer " + choice,
                         [&, choice](R&, N& n) { return DistanceRaster(start, n, 10, choice); },
                         false, 0, WithChoice(kIntUnobstructedMessage, choice)});
    }
    // The choice is checked before the sizes.
    cases.push_back(
        {"bad choice and bad size",
         [&](R& r, N&) { return GeodesicDistanceRaster(domain, other, r, 10, "Manhattan"); }, true,
         0, WithChoice(kRealMessage, "Manhattan")});
    for (const char* choice : {"Euclidean", "EuclideanApprox"}) {
        cases.push_back(
            {std::string("size real ") + choice,
             [&, choice](R& r, N&) { return GeodesicDistanceRaster(domain, other, r, 10, choice); },
             true, -1, kSizeMessage});
    }
    cases.push_back(
        {"size real width",
         [&](R& r, N&) { return GeodesicDistanceRaster(domain, narrower, r, 10, "Euclidean"); },
         true, -1, kSizeMessage});
    cases.push_back({"size integer",
                     [&](R&, N& n) { return GeodesicDistanceRaster(domain, other, n, 10, "123"); },
                     false, 0, kSizeMessage});

    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        R real = Sentinel<double>();
        N integer = Sentinel<std::int32_t>();
        const double* realBuffer = real.data();
        const std::int32_t* intBuffer = integer.data();
        ::testing::internal::CaptureStdout();
        const std::int32_t result = c.call(real, integer);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out, c.line);
        ExpectSentinel(real, realBuffer);
        ExpectSentinel(integer, intBuffer);
    }
}

TEST(Refusals, EveryAcceptedChoiceRunsSilently) {
    const auto domain = FilledVolume(4, 3, 2, 255);
    const auto start = SingleSeed(4, 3, 2, 1, 1, 1);
    F3DTModel<double> real;
    F3DTModel<std::int32_t> integer;
    ::testing::internal::CaptureStdout();
    for (const char* choice : {"Euclidean", "EuclideanApprox"}) {
        EXPECT_GE(GeodesicDistanceRaster(domain, start, real, 10, choice), 1) << choice;
        EXPECT_GE(DistanceRaster(start, real, 10, choice), 1) << choice;
    }
    for (const char* choice : {"294150", "123", "111", "122", "345", "357", "5711", "579", "7911"})
        EXPECT_GE(GeodesicDistanceRaster(domain, start, integer, 10, choice), 1) << choice;
    for (const char* choice : {"294150", "123"})
        EXPECT_GE(DistanceRaster(start, integer, 10, choice), 1) << choice;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace tort::testing
