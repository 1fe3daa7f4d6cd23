// Which build of the sweep code runs a transform: the fastest the processor supports, or
// a named one (so that every build can be tested and timed on the machine at hand). A
// named build the processor cannot execute is never run: the baseline build runs
// instead. Every build gives the same maps to the bit.
#pragma once

#include <vector>

namespace tort {

enum class SweepCode { Fastest, Baseline, Avx2, Avx512 };

// The named builds this processor can execute, baseline first and fastest last.
std::vector<SweepCode> RunnableSweepCodes();

// "fastest", "baseline", "avx2", "avx512".
const char* SweepCodeName(SweepCode code);

}  // namespace tort
