#include "measure/memory_need.hpp"

#include <algorithm>
#include <cmath>

#include "common/text.hpp"
#include "measure/measure.hpp"

namespace tort {

namespace {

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
    need.voxels = W * H * Z;
    need.bytesPerVoxel = PeakBytesPerVoxel(sampleBytes, settings, points);
    // A process holds its rows of every plane and the rows its steps reach beyond them.
    const std::int64_t processes = std::max(slabs, 1);
    const std::int64_t halo = processes > 1 ? 2 * StepsOf(settings).Reach() : 0;
    const std::int64_t rows = std::min(H, (H + processes - 1) / processes + halo);
    const double mine = static_cast<double>(W) * static_cast<double>(rows) * static_cast<double>(Z);
    const double tables =
        points ? 16.0 * static_cast<double>(*points) * static_cast<double>(*points) : 0.0;
    need.bytes = static_cast<std::int64_t>(std::ceil(need.bytesPerVoxel * mine + tables));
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
    for (std::int64_t p = 1; p <= H; ++p)
        if (EstimateMemory(W, H, Z, sampleBytes, settings, points, static_cast<int>(p)).bytes <=
            available)
            return p;
    return W * H * Z + 1;  // no split of the rows holds it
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
