// The per-point loop: for every starting point, its geodesic and reference maps, its
// row of the pair tables, its share of the sum and count maps, its files and the
// preview slice.
#pragma once

#include "app/reporter.hpp"
#include "app/run_state.hpp"

namespace tort {

void RunPointLoop(RunState& state, Reporter& out);

}  // namespace tort
