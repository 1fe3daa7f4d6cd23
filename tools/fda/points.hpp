// Starting points for the program, chosen in the phase of an input image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/containers.hpp"

namespace tort::fdatool {

struct Point {
    std::int32_t x = 0, y = 0, z = 0;
    bool operator==(const Point&) const = default;
};

// The phase as the program reads the 8-bit input (analysis/phase_levels.hpp); a count
// of grey levels the program refuses is refused with ToolError. The result holds 1 in
// the phase and 0 elsewhere.
Volume<std::uint8_t> PhaseOf(const Volume<std::uint8_t>& image);

// Grid nodes in the phase for the integer step whose node count is nearest to n
// (ties go to the finer grid). Nodes sit at step/2 + k*step along each axis (along z
// only when the volume has more than one slice). Raster order.
std::vector<Point> GridPoints(const Volume<std::uint8_t>& phase, std::int64_t n);

// n distinct phase voxels drawn uniformly, the same ones for the same seed on every
// platform; raster order. Throws ToolError when the phase holds fewer than n voxels.
std::vector<Point> RandomPoints(const Volume<std::uint8_t>& phase, std::int64_t n,
                                std::uint64_t seed);

// "x;y;z" lines ended by LF.
void WritePoints(const std::vector<Point>& points, const std::string& fn);

}  // namespace tort::fdatool
