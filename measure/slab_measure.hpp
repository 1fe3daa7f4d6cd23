// A whole measurement over a volume split into slabs of rows, one per process: the input
// stage (slab_input.hpp), the starting points (slab_points.hpp), the tortuosity along the
// axes (slab_directional.hpp), the point loop (slab_point_loop.hpp), the statistics and
// the regions of the mean map (slab_regions.hpp). Every process calls it; the figures are
// those of Measure for the whole volume.
#pragma once

#include "common/refusal.hpp"
#include "measure/measure.hpp"
#include "measure/slab_comm.hpp"
#include "measure/slab_directional.hpp"
#include "measure/slab_input.hpp"
#include "measure/slab_point_loop.hpp"
#include "measure/slab_points.hpp"

namespace tort {

// What a split run measures besides its options, and where its maps go.
struct SlabRequest {
    PhaseChoice choice;
    SlabPointSource points;   // empty with the axes asked for: the axes alone
    SlabMapsSink axisMaps;    // each slab's part of the axes' maps, when asked for
    SlabPointSink pointMaps;  // each slab's part of every point's tortuosity map
};

// options: the steps, the sweep pairs, the axes, the stop, the bound on the voxels, the
// isolated points, the statistics of a stopped run and the regions' percentile are read
// (the executor and the schedule are not: each slab sweeps on its own thread). The
// observer hears what Measure's hears (slab 0's speaks; the others' are silent), but
// KeepPointMaps. The Measurement's input holds the slab's rows, its mean map the slab's
// own rows (slabRows); its axes, points, results, regions are the whole volume's, and its
// tables and statistics too at slab 0. Refusals: Measure's, PrepareSlabInput's and
// MeasureAlongAxesInSlabs's, and SettingRefused for nothing to measure.
Checked<Measurement> MeasureInSlabs(SlabReader& reader, const SlabRequest& request,
                                    const MeasureOptions& options, SlabComm& comm,
                                    MeasureObserver& observer);

// The same over groups of slabs (SlabGroups): each group takes the input and the points
// in its slabs; group 0 measures the axes; the groups measure the points, each every
// Groups()-th, and the Measurement's mean map holds the process's band of its slab's rows
// (slabRows). The request's sinks are each group's own. The observer is the reporting
// process's (group 0's slab 0). Refused as above, and SettingRefused when a slab holds
// fewer rows than there are groups.
Checked<Measurement> MeasureInSlabs(SlabReader& reader, const SlabRequest& request,
                                    const MeasureOptions& options, SlabGroups& groups,
                                    MeasureObserver& observer);

}  // namespace tort
