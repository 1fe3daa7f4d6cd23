// Which voxels of an 8-bit input image are the phase, from the set of grey levels it
// holds. Two levels: phase and background, every non-zero level is the phase. Three or
// four levels: a phase inside a sample; 0 is outside the sample, 255 the other phase
// inside it, and any other level the phase. Other counts are refused.
#pragma once

namespace tort {

enum class LevelLayout { Refused, PhaseAndBackground, PhaseInSample };

constexpr LevelLayout LayoutOfLevels(int levelCount) {
    if (levelCount == 2) return LevelLayout::PhaseAndBackground;
    if (levelCount == 3 || levelCount == 4) return LevelLayout::PhaseInSample;
    return LevelLayout::Refused;
}

// Inside the sample (meaningful for PhaseInSample).
constexpr bool InSample(unsigned char level) {
    return level != 0;
}

constexpr bool InPhase(unsigned char level, LevelLayout layout) {
    return level != 0 && !(layout == LevelLayout::PhaseInSample && level == 255);
}

}  // namespace tort
