// What a chamfer transform did: how many sweep pairs it ran, and whether the last pair
// still lowered a value (the map was then cut off at the pair limit before it settled),
// or that it was stopped on request before it finished.
#pragma once

#include <cstdint>

namespace tort {

struct SweepOutcome {
    std::int32_t pairs = 0;
    bool stillChanging = false;
    bool stopped = false;  // the map is not valid

    bool operator==(const SweepOutcome&) const = default;
};

}  // namespace tort
