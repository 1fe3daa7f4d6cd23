#include "measure/detail/input_stage.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "analysis/center_of_mass.hpp"
#include "analysis/crop.hpp"
#include "analysis/input_checks.hpp"
#include "analysis/phase_levels.hpp"
#include "common/text.hpp"
#include "measure/detail/levels.hpp"
#include "measure/notices.hpp"

namespace tort {

namespace {

Refusal ElsewhereRefused() {
    return Refusal{Refusal::Kind::FileUnreadable, {}};
}

// The integer sums behind CentreOfMassWhere, over a share of rows whose first is row y0:
// voxels, then the sums of x, y and z.
template <class InPhase>
std::vector<std::int64_t> CentreSums(VolumeView<const unsigned char> v, std::int64_t y0,
                                     InPhase&& inPhase) {
    std::vector<std::int64_t> s(4, 0);
    for (std::int64_t z = 0; z < v.Z; ++z)
        for (std::int64_t y = 0; y < v.H; ++y) {
            const unsigned char* row = v.data + (z * v.H + y) * v.W;
            std::int64_t in = 0, sumX = 0;
            for (std::int64_t x = 0; x < v.W; ++x)
                if (inPhase(row[x])) ++in, sumX += x;
            s[0] += in;
            s[1] += sumX;
            s[2] += in * (y0 + y);
            s[3] += in * z;
        }
    return s;
}

}  // namespace

Checked<LevelDecision> DecideLevels(const LevelCounts& counts, std::int64_t W, std::int64_t H,
                                    std::int64_t Z, const PhaseChoice& choice, const OwnLevels* own,
                                    bool minIsWhite, std::optional<std::int64_t> mostVoxels) {
    LevelDecision d;
    if (counts.total == 0) return Refusal{Refusal::Kind::IntensitiesOutOfRange, {}};
    // A level the image does not hold (an 8-bit image none beyond 255), and choices that
    // would measure something else than asked: refused naming the levels held.
    if (MaybeRefusal refused = RefusedChoice(counts, choice, own)) return *refused;
    d.levels = InterpretLevels(counts, choice, own);
    d.levels.minIsWhite = minIsWhite;

    // The grey-level check, on the levels as the choice rewrites them.
    if (choice.range && d.levels.phase.empty())
        return Refusal{Refusal::Kind::LevelAbsent,
                       Format("{0}..{1}/{2}", choice.range->first, choice.range->second,
                              HeldLevelsText(d.levels.found))};
    const LevelTable chosen = ChoiceTable(choice);
    std::array<bool, 256> present{};
    for (int l = 0; l < 256; ++l)
        if (counts.voxels[l] != 0) present[chosen[l]] = true;
    int k = 0;
    for (const bool p : present)
        k += p ? 1 : 0;
    const LevelLayout layout = LayoutOfLevels(k);
    if (layout == LevelLayout::Refused) {
        if (k == 1) return Refusal{Refusal::Kind::OnlyOneIntensity, {}};
        const auto& found = d.levels.found;
        return Refusal{
            Refusal::Kind::MoreThanFourIntensities,
            Format("{0} LEVELS ({1} TO {2})", found.size(), found.front(), found.back())};
    }
    d.hasMask = layout == LevelLayout::PhaseInSample;
    // The mask announced is the mask measured.
    d.levels.sampleMask = d.hasMask;
    if (MaybeRefusal refused = CheckSize(W, H, Z, mostVoxels)) return *refused;
    for (int l = 0; l < 256; ++l) {
        d.phase[l] = InPhase(chosen[l], layout) ? 255 : 0;
        d.mask[l] = InSample(chosen[l]) ? 255 : 0;
    }
    return d;
}

Volume<unsigned char> CutOut(VolumeView<const unsigned char> v, const LevelTable& t,
                             std::int64_t minX, std::int64_t maxX, std::int64_t firstRow,
                             std::int64_t rows) {
    Volume<unsigned char> out;
    Resize(out, maxX - minX + 1, rows, v.Z);
    unsigned char* o = out.data();
    for (std::int64_t z = 0; z < v.Z; ++z)
        for (std::int64_t y = firstRow; y < firstRow + rows; ++y) {
            const unsigned char* row = v.data + (z * v.H + y) * v.W;
            for (std::int64_t x = minX; x <= maxX; ++x)
                *o++ = t[row[x]];
        }
    return out;
}

namespace {

// The levels of every share of the rows summed over the slabs.
LevelCounts AllLevelCounts(const LevelCounts& mine, Comm& comm) {
    std::vector<std::int64_t> sums(mine.voxels.begin(), mine.voxels.end());
    comm.AllSum(sums);
    LevelCounts counts;
    std::copy(sums.begin(), sums.end(), counts.voxels.begin());
    for (const std::int64_t c : sums)
        counts.total += c;
    return counts;
}

// The centre of mass of the phase (table: what each level stands for in it) and the crop
// box of what reference keeps, from every slab's share of the rows (its first row y0, its
// levels' counts mine): integer sums and extremes over the slabs, then the centre moved
// into cropped coordinates.
void CentreAndBox(VolumeView<const unsigned char> share, std::int64_t y0, const LevelCounts& mine,
                  const LevelTable& phase, const LevelTable& reference, std::int64_t W,
                  std::int64_t H, std::int64_t Z, Comm& comm, MeasureInput& input) {
    std::vector<std::int64_t> sums =
        CentreSums(share, y0, [&](unsigned char l) { return phase[l] != 0; });
    comm.AllSum(sums);
    const CropBox box =
        BoxWhere(share.data, W, share.H, Z, [&](unsigned char l) { return reference[l] != 0; });
    // A share without a kept voxel reports its whole self: it counts only if it kept one.
    bool kept = false;
    for (int l = 0; l < 256; ++l)
        kept = kept || (reference[l] != 0 && mine.voxels[l] != 0);
    constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min() / 2;
    std::vector<std::int64_t> extremes{
        kept ? -box.minX : kNone,     kept ? box.maxX : kNone,  kept ? -(box.minY + y0) : kNone,
        kept ? box.maxY + y0 : kNone, kept ? -box.minZ : kNone, kept ? box.maxZ : kNone};
    comm.AllMax(extremes);
    // Whole numbers far below 2^53: the double of the integer sum is CentreOfMassWhere's.
    if (sums[0] > 0)
        input.centre = {static_cast<double>(sums[1]) / static_cast<double>(sums[0]),
                        static_cast<double>(sums[2]) / static_cast<double>(sums[0]),
                        static_cast<double>(sums[3]) / static_cast<double>(sums[0])};
    CropBox& b = input.box;
    if (extremes[1] == kNone) {
        b.minX = 0, b.maxX = W - 1, b.minY = 0, b.maxY = H - 1, b.minZ = 0, b.maxZ = Z - 1;
    } else {
        b.minX = -extremes[0], b.maxX = extremes[1], b.minY = -extremes[2], b.maxY = extremes[3];
        b.minZ = -extremes[4], b.maxZ = extremes[5];
    }
    b.W = b.maxX - b.minX + 1;
    b.H = b.maxY - b.minY + 1;
    b.Z = b.maxZ - b.minZ + 1;
    b.voxels = b.W * b.H * b.Z;
    input.centre.x -= static_cast<double>(b.minX);
    input.centre.y -= static_cast<double>(b.minY);
    input.centre.z -= static_cast<double>(b.minZ);
}

// This slab's rows of the cropped volume with the halos its steps reach, read and cut
// out; a refusal when the slabs would own fewer rows than the steps reach, or a box
// cannot be read.
MaybeRefusal CutSlab(VolumeReader& reader, Comm& comm, const LevelDecision& d,
                     std::int64_t haloRows, MeasureInput& input) {
    const int k = comm.Rank(), n = comm.Size();
    const CropBox& b = input.box;
    input.firstRow = FirstRowOf(k, n, b.H);
    input.rows = FirstRowOf(k + 1, n, b.H) - input.firstRow;
    if (n > 1 && b.H / n < std::max<std::int64_t>(haloRows, 1))
        return Refusal{Refusal::Kind::SettingRefused,
                       Format("ERROR SLABS: {0} PROCESSES SPLIT {1} ROWS OF THE CROPPED VOLUME: "
                              "EACH NEEDS AT LEAST {2}; START FEWER PROCESSES",
                              n, b.H, std::max<std::int64_t>(haloRows, 1))};
    input.halo = {k > 0 ? haloRows : 0, k + 1 < n ? haloRows : 0};
    // One slab reads every row of its planes: an image in memory is then read where it
    // lies, whatever the crop.
    const RowBox rows = n == 1 ? RowBox{0, reader.H(), b.minZ, b.maxZ + 1}
                               : RowBox{b.minY + input.firstRow - input.halo.haloBefore,
                                        b.minY + input.firstRow + input.rows + input.halo.haloAfter,
                                        b.minZ, b.maxZ + 1};
    const std::int64_t firstLoaded = n == 1 ? b.minY : 0;
    const std::int64_t localRows = input.halo.haloBefore + input.rows + input.halo.haloAfter;
    Checked<ImageRows> loaded = reader.Load(rows);
    if (AllAny(comm, !loaded)) return loaded ? ElsewhereRefused() : loaded.refusal();
    input.phase = CutOut(loaded->voxels, d.phase, b.minX, b.maxX, firstLoaded, localRows);
    if (input.hasMask)
        input.mask = CutOut(loaded->voxels, d.mask, b.minX, b.maxX, firstLoaded, localRows);
    return std::nullopt;
}

}  // namespace

Checked<MeasureInput> PrepareInput(VolumeReader& reader, Comm& comm, const PhaseChoice& choice,
                                   MeasureObserver& observer, std::int64_t haloRows,
                                   std::optional<std::int64_t> mostVoxels) {
    const int k = comm.Rank(), n = comm.Size();
    const std::int64_t W = reader.W(), H = reader.H(), Z = reader.Z();
    constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
    // Beyond 32 bits per dimension the size check could not even see the size.
    if (W > kMax32 || H > kMax32 || Z > kMax32) return Refusal{Refusal::Kind::TooBig, {}};
    if (n > 1 && H < n)
        return Refusal{Refusal::Kind::SettingRefused,
                       Format("ERROR SLABS: {0} PROCESSES SPLIT AN IMAGE OF {1} ROWS: START "
                              "FEWER PROCESSES",
                              n, H)};
    const RowBox share{FirstRowOf(k, n, H), FirstRowOf(k + 1, n, H), 0, Z};
    if (const MaybeRefusal unprepared = reader.Prepare(share, comm)) return *unprepared;

    // The levels, the centre and the box, from an even share of the rows.
    Checked<ImageRows> part = reader.Load(share);
    // A slab that failed stops them all.
    if (AllAny(comm, !part)) return part ? ElsewhereRefused() : part.refusal();
    const LevelCounts mine = CountLevels(part->voxels);
    // An image read by its own levels carries the choice in them, as the whole image's
    // reading does.
    const OwnLevels* own = part->ownLevels ? &*part->ownLevels : nullptr;
    const Checked<LevelDecision> decided =
        DecideLevels(AllLevelCounts(mine, comm), W, H, Z, own ? PhaseChoice{} : choice, own,
                     part->minIsWhite, mostVoxels);
    if (!decided) return decided.refusal();
    // The reporting process's observer may decline the levels for every slab.
    if (!AllHearFirst(comm, observer.LevelsRead(decided->levels, LevelNotices(decided->levels))))
        return Refusal{Refusal::Kind::LevelsDeclined, {}};
    const LevelDecision& d = *decided;
    MeasureInput input;
    input.is2D = part->is2D;
    input.levels = d.levels;
    input.levels.minIsWhite = part->minIsWhite;
    input.W = W;
    input.H = H;
    input.Z = Z;
    input.hasMask = d.hasMask;
    observer.StageStarted(MeasureStage::PreProcessing);
    observer.StageStarted(MeasureStage::CentreOfMass);
    // The cut is announced before the box is found, as the whole image's stage does it.
    observer.StageStarted(MeasureStage::Cut);
    CentreAndBox(part->voxels, share.y0, mine, d.phase, d.hasMask ? d.mask : d.phase, W, H, Z, comm,
                 input);
    part = ImageRows{};  // the share is no longer needed
    if (const MaybeRefusal refused = CutSlab(reader, comm, d, haloRows, input)) return *refused;
    reader.Release();
    return input;
}

}  // namespace tort
