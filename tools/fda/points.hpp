// Starting points for the program, chosen in the phase of an input image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/point_choice.hpp"
#include "image/containers.hpp"

namespace tort::fdatool {

using Point = ChosenPoint;

// The phase as the program reads the 8-bit input (analysis/phase_levels.hpp), or the
// voxels of the chosen level (the program's --phase); a count of grey levels the program
// refuses, or a chosen level the image does not hold, is refused with ToolError. The
// result holds 1 in the phase and 0 elsewhere.
Volume<std::uint8_t> PhaseOf(const Volume<std::uint8_t>& image,
                             std::optional<int> level = std::nullopt);

// The points of analysis/point_choice.hpp over the whole image; a refusal becomes a
// ToolError.
std::vector<Point> GridPoints(const Volume<std::uint8_t>& phase, std::int64_t n);
std::vector<Point> RandomPoints(const Volume<std::uint8_t>& phase, std::int64_t n,
                                std::uint64_t seed);

// "x;y;z" lines ended by LF.
void WritePoints(const std::vector<Point>& points, const std::string& fn);

}  // namespace tort::fdatool
