// Reading the outcome of a transform that must not refuse: a refusal fails the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "common/refusal.hpp"
#include "distance/sweep_outcome.hpp"

namespace tort {

inline void PrintTo(const SweepOutcome& o, std::ostream* os) {
    *os << "{pairs " << o.pairs << (o.stillChanging ? ", still changing}" : ", settled}");
}

namespace testing {

inline SweepOutcome Ran(const Checked<SweepOutcome>& result) {
    if (result) return *result;
    ADD_FAILURE() << "refused: kind " << static_cast<int>(result.refusal().kind) << " subject '"
                  << result.refusal().subject << "'";
    return {-1, false};
}

inline std::int32_t Pairs(const Checked<SweepOutcome>& result) {
    return Ran(result).pairs;
}

}  // namespace testing
}  // namespace tort
