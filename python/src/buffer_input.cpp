#include "buffer_input.hpp"

#include <array>
#include <limits>

#include "analysis/input_checks.hpp"
#include "analysis/phase_levels.hpp"

namespace tort::python {

namespace {

using LevelTable = std::array<unsigned char, 256>;

// The level each grey level becomes under the user's choice, as ApplyPhaseChoice
// rewrites it.
LevelTable ChoiceTable(const PhaseChoice& choice) {
    LevelTable t{};
    for (int l = 0; l < 256; ++l) {
        const auto level = static_cast<unsigned char>(l);
        if (!choice.phase)
            t[l] = level;
        else if (!choice.outside)
            t[l] = level == *choice.phase ? 255 : 0;
        else
            t[l] = level == *choice.outside ? 0 : level == *choice.phase ? 128 : 255;
    }
    return t;
}

struct Box {
    std::int64_t minX, maxX, minY, maxY, minZ, maxZ;
};

// The box of the voxels whose level the table maps to non-zero; the empty box (min =
// dim, max = 0) when there are none.
Box NonZeroBox(const unsigned char* v, const LevelTable& t, std::int64_t W, std::int64_t H,
               std::int64_t Z) {
    Box b{W, 0, H, 0, Z, 0};
    for (std::int64_t z = 0; z < Z; ++z) {
        for (std::int64_t y = 0; y < H; ++y) {
            const unsigned char* row = v + (z * H + y) * W;
            std::int64_t first = 0;
            while (first < W && t[row[first]] == 0)
                ++first;
            if (first == W) continue;
            std::int64_t last = W - 1;
            while (t[row[last]] == 0)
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

// CenterOfMass of the mapped phase: the same integer row sums, added in the same order,
// so the same doubles.
void Centre(const unsigned char* v, const LevelTable& t, std::int64_t W, std::int64_t H,
            std::int64_t Z, double& x, double& y, double& z) {
    x = y = z = 0.0;
    std::int32_t count = 0;
    std::int64_t u = 0;
    for (std::int64_t k = 0; k < Z; ++k) {
        for (std::int64_t j = 0; j < H; ++j, u += W) {
            std::int64_t inRow = 0;
            std::int64_t sumI = 0;
            for (std::int64_t i = 0; i < W; ++i) {
                const std::int64_t in = t[v[u + i]] != 0 ? 1 : 0;
                inRow += in;
                sumI += in * i;
            }
            if (inRow == 0) continue;
            x += static_cast<double>(sumI);
            y += static_cast<double>(inRow * j);
            z += static_cast<double>(inRow * k);
            count += static_cast<std::int32_t>(inRow);
        }
    }
    if (count > 0) {
        x /= count;
        y /= count;
        z /= count;
    }
}

F3DTModel<unsigned char> CropMapped(const unsigned char* v, const LevelTable& t, std::int64_t W,
                                    std::int64_t H, const Box& b) {
    F3DTModel<unsigned char> cut;
    Resize(cut, b.maxX - b.minX + 1, b.maxY - b.minY + 1, b.maxZ - b.minZ + 1);
    unsigned char* out = cut.data();
    for (std::int64_t z = b.minZ; z <= b.maxZ; ++z)
        for (std::int64_t y = b.minY; y <= b.maxY; ++y) {
            const unsigned char* row = v + (z * H + y) * W;
            for (std::int64_t x = b.minX; x <= b.maxX; ++x)
                *out++ = t[row[x]];
        }
    return cut;
}

}  // namespace

Checked<MeasureInput> InputFromBuffer(const unsigned char* voxels, std::int64_t W, std::int64_t H,
                                      std::int64_t Z, bool img2D, const PhaseChoice& choice) {
    constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
    // Beyond 32 bits per dimension the size check below could not even see the size.
    if (W > kMax32 || H > kMax32 || Z > kMax32) return Refusal{Refusal::Kind::TooBig, {}};

    LevelCounts counts;
    if (voxels != nullptr && W > 0 && H > 0 && Z > 0) {
        const std::int64_t n = W * H * Z;
        for (std::int64_t u = 0; u < n; ++u)
            ++counts.voxels[voxels[u]];
        counts.total = n;
    }
    MeasureInput input;
    input.img2D = img2D;
    input.levels = InterpretLevels(counts, choice);
    input.W = static_cast<std::int32_t>(W);
    input.H = static_cast<std::int32_t>(H);
    input.Z = static_cast<std::int32_t>(Z);

    // The grey-level check of TestInt_ImgBin, on the levels as the choice rewrites them.
    if (counts.total == 0) return Refusal{Refusal::Kind::IntensitiesOutOfRange, {}};
    const LevelTable chosen = ChoiceTable(choice);
    std::array<bool, 256> present{};
    for (int l = 0; l < 256; ++l)
        if (counts.voxels[l] != 0) present[chosen[l]] = true;
    int k = 0;
    for (const bool p : present)
        k += p ? 1 : 0;
    const LevelLayout layout = LayoutOfLevels(k);
    if (layout == LevelLayout::Refused)
        return Refusal{
            k == 1 ? Refusal::Kind::OnlyOneIntensity : Refusal::Kind::MoreThanFourIntensities, {}};
    input.tomo = layout == LevelLayout::PhaseInSample;

    // TestSize reads the dimensions only: a container of one voxel carrying them is enough.
    F3DTModel<unsigned char> dimensions;
    dimensions.W = W;
    dimensions.H = H;
    dimensions.Z = Z;
    if (MaybeRefusal refused = TestSize(dimensions)) return *refused;

    LevelTable phase{}, mask{};
    for (int l = 0; l < 256; ++l) {
        phase[l] = InPhase(chosen[l], layout) ? 255 : 0;
        mask[l] = InSample(chosen[l]) ? 255 : 0;
    }
    Centre(voxels, phase, W, H, Z, input.cx, input.cy, input.cz);
    Box b = NonZeroBox(voxels, input.tomo ? mask : phase, W, H, Z);
    if (b.minX > b.maxX) b = Box{0, W - 1, 0, H - 1, 0, Z - 1};

    CropBox& box = input.box;
    box.minX = static_cast<std::int32_t>(b.minX);
    box.maxX = static_cast<std::int32_t>(b.maxX);
    box.minY = static_cast<std::int32_t>(b.minY);
    box.maxY = static_cast<std::int32_t>(b.maxY);
    box.minZ = static_cast<std::int32_t>(b.minZ);
    box.maxZ = static_cast<std::int32_t>(b.maxZ);
    box.Wnew = box.maxX - box.minX + 1;
    box.Hnew = box.maxY - box.minY + 1;
    box.Znew = box.maxZ - box.minZ + 1;
    box.Tnew = box.Znew * box.Wnew * box.Hnew;

    input.phase = CropMapped(voxels, phase, W, H, b);
    if (input.tomo) input.mask = CropMapped(voxels, mask, W, H, b);
    input.cx -= box.minX;
    input.cy -= box.minY;
    input.cz -= box.minZ;
    return input;
}

}  // namespace tort::python
