/*
 * Maps a position between 0 and 1 to a colour by linear interpolation between the stops of a
 * table. ParseLut turns the user's word into a Lut, and LutColour fetches that table through
 * Stops, so tables of different lengths share one formula.
 */
#include "tools/fda/lut.hpp"

#include <cmath>
#include <span>

#include "tools/fda/error.hpp"

namespace tort::fdatool {

namespace {

// Nine evenly spaced stops of each perceptual map, from low to high.
constexpr Rgb kViridis[] = {{68, 1, 84},    {71, 45, 123},  {59, 82, 139},
                            {44, 114, 142}, {33, 145, 140}, {40, 174, 128},
                            {94, 201, 98},  {173, 220, 48}, {253, 231, 37}};
constexpr Rgb kMagma[] = {{0, 0, 4},      {28, 16, 68},    {79, 18, 123},
                          {129, 37, 129}, {181, 54, 122},  {229, 89, 100},
                          {251, 135, 97}, {254, 194, 135}, {252, 253, 191}};
constexpr Rgb kGrey[] = {{0, 0, 0}, {255, 255, 255}};

// The spans point into constants of static storage, so they stay valid after the return.
std::span<const Rgb> Stops(Lut lut) {
    switch (lut) {
        case Lut::Grey:
            return kGrey;
        case Lut::Viridis:
            return kViridis;
        case Lut::Magma:
            return kMagma;
    }
    return kGrey;
}

}  // namespace

Lut ParseLut(const std::string& name) {
    if (name == "grey" || name == "gray") return Lut::Grey;
    if (name == "viridis") return Lut::Viridis;
    if (name == "magma") return Lut::Magma;
    throw ToolError("unknown colour table '" + name + "' (expected grey, viridis or magma)");
}

Rgb LutColour(Lut lut, double t) {
    const auto stops = Stops(lut);
    // Written as a negated comparison so that NaN ends here too; converting NaN to an index below
    // would be undefined.
    if (!(t > 0.0)) return stops.front();
    // Besides clamping, this keeps stops[i + 1] inside the table.
    if (t >= 1.0) return stops.back();
    // For viridis at t = 0.3, pos is 2.4: 0.4 of the way from stop 2 (59, 82, 139) to stop 3 (44,
    // 114, 142), which rounds to (53, 95, 140).
    const double pos = t * static_cast<double>(stops.size() - 1);
    const auto i = static_cast<std::size_t>(pos);
    const double f = pos - static_cast<double>(i);
    Rgb c{};
    for (int k = 0; k < 3; ++k) {
        // The bytes are promoted to int before the subtraction, so a channel that falls from one
        // stop to the next gives a negative step and does not wrap.
        const double v = stops[i][k] + (stops[i + 1][k] - stops[i][k]) * f;
        c[k] = static_cast<std::uint8_t>(std::lround(v));
    }
    return c;
}

}  // namespace tort::fdatool
