// The tortuosity along the axes of a volume split into slabs of rows, one per process
// (see slab_input.hpp): the maps from each face swept by all slabs at once through their
// seams, the profiles' sums handed from slab to slab in the raster order of the whole
// volume, the counts of the classes summed as integers. Every number is the one
// MeasureAlongAxes gives for the whole volume.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/refusal.hpp"
#include "common/stop_flag.hpp"
#include "distance/steps.hpp"
#include "image/containers.hpp"
#include "image/row_box.hpp"
#include "measure/directional.hpp"
#include "measure/slab_comm.hpp"
#include "measure/slab_input.hpp"

namespace tort {

class MeasureObserver;

// A slab's part of the maps of one axis, while the call lasts: the local tortuosity and
// the classes of the slab's volumes, whose own rows are box (rows and planes of the
// cropped volume) from row `first` of each plane on.
struct AxisSlabMaps {
    Axis axis = Axis::X;
    const Volume<double>* localTortuosity = nullptr;
    const Volume<std::uint8_t>* classes = nullptr;
    RowBox box;
    std::int64_t first = 0;
};
using SlabMapsSink = std::function<void(const AxisSlabMaps&)>;

// On every slab, with the same axes and settings. The observer (slab 0's; a silent one
// elsewhere) hears AxisStarted and AxisMeasured (without maps) as from MeasureAlongAxes;
// with maps, every slab's sink gets its part. Refused as MeasureAlongAxes. Parts joined
// by 6 or 18 neighbours are labelled across the seams (slab_parts.hpp).
Checked<std::vector<AxisResult>> MeasureAlongAxesInSlabs(
    const SlabInput& slab, const std::vector<Axis>& axes, bool maps, const Steps& steps,
    SlabComm& comm, const StopFlag* stop, MeasureObserver& observer, std::int32_t connectivity,
    const SlabMapsSink& sink);

}  // namespace tort
