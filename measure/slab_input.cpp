/*
 * Turns an image that each process reads only in part into the slab's phase, mask and shared
 * figures. Small helpers make the sums for the centre and rewrite levels through a table;
 * PrepareSlabInput joins them with the reductions over comm. It loads rows twice: an even share of
 * the image to settle levels, centre and box, then the slab's rows of the box found, with halos.
 * The second load depends on the reduced results of the first, so the order of the steps is fixed,
 * and the slabs must reach each reduction together.
 */
#include "measure/slab_input.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "analysis/center_of_mass.hpp"
#include "analysis/crop.hpp"
#include "common/text.hpp"
#include "measure/detail/levels.hpp"
#include "measure/detail/prepare_input.hpp"
#include "measure/observer.hpp"

namespace tort {

namespace {

// Given at a slab whose own load worked while another's failed. Only the failing slab knows the
// file and the cause, and it returns its own refusal.
Refusal ElsewhereRefused() {
    return Refusal{Refusal::Kind::FileUnreadable, {}};
}

// The integer sums behind CentreOfMassWhere, over a share of rows whose first is row y0:
// voxels, then the sums of x, y and z.
template <class InPhase>
std::vector<std::int64_t> CentreSums(const Volume<unsigned char>& v, std::int64_t y0,
                                     InPhase&& inPhase) {
    // Integers, so that adding the shares in any grouping gives exactly the sums of the whole
    // image.
    std::vector<std::int64_t> s(4, 0);
    for (std::int64_t z = 0; z < v.Z; ++z)
        for (std::int64_t y = 0; y < v.H; ++y) {
            const unsigned char* row = v.data() + (z * v.H + y) * v.W;
            std::int64_t in = 0, sumX = 0;
            for (std::int64_t x = 0; x < v.W; ++x)
                if (inPhase(row[x])) ++in, sumX += x;
            // Only x needs a sum per voxel; y and z are constant along a row and are multiplied by
            // its count. With y0 = 10, a row y = 2 holding 3 phase voxels adds 3 * 12 = 36 to the
            // sum of y.
            s[0] += in;
            s[1] += sumX;
            s[2] += in * (y0 + y);
            s[3] += in * z;
        }
    return s;
}

}  // namespace

// Both ends are included, so minX = 2 and maxX = 5 keep 4 columns. Rows and planes stay as loaded,
// since the box given to the reader has already cut them.
Volume<unsigned char> CutColumns(const Volume<unsigned char>& v, const LevelTable& t,
                                 std::int64_t minX, std::int64_t maxX) {
    Volume<unsigned char> out;
    Resize(out, maxX - minX + 1, v.H, v.Z);
    unsigned char* o = out.data();
    for (std::int64_t r = 0; r < v.H * v.Z; ++r) {
        const unsigned char* row = v.data() + r * v.W;
        for (std::int64_t x = minX; x <= maxX; ++x)
            *o++ = t[row[x]];
    }
    return out;
}

Checked<SlabInput> PrepareSlabInput(SlabReader& reader, SlabComm& comm, const PhaseChoice& choice,
                                    MeasureObserver* observer, std::int64_t haloRows,
                                    std::optional<std::int64_t> mostVoxels) {
    const int k = comm.Slab(), n = comm.Slabs();
    const std::int64_t W = reader.W(), H = reader.H(), Z = reader.Z();
    // With fewer rows than slabs some share would be empty: for 3 rows and 4 slabs, slab 0 would
    // get [0, 0).
    if (H < n)
        return Refusal{Refusal::Kind::SettingRefused,
                       Format("ERROR SLABS: {0} PROCESSES SPLIT AN IMAGE OF {1} ROWS: START "
                              "FEWER PROCESSES",
                              n, H)};
    // The shares meet without gap or overlap: 10 rows over 3 slabs give [0, 3), [3, 6) and [6,
    // 10).
    const RowBox share{FirstRowOf(k, n, H), FirstRowOf(k + 1, n, H), 0, Z};
    const MaybeRefusal unprepared = reader.Prepare(share, comm);
    if (unprepared) return *unprepared;

    // The levels, the centre and the box, from an even share of the rows.
    Checked<LoadedVolume<unsigned char>> part = reader.Load(share);
    // A slab that failed stops them all.
    if (AnySlab(comm, !part)) return part ? ElsewhereRefused() : part.refusal();
    // The share's own counts stay apart from the summed ones, because they tell later whether this
    // share kept a voxel.
    const LevelCounts mine = CountLevels(part->volume);
    LevelCounts counts;
    std::vector<std::int64_t> levelSums(mine.voxels.begin(), mine.voxels.end());
    comm.Sum(levelSums);
    std::copy(levelSums.begin(), levelSums.end(), counts.voxels.begin());
    for (const std::int64_t c : levelSums)
        counts.total += c;
    // An image read by its own levels carries the choice in them, as the whole image's
    // reading does.
    const OwnLevels* own = part->ownLevels ? &*part->ownLevels : nullptr;
    const PhaseChoice chosen = own ? PhaseChoice{} : choice;
    // Works on the summed counts and the sizes of the whole image, not on those of the share.
    Checked<LevelDecision> decided =
        DecideLevels(counts, W, H, Z, chosen, nullptr, own, part->minIsWhite, mostVoxels);
    if (!decided) return decided.refusal();
    // Slab 0's observer may decline the levels for every slab.
    if (AnySlab(comm, observer != nullptr && !observer->LevelsRead(decided->levels)))
        return Refusal{Refusal::Kind::LevelsDeclined, {}};
    const LevelDecision& d = *decided;
    if (observer) {
        observer->StageStarted(MeasureStage::PreProcessing);
        observer->StageStarted(MeasureStage::CentreOfMass);
    }
    // share.y0 puts the y sums in rows of the whole image; without it the shares could not be
    // added.
    std::vector<std::int64_t> sums =
        CentreSums(part->volume, share.y0, [&](unsigned char l) { return d.phase[l] != 0; });
    comm.Sum(sums);
    if (observer) observer->StageStarted(MeasureStage::Cut);
    // The box follows the mask where there is one, and the phase otherwise.
    const LevelTable& reference = d.hasMask ? d.mask : d.phase;
    const CropBox box = BoxWhere(part->volume.data(), W, share.Rows(), Z,
                                 [&](unsigned char l) { return reference[l] != 0; });
    // A share without a kept voxel reports its whole self: it counts only if it kept one.
    bool kept = false;
    // The level counts answer this without another pass over the voxels.
    for (int l = 0; l < 256; ++l)
        kept = kept || (reference[l] != 0 && mine.voxels[l] != 0);
    // Far below any real extreme, negated minima included, so an empty share never wins the
    // maximum. Half the lowest value can also be negated without overflow.
    constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min() / 2;
    // Minima are negated so that one maximum serves all six: shares with minX 4 and 7 give max(-4,
    // -7) = -4, hence 4. The rows are shifted by share.y0, as BoxWhere counts them from the
    // share's first.
    std::vector<std::int64_t> extremes{kept ? -box.minX : kNone,
                                       kept ? box.maxX : kNone,
                                       kept ? -(box.minY + share.y0) : kNone,
                                       kept ? box.maxY + share.y0 : kNone,
                                       kept ? -box.minZ : kNone,
                                       kept ? box.maxZ : kNone};
    comm.Max(extremes);
    const bool is2D = part->is2D;
    const bool minIsWhite = part->minIsWhite;
    part->volume = Volume<unsigned char>();  // the share is no longer needed

    SlabInput slab;
    MeasureInput& input = slab.input;
    input.is2D = is2D;
    input.levels = d.levels;
    input.levels.minIsWhite = minIsWhite;
    input.W = W;
    input.H = H;
    input.Z = Z;
    input.hasMask = d.hasMask;
    // Whole numbers far below 2^53: the double of the integer sum is CentreOfMassWhere's.
    if (sums[0] > 0)
        input.centre = {static_cast<double>(sums[1]) / static_cast<double>(sums[0]),
                        static_cast<double>(sums[2]) / static_cast<double>(sums[0]),
                        static_cast<double>(sums[3]) / static_cast<double>(sums[0])};
    CropBox& b = input.box;
    // No share kept a voxel, so the box is the whole image.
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
    // The centre moves into the box's coordinates: 12.5 with minX = 10 becomes 2.5. This needs the
    // final box.
    input.centre.x -= static_cast<double>(b.minX);
    input.centre.y -= static_cast<double>(b.minY);
    input.centre.z -= static_cast<double>(b.minZ);

    // This slab's rows of the cropped volume, and the halos its steps reach.
    slab.firstRow = FirstRowOf(k, n, b.H);
    slab.rows = FirstRowOf(k + 1, n, b.H) - slab.firstRow;
    // b.H / n rounded down is the size of the thinnest slab: 100 rows over 8 slabs leave 12, so 13
    // halo rows are refused. A halo longer than a slab would reach past the neighbour into the
    // slab beyond it.
    if (n > 1 && b.H / n < std::max<std::int64_t>(haloRows, 1))
        return Refusal{Refusal::Kind::SettingRefused,
                       Format("ERROR SLABS: {0} PROCESSES SPLIT {1} ROWS OF THE CROPPED VOLUME: "
                              "EACH NEEDS AT LEAST {2}; START FEWER PROCESSES",
                              n, b.H, std::max<std::int64_t>(haloRows, 1))};
    // The first and last slabs have no halo at the outer faces, where there are no rows to read.
    slab.halo = {k > 0 ? haloRows : 0, k + 1 < n ? haloRows : 0};
    // Back in rows of the image, with exclusive ends, hence maxZ + 1. With minY = 20, firstRow =
    // 30, 10 own rows and 2 halo rows on both sides, rows [48, 62) are read.
    const RowBox rows{b.minY + slab.firstRow - slab.halo.haloBefore,
                      b.minY + slab.firstRow + slab.rows + slab.halo.haloAfter, b.minZ, b.maxZ + 1};
    Checked<LoadedVolume<unsigned char>> loaded = reader.Load(rows);
    if (AnySlab(comm, !loaded)) return loaded ? ElsewhereRefused() : loaded.refusal();
    // Phase and mask are two readings of the same loaded levels, each through its own table.
    input.phase = CutColumns(loaded->volume, d.phase, b.minX, b.maxX);
    if (input.hasMask) input.mask = CutColumns(loaded->volume, d.mask, b.minX, b.maxX);
    return slab;
}

}  // namespace tort
