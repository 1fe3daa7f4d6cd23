// Starting points for the program, chosen in the phase of an input image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/point_choice.hpp"
#include "image/containers.hpp"
#include "image/crop_box.hpp"

namespace tort::fdatool {

using Point = ChosenPoint;

// The phase as the program reads the 8-bit input (analysis/phase_levels.hpp), or the
// voxels of the chosen level (the program's --phase); a count of grey levels the program
// refuses, or a chosen level the image does not hold, is refused with ToolError. The
// result holds 1 in the phase and 0 elsewhere.
// range: the levels from first to second (inclusive) are the phase instead.
Volume<std::uint8_t> PhaseOf(const Volume<std::uint8_t>& image,
                             std::optional<int> level = std::nullopt,
                             std::optional<std::pair<std::int64_t, std::int64_t>> range = {});

// The box the program crops an image to: that of the phase, or of the sample (the
// non-zero levels) for an image of three or four levels without a chosen level.
CropBox ProgramBox(const Volume<std::uint8_t>& image, const Volume<std::uint8_t>& phase,
                   bool levelChosen);

// The phase within the box, as the program chooses points in it: unless anywhere, only
// its parts that touch a face of the volume (OpenFaces).
Volume<std::uint8_t> PhaseToChooseIn(const Volume<std::uint8_t>& phase, const CropBox& box,
                                     bool anywhere);

// The points of analysis/point_choice.hpp over the whole image; a refusal becomes a
// ToolError.
std::vector<Point> GridPoints(const Volume<std::uint8_t>& phase, std::int64_t n,
                              const PhasePlacement& at = {});
std::vector<Point> RandomPoints(const Volume<std::uint8_t>& phase, std::int64_t n,
                                std::uint64_t seed, const PhasePlacement& at = {});

// "x;y;z" lines ended by LF.
void WritePoints(const std::vector<Point>& points, const std::string& fn);

}  // namespace tort::fdatool
