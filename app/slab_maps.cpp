#include "app/slab_maps.hpp"

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "image/fda_box.hpp"
#include "platform/files.hpp"

namespace tort {

namespace {

// One map: the temporary file's name shared from process 0 (empty: none could be made),
// each process's planes of own rows written, and the outcome agreed before publishing.
template <class T>
bool WriteByBoxes(const std::string& path, const Volume<T>& slab, const AxisSlabMaps& part,
                  std::int64_t W, std::int64_t H, bool is2D, SlabComm& comm) {
    std::string temporary;
    if (comm.Slab() == 0)
        temporary = CreateFdaForBoxes<T>(path, W, H, part.box.Planes(), is2D, IfExists::Replace)
                        .value_or(std::string());
    std::vector<std::byte> name(temporary.size());
    std::vector<std::int64_t> size{static_cast<std::int64_t>(temporary.size())};
    comm.Max(size);
    name.resize(static_cast<std::size_t>(size[0]));
    std::memcpy(name.data(), temporary.data(), temporary.size());
    comm.Share(name, 0);
    temporary.assign(reinterpret_cast<const char*>(name.data()), name.size());
    // The slab's own rows of each plane, its halo rows between them skipped.
    const bool wrote =
        !temporary.empty() &&
        WriteFdaBox<T>(temporary, part.box, slab.data() + part.first * slab.W, slab.H * slab.W);
    std::vector<std::int64_t> failed{wrote ? 0 : 1};
    comm.Max(failed);
    if (comm.Slab() != 0) return failed[0] == 0;
    if (temporary.empty()) return false;
    if (failed[0] != 0) {
        platform::RemoveFile(temporary);
        return false;
    }
    return PublishFdaBoxes(temporary, path, IfExists::Replace);
}

}  // namespace

SlabMapsSink SlabMapsWriter(const RunSettings& settings, SlabComm& comm, bool is2D,
                            std::function<void(const std::string&)> cannotWrite) {
    return [&settings, &comm, is2D, cannotWrite = std::move(cannotWrite)](const AxisSlabMaps& m) {
        const std::string axis(1, AxisLetter(m.axis));
        const std::string local =
            platform::JoinPath(settings.results, "local_tortuosity_" + axis + ".fda");
        const std::string parts = platform::JoinPath(settings.results, "parts_" + axis + ".fda");
        const std::int64_t W = m.localTortuosity->W;
        std::vector<std::int64_t> rows{m.box.y1};
        comm.Max(rows);  // the last slab's end: the cropped volume's rows
        if (!WriteByBoxes(local, *m.localTortuosity, m, W, rows[0], is2D, comm) && cannotWrite)
            cannotWrite(local);
        if (!WriteByBoxes(parts, *m.classes, m, W, rows[0], is2D, comm) && cannotWrite)
            cannotWrite(parts);
    };
}

}  // namespace tort
