// The exact sum of doubles, rounded once: every finite double is a whole multiple of
// 2^-1074, so a sum of them is a whole number of those units, held here in limbs of 32
// bits with room for the carries. Adding is exact and so does not depend on the order of
// the terms: any split of them among threads or processes, summed in any order and the
// parts added (as integers), gives the same bits. Rounded to the nearest double (ties to
// even) only when read.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace tort {

class ExactSum {
  public:
    // The limbs: the lowest holds the units 2^-1074 to 2^-1043; the highest limb of a
    // finite double's bits is below kLimbs - 2, leaving two for the carries of sums.
    static constexpr int kLimbs = 68;

    void Add(double v) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        const auto field = static_cast<int>((bits >> 52) & 0x7ff);
        std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
        if (field == 0x7ff) {
            AddSpecial(v);
            return;
        }
        if (m == 0 && field == 0) return;  // a zero of either sign
        // v = m 2^(field - 1075) for a normal number, m 2^-1074 for a subnormal one.
        int lowest = 0;
        if (field != 0) {
            m |= std::uint64_t{1} << 52;
            lowest = field - 1;
        }
        // m 2^s in three limbs, from the halves of m (each shifted part fits 64 bits).
        const int s = lowest % 32;
        const std::uint64_t low = (m & 0xffffffffU) << s, high = (m >> 32) << s;
        const std::int64_t sign = (bits >> 63) != 0 ? -1 : 1;
        std::int64_t* at = limbs_.data() + lowest / 32;
        at[0] += sign * static_cast<std::int64_t>(low & 0xffffffffU);
        at[1] += sign * static_cast<std::int64_t>((low >> 32) + (high & 0xffffffffU));
        at[2] += sign * static_cast<std::int64_t>(high >> 32);
        // Each limb took less than 2^33: 2^29 additions leave room in 63 bits.
        if (++added_ == kAddsBeforeCarry) Carry();
    }

    void Add(const ExactSum& other);

    // The sum rounded to the nearest double, ties to even; an infinity past the largest
    // double; NaN when a term was NaN or infinities of both signs were added.
    double Rounded() const;

    // The limbs with every carry moved up: each limb but the highest in [0, 2^32), the
    // highest signed. Two sums' carried limbs added limb by limb (integers: in any order)
    // are their sum's limbs, less than 2^31 of them at a time.
    std::array<std::int64_t, kLimbs> CarriedLimbs() const;
    static ExactSum FromLimbs(const std::int64_t* limbs, int first, int count);

    // Infinities and NaN, kept apart: counts of +inf and -inf, and whether a NaN came.
    struct Special {
        std::int64_t positive = 0, negative = 0, nan = 0;
    };
    const Special& Specials() const { return special_; }
    void AddSpecials(const Special& s);

  private:
    static constexpr std::int64_t kAddsBeforeCarry = std::int64_t{1} << 29;
    void AddSpecial(double v);
    void Carry();

    std::array<std::int64_t, kLimbs> limbs_{};
    std::int64_t added_ = 0;
    Special special_;
};

}  // namespace tort
