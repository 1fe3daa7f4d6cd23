// The particle path of the input stages on tiny volumes built from the fuzz input:
// the main image and the particle image are drawn from its bits, written as .fda files,
// loaded and run through the stages as a run would, with the settings that the input's
// first byte selects. Accepted points must be distinct voxels of the
// cropped volume in scan order, on the phase after a projection, and on a particle
// voxel when the particles are taken as they are.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/comm.hpp"
#include "fuzz/input_file.hpp"
#include "image/fda.hpp"
#include "image/load_uc.hpp"
#include "measure/detail/input_stage.hpp"
#include "measure/detail/particles.hpp"
#include "measure/input.hpp"
#include "measure/observer.hpp"
#include "measure/starting_points.hpp"

namespace {

using tort::fuzz::InputFile;

// The input's first byte holds the settings, the second the sizes (up to 8 x 8 x 4);
// then come the main image's voxels (1 bit each, or 2 bits for a phase inside a
// sample) and the particle voxels (1 bit each); missing bits are 0.
struct Layout {
    bool center, proj, hasMask, particlesWider, particlesAsIntegers;
    std::int32_t W, H, Z;
};

class Bits {
  public:
    Bits(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    unsigned Take(unsigned count) {
        unsigned v = 0;
        for (unsigned i = 0; i < count; ++i, ++pos_) {
            const std::size_t byte = pos_ / 8;
            const unsigned bit = byte < size_ ? (data_[byte] >> (pos_ % 8)) & 1u : 0u;
            v |= bit << i;
        }
        return v;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

std::vector<std::uint8_t> VolumeFile(std::int32_t code, std::int32_t W, std::int32_t H,
                                     std::int32_t Z, const std::vector<std::uint8_t>& voxels) {
    const std::int32_t header[4] = {code, W, H, Z};
    std::vector<std::uint8_t> file(sizeof header);
    std::memcpy(file.data(), header, sizeof header);
    for (const std::uint8_t v : voxels) {
        if (code == tort::fda::kVolumeU8) {
            file.push_back(v);
        } else {
            const std::int32_t wide = v;
            const auto* p = reinterpret_cast<const std::uint8_t*>(&wide);
            file.insert(file.end(), p, p + 4);
        }
    }
    return file;
}

void CheckPoints(const tort::MeasureInput& in, const tort::StartingPoints& s, const Layout& l,
                 const std::vector<std::uint8_t>& particles) {
    const tort::CropBox& b = in.box;
    TORT_FUZZ_CHECK(s.voxels.size() == static_cast<std::size_t>(s.count));
    TORT_FUZZ_CHECK(b.voxels == b.W * b.H * b.Z);
    std::int32_t previous = -1;
    for (std::int32_t k = 0; k < s.count; ++k) {
        const std::int64_t u = s.voxels[k];
        TORT_FUZZ_CHECK(u > previous && u < b.voxels);
        previous = u;
        if (l.proj) TORT_FUZZ_CHECK(in.phase.Data[u] == 255);
        if (!l.center && !l.proj) {
            std::int32_t x = 0, y = 0, z = 0;
            tort::VoxelCoordinates(x, y, z, b.W, b.H, b.Z, u);
            const std::int64_t loaded =
                (static_cast<std::int64_t>(z + b.minZ) * l.H + (y + b.minY)) * l.W + (x + b.minX);
            TORT_FUZZ_CHECK(particles[static_cast<std::size_t>(loaded)] != 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tort::fuzz::SilenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t flags = size > 0 ? data[0] : 0;
    const std::uint8_t sizes = size > 1 ? data[1] : 0;
    Layout l{};
    l.center = flags & 1;
    l.proj = flags & 2;
    l.hasMask = flags & 4;
    l.particlesWider = (flags & 0x18) == 0x18;  // rarely: the size test's refusal
    l.particlesAsIntegers = flags & 0x20;
    l.W = 1 + (sizes & 7);
    l.H = 1 + ((sizes >> 3) & 7);
    l.Z = 1 + (sizes >> 6);
    Bits bits(data + std::min<std::size_t>(size, 2), size - std::min<std::size_t>(size, 2));

    static constexpr std::uint8_t kLevels[4] = {0, 100, 200, 255};
    const std::size_t count = static_cast<std::size_t>(l.W) * l.H * l.Z;
    std::vector<std::uint8_t> image(count), particles(count);
    for (auto& v : image)
        v = l.hasMask ? kLevels[bits.Take(2)] : static_cast<std::uint8_t>(bits.Take(1) * 255);
    for (auto& v : particles)
        v = static_cast<std::uint8_t>(bits.Take(1) * 255);

    const auto imageFile = VolumeFile(tort::fda::kVolumeU8, l.W, l.H, l.Z, image);
    const std::int32_t wide = l.W + (l.particlesWider ? 1 : 0);
    std::vector<std::uint8_t> widened;
    for (std::int32_t i = 0; i < l.H * l.Z; ++i) {
        widened.insert(widened.end(), particles.begin() + i * l.W,
                       particles.begin() + (i + 1) * l.W);
        if (l.particlesWider) widened.push_back(0);
    }
    const auto particleFile =
        VolumeFile(l.particlesAsIntegers ? tort::fda::kVolumeI32 : tort::fda::kVolumeU8, wide, l.H,
                   l.Z, widened);
    const InputFile in(imageFile.data(), imageFile.size());
    const InputFile in2(particleFile.data(), particleFile.size());

    auto loaded = tort::LoadFdaAs8Bit(in.Path());
    auto loadedParticles = tort::LoadFdaAs8Bit(in2.Path());
    if (!loaded || !loadedParticles) return 0;
    tort::ImageInMemory reader(loaded->volume, loaded->is2D);
    tort::OneProcess alone;
    tort::MeasureObserver silent;
    tort::Checked<tort::MeasureInput> input =
        tort::PrepareInput(reader, alone, {}, silent, 1, std::nullopt);
    if (!input) return 0;
    tort::ImageInMemory grains(loadedParticles->volume, loadedParticles->is2D);
    const tort::Checked<tort::StartingPoints> points =
        tort::PointsFromParticles(grains, *input, alone, {l.center, l.proj}, {});
    if (points) {
        TORT_FUZZ_CHECK(!l.particlesWider);
        CheckPoints(*input, *points, l, particles);
    }
    return 0;
}
