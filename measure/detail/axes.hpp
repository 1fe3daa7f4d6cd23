// The tortuosity along the axes measured: the axes of a request checked, then each measured.
#pragma once

#include "common/executor.hpp"
#include "common/refusal.hpp"
#include "common/stop_flag.hpp"
#include "image/axis.hpp"
#include "measure/directional.hpp"
#include "measure/input.hpp"
#include "measure/observer.hpp"

namespace tort {

// The axes of a request, in the order x, y, z; refused UnknownAxes for a text that is not
// a set of axis letters, AxisOfOnePlane (the axis) for an axis with a single plane, or
// for "all" when every axis has one.
Checked<std::vector<Axis>> AxesOf(std::string_view text, const MeasureInput& input);

// Measures the axes (checked by AxesOf) of the input. The observer hears each axis start
// and end (with its maps when asked for). Refused Stopped when a stop ended a transform.
// Memory: beside the input, a map of doubles and two volumes of bytes (the seeds, the
// classes); with maps and a sample mask a second map of doubles.
// Cost per axis: two transforms swept until no distance changes (a third inside the
// sample mask for the maps), and a few passes over the volume.
// connectivity: the neighbours that join the parts for their classes (6, 18 or 26).
Checked<std::vector<AxisResult>> MeasureAlongAxes(const MeasureInput& input,
                                                  const std::vector<Axis>& axes, bool maps,
                                                  const Steps& steps, Executor& executor,
                                                  const StopFlag* stop, MeasureObserver& observer,
                                                  std::int32_t connectivity = 26);

}  // namespace tort
