/*
 * Finds the bounding box of the mask or the phase and cuts the volumes down to it. One box serves
 * both, so they stay aligned voxel for voxel; this needs them to have equal dimensions on entry.
 */
#include "analysis/crop.hpp"

#include <utility>

namespace tort {

namespace {

void CropInto(Volume<unsigned char>& V, const CropBox& b) {
    // Both ends of the box are inclusive: minX 3 and maxX 7 give a width of 5.
    const std::int64_t w = b.maxX - b.minX + 1;
    const std::int64_t h = b.maxY - b.minY + 1;
    const std::int64_t d = b.maxZ - b.minZ + 1;
    Volume<unsigned char> cut;
    Resize(cut, w, h, d);
    unsigned char* out = cut.data();
    for (std::int64_t z = 0; z < d; ++z) {
        for (std::int64_t y = 0; y < h; ++y) {
            const unsigned char* row =
                V.data() + ((b.minZ + z) * V.H + (b.minY + y)) * V.W + b.minX;
            for (std::int64_t x = 0; x < w; ++x)
                *out++ = row[x];
        }
    }
    // The row pointers above look into V, so it is replaced only once the copy is complete.
    V = std::move(cut);
}

}  // namespace

CropBox CropToForeground(Volume<unsigned char>& phase, Volume<unsigned char>& mask, bool hasMask) {
    const std::int32_t W = phase.GetW();
    const std::int32_t H = phase.GetH();
    const std::int32_t Z = phase.GetZ();
    // An empty reference yields the whole volume, which the test below then returns untouched.
    const CropBox box = BoxWhere((hasMask ? mask : phase).data(), W, H, Z,
                                 [](unsigned char level) { return level != 0; });
    // Nothing to cut away: the volumes already are the box.
    if (box.W == W && box.H == H && box.Z == Z) return box;

    CropInto(phase, box);
    if (hasMask) CropInto(mask, box);
    return box;
}

}  // namespace tort
