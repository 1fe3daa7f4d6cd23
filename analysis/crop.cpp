#include "analysis/crop.hpp"

#include <utility>

namespace tort {

namespace {

struct Box {
    std::int32_t minX, maxX, minY, maxY, minZ, maxZ;
};

// The box of the non-zero voxels of R, or the empty box (min = dim, max = 0) if none.
Box NonZeroBox(const F3DTModel<unsigned char>& R, std::int32_t W, std::int32_t H, std::int32_t Z) {
    Box b{W, 0, H, 0, Z, 0};
    const unsigned char* v = R.data();
    // Row by row: the first and the last nonzero voxel of a row are all it adds to the box.
    for (std::int32_t z = 0; z < Z; ++z) {
        for (std::int32_t y = 0; y < H; ++y) {
            const unsigned char* row = v + (static_cast<std::int64_t>(z) * H + y) * W;
            std::int32_t first = 0;
            while (first < W && row[first] == 0)
                ++first;
            if (first == W) continue;
            std::int32_t last = W - 1;
            while (row[last] == 0)
                --last;
            if (first < b.minX) b.minX = first;
            if (last > b.maxX) b.maxX = last;
            if (y < b.minY) b.minY = y;
            if (y > b.maxY) b.maxY = y;
            if (z < b.minZ) b.minZ = z;
            if (z > b.maxZ) b.maxZ = z;
        }
    }
    return b;
}

void CropInto(F3DTModel<unsigned char>& V, const Box& b) {
    const std::int64_t w = b.maxX - b.minX + 1;
    const std::int64_t h = b.maxY - b.minY + 1;
    const std::int64_t d = b.maxZ - b.minZ + 1;
    F3DTModel<unsigned char> cut;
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
    V = std::move(cut);
}

}  // namespace

CropBox ReshapeCut(F3DTModel<unsigned char>& I, F3DTModel<unsigned char>& M, bool tomo) {
    const std::int32_t W = I.GetW();
    const std::int32_t H = I.GetH();
    const std::int32_t Z = I.GetZ();
    Box b = NonZeroBox(tomo ? M : I, W, H, Z);
    const bool empty = b.minX > b.maxX;
    if (empty) b = Box{0, W - 1, 0, H - 1, 0, Z - 1};

    CropBox box;
    box.minX = b.minX;
    box.maxX = b.maxX;
    box.minY = b.minY;
    box.maxY = b.maxY;
    box.minZ = b.minZ;
    box.maxZ = b.maxZ;
    box.Wnew = b.maxX - b.minX + 1;
    box.Hnew = b.maxY - b.minY + 1;
    box.Znew = b.maxZ - b.minZ + 1;
    box.Tnew = box.Znew * box.Wnew * box.Hnew;
    // Nothing to cut away: the volumes already are the box.
    if (empty || (box.Wnew == W && box.Hnew == H && box.Znew == Z)) return box;

    CropInto(I, b);
    if (tomo) CropInto(M, b);
    return box;
}

}  // namespace tort
