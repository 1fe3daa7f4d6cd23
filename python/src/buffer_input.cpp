/*
 * Turns a caller's voxel buffer into the cropped phase and mask of a measurement. One pass counts
 * the grey levels; after it, decisions about levels are made on 256-entry tables, and the later
 * passes look voxels up in them. The order matters: the levels present settle the layout, the
 * layout settles the phase table, and the tables give the centre of mass and the box that
 * CropMapped cuts out.
 */
#include "buffer_input.hpp"

#include <array>
#include <limits>

#include "analysis/center_of_mass.hpp"
#include "analysis/crop.hpp"
#include "analysis/input_checks.hpp"
#include "analysis/phase_levels.hpp"

namespace tort::python {

namespace {

using LevelTable = std::array<unsigned char, 256>;

// The level each grey level becomes under the user's choice, as ApplyPhaseChoice
// rewrites it.
LevelTable ChoiceTable(const PhaseChoice& choice) {
    LevelTable t{};
    for (int l = 0; l < 256; ++l) {
        const auto level = static_cast<unsigned char>(l);
        // With phase 3 and outside 0, level 3 becomes 128, 0 stays 0 and the rest become 255; with
        // phase 3 alone, 3 becomes 255 and the rest 0. Outside is tested first, so it wins if both
        // name one level.
        if (!choice.phase)
            t[l] = level;
        else if (!choice.outside)
            t[l] = level == *choice.phase ? 255 : 0;
        else
            t[l] = level == *choice.outside ? 0 : level == *choice.phase ? 128 : 255;
    }
    return t;
}

Volume<unsigned char> CropMapped(const unsigned char* v, const LevelTable& t, std::int64_t W,
                                 std::int64_t H, const CropBox& b) {
    Volume<unsigned char> cut;
    // Both corners belong to the box, hence the + 1: minX 2 and maxX 5 give a width of 4.
    Resize(cut, b.maxX - b.minX + 1, b.maxY - b.minY + 1, b.maxZ - b.minZ + 1);
    unsigned char* out = cut.data();
    for (std::int64_t z = b.minZ; z <= b.maxZ; ++z)
        for (std::int64_t y = b.minY; y <= b.maxY; ++y) {
            const unsigned char* row = v + (z * H + y) * W;
            for (std::int64_t x = b.minX; x <= b.maxX; ++x)
                *out++ = t[row[x]];
        }
    return cut;
}

}  // namespace

Checked<MeasureInput> InputFromBuffer(const unsigned char* voxels, std::int64_t W, std::int64_t H,
                                      std::int64_t Z, bool is2D, const PhaseChoice& choice) {
    constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
    // Beyond 32 bits per dimension the size check below could not even see the size.
    if (W > kMax32 || H > kMax32 || Z > kMax32) return Refusal{Refusal::Kind::TooBig, {}};

    LevelCounts counts;
    if (voxels != nullptr && W > 0 && H > 0 && Z > 0) {
        const std::int64_t n = W * H * Z;
        for (std::int64_t u = 0; u < n; ++u)
            ++counts.voxels[voxels[u]];
        counts.total = n;
    }
    MeasureInput input;
    input.is2D = is2D;
    input.levels = InterpretLevels(counts, choice);
    input.W = static_cast<std::int32_t>(W);
    input.H = static_cast<std::int32_t>(H);
    input.Z = static_cast<std::int32_t>(Z);

    // The grey-level check of CheckGreyLevels, on the levels as the choice rewrites them.
    if (counts.total == 0) return Refusal{Refusal::Kind::IntensitiesOutOfRange, {}};
    const LevelTable chosen = ChoiceTable(choice);
    // Levels that the choice maps to one value count once: 0, 1, 2 and 3 with phase 3 alone leave
    // k at 2.
    std::array<bool, 256> present{};
    for (int l = 0; l < 256; ++l)
        if (counts.voxels[l] != 0) present[chosen[l]] = true;
    int k = 0;
    for (const bool p : present)
        k += p ? 1 : 0;
    const LevelLayout layout = LayoutOfLevels(k);
    if (layout == LevelLayout::Refused)
        return Refusal{
            k == 1 ? Refusal::Kind::OnlyOneIntensity : Refusal::Kind::MoreThanFourIntensities, {}};
    input.hasMask = layout == LevelLayout::PhaseInSample;

    // CheckSize reads the dimensions only: a container of one voxel carrying them is enough.
    Volume<unsigned char> dimensions;
    dimensions.W = W;
    dimensions.H = H;
    dimensions.Z = Z;
    if (MaybeRefusal refused = CheckSize(dimensions)) return *refused;

    LevelTable phase{}, mask{};
    for (int l = 0; l < 256; ++l) {
        phase[l] = InPhase(chosen[l], layout) ? 255 : 0;
        mask[l] = InSample(chosen[l]) ? 255 : 0;
    }
    // The library's own walks, over the levels as they would be rewritten.
    CentreOfMassWhere(
        voxels, W, H, Z, [&](unsigned char l) { return phase[l] != 0; }, input.cx, input.cy,
        input.cz);
    // With a mask the sample sets the box, otherwise the phase does.
    const LevelTable& reference = input.hasMask ? mask : phase;
    input.box = BoxWhere(voxels, W, H, Z, [&](unsigned char l) { return reference[l] != 0; });
    const CropBox& b = input.box;

    input.phase = CropMapped(voxels, phase, W, H, b);
    if (input.hasMask) input.mask = CropMapped(voxels, mask, W, H, b);
    // The centre was taken in the whole image; from here it counts from the crop's first voxel, so
    // 12 with minX 10 becomes 2.
    input.cx -= b.minX;
    input.cy -= b.minY;
    input.cz -= b.minZ;
    return input;
}

}  // namespace tort::python
