// Colour look-up tables for rendering: grey, viridis and magma, each stored as a few
// evenly spaced colours and interpolated linearly between them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tort::fdatool {

using Rgb = std::array<std::uint8_t, 3>;

enum class Lut { Grey, Viridis, Magma };

// "grey", "viridis", "magma"; throws ToolError otherwise.
Lut ParseLut(const std::string& name);

// The colour at t in [0, 1] (clamped; NaN gives the colour at 0).
Rgb LutColour(Lut lut, double t);

}  // namespace tort::fdatool
