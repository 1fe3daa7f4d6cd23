// The sweep machinery behind every chamfer transform: seeds at 0, everything else at
// infinity, then forward and backward raster sweeps over the 13-neighbour half-mask,
// in place, until a pair changes nothing or maxPairs pairs are done; infinity left over
// becomes 0.
#pragma once

#include <cstdint>
#include <vector>

#include "common/refusal.hpp"
#include "common/stop_flag.hpp"
#include "distance/join_point.hpp"
#include "distance/sweep_outcome.hpp"
#include "distance/weight_sets.hpp"
#include "image/containers.hpp"

namespace tort {

// Which build of the sweep code runs: the fastest the processor supports, or a named
// one (so that every build can be tested and timed on the machine at hand). A named
// build the processor cannot execute is never run: the baseline build runs instead.
// Every build gives the same maps to the bit.
enum class SweepCode { Fastest, Baseline, Avx2, Avx512 };

// The named builds this processor can execute, baseline first and fastest last.
std::vector<SweepCode> RunnableSweepCodes();

// "fastest", "baseline", "avx2", "avx512".
const char* SweepCodeName(SweepCode code);

// Where a transform starts: the nonzero voxels of a seed volume, or a single voxel of a
// volume of the given size, which then needs no seed volume at all.
struct Seeds {
    std::int64_t W = 0, H = 0, Z = 0;
    const unsigned char* volume = nullptr;  // W x H x Z; nullptr: the single voxel
    std::int64_t voxel = -1;                // in raster order, x fastest

    static Seeds Of(const Volume<unsigned char>& Start) {
        return {Start.W, Start.H, Start.Z, Start.data(), -1};
    }
    static Seeds Single(std::int64_t W, std::int64_t H, std::int64_t Z, std::int64_t voxel) {
        return {W, H, Z, nullptr, voxel};
    }
};

// Whether seeds can start a transform: a volume, or a voxel inside the size.
inline bool SeedsValid(const Seeds& s) {
    if (s.volume != nullptr) return true;
    return s.voxel >= 0 && s.voxel < s.W * s.H * s.Z;
}

// Runs the whole transform into Dist, which must already have the size of Start.
// domain is nullptr for an unobstructed volume, otherwise a buffer of Start's size
// whose nonzero voxels form the domain (voxels outside it are never updated, but
// still feed their neighbours). Returns the number of sweep pairs done and whether the
// last pair still lowered a value (the map then stopped at maxPairs before it settled).
// threads >= 2 shares the sweeps of a volume of two or more planes and rows among that
// many threads, by bands of rows; a join point lets threads that become free take part
// in the sweeps still to come (up to threads of them, or one when threads is 1). The
// map and the outcome are the same to the bit as with one thread. Once stop is set, the
// transform ends at the next sweep boundary with outcome.stopped (Dist is then no map).
SweepOutcome ChamferTransform(const Seeds& seeds, const unsigned char* domain, Volume<double>& Dist,
                              const ChamferWeights<double>& weights, std::int32_t maxPairs,
                              SweepCode code = SweepCode::Fastest, int threads = 1,
                              JoinPoint* join = nullptr, const StopFlag* stop = nullptr);
SweepOutcome ChamferTransform(const Seeds& seeds, const unsigned char* domain,
                              Volume<std::int32_t>& Dist,
                              const ChamferWeights<std::int32_t>& weights, std::int32_t maxPairs,
                              SweepCode code = SweepCode::Fastest, int threads = 1,
                              JoinPoint* join = nullptr, const StopFlag* stop = nullptr);
SweepOutcome ChamferTransform(const Volume<unsigned char>& Start, const unsigned char* domain,
                              Volume<double>& Dist, const ChamferWeights<double>& weights,
                              std::int32_t maxPairs, SweepCode code = SweepCode::Fastest,
                              int threads = 1, JoinPoint* join = nullptr,
                              const StopFlag* stop = nullptr);
SweepOutcome ChamferTransform(const Volume<unsigned char>& Start, const unsigned char* domain,
                              Volume<std::int32_t>& Dist,
                              const ChamferWeights<std::int32_t>& weights, std::int32_t maxPairs,
                              SweepCode code = SweepCode::Fastest, int threads = 1,
                              JoinPoint* join = nullptr, const StopFlag* stop = nullptr);

// A finished transform's outcome, or Refusal::Kind::Stopped for a stopped one.
inline Checked<SweepOutcome> Finished(const SweepOutcome& outcome) {
    if (outcome.stopped) return Refusal{Refusal::Kind::Stopped, {}};
    return outcome;
}

}  // namespace tort
