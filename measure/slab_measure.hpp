// A whole measurement over a volume split into slabs of rows, one per process: the input
// stage (slab_input.hpp) and the tortuosity along the axes (slab_directional.hpp). Every
// process calls it; the figures are those of Measure for the whole volume.
#pragma once

#include "common/refusal.hpp"
#include "measure/measure.hpp"
#include "measure/slab_comm.hpp"
#include "measure/slab_directional.hpp"
#include "measure/slab_input.hpp"

namespace tort {

// options: the steps, the axes (required: a split volume measures the axes), the stop
// and the bound on the voxels are read. The observer hears what Measure's hears for the
// axes alone (slab 0's speaks; the others' are silent). The Measurement's input holds the
// slab's rows; its axes are the whole volume's. Refusals: Measure's for the axes alone,
// PrepareSlabInput's and MeasureAlongAxesInSlabs's, and SettingRefused without axes.
Checked<Measurement> MeasureInSlabs(SlabReader& reader, const PhaseChoice& choice,
                                    const MeasureOptions& options, SlabComm& comm,
                                    MeasureObserver& observer, const SlabMapsSink& sink);

}  // namespace tort
