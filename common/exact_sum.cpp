#include "common/exact_sum.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tort {

void ExactSum::AddSpecial(double v) {
    if (std::isnan(v))
        ++special_.nan;
    else if (v > 0)
        ++special_.positive;
    else
        ++special_.negative;
}

void ExactSum::AddSpecials(const Special& s) {
    special_.positive += s.positive;
    special_.negative += s.negative;
    special_.nan += s.nan;
}

void ExactSum::Carry() {
    std::int64_t carry = 0;
    for (std::size_t i = 0; i + 1 < limbs_.size(); ++i) {
        const std::int64_t v = limbs_[i] + carry;
        const std::int64_t low = v & 0xffffffff;  // v mod 2^32, in [0, 2^32)
        limbs_[i] = low;
        carry = (v - low) / (std::int64_t{1} << 32);  // exact: v - low is a multiple
    }
    limbs_.back() += carry;
    added_ = 0;
}

void ExactSum::Add(const ExactSum& other) {
    const std::array<std::int64_t, kLimbs> theirs = other.CarriedLimbs();
    Carry();
    for (std::size_t i = 0; i < limbs_.size(); ++i)
        limbs_[i] += theirs[i];
    Carry();
    AddSpecials(other.special_);
}

std::array<std::int64_t, ExactSum::kLimbs> ExactSum::CarriedLimbs() const {
    ExactSum c = *this;
    c.Carry();
    return c.limbs_;
}

ExactSum ExactSum::FromLimbs(const std::int64_t* limbs, int first, int count) {
    ExactSum s;
    for (int i = 0; i < count; ++i)
        s.limbs_[static_cast<std::size_t>(first + i)] = limbs[i];
    s.Carry();
    return s;
}

double ExactSum::Rounded() const {
    if (special_.nan > 0 || (special_.positive > 0 && special_.negative > 0))
        return std::numeric_limits<double>::quiet_NaN();
    if (special_.positive > 0) return std::numeric_limits<double>::infinity();
    if (special_.negative > 0) return -std::numeric_limits<double>::infinity();
    std::array<std::int64_t, kLimbs> n = CarriedLimbs();
    // The magnitude, as limbs of 32 bits each in [0, 2^32), and the sign.
    const bool negative = n.back() < 0;
    if (negative) {
        // -n: the complement of every limb of 32 bits, plus one.
        std::int64_t carry = 1;
        for (std::size_t i = 0; i + 1 < n.size(); ++i) {
            const std::int64_t v = (0xffffffff - n[i]) + carry;
            n[i] = v & 0xffffffff;
            carry = v >> 32;
        }
        n.back() = -n.back() - 1 + carry;
    }
    int top = kLimbs - 1;
    while (top >= 0 && n[static_cast<std::size_t>(top)] == 0)
        --top;
    if (top < 0) return 0.0;
    // The highest 64 bits from the highest limbs (those below the lowest limb are zero),
    // and whether any bit lies below them.
    const auto limb = [&](int i) {
        return i >= 0 ? static_cast<std::uint64_t>(n[static_cast<std::size_t>(i)]) : 0;
    };
    const int lead = std::countl_zero(static_cast<std::uint32_t>(limb(top)));
    const std::uint64_t next = limb(top - 2) << lead;
    const std::uint64_t x = (((limb(top) << 32) | limb(top - 1)) << lead) | (next >> 32);
    bool below = (next & 0xffffffffU) != 0;
    for (int i = top - 3; i >= 0 && !below; --i)
        below = n[static_cast<std::size_t>(i)] != 0;
    // Keep 53 bits of x, rounded to the nearest, ties to even; x's lowest bit stands for
    // the unit 2^(32 (top - 1) - lead).
    std::uint64_t kept = x >> 11;
    int exponent = 32 * (top - 1) - lead + 11 - 1074;
    const std::uint64_t rest = x & 0x7ff;
    if (rest > 0x400 || (rest == 0x400 && (below || (kept & 1) != 0))) {
        ++kept;
        if (kept == (std::uint64_t{1} << 53)) {
            kept >>= 1;
            ++exponent;
        }
    }
    // A sum below 2^53 units is all in x, unrounded: ldexp is exact, a subnormal included,
    // or overflows to infinity.
    const double magnitude = std::ldexp(static_cast<double>(kept), exponent);
    return negative ? -magnitude : magnitude;
}

}  // namespace tort
