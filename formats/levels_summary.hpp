// What deciding how an image's samples become 8 bits needs to know of all of them, for
// an image read in boxes by several processes. Samples that are whole numbers not all
// within 0..255 are read by the image's own levels (image/own_levels.hpp), which needs
// every level of the whole image; any other image is converted sample by sample. Each
// box gives its summary, the summaries merge exactly and in any order into the whole
// image's, and the whole image's decides the reading of every box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "common/refusal.hpp"
#include "formats/raster.hpp"
#include "image/own_levels.hpp"

namespace tort::formats {

// The most distinct levels a summary keeps, the lowest ones: as many as LoadAnyImageUC
// keeps of a whole image.
constexpr std::size_t kKeptLevels = 4096;

// Plain values, so that processes can send them to each other (PackLevels). The empty
// summary (of no sample) is the default and merges with any as that one.
struct LevelsSummary {
    bool allBytes = true;  // every sample a number within 0..255
    bool allWhole = true;  // every sample a whole number of magnitude below 9e15
    // While allWhole (empty and false otherwise; empty too for 8-bit unsigned samples,
    // always within a byte): the lowest distinct levels, increasing, whether there are
    // more than those, and whether the chosen phase and outside levels occur (among the
    // kept levels or beyond them).
    std::vector<std::int64_t> lowest;
    bool more = false;
    bool phaseMet = false;
    bool outsideMet = false;
    // The lowest level met within the chosen range of levels, if any.
    std::optional<std::int64_t> inRange;
    // How many distinct levels the samples hold when all were counted (0: not known).
    std::int64_t total = 0;

    bool operator==(const LevelsSummary&) const = default;
};

// A summary built from samples handed over a part at a time (a plane's rows, say), all
// of one sample type, for the user's choice of phase and outside levels.
class LevelsTally {
  public:
    explicit LevelsTally(const OwnLevelChoice& choice);
    void Add(const Raster& samples);
    LevelsSummary Summary() const;

  private:
    template <class T>
    void AddSamples(const Volume<T>& v);
    void DropLevels();

    OwnLevelChoice choice_;
    bool allBytes_ = true, allWhole_ = true;
    // Levels within -32768..65535 by level + 32768; others as a set of the lowest, with
    // whether any was dropped from it.
    std::vector<bool> met_;
    std::set<std::int64_t> wide_;
    bool wideMore_ = false, phaseMet_ = false, outsideMet_ = false;
    std::optional<std::int64_t> inRange_;
};

LevelsSummary SummariseLevels(const Raster& samples, const OwnLevelChoice& choice);

// The summary of the samples of both: MergeLevels(Summary(A), Summary(B)) equals
// Summary(A and B), whatever the order and grouping of the merges.
LevelsSummary MergeLevels(const LevelsSummary& a, const LevelsSummary& b);

// The summary as 64-bit integers (flags, count, the levels, the total, the level in the
// range when the flags say there is one), and back; nullopt for
// integers PackLevels does not make.
std::vector<std::int64_t> PackLevels(const LevelsSummary& summary);
std::optional<LevelsSummary> UnpackLevels(std::span<const std::int64_t> packed);

// Whether the image whose whole summary this is is read by its own levels.
constexpr bool ByOwnLevels(const LevelsSummary& whole) {
    return !whole.allBytes && whole.allWhole;
}

// How the image whose whole summary this is becomes 8 bits: by its own levels, as
// LoadAnyImageUC reads them (the OwnLevels it gives), or sample by sample (nullopt).
// Refused as ReadOwnLevels refuses the image's levels.
Checked<std::optional<OwnLevels>> ReadingOfLevels(const LevelsSummary& whole,
                                                  const OwnLevelChoice& choice);

// The 8-bit voxels of samples, by the reading ReadingOfLevels decided: each level's code
// (CodeOf) when by its own levels; otherwise by the 8-bit rules of the .fda element type
// `fda convert` gives the samples (8-bit unsigned as they are, other integers as i32,
// reals as they are). out holds one byte per sample.
void SamplesToUC(const Raster& samples, bool byOwnLevels, const OwnLevelChoice& choice,
                 unsigned char* out);

}  // namespace tort::formats
