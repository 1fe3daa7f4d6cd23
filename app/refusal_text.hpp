// The console line of every refusal the library can return: the one place where a
// refusal becomes text for the host.
#pragma once

#include <string>

#include "common/refusal.hpp"

namespace tort {

std::string RefusalLine(const Refusal& refusal);

}  // namespace tort
