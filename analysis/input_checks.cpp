/*
 * Counts the distinct grey levels of an image and, from that count alone, refuses it or rewrites
 * it to 0 and 255. The level count selects a layout, and the layout decides through InPhase which
 * voxels become 255. Counting finishes before any voxel is written, so a refused image is
 * unchanged.
 */
#include "analysis/input_checks.hpp"

#include <array>

#include "analysis/phase_levels.hpp"

namespace tort {

namespace {

using Presence = std::array<bool, 256>;

// Marks which of the 256 values occur in the image and returns how many do, or -1 when it has
// no voxel data to read (null buffer or a dimension below 1).
int CountIntensities(VolumeView<const unsigned char> image, Presence& present) {
    // Cleared before the early return, so the table is defined even when -1 comes back.
    present.fill(false);
    if (image.data == nullptr || image.W <= 0 || image.H <= 0 || image.Z <= 0) return -1;
    const std::int64_t n = image.size();
    const unsigned char* v = image.data;
    for (std::int64_t u = 0; u < n; ++u)
        present[v[u]] = true;
    int k = 0;
    for (const bool p : present)
        k += p ? 1 : 0;
    return k;
}

void BinariseInPlace(Volume<unsigned char>& image) {
    const std::int64_t n = image.size();
    unsigned char* v = image.data();
    for (std::int64_t u = 0; u < n; ++u)
        v[u] = InPhase(v[u], LevelLayout::PhaseAndBackground) ? 255 : 0;  // vectorises
}

}  // namespace

Checked<bool> CheckGreyLevels(Volume<unsigned char>& image, Volume<unsigned char>& mask) {
    Presence present;
    const int k = CountIntensities(image, present);
    if (k < 0) return Refusal{Refusal::Kind::IntensitiesOutOfRange, {}};

    const LevelLayout layout = LayoutOfLevels(k);
    if (layout == LevelLayout::PhaseInSample) {
        Volume<unsigned char> sample;
        Resize(sample, image.W, image.H, image.Z);
        const std::int64_t n = image.size();
        unsigned char* v = image.data();
        unsigned char* m = sample.data();
        for (std::int64_t u = 0; u < n; ++u) {
            // The mask voxel has to be set before the image voxel is overwritten: level 255
            // belongs to the sample but becomes 0 in the image. With levels 0, 90 and 255 the mask
            // gets 0, 255, 255 and the image 0, 255, 0.
            m[u] = InSample(v[u]) ? 255 : 0;
            v[u] = InPhase(v[u], layout) ? 255 : 0;
        }
        mask = std::move(sample);
        return true;
    }
    if (layout == LevelLayout::PhaseAndBackground) {
        Volume<unsigned char> single;  // 1 x 1 x 1 holding 0
        mask = std::move(single);
        BinariseInPlace(image);
        return false;
    }
    // Counts 2, 3 and 4 have returned above and an image with voxels has at least one level, so
    // what remains is 1 or at least 5.
    if (k == 1) return Refusal{Refusal::Kind::OnlyOneIntensity, {}};
    return Refusal{Refusal::Kind::MoreThanFourIntensities, {}};
}

MaybeRefusal CheckTwoLevels(VolumeView<const unsigned char> image) {
    Presence present;
    const int k = CountIntensities(image, present);
    if (k < 0) return Refusal{Refusal::Kind::IntensitiesOutOfRange, {}};
    if (k != 2) return Refusal{Refusal::Kind::NotBinary, {}};
    return std::nullopt;
}

MaybeRefusal CheckGreyLevels(Volume<unsigned char>& image) {
    // The check only reads, so the rewrite below starts from an image already accepted.
    if (MaybeRefusal refused = CheckTwoLevels(image)) return refused;
    BinariseInPlace(image);
    return std::nullopt;
}

}  // namespace tort
