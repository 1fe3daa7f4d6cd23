/*
 * Words the steps, voxel size and unit of a run for people and for file cells, and detects a voxel
 * size probably given in the wrong order. The longer texts are built from the shorter ones, so a
 * change to the joined sizes shows in both the readable and the cell form. The order check stands
 * apart and compares only how uneven the extents are.
 */
#include "measure/lengths.hpp"

#include <algorithm>
#include <vector>

#include "common/text.hpp"
#include "measure/measure.hpp"
#include "settings/settings_table.hpp"

namespace tort {

Lengths LengthsOf(const RunSettings& settings) {
    const Steps steps = StepsOf(settings);
    return {StepsName(steps), {steps.sizeX, steps.sizeY, steps.sizeZ}, UnitOf(settings)};
}

std::string StepsName(const Steps& steps) {
    if (steps.IsBall()) return "ball-" + std::to_string(steps.ball);
    const std::string n = std::to_string(steps.neighbourhood);
    return n + "x" + n + "x" + n;
}

std::string UnitSymbol(const std::string& unit) {
    // The escapes are the UTF-8 bytes of the micro sign. VoxelSizeCell skips this function so that
    // its "um" stays ASCII.
    return unit == "um" ? "\xc2\xb5m" : unit;
}

namespace {

std::string Sizes(const Lengths& l, std::string_view times) {
    const auto& s = l.voxelSize;
    return ExactText(s[0]) + std::string(times) + ExactText(s[1]) + std::string(times) +
           ExactText(s[2]);
}

}  // namespace

std::string VoxelSizeText(const Lengths& l) {
    return Sizes(l, " \xc3\x97 ") + (l.unit.empty() ? "" : " " + UnitSymbol(l.unit)) + " (x, y, z)";
}

std::string VoxelSizeCell(const Lengths& l) {
    return Sizes(l, "x") + (l.unit.empty() ? "" : " " + l.unit);
}

std::string LengthsText(const Lengths& l) {
    return l.steps + " steps, voxel size " + VoxelSizeText(l);
}

std::string LengthColumnSuffix(const Lengths& l) {
    return l.unit.empty() ? std::string() : "_" + l.unit;
}

namespace {

// The largest extent over the smallest, over the axes of more than one voxel.
double Unevenness(const std::array<double, 3>& extent, const std::array<std::int64_t, 3>& n) {
    double lo = 0.0, hi = 0.0;
    bool any = false;
    for (int a = 0; a < 3; ++a) {
        if (n[a] <= 1) continue;
        // The first axis that counts sets both bounds; the starting zeros would otherwise win the
        // minimum.
        lo = any ? std::min(lo, extent[a]) : extent[a];
        hi = any ? std::max(hi, extent[a]) : extent[a];
        any = true;
    }
    // Without a counted axis, or with a smallest extent of 0, the answer is 1 (even), which avoids
    // dividing by zero.
    return any && lo > 0.0 ? hi / lo : 1.0;
}

}  // namespace

std::optional<std::array<double, 3>> BetterOrderOfSizes(std::int64_t W, std::int64_t H,
                                                        std::int64_t Z,
                                                        const std::array<double, 3>& size) {
    const std::array<std::int64_t, 3> n{W, H, Z};
    const auto unevenness = [&](const std::array<double, 3>& s) {
        std::array<double, 3> extent{};
        for (int a = 0; a < 3; ++a)
            extent[a] = static_cast<double>(n[a]) * s[a];
        return Unevenness(extent, n);
    };
    // For 100 x 100 x 20 voxels this is 5. Size (5, 1, 1) gives extents 500, 100, 20 and so 25,
    // which is above both limits; order (1, 1, 5) brings it down to 1 and is returned.
    const double voxels = unevenness({1.0, 1.0, 1.0});
    const double given = unevenness(size);
    // Uneven voxels usually make up for an uneven count of them (fewer, deeper planes):
    // only an extent much more uneven than both is suspect.
    if (!(given > 2.0 * voxels && given > 3.0)) return std::nullopt;
    std::array<double, 3> order = size, best = size;
    // next_permutation reaches every order only when it starts from the sorted one.
    std::sort(order.begin(), order.end());
    double fewest = given;
    do {
        // Only the axes of more than one voxel can take another size.
        bool fits = true;
        for (int a = 0; a < 3; ++a)
            if (n[a] <= 1 && order[a] != size[a]) fits = false;
        // The strict comparison keeps the first of equally even orders.
        if (fits && unevenness(order) < fewest) {
            fewest = unevenness(order);
            best = order;
        }
    } while (std::next_permutation(order.begin(), order.end()));
    // A new order must at least halve the unevenness, or the given sizes stand.
    if (best == size || fewest > given / 2.0) return std::nullopt;
    return best;
}

}  // namespace tort
