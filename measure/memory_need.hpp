// The memory a measurement takes at its peak, told from the size of its image before
// anything is loaded, so that a run too large for the machine says so at once.
#pragma once

#include <cstdint>
#include <optional>

#include "common/refusal.hpp"
#include "settings/settings.hpp"

namespace tort {

struct MemoryNeed {
    std::int64_t voxels = 0;     // of the image (the crop can only make it less)
    double bytesPerVoxel = 0.0;  // at the peak, in each process
    std::int64_t bytes = 0;      // at the peak, in each process
};

// The peak of a run of these settings on an image of W x H x Z voxels whose samples are
// stored in sampleBytes bytes each (0: the caller holds them already, as 8 bits), with
// points starting points (none: not known yet), spread over slabs processes (their
// halos included). Per voxel, each of: loading (the stored samples and their 8 bits),
// the crop (the image, the phase and a sample mask), the points (the phase, a mask, the
// two maps of a point, the sum and the count), the axes (the phase, a mask, the map,
// the seeds and the classes, and a second map for their maps inside a sample); plus
// the pair tables of the points.
MemoryNeed EstimateMemory(std::int64_t W, std::int64_t H, std::int64_t Z, int sampleBytes,
                          const RunSettings& settings, std::optional<std::int64_t> points,
                          int slabs = 1);

// The points a run of the settings measures, for the weighing: the random or grid points
// they ask for, else the given ones (a points file's lines, an array's rows), if known.
std::optional<std::int64_t> PlannedPoints(const RunSettings& settings,
                                          std::optional<std::int64_t> given);

// The processes of the size of one with `available` bytes that would hold a run of the
// same image: its bytes over them, each process's share of the volume smaller.
std::int64_t ProcessesToHold(std::int64_t W, std::int64_t H, std::int64_t Z, int sampleBytes,
                             const RunSettings& settings, std::optional<std::int64_t> points,
                             std::int64_t available);

// The run of the settings weighed against the memory there is: the user's limit
// (settings.maxMemory), else available (the machine's; none: unknown, nothing refused).
// Refused TooLittleMemory, naming what it needs, what there is, and how many processes of
// the size would hold it, the volume split among them (--slabs). slabs: the processes the
// run's volume is split among. sharing: the processes of the run on one machine, which
// share what it has available (not a user's limit, which is each process's): each is
// weighed against its share, and the processes that would hold the run are counted one
// to a machine.
MaybeRefusal WeighMemory(std::int64_t W, std::int64_t H, std::int64_t Z, int sampleBytes,
                         const RunSettings& settings, std::optional<std::int64_t> points,
                         std::optional<std::int64_t> available, int slabs = 1, int sharing = 1);

}  // namespace tort
