#include "measure/memory_need.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "common/text.hpp"
#include "measure/measure.hpp"

namespace tort {

namespace {

// The largest count the weighing says: a header may announce more voxels (or bytes) than
// 64 bits count, and such a volume is refused as one no split holds.
constexpr std::int64_t kMostCount = std::numeric_limits<std::int64_t>::max() - 1;

std::int64_t VoxelCount(std::int64_t W, std::int64_t H, std::int64_t Z) {
    std::int64_t plane = 0, all = 0;
    if (__builtin_mul_overflow(W, H, &plane) || __builtin_mul_overflow(plane, Z, &all))
        return kMostCount;
    return std::min(all, kMostCount);
}

std::int64_t ByteCount(double bytes) {
    return bytes < static_cast<double>(kMostCount) ? static_cast<std::int64_t>(std::ceil(bytes))
                                                   : kMostCount;
}

// Bytes a voxel takes at the peak of each stage, in the containers the run makes.
double PeakBytesPerVoxel(int sampleBytes, const RunSettings& s,
                         std::optional<std::int64_t> points) {
    const double mask = s.outside ? 1.0 : 0.0;
    // The samples as stored and their 8 bits, then the 8 bits beside the cut phase.
    const double loading = sampleBytes > 1 ? sampleBytes + 1.0 : 1.0;
    const double crop = 1.0 + 1.0 + mask;
    double peak = std::max(loading, crop);
    const bool axes = !s.directional.empty();
    // A ball's search marks the phase it has not settled yet: a byte a voxel.
    const double search = s.ballRadius ? 1.0 : 0.0;
    const bool measuresPoints = !axes || s.randomPoints || s.gridPoints || !s.points.empty();
    if (axes) {
        const double reference = s.directionalMaps && s.outside ? 8.0 : 0.0;
        peak = std::max(peak, 1.0 + mask + 8.0 + 1.0 + 1.0 + reference + search);
    }
    if (measuresPoints) {
        const std::int64_t n = points.value_or(std::int64_t{1} << 20);
        const double count = n <= 255 ? 1.0 : (n <= 65535 ? 2.0 : 4.0);
        peak = std::max(peak, 1.0 + mask + 8.0 + 8.0 + 8.0 + count + search);
    }
    return peak;
}

}  // namespace

MemoryNeed EstimateMemory(std::int64_t W, std::int64_t H, std::int64_t Z, int sampleBytes,
                          const RunSettings& settings, std::optional<std::int64_t> points,
                          int slabs) {
    MemoryNeed need;
    need.voxels = VoxelCount(W, H, Z);
    need.bytesPerVoxel = PeakBytesPerVoxel(sampleBytes, settings, points);
    // A process holds its rows of every plane and the rows its steps reach beyond them.
    const std::int64_t processes = std::max(slabs, 1);
    const std::int64_t halo = processes > 1 ? 2 * StepsOf(settings).Reach() : 0;
    const std::int64_t rows = std::min(H, (H + processes - 1) / processes + halo);
    const double mine = static_cast<double>(W) * static_cast<double>(rows) * static_cast<double>(Z);
    const double tables =
        points ? 16.0 * static_cast<double>(*points) * static_cast<double>(*points) : 0.0;
    need.bytes = ByteCount(need.bytesPerVoxel * mine + tables);
    return need;
}

std::optional<std::int64_t> PlannedPoints(const RunSettings& settings,
                                          std::optional<std::int64_t> given) {
    if (settings.randomPoints) return *settings.randomPoints;
    if (settings.gridPoints) return *settings.gridPoints;
    return given;
}

std::int64_t ProcessesToHold(std::int64_t W, std::int64_t H, std::int64_t Z, int sampleBytes,
                             const RunSettings& settings, std::optional<std::int64_t> points,
                             std::int64_t available) {
    // A process's share only shrinks as processes are added, so the fewest that hold it
    // are found by halving (a header may announce billions of rows).
    const auto holds = [&](std::int64_t p) {
        return EstimateMemory(W, H, Z, sampleBytes, settings, points, static_cast<int>(p)).bytes <=
               available;
    };
    std::int64_t low = 1, high = std::min<std::int64_t>(H, INT_MAX);
    if (high < 1 || !holds(high)) return VoxelCount(W, H, Z) + 1;  // no split of the rows holds it
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (holds(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

MaybeRefusal WeighMemory(std::int64_t W, std::int64_t H, std::int64_t Z, int sampleBytes,
                         const RunSettings& settings, std::optional<std::int64_t> points,
                         std::optional<std::int64_t> available, int slabs, int sharing) {
    const std::optional<std::int64_t> limit = ParseMemorySize(settings.maxMemory);
    if (limit) available = limit;
    if (!available) return std::nullopt;
    const std::int64_t sharers = limit ? 1 : std::max(sharing, 1);
    const MemoryNeed need = EstimateMemory(W, H, Z, sampleBytes, settings, points, slabs);
    if (need.bytes <= *available / sharers) return std::nullopt;
    const std::int64_t processes =
        ProcessesToHold(W, H, Z, sampleBytes, settings, points, *available);
    return Refusal{Refusal::Kind::TooLittleMemory,
                   std::to_string(need.bytes) + " " + ExactText(need.bytesPerVoxel) + " " +
                       std::to_string(need.voxels) + " " + std::to_string(*available) + " " +
                       (limit ? "1" : "0") + " " + std::to_string(processes) + " " +
                       std::to_string(sharers)};
}

}  // namespace tort
