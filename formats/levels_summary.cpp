/*
 * Gathers which whole-number levels an image's samples hold, so that a run split into boxes can
 * decide as one how to turn them into 8 bits. A LevelsTally takes rasters through Add and yields a
 * LevelsSummary; MergeLevels joins the summaries of parts, and PackLevels and UnpackLevels carry
 * them as plain integers. ReadingOfLevels then settles the reading from the merged summary, and
 * SamplesToUC applies it to the samples. The level choice must be the same throughout, since the
 * phase, outside and range findings depend on it.
 */
#include "formats/levels_summary.hpp"

#include "image/load_uc.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

namespace tort::formats {

namespace {

// The table spans signed and unsigned 16-bit values together, so samples of those types never
// reach the slower set.
constexpr std::int64_t kTableLow = -32768;
constexpr std::size_t kTableSize = 65536 + 32768;  // -32768 to 65535

// Keeps level among the lowest kKeptLevels of the set, noting one dropped.
void Keep(std::set<std::int64_t>& levels, bool& more, std::int64_t level) {
    // Inserting before trimming lets a low newcomer push out the highest level: with room for
    // three, adding 2 to {1, 5, 9} leaves {1, 2, 5} and sets more. A level already held changes
    // nothing.
    if (levels.insert(level).second && levels.size() > kKeptLevels) {
        levels.erase(std::prev(levels.end()));
        more = true;
    }
}

// The flags of a packed summary.
constexpr std::int64_t kAllBytes = 1, kAllWhole = 2, kMore = 4, kPhaseMet = 8, kOutsideMet = 16,
                       kInRange = 32;

// Lowers the lowest level met within the range to level when it is within it.
void MeetRange(std::optional<std::int64_t>& inRange, const OwnLevelChoice& choice,
               std::int64_t level) {
    // Both ends of the range count as inside: for 10 to 20, meeting 25, 15 and then 12 leaves 12.
    if (choice.range && level >= choice.range->first && level <= choice.range->second &&
        (!inRange || level < *inRange))
        inRange = level;
}

}  // namespace

LevelsTally::LevelsTally(const OwnLevelChoice& choice) : choice_(choice) {}

// A single fractional sample makes levels meaningless for the whole tally, so everything gathered
// from earlier planes goes too. Later calls to Add then skip the level scan.
void LevelsTally::DropLevels() {
    allWhole_ = false;
    met_ = {};
    wide_.clear();
    wideMore_ = phaseMet_ = outsideMet_ = false;
    inRange_.reset();
}

template <class T>
void LevelsTally::AddSamples(const Volume<T>& v) {
    const std::int64_t n = v.size();
    const T* s = v.data();
    if constexpr (!std::is_same_v<T, std::uint8_t>) {
        for (std::int64_t i = 0; i < n && allBytes_; ++i) {
            const auto d = static_cast<double>(s[i]);
            // Written as a negation so that NaN, which fails both comparisons, counts as outside a
            // byte. A fraction such as 12.5 stays within it.
            if (!(d >= 0.0 && d <= 255.0)) allBytes_ = false;
        }
    }
    if constexpr (std::is_floating_point_v<T>) {
        for (std::int64_t i = 0; i < n && allWhole_; ++i) {
            const double d = static_cast<double>(s[i]);
            // NaN fails the first test and an infinity the second. The limit also keeps the later
            // cast to a 64-bit integer exact. DropLevels clears allWhole_, which ends the loop.
            if (!(std::trunc(d) == d && std::abs(d) < 9.0e15)) DropLevels();
        }
    }
    // 8-bit unsigned samples are always within a byte: their levels never decide.
    if (!allWhole_ || std::is_same_v<T, std::uint8_t>) return;
    // Levels of 16 bits or less in a table of those met, not a set lookup per sample;
    // wider ones in the set, asked only where the level changes along the scan.
    if (met_.empty()) met_.assign(kTableSize, false);
    // Skips runs of one wide level: 70000, 70000, 80000, 70000 costs three set lookups instead of
    // four.
    std::optional<std::int64_t> previous;
    for (std::int64_t i = 0; i < n; ++i) {
        const auto level = static_cast<std::int64_t>(s[i]);
        if (level >= kTableLow && level < kTableLow + static_cast<std::int64_t>(kTableSize)) {
            met_[static_cast<std::size_t>(level - kTableLow)] = true;
            continue;
        }
        if (level == previous) continue;
        previous = level;
        // Chosen levels are noted before Keep, which may drop this very level and leave no trace
        // of it. Levels in the table are never dropped, so Summary checks those.
        phaseMet_ = phaseMet_ || (choice_.phase && level == *choice_.phase);
        outsideMet_ = outsideMet_ || (choice_.outside && level == *choice_.outside);
        MeetRange(inRange_, choice_, level);
        Keep(wide_, wideMore_, level);
    }
}

void LevelsTally::Add(const Raster& samples) {
    std::visit([this](const auto& v) { AddSamples(v); }, samples.voxels);
}

LevelsSummary LevelsTally::Summary() const {
    LevelsSummary s;
    s.allBytes = allBytes_;
    s.allWhole = allWhole_;
    // Without whole samples just the two flags above are filled in, the form that UnpackLevels
    // insists on.
    if (!allWhole_) return s;
    // Works on a copy of the wide levels, so the tally is unchanged and can take more rasters
    // after a summary.
    std::set<std::int64_t> levels = wide_;
    s.more = wideMore_;
    s.phaseMet = phaseMet_;
    s.outsideMet = outsideMet_;
    s.inRange = inRange_;
    // Every level of the table is counted; those of the set only when none was dropped.
    std::int64_t total = wideMore_ ? -1 : static_cast<std::int64_t>(wide_.size());
    // Adds the table's levels to the wide ones. Table levels 0 and 300 with a wide 70000 give a
    // total of 3; a total of -1 marks an unknown count and stays so.
    for (std::size_t k = 0; k < met_.size(); ++k) {
        if (!met_[k]) continue;
        const std::int64_t level = static_cast<std::int64_t>(k) + kTableLow;
        s.phaseMet = s.phaseMet || (choice_.phase && level == *choice_.phase);
        s.outsideMet = s.outsideMet || (choice_.outside && level == *choice_.outside);
        MeetRange(s.inRange, choice_, level);
        Keep(levels, s.more, level);
        if (total >= 0) ++total;
    }
    // The set hands its levels over in strictly ascending order, which the union in MergeLevels
    // and the check in UnpackLevels both need.
    s.lowest.assign(levels.begin(), levels.end());
    // As merged summaries know it: only while no level was dropped.
    s.total = s.more ? 0 : std::max<std::int64_t>(total, 0);
    return s;
}

LevelsSummary SummariseLevels(const Raster& samples, const OwnLevelChoice& choice) {
    LevelsTally tally(choice);
    tally.Add(samples);
    return tally.Summary();
}

LevelsSummary MergeLevels(const LevelsSummary& a, const LevelsSummary& b) {
    LevelsSummary m;
    m.allBytes = a.allBytes && b.allBytes;
    m.allWhole = a.allWhole && b.allWhole;
    // One part with fractions makes the whole image unfit for levels, so the other part's levels
    // are left out.
    if (!m.allWhole) return m;
    // The lowest levels of the union lie among the lowest of each part.
    std::set_union(a.lowest.begin(), a.lowest.end(), b.lowest.begin(), b.lowest.end(),
                   std::back_inserter(m.lowest));
    // Must be tested before the list is cut. With room for three, {1, 5, 9} and {2, 5} unite to
    // {1, 2, 5, 9}, which sets more and is cut to {1, 2, 5}.
    m.more = a.more || b.more || m.lowest.size() > kKeptLevels;
    if (m.lowest.size() > kKeptLevels) m.lowest.resize(kKeptLevels);
    m.phaseMet = a.phaseMet || b.phaseMet;
    m.outsideMet = a.outsideMet || b.outsideMet;
    // The lower of the two findings, or the one that exists; empty when neither part met the
    // range.
    m.inRange = !a.inRange ? b.inRange : !b.inRange ? a.inRange : std::min(*a.inRange, *b.inRange);
    // The union's count is known only when every level of both parts is kept.
    if (!m.more) m.total = static_cast<std::int64_t>(m.lowest.size());
    return m;
}

std::vector<std::int64_t> PackLevels(const LevelsSummary& summary) {
    const std::int64_t flags =
        (summary.allBytes ? kAllBytes : 0) | (summary.allWhole ? kAllWhole : 0) |
        (summary.more ? kMore : 0) | (summary.phaseMet ? kPhaseMet : 0) |
        (summary.outsideMet ? kOutsideMet : 0) | (summary.inRange ? kInRange : 0);
    // The layout is flags, count, the levels, the total and, if its flag is set, the in-range
    // level. Whole levels 0 and 300, beyond a byte, with 300 in range, pack as 34, 2, 0, 300, 2,
    // 300. UnpackLevels must change together with this order.
    std::vector<std::int64_t> packed = {flags, static_cast<std::int64_t>(summary.lowest.size())};
    packed.insert(packed.end(), summary.lowest.begin(), summary.lowest.end());
    packed.push_back(summary.total);
    if (summary.inRange) packed.push_back(*summary.inRange);
    return packed;
}

std::optional<LevelsSummary> UnpackLevels(std::span<const std::int64_t> packed) {
    if (packed.size() < 2) return std::nullopt;
    const std::int64_t flags = packed[0], count = packed[1];
    // The total is always present, the in-range level only with its flag; the exact length follows
    // from this and the count.
    const std::size_t extra = (flags & kInRange) != 0 ? 2 : 1;
    // 63 is all six flags together. Count is bounded before it is used in the length, and the
    // length is settled before the levels are read.
    if (flags < 0 || flags > 63 || count < 0 || count > static_cast<std::int64_t>(kKeptLevels) ||
        packed.size() != static_cast<std::size_t>(count) + 2 + extra)
        return std::nullopt;
    LevelsSummary s;
    s.allBytes = (flags & kAllBytes) != 0;
    s.allWhole = (flags & kAllWhole) != 0;
    s.more = (flags & kMore) != 0;
    s.phaseMet = (flags & kPhaseMet) != 0;
    s.outsideMet = (flags & kOutsideMet) != 0;
    s.lowest.assign(packed.begin() + 2, packed.begin() + 2 + count);
    s.total = packed[static_cast<std::size_t>(count) + 2];
    if ((flags & kInRange) != 0) s.inRange = packed.back();
    if (s.total < 0) return std::nullopt;
    // greater_equal finds a neighbour that is equal or lower, so duplicates are rejected as well
    // as disorder.
    if (std::adjacent_find(s.lowest.begin(), s.lowest.end(), std::greater_equal<>()) !=
        s.lowest.end())
        return std::nullopt;
    if (!s.allWhole && (count > 0 || s.more || s.phaseMet || s.outsideMet || s.inRange || s.total))
        return std::nullopt;
    return s;
}

namespace {

template <class T>
void ToUC(const Volume<T>& v, bool byOwnLevels, const OwnLevelChoice& choice, unsigned char* out) {
    const std::int64_t n = v.size();
    const T* s = v.data();
    // The cast to a whole level drops fractions, so byOwnLevels may be set only for samples whose
    // summary says they are all whole.
    if (byOwnLevels) {
        for (std::int64_t i = 0; i < n; ++i)
            out[i] = CodeOf(static_cast<std::int64_t>(s[i]), choice);
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        std::copy_n(s, n, out);
    } else if constexpr (std::is_integral_v<T>) {
        for (std::int64_t i = 0; i < n; ++i)
            out[i] = ToUnsignedChar(static_cast<std::int32_t>(s[i]));
    } else {
        for (std::int64_t i = 0; i < n; ++i)
            out[i] = ToUnsignedChar(static_cast<double>(s[i]));
    }
}

}  // namespace

void SamplesToUC(const Raster& samples, bool byOwnLevels, const OwnLevelChoice& choice,
                 unsigned char* out) {
    // Writes one byte per sample from out onward, so the caller must provide room for the whole
    // raster; LoadBoxUC passes the start of the current plane.
    std::visit([&](const auto& v) { ToUC(v, byOwnLevels, choice, out); }, samples.voxels);
}

Checked<std::optional<OwnLevels>> ReadingOfLevels(const LevelsSummary& whole,
                                                  const OwnLevelChoice& choice) {
    // An empty optional is a success, meaning that the samples are read by their type's rules; a
    // refusal means that the levels cannot be used as chosen.
    if (!ByOwnLevels(whole)) return std::optional<OwnLevels>();
    // Copied because chosen levels may be spliced in at their sorted place: kept {1, 2, 5} with a
    // phase of 900 met becomes {1, 2, 5, 900}. The search before each insertion prevents
    // duplicates.
    std::vector<std::int64_t> levels = whole.lowest;
    // A chosen level met beyond the kept ones still counts as held.
    for (const auto& [held, level] :
         {std::pair{whole.phaseMet, choice.phase}, std::pair{whole.outsideMet, choice.outside},
          std::pair{whole.inRange.has_value(), whole.inRange}})
        if (held && level && !std::binary_search(levels.begin(), levels.end(), *level))
            levels.insert(std::upper_bound(levels.begin(), levels.end(), *level), *level);
    // The list may be cut short, so more and the total go along to tell a complete list from a
    // partial one.
    Checked<OwnLevels> own = ReadOwnLevels(levels, whole.more, choice, whole.total);
    if (!own) return own.refusal();
    return std::optional<OwnLevels>(std::move(*own));
}

}  // namespace tort::formats
