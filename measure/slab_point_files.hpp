// A point's own file over a volume split into slabs of rows, one per process: the slab's
// rows of what PointFile gives for the whole volume. The paths from the other points down
// the point's geodesic map are walked across the seams: a walk goes on in a slab while it
// stays in the slab's rows and is handed to the slab next to it when it steps into that
// slab's rows, which it reaches through the halo rows; the walks are independent, so
// every slab walks those in its rows at once, and the marks of each path are the whole
// volume's.
#pragma once

#include <optional>
#include <variant>

#include "image/containers.hpp"
#include "measure/settings.hpp"
#include "measure/slab_comm.hpp"
#include "measure/slab_input.hpp"
#include "measure/slab_point_loop.hpp"
#include "measure/starting_points.hpp"

namespace tort {

// The file's slab: a volume of the slab's own rows (W x rows x Z), or the loop's own
// tortuosity volume when the file is the point's map as it is.
struct SlabPointFileRows {
    std::variant<Volume<unsigned char>, Volume<double>> own;
    const Volume<double>* tortuosity = nullptr;  // set: the file is this volume's own rows
};

// Every slab calls it for the point whose maps are given, with the same settings; none
// when the settings ask for no file.
std::optional<SlabPointFileRows> SlabPointFile(const RunSettings& set, const SlabInput& slab,
                                               const StartingPoints& points,
                                               const SlabPointMaps& maps, SlabComm& comm);

}  // namespace tort
