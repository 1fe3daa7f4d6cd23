// What a door receives of the maps as they are made: each slab's part of the maps of an
// axis and of a point, handed to the sinks of its request while the call lasts, and the
// point's own file as the settings ask for it. One slab is the whole volume.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "common/comm.hpp"
#include "image/axis.hpp"
#include "image/containers.hpp"
#include "image/row_box.hpp"
#include "measure/input.hpp"
#include "measure/point_result.hpp"
#include "measure/starting_points.hpp"
#include "settings/settings.hpp"

namespace tort {

// A slab's part of the maps of one axis: the forward direction's local tortuosity and the
// class of every voxel (0 outside the phase, else a PartClass) of the slab's volumes,
// whose own rows are box (rows and planes of the cropped volume) from row `first` of each
// plane on.
struct AxisSlabMaps {
    Axis axis = Axis::X;
    const Volume<double>* localTortuosity = nullptr;
    const Volume<std::uint8_t>* classes = nullptr;
    RowBox box;
    std::int64_t first = 0;
};
using AxisMapsSink = std::function<void(const AxisSlabMaps&)>;

// A slab's part of a point's maps: the slab's volumes (halo rows included, as their owners
// hold them) of its tortuosity (0 for a point outside the phase) and of its geodesic map
// (unset outside the phase), whose own rows are box from row `first` of each plane on;
// and the points and the slab's input of the loop.
struct SlabPointMaps {
    std::int32_t number = 0;
    bool inPhase = false;
    const Volume<double>* tortuosity = nullptr;
    const Volume<double>* geodesic = nullptr;
    RowBox box;
    std::int64_t first = 0;
    const StartingPoints* points = nullptr;
    const MeasureInput* input = nullptr;
};
// Every slab of a group calls it for each of the group's points; slab 0's answer says
// whether the point's own file could be written.
using PointMapsSink = std::function<bool(const SlabPointMaps&)>;

// The name of point k's own file, or empty when the settings ask for none.
std::string PointFileName(const RunSettings& set, std::int32_t k);

// A slab's rows of a point's own file: its tortuosity map (doubles), its paths (bytes, 255
// on the paths from every other reached point down to it), or both (the map with the
// paths marked at ten times its largest value); a volume of the slab's own rows (W x rows
// x Z), or the point's own tortuosity volume when the file is the map as it is. The paths
// are walked across the seams: a walk goes on in a slab while it stays in the slab's rows
// and is handed to the slab next to it as it steps into that slab's rows.
struct SlabPointFileRows {
    std::variant<Volume<unsigned char>, Volume<double>> own;
    const Volume<double>* tortuosity = nullptr;  // set: the file is this volume's own rows
};

// Every slab of the group calls it for the point whose maps are given, with the same
// settings; none when the settings ask for no file.
std::optional<SlabPointFileRows> SlabPointFile(const RunSettings& set, const SlabPointMaps& maps,
                                               Comm& comm);

// Whether a preview plane lies inside the cropped volume.
bool PlaneInside(const MeasureInput& in, const PreviewPlane& p);

}  // namespace tort
