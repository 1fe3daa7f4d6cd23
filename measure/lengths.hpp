// How lengths are measured, as every output says it: the steps of the distances, the size
// of a voxel along x, y and z, and its unit. Tortuosities are ratios of two lengths of the
// same steps: the steps decide them, the unit does not.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "distance/steps.hpp"
#include "settings/settings.hpp"

namespace tort {

struct Lengths {
    std::string steps;                         // their name, "3x3x3"
    std::array<double, 3> voxelSize{1, 1, 1};  // x, y, z
    std::string unit;                          // "um", ...; empty: the voxel size's units
};

// The lengths of a run of these settings (checked by CheckSettings).
Lengths LengthsOf(const RunSettings& settings);

// The name of the steps, "3x3x3" (the neighbourhood they reach), or "ball-8" (the radius of
// their ball).
std::string StepsName(const Steps& steps);

// A unit as a person reads it: "µm" for "um"; the others as they are.
std::string UnitSymbol(const std::string& unit);

// The voxel size for people, "1 × 1 × 3 µm (x, y, z)", or in plain ASCII for a file's
// cell, "1x1x3 um".
std::string VoxelSizeText(const Lengths& lengths);
std::string VoxelSizeCell(const Lengths& lengths);

// "3x3x3 steps, voxel size 1 × 1 × 3 µm (x, y, z)".
std::string LengthsText(const Lengths& lengths);

// The suffix of a length's column in a CSV file: "_um", or "" without a unit.
std::string LengthColumnSuffix(const Lengths& lengths);

// A voxel size that makes the image's extent (voxels times size along x, y and z) much
// more uneven than its voxels are, as a size given in the wrong order would: the order of
// the same sizes that evens the extent out best. Nothing when the sizes look right. Axes
// of a single voxel (z of a 2D image) are left out.
std::optional<std::array<double, 3>> BetterOrderOfSizes(std::int64_t W, std::int64_t H,
                                                        std::int64_t Z,
                                                        const std::array<double, 3>& size);

}  // namespace tort
