// The console line of every refusal the library can return, in the program's words: the
// one place where a refusal becomes text, for every front door.
#pragma once

#include <string>

#include "common/refusal.hpp"

namespace tort {

std::string RefusalLine(const Refusal& refusal);

}  // namespace tort
