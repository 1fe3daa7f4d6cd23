// The input stage of a measurement read from a buffer the caller keeps: the library's
// CheckInput and CentreAndCrop rewrite and then free the image they are given, which
// here is the caller's array, so this stage reads the array once per pass and writes
// only the engine's own cropped phase and mask.
#pragma once

#include <cstdint>

#include "common/refusal.hpp"
#include "measure/input.hpp"
#include "measure/levels.hpp"

namespace tort::python {

// W x H x Z voxels, x fastest, read only. The result is what CheckInput followed by
// CentreAndCrop makes of a copy of the same voxels: the same levels, refusals, crop
// box, centre of mass, phase and mask.
Checked<MeasureInput> InputFromBuffer(const unsigned char* voxels, std::int64_t W, std::int64_t H,
                                      std::int64_t Z, bool is2D, const PhaseChoice& choice);

}  // namespace tort::python
