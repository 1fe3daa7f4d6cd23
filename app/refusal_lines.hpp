// The run's console lines for the refusals of the library's loaders and readers.
#pragma once

#include <optional>
#include <string>

#include "common/refusal.hpp"

namespace tort {

// The line the run prints for a refusal, with its subject filled in; nothing for a
// refusal that has no line of its own (the caller's stop line says it all).
std::optional<std::string> RefusalLine(const Refusal& refusal);

// Printed before an integer or real image is loaded as 8 bits.
inline constexpr const char* kConversionLine =
    "Conversion to unsigned char (Intensities in [0, 255])";

}  // namespace tort
