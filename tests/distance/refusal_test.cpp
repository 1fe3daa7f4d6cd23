// Refused choices and mismatched sizes: the documented refusal, nothing printed, and the
// output map left exactly as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "distance/distance_transform.hpp"
#include "outcome.hpp"
#include "transforms.hpp"
#include "volumes.hpp"

namespace tort::testing {
namespace {

// A map whose size and contents a refusal must not touch.
template <class T>
Volume<T> Sentinel() {
    // 2x3x2 matches none of the volumes the cases use, so a map resized to fit its input shows at
    // once. The 12 values 100 to 111 differ from voxel to voxel, which exposes a fill or a partial
    // write.
    Volume<T> m(2, 3, 2);
    for (std::int64_t u = 0; u < m.size(); ++u)
        m(u) = static_cast<T>(100 + u);
    return m;
}

// buffer is the address taken before the call: a map reallocated and given its old contents back
// would still fail. The sizes are asserted because the contents are worth comparing only if the
// shape is intact.
template <class T>
void ExpectSentinel(const Volume<T>& m, const T* buffer) {
    EXPECT_EQ(m.data(), buffer);
    ASSERT_EQ(m.W, 2);
    ASSERT_EQ(m.H, 3);
    ASSERT_EQ(m.Z, 2);
    for (std::int64_t u = 0; u < m.size(); ++u)
        EXPECT_EQ(m(u), static_cast<T>(100 + u));
}

// call receives both maps and writes through one at most, so real and integer transforms share a
// table and the unused map is checked as well.
struct RefusalCase {
    std::string what;
    std::function<Checked<SweepOutcome>(Volume<double>&, Volume<std::int32_t>&)> call;
    Refusal want;
};

// The subject is the rejected choice exactly as it was passed.
Refusal UnknownWeights(const std::string& choice) {
    return {Refusal::Kind::UnknownWeights, choice};
}

// A size mismatch carries no subject.
const Refusal kSizeMismatch{Refusal::Kind::SizeMismatch, {}};

// The calls are only stored at first and run in the loop at the end, so what they capture has to
// live until then: the volumes by reference, the loop variables by value.
TEST(Refusals, ReturnTheirRefusalPrintNothingAndLeaveDistAlone) {
    const auto domain = FilledVolume(4, 3, 2, 255);
    const auto start = SingleSeed(4, 3, 2, 1, 1, 1);
    const auto other = SingleSeed(4, 3, 3, 1, 1, 1);
    const auto narrower = SingleSeed(3, 3, 2, 1, 1, 1);

    using R = Volume<double>;
    using N = Volume<std::int32_t>;
    std::vector<RefusalCase> cases;
    for (const std::string choice : {"euclidean", "294150", "", "Euclidean "}) {
        // choice is copied into the closure because the loop's string is gone by the time the call
        // runs.
        cases.push_back({"geodesic real " + choice,
                         [&, choice](R& r, N&) { return Geodesic(domain, start, r, 10, choice); },
                         UnknownWeights(choice)});
        cases.push_back({"unobstructed real " + choice,
                         [&, choice](R& r, N&) { return Unobstructed(start, r, 10, choice); },
                         UnknownWeights(choice)});
    }
    // The names must match in full: "12" is "123" cut short, "1234" and "2941500" are known names
    // with a digit added. The first two name real sets, which an integer map does not take.
    for (const std::string choice : {"Euclidean", "EuclideanApprox", "12", "2941500", "1234"}) {
        cases.push_back({"geodesic integer " + choice,
                         [&, choice](R&, N& n) { return Geodesic(domain, start, n, 10, choice); },
                         UnknownWeights(choice)});
    }
    // The seven numeric sets here are accepted with a domain, as the next test shows; without one
    // they count as unknown.
    for (const std::string choice :
         {"111", "122", "345", "357", "5711", "579", "7911", "Euclidean"}) {
        cases.push_back({"unobstructed integer " + choice,
                         [&, choice](R&, N& n) { return Unobstructed(start, n, 10, choice); },
                         UnknownWeights(choice)});
    }
    // The choice is checked before the sizes.
    cases.push_back({"bad choice and bad size",
                     [&](R& r, N&) { return Geodesic(domain, other, r, 10, "Manhattan"); },
                     UnknownWeights("Manhattan")});
    for (const char* choice : {"Euclidean", "EuclideanApprox"}) {
        cases.push_back({std::string("size real ") + choice,
                         [&, choice](R& r, N&) { return Geodesic(domain, other, r, 10, choice); },
                         kSizeMismatch});
    }
    // other differs from the domain in depth alone (3 against 2), narrower in width alone (3
    // against 4), so more than one axis has to be compared.
    cases.push_back({"size real width",
                     [&](R& r, N&) { return Geodesic(domain, narrower, r, 10, "Euclidean"); },
                     kSizeMismatch});
    cases.push_back({"size integer",
                     [&](R&, N& n) { return Geodesic(domain, other, n, 10, "123"); },
                     kSizeMismatch});

    // Steps: valid ones only, and other than the default with the Euclidean lengths only;
    // checked after the weights and before the sizes.
    const auto in = [](const Steps& steps) {
        How how;
        how.steps = steps;
        return how;
    };
    // Each departs from the default in one respect, the neighbourhood or a voxel size, and either
    // is enough to require the Euclidean lengths.
    const Steps longer{5, 1.0, 1.0, 1.0}, deeper{3, 1.0, 1.0, 2.0};
    const Refusal needEuclidean{Refusal::Kind::StepsNeedEuclidean, "294150"};
    cases.push_back({"steps neighbourhood 4",
                     [&](R& r, N&) {
                         return detail::Run(Seeds::Of(start), domain, r, 10, "Euclidean",
                                            in({4, 1.0, 1.0, 1.0}));
                     },
                     {Refusal::Kind::InvalidSteps, "neighbourhood 4"}});
    // Neighbourhood 7 is valid, so the zero size is what gets reported, by field name and value.
    // The {} in place of the domain selects the unobstructed transform.
    cases.push_back(
        {"steps size 0, unobstructed",
         [&](R& r, N&) {
             return detail::Run(Seeds::Of(start), {}, r, 10, "Euclidean", in({7, 1.0, 0.0, 1.0}));
         },
         {Refusal::Kind::InvalidSteps, "sizeY 0"}});
    // other would also be refused for its depth; the subject must speak of sizeX, which proves the
    // steps are looked at first.
    cases.push_back({"invalid steps and bad size",
                     [&](R& r, N&) {
                         return detail::Run(Seeds::Of(other), domain, r, 10, "Euclidean",
                                            in({3, -2.0, 1.0, 1.0}));
                     },
                     {Refusal::Kind::InvalidSteps, "sizeX -2"}});
    for (const Steps& steps : {longer, deeper}) {
        cases.push_back({"integer set in other steps",
                         [&, steps](R&, N& n) {
                             return detail::Run(Seeds::Of(start), domain, n, 10, "294150",
                                                in(steps));
                         },
                         needEuclidean});
        cases.push_back({"unobstructed integer set in other steps",
                         [&, steps](R&, N& n) {
                             return detail::Run(Seeds::Of(start), {}, n, 10, "294150", in(steps));
                         },
                         needEuclidean});
        // A real map this time, and the subject follows the weights passed, so needEuclidean with
        // its "294150" does not fit.
        cases.push_back({"EuclideanApprox in other steps",
                         [&, steps](R& r, N&) {
                             return detail::Run(Seeds::Of(start), domain, r, 10, "EuclideanApprox",
                                                in(steps));
                         },
                         {Refusal::Kind::StepsNeedEuclidean, "EuclideanApprox"}});
    }
    // "345" is known with a domain but not without one, and the longer steps would be refused too:
    // the weights must win.
    cases.push_back(
        {"unknown unobstructed set before the steps",
         [&](R&, N& n) { return detail::Run(Seeds::Of(start), {}, n, 10, "345", in(longer)); },
         UnknownWeights("345")});
    cases.push_back(
        {"other steps before a bad size",
         [&](R&, N& n) { return detail::Run(Seeds::Of(other), domain, n, 10, "123", in(longer)); },
         {Refusal::Kind::StepsNeedEuclidean, "123"}});

    // Fresh maps for each case, so one that a call did alter cannot spoil the cases after it.
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        R real = Sentinel<double>();
        N integer = Sentinel<std::int32_t>();
        const double* realBuffer = real.data();
        const std::int32_t* intBuffer = integer.data();
        ::testing::internal::CaptureStdout();
        const Checked<SweepOutcome> result = c.call(real, integer);
        // The capture ends right after the call, before any assertion can leave the test with
        // stdout still redirected.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        // A failure here ends the whole test, not just this case, since refusal() below has
        // meaning only for a refused result.
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.refusal().kind, c.want.kind);
        EXPECT_EQ(result.refusal().subject, c.want.subject);
        ExpectSentinel(real, realBuffer);
        ExpectSentinel(integer, intBuffer);
    }
}

// One capture spans all the calls, and the checks inside it are EXPECT, which carry on after a
// failure, so the capture is always closed at the end. Both maps start empty and are reused from
// call to call.
TEST(Refusals, EveryAcceptedChoiceRunsSilently) {
    const auto domain = FilledVolume(4, 3, 2, 255);
    const auto start = SingleSeed(4, 3, 2, 1, 1, 1);
    Volume<double> real;
    Volume<std::int32_t> integer;
    ::testing::internal::CaptureStdout();
    for (const char* choice : {"Euclidean", "EuclideanApprox"}) {
        // At least one pair of sweeps must have run; Pairs gives -1 for a refusal, which fails the
        // comparison as well.
        EXPECT_GE(Pairs(Geodesic(domain, start, real, 10, choice)), 1) << choice;
        EXPECT_GE(Pairs(Unobstructed(start, real, 10, choice)), 1) << choice;
    }
    for (const char* choice : {"294150", "123", "111", "122", "345", "357", "5711", "579", "7911"})
        EXPECT_GE(Pairs(Geodesic(domain, start, integer, 10, choice)), 1) << choice;
    // Without a domain the integer choices shrink from nine to these two.
    for (const char* choice : {"294150", "123"})
        EXPECT_GE(Pairs(Unobstructed(start, integer, 10, choice)), 1) << choice;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace tort::testing
