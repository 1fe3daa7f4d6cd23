/*
 * Turns an image of grey levels into the cropped phase, and the sample mask when there is one,
 * that the measurements work on. The levels are counted once, and all decisions about them are
 * made on the 256 counts, giving two lookup tables from raw level to phase and to mask. The centre
 * of mass, the bounding box and the cuts then read the caller's voxels through these tables, so
 * the image itself is never rewritten. The checks come first, and the first to fail ends the work
 * before anything is cut.
 */
#include "measure/input.hpp"
#include "measure/detail/levels.hpp"
#include "measure/detail/prepare_input.hpp"

#include <array>
#include <limits>

#include "analysis/center_of_mass.hpp"
#include "analysis/crop.hpp"
#include "analysis/input_checks.hpp"
#include "analysis/phase_levels.hpp"
#include "common/text.hpp"
#include "measure/observer.hpp"

namespace tort {

namespace {

// The box's voxels, each level replaced by what it stands for.
Volume<unsigned char> CutOut(VolumeView<const unsigned char> v, const LevelTable& t,
                             const CropBox& b) {
    Volume<unsigned char> cut;
    Resize(cut, b.W, b.H, b.Z);
    unsigned char* out = cut.data();
    // The box's upper bounds are inclusive. Output is written without gaps, so b.W, b.H and b.Z
    // have to agree with those bounds.
    for (std::int64_t z = b.minZ; z <= b.maxZ; ++z)
        for (std::int64_t y = b.minY; y <= b.maxY; ++y) {
            // The start of row y in plane z: with W = 10 and H = 5, row 3 of plane 2 starts at (2
            // * 5 + 3) * 10 = 130.
            const unsigned char* row = v.data + (z * v.H + y) * v.W;
            for (std::int64_t x = b.minX; x <= b.maxX; ++x)
                *out++ = t[row[x]];
        }
    return cut;
}

}  // namespace

Checked<LevelDecision> DecideLevels(const LevelCounts& counts, std::int64_t W, std::int64_t H,
                                    std::int64_t Z, const PhaseChoice& choice,
                                    MeasureObserver* observer, const OwnLevels* own,
                                    bool minIsWhite, std::optional<std::int64_t> mostVoxels) {
    LevelDecision d;
    d.levels = InterpretLevels(counts, choice, own);
    d.levels.minIsWhite = minIsWhite;

    // The grey-level check, on the levels as the choice rewrites them.
    if (counts.total == 0) return Refusal{Refusal::Kind::IntensitiesOutOfRange, {}};
    if (choice.range && d.levels.phase.empty())
        return Refusal{Refusal::Kind::LevelAbsent,
                       Format("{0}..{1}", choice.range->first, choice.range->second)};
    const LevelTable chosen = ChoiceTable(choice);
    std::array<bool, 256> present{};
    for (int l = 0; l < 256; ++l)
        if (counts.voxels[l] != 0) present[chosen[l]] = true;
    // Levels are counted after the choice has merged them: levels 0, 50, 90 and 200 with a chosen
    // range of 40..100 and no outside level become 0 and 255, so k is 2.
    int k = 0;
    for (const bool p : present)
        k += p ? 1 : 0;
    const LevelLayout layout = LayoutOfLevels(k);
    if (layout == LevelLayout::Refused) {
        if (k == 1) return Refusal{Refusal::Kind::OnlyOneIntensity, {}};
        // The text describes the levels found in the image, not the rewritten ones: seven levels
        // from 3 to 240 read "7 LEVELS (3 TO 240)".
        const auto& found = d.levels.found;
        return Refusal{
            Refusal::Kind::MoreThanFourIntensities,
            Format("{0} LEVELS ({1} TO {2})", found.size(), found.front(), found.back())};
    }
    d.hasMask = layout == LevelLayout::PhaseInSample;
    if (MaybeRefusal refused = CheckSize(W, H, Z, mostVoxels)) return *refused;
    // The observer can end the work here by returning false; it is asked after the size check, so
    // it never hears of an image too big to measure.
    if (observer && !observer->LevelsRead(d.levels))
        return Refusal{Refusal::Kind::LevelsDeclined, {}};
    for (int l = 0; l < 256; ++l) {
        d.phase[l] = InPhase(chosen[l], layout) ? 255 : 0;
        d.mask[l] = InSample(chosen[l]) ? 255 : 0;
    }
    return d;
}

Checked<MeasureInput> PrepareInput(VolumeView<const unsigned char> voxels, bool is2D,
                                   const PhaseChoice& choice, MeasureObserver* observer,
                                   const OwnLevels* own, bool minIsWhite,
                                   std::optional<std::int64_t> mostVoxels) {
    constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
    // Beyond 32 bits per dimension the size check below could not even see the size.
    if (voxels.W > kMax32 || voxels.H > kMax32 || voxels.Z > kMax32)
        return Refusal{Refusal::Kind::TooBig, {}};

    Checked<LevelDecision> decided = DecideLevels(CountLevels(voxels), voxels.W, voxels.H, voxels.Z,
                                                  choice, observer, own, minIsWhite, mostVoxels);
    if (!decided) return decided.refusal();
    const LevelDecision& d = *decided;
    MeasureInput input;
    input.is2D = is2D;
    input.levels = d.levels;
    input.W = voxels.W;
    input.H = voxels.H;
    input.Z = voxels.Z;
    input.hasMask = d.hasMask;
    if (observer) {
        observer->StageStarted(MeasureStage::PreProcessing);
        observer->StageStarted(MeasureStage::CentreOfMass);
    }
    // Taken over the whole image, hence in its coordinates until the box is known and the shift
    // below is made.
    input.centre = CentreOfMassWhere(voxels.data, voxels.W, voxels.H, voxels.Z,
                                     [&](unsigned char l) { return d.phase[l] != 0; });
    if (observer) observer->StageStarted(MeasureStage::Cut);
    // With a mask the box encloses the sample, which can reach beyond the phase. Phase and mask
    // are cut with the same box, so one index serves both.
    const LevelTable& reference = input.hasMask ? d.mask : d.phase;
    input.box = BoxWhere(voxels.data, voxels.W, voxels.H, voxels.Z,
                         [&](unsigned char l) { return reference[l] != 0; });
    const CropBox& b = input.box;
    input.phase = CutOut(voxels, d.phase, b);
    if (input.hasMask) input.mask = CutOut(voxels, d.mask, b);
    // A centre at x = 52.5 with minX = 40 becomes 12.5 in the cropped volume.
    input.centre.x -= b.minX;
    input.centre.y -= b.minY;
    input.centre.z -= b.minZ;
    return input;
}

// TooBig also covers the 32-bit guard at the start of PrepareInput, so a refusal from there counts
// as one of size too.
bool IsSizeRefusal(const Refusal& refusal) {
    return refusal.kind == Refusal::Kind::ZeroDimension || refusal.kind == Refusal::Kind::TooBig;
}

}  // namespace tort
