// The sweep machinery behind every chamfer transform: seeds at 0, everything else at
// infinity, then forward and backward raster sweeps over the 13-neighbour half-mask,
// in place, until a pair changes nothing or nbIt pairs are done; infinity left over
// becomes 0.
#pragma once

#include <cstdint>
#include <vector>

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

// Runs the whole transform into Dist, which must already have the size of Start.
// domain is nullptr for an unobstructed volume, otherwise a buffer of Start's size
// whose nonzero voxels form the domain (voxels outside it are never updated, but
// still feed their neighbours). Returns the number of sweep pairs done and whether the
// last pair still lowered a value (the map then stopped at nbIt before it settled).
// threads >= 2 shares the sweeps of a volume of two or more planes and rows between two
// threads, by bands of rows; with one thread, a join point lets a second thread that
// becomes free take part in the sweeps still to come. The map and the outcome are the
// same to the bit as with one thread.
SweepOutcome ChamferTransform(const F3DTModel<unsigned char>& Start, const unsigned char* domain,
                              F3DTModel<double>& Dist, const ChamferWeights<double>& weights,
                              std::int32_t nbIt, SweepCode code = SweepCode::Fastest,
                              int threads = 1, JoinPoint* join = nullptr);
SweepOutcome ChamferTransform(const F3DTModel<unsigned char>& Start, const unsigned char* domain,
                              F3DTModel<std::int32_t>& Dist,
                              const ChamferWeights<std::int32_t>& weights, std::int32_t nbIt,
                              SweepCode code = SweepCode::Fastest, int threads = 1,
                              JoinPoint* join = nullptr);

}  // namespace tort
