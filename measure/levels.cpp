/*
 * Tells which grey levels of an 8-bit image are the phase, the outside and the other phase. The
 * voxels are counted per level first; the interpretation then works from those counts alone and
 * follows the user's choice when there is one, else the layout that the number of levels present
 * implies. A separate table recodes the levels of an image to fit such a choice.
 */
#include "measure/levels.hpp"
#include "measure/detail/levels.hpp"

#include "analysis/phase_levels.hpp"

namespace tort {

LevelCounts CountLevels(VolumeView<const unsigned char> image) {
    LevelCounts c;
    if (image.data == nullptr || image.W <= 0 || image.H <= 0 || image.Z <= 0) return c;
    const unsigned char* v = image.data;
    const std::int64_t n = image.size();
    for (std::int64_t u = 0; u < n; ++u)
        ++c.voxels[v[u]];
    c.total = n;
    return c;
}

// A range wins over a phase level, and with neither each level maps to itself. With phase 7 and
// outside 3, level 3 becomes 0, 7 becomes 128 and the rest 255. Outside is tested first, so it
// wins if both name one level.
LevelTable ChoiceTable(const PhaseChoice& choice) {
    LevelTable t{};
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
        // A chosen level the image lacks stays listed as the phase, with a count and a fraction of
        // 0.
        phaseVoxels = counts.voxels[*choice.phase];
        r.outside = choice.outside;
        r.sampleMask = choice.outside.has_value();
    } else {
        const LevelLayout layout = LayoutOfLevels(static_cast<int>(r.found.size()));
        for (const unsigned char level : r.found) {
            if (InPhase(level, layout)) {
                r.phase.push_back(level);
                phaseVoxels += counts.voxels[level];
            }
        }
        if (layout == LevelLayout::PhaseInSample) {
            r.sampleMask = true;
            if (counts.voxels[0] != 0) r.outside = 0;
            if (counts.voxels[255] != 0) r.otherPhase = 255;
        }
    }
    r.phaseFraction = counts.total > 0
                          ? static_cast<double>(phaseVoxels) / static_cast<double>(counts.total)
                          : 0.0;
    // Comes last because the fraction and sampleMask are worked out from the 8-bit counts;
    // otherPhase is dropped since its 255 is an 8-bit code, not one of the image's own values.
    if (own) {
        r.found = own->found;
        r.phase = own->phase;
        r.outside = own->outside;
        r.otherPhase.reset();
        r.chosen = own->chosen;
        r.phaseRange = own->range;
        r.moreLevels = own->more;
    }
    r.levelCount = own ? own->total : static_cast<std::int64_t>(r.found.size());
    return r;
}

}  // namespace tort
