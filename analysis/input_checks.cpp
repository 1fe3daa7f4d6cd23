#include "analysis/input_checks.hpp"

#include <array>

#include "analysis/phase_levels.hpp"

namespace tort {

namespace {

using Presence = std::array<bool, 256>;

// Marks which of the 256 values occur in I and returns how many do, or -1 when I has
// no voxel data to read (null buffer or a dimension below 1).
int CountIntensities(VolumeView<const unsigned char> I, Presence& present) {
    present.fill(false);
    if (I.data == nullptr || I.W <= 0 || I.H <= 0 || I.Z <= 0) return -1;
    const std::int64_t n = I.size();
    const unsigned char* v = I.data;
    for (std::int64_t u = 0; u < n; ++u)
        present[v[u]] = true;
    int k = 0;
    for (const bool p : present)
        k += p ? 1 : 0;
    return k;
}

void BinariseInPlace(Volume<unsigned char>& I) {
    const std::int64_t n = I.size();
    unsigned char* v = I.data();
    for (std::int64_t u = 0; u < n; ++u)
        v[u] = InPhase(v[u], LevelLayout::PhaseAndBackground) ? 255 : 0;  // vectorises
}

}  // namespace

MaybeRefusal CheckGreyLevels(Volume<unsigned char>& I, Volume<unsigned char>& M, bool& hasMask) {
    Presence present;
    const int k = CountIntensities(I, present);
    if (k < 0) return Refusal{Refusal::Kind::IntensitiesOutOfRange, {}};

    const LevelLayout layout = LayoutOfLevels(k);
    if (layout == LevelLayout::PhaseInSample) {
        Volume<unsigned char> mask;
        Resize(mask, I.W, I.H, I.Z);
        const std::int64_t n = I.size();
        unsigned char* v = I.data();
        unsigned char* m = mask.data();
        for (std::int64_t u = 0; u < n; ++u) {
            m[u] = InSample(v[u]) ? 255 : 0;
            v[u] = InPhase(v[u], layout) ? 255 : 0;
        }
        M = std::move(mask);
        hasMask = true;
        return std::nullopt;
    }
    if (layout == LevelLayout::PhaseAndBackground) {
        Volume<unsigned char> single;  // 1 x 1 x 1 holding 0
        M = std::move(single);
        hasMask = false;
        BinariseInPlace(I);
        return std::nullopt;
    }
    if (k == 1) return Refusal{Refusal::Kind::OnlyOneIntensity, {}};
    return Refusal{Refusal::Kind::MoreThanFourIntensities, {}};
}

MaybeRefusal CheckTwoLevels(VolumeView<const unsigned char> I) {
    Presence present;
    const int k = CountIntensities(I, present);
    if (k < 0) return Refusal{Refusal::Kind::IntensitiesOutOfRange, {}};
    if (k != 2) return Refusal{Refusal::Kind::NotBinary, {}};
    return std::nullopt;
}

MaybeRefusal CheckGreyLevels(Volume<unsigned char>& I) {
    if (MaybeRefusal refused = CheckTwoLevels(I)) return refused;
    BinariseInPlace(I);
    return std::nullopt;
}

}  // namespace tort
