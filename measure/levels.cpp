/*
 * Counts the grey levels of an image, turns a phase choice into a lookup table, refuses choices
 * the image cannot meet and records what its levels mean. The counts feed both the refusal and the
 * interpretation; where the image was read by its own levels, those values take the place of the
 * 8-bit ones in the answers. A range goes before a single phase level, both in the table and in
 * the interpretation, and the two must stay in step.
 */
#include "measure/levels.hpp"
#include "measure/detail/levels.hpp"

#include <algorithm>
#include <string>

#include "analysis/phase_levels.hpp"
#include "common/text.hpp"

namespace tort {

LevelCounts CountLevels(VolumeView<const unsigned char> image) {
    LevelCounts c;
    // A null or empty image gives zero counts and a zero total, which InterpretLevels turns into a
    // phase fraction of 0.
    if (image.data == nullptr || image.W <= 0 || image.H <= 0 || image.Z <= 0) return c;
    const unsigned char* v = image.data;
    const std::int64_t n = image.size();
    for (std::int64_t u = 0; u < n; ++u)
        ++c.voxels[v[u]];
    c.total = n;
    return c;
}

LevelTable ChoiceTable(const PhaseChoice& choice) {
    LevelTable t{};
    // Without a choice the table leaves levels as they are. Phase 90 with outside 10 maps 10 to 0,
    // 90 to 128 and any other level to 255, which is the three-level convention. The choice is
    // compared unnarrowed, so a phase of 300 matches no level instead of wrapping round to 44.
    for (int l = 0; l < 256; ++l) {
        const auto level = static_cast<unsigned char>(l);
        if (choice.range)
            t[l] = l >= choice.range->first && l <= choice.range->second ? 255 : 0;
        else if (!choice.phase)
            t[l] = level;
        else if (!choice.outside)
            t[l] = level == *choice.phase ? 255 : 0;
        else
            t[l] = level == *choice.outside ? 0 : level == *choice.phase ? 128 : 255;
    }
    return t;
}

MaybeRefusal RefusedChoice(const LevelCounts& counts, const PhaseChoice& choice,
                           const OwnLevels* own) {
    // The levels held, and those named, in the image's own values.
    std::vector<std::int64_t> held;
    bool more = false;
    std::int64_t total = 0;
    std::optional<std::int64_t> phase = choice.phase, outside = choice.outside;
    std::optional<std::pair<std::int64_t, std::int64_t>> range = choice.range;
    if (own) {
        held = own->found;
        more = own->more;
        total = own->total;
        // Only a single level picked by the user counts as a phase here; a range or the convention
        // leaves it unset, and the phase checks below are skipped.
        phase = own->chosen && !own->range && !own->phase.empty()
                    ? std::optional<std::int64_t>(own->phase.front())
                    : std::nullopt;
        outside = own->outside;
        range = own->range;
    } else {
        for (int level = 0; level < 256; ++level)
            if (counts.voxels[level] != 0) held.push_back(level);
    }
    const std::string levels = HeldLevelsText(held, more, total);
    const auto holds = [&](std::int64_t level) {
        // The binary search needs the held levels in increasing order.
        return std::binary_search(held.begin(), held.end(), level);
    };
    // When more is set, the list is incomplete and a level missing from it may still be in the
    // image, so absence is not refused.
    for (const std::optional<std::int64_t>& level : {phase, outside})
        if (level && !holds(*level) && !more)
            return Refusal{Refusal::Kind::LevelAbsent, std::to_string(*level) + "/" + levels};
    // With levels 0, 90 and 200 held, 0..255 is refused and 50..255 passes. An empty list
    // satisfies all_of, so a range over no levels is refused too.
    if (range && !more && std::all_of(held.begin(), held.end(), [&](std::int64_t l) {
            return l >= range->first && l <= range->second;
        }))
        return Refusal{Refusal::Kind::RangeIsEveryLevel,
                       Format("{0}..{1}/{2}", range->first, range->second, levels)};
    // Tested before the next check, which would otherwise report an image of that one level under
    // another kind.
    if (phase && outside && *phase == *outside)
        return Refusal{Refusal::Kind::PhaseIsOutside, std::to_string(*phase) + "/" + levels};
    // With an outside level, the reference distance runs inside the rest of the image: with
    // no level beside the phase there, it would be the geodesic distance itself.
    if (phase && outside && !more && std::none_of(held.begin(), held.end(), [&](std::int64_t l) {
            // Outside 0 and phase 90 are refused when only 0 and 90 are held, and pass once 200 is
            // held as well.
            return l != *phase && l != *outside;
        }))
        return Refusal{Refusal::Kind::SampleIsPhaseAlone,
                       Format("{0}/{1}/{2}", *outside, *phase, levels)};
    return std::nullopt;
}

LevelInterpretation InterpretLevels(const LevelCounts& counts, const PhaseChoice& choice,
                                    const OwnLevels* own) {
    LevelInterpretation r;
    for (int level = 0; level < 256; ++level)
        if (counts.voxels[level] != 0) r.found.push_back(static_cast<unsigned char>(level));
    std::int64_t phaseVoxels = 0;
    if (choice.range) {
        r.chosen = true;
        r.phaseRange = choice.range;
        for (const std::int64_t level : r.found)
            if (level >= choice.range->first && level <= choice.range->second) {
                r.phase.push_back(level);
                phaseVoxels += counts.voxels[static_cast<std::size_t>(level)];
            }
    } else if (choice.phase) {
        r.chosen = true;
        r.phase = {*choice.phase};
        // The choice may be any whole number, so the bounds test keeps the index inside the 256
        // counts; a level out of bounds adds no voxels.
        phaseVoxels = *choice.phase >= 0 && *choice.phase < 256
                          ? counts.voxels[static_cast<std::size_t>(*choice.phase)]
                          : 0;
        r.outside = choice.outside;
        r.sampleMask = choice.outside.has_value();
    } else {
        // The number of distinct levels alone decides the layout, not their values.
        const LevelLayout layout = LayoutOfLevels(static_cast<int>(r.found.size()));
        for (const unsigned char level : r.found) {
            if (InPhase(level, layout)) {
                r.phase.push_back(level);
                phaseVoxels += counts.voxels[level];
            }
        }
        // Levels 0 and 255 are recorded only when voxels hold them.
        if (layout == LevelLayout::PhaseInSample) {
            r.sampleMask = true;
            if (counts.voxels[0] != 0) r.outside = 0;
            if (counts.voxels[255] != 0) r.otherPhase = 255;
        }
    }
    // Worked out from the 8-bit counts before the own levels replace the lists: 250 phase voxels
    // of 1000 give 0.25.
    r.phaseFraction = counts.total > 0
                          ? static_cast<double>(phaseVoxels) / static_cast<double>(counts.total)
                          : 0.0;
    // The sample mask and the phase fraction keep their values from above. The other phase is
    // cleared, since its 255 is an 8-bit code and not one of the image's own values.
    if (own) {
        r.found = own->found;
        r.phase = own->phase;
        r.outside = own->outside;
        r.otherPhase.reset();
        r.chosen = own->chosen;
        r.phaseRange = own->range;
        r.moreLevels = own->more;
    }
    // The own total is used because the list of found levels may be cut short.
    r.levelCount = own ? own->total : static_cast<std::int64_t>(r.found.size());
    return r;
}

}  // namespace tort
