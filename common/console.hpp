// The console side of the reporting facility: message lines.
#pragma once

#include <string_view>

namespace tort {

// Writes one line to standard output and flushes it, so a host reading the
// console sees progress as it happens.
void PrintLine(std::string_view line);

}  // namespace tort
