// The maps of a run, written by boxes of rows: process 0 makes each file (a temporary
// one beside it), every process writes its own rows at their offsets, and process 0
// publishes the file once all have written; the bytes are those of the whole map written
// by one process, whatever the split.
#pragma once

#include <functional>
#include <string>

#include "common/comm.hpp"
#include "image/fda_publish.hpp"
#include "image/row_box.hpp"
#include "measure/map_sinks.hpp"
#include "settings/settings.hpp"

namespace tort {

// Every process calls it with its slab's volume, whose own rows are box (rows and planes
// of a map of W x H x box.Planes()) from row `first` of each plane on. At process 0: true
// once the map is published at path (ifExists as PublishFdaBoxes takes it); elsewhere,
// whether every process wrote its rows.
template <class T>
bool WriteMapByRows(const std::string& path, const Volume<T>& slab, const RowBox& box,
                    std::int64_t first, std::int64_t W, std::int64_t H, bool is2D,
                    IfExists ifExists, Comm& comm);

// The axes' maps; cannotWrite (process 0's) hears the path of a map that could not be
// written.
AxisMapsSink AxisMapsWriter(const RunSettings& settings, Comm& comm, bool is2D,
                            std::function<void(const std::string&)> cannotWrite);

// Each point's own file as the settings ask for it (SlabPointFile: its tortuosity map, its
// paths, or both), never replacing a file there.
PointMapsSink PointFilesWriter(const RunSettings& settings, Comm& comm, bool is2D);

}  // namespace tort
