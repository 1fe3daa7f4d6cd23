// Conversion of a raster's samples to one of the .fda element types. Values are kept
// exactly, never rescaled: a value the target cannot hold throws ValueDoesNotFit naming
// the first such voxel, unless clamping is asked for.
#pragma once

#include "formats/raster.hpp"

namespace tort::formats {

// With clamp: integer targets take the nearest value of their range (fractions
// rounded to nearest, NaN to 0); f32 takes the nearest float, finite values beyond
// its range becoming its largest finite value of the same sign.
Raster ConvertTo(Raster&& source, ElementType target, bool clamp);

// The same for the sample types only an output format knows (16-bit PNG): T is the
// target sample type.
template <class T>
Raster ConvertToSample(Raster&& source, bool clamp);

}  // namespace tort::formats
