/*
 * Writes maps whose rows are spread over several processes into single files. The work is
 * collective: the processes exchange the map's height, the temporary file's name and the outcome,
 * so each must make the same calls in the same order or the others wait. The two sinks wrap this
 * for the maps of an axis, which replace older files, and for those of a point, which never do.
 */
#include "app/slab_maps.hpp"

#include <cstring>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "image/fda.hpp"
#include "image/fda_box.hpp"
#include "measure/point_outputs.hpp"
#include "measure/slab_point_files.hpp"
#include "platform/files.hpp"

namespace tort {

namespace {

// The rows of the whole map: the last slab's end.
std::int64_t AllRows(const RowBox& box, SlabComm& comm) {
    // With slabs ending at rows 4, 8 and 10, every process gets 10.
    std::vector<std::int64_t> rows{box.y1};
    comm.Max(rows);
    return rows[0];
}

}  // namespace

template <class T>
bool WriteMapInSlabs(const std::string& path, const Volume<T>& slab, const RowBox& box,
                     std::int64_t first, std::int64_t W, std::int64_t H, bool is2D,
                     IfExists ifExists, SlabComm& comm) {
    // The temporary file's name shared from process 0 (empty: none could be made), each
    // process's planes of own rows written, and the outcome agreed before publishing.
    std::string temporary;
    if (comm.Slab() == 0)
        temporary =
            CreateFdaForBoxes<T>(path, W, H, box.Planes(), is2D, ifExists).value_or(std::string());
    std::vector<char> name(temporary.begin(), temporary.end());
    ShareFrom(comm, name, 0);
    temporary.assign(name.begin(), name.end());
    // The slab's own rows of each plane, its halo rows between them skipped.
    const bool wrote =
        !temporary.empty() &&
        WriteFdaBox<T>(temporary, box, slab.data() + first * slab.W, slab.H * slab.W);
    // Reached by every process, even one that wrote nothing, since the agreement needs them all;
    // it also holds back publishing until the last rows are written.
    const bool failed = AnySlab(comm, !wrote);
    // The other processes know only that the rows were written; whether the file was published is
    // known to process 0 alone.
    if (comm.Slab() != 0) return !failed;
    if (temporary.empty()) return false;
    if (failed) {
        platform::RemoveFile(temporary);
        return false;
    }
    return PublishFdaBoxes(temporary, path, ifExists);
}

// The template is defined in this source file, so a map of another element type needs its own line
// here to link from elsewhere.
template bool WriteMapInSlabs(const std::string&, const Volume<double>&, const RowBox&,
                              std::int64_t, std::int64_t, std::int64_t, bool, IfExists, SlabComm&);
template bool WriteMapInSlabs(const std::string&, const Volume<std::uint8_t>&, const RowBox&,
                              std::int64_t, std::int64_t, std::int64_t, bool, IfExists, SlabComm&);

SlabMapsSink SlabMapsWriter(const RunSettings& settings, SlabComm& comm, bool is2D,
                            std::function<void(const std::string&)> cannotWrite) {
    // The settings and the communicator are held by reference and must outlive the sink.
    return [&settings, &comm, is2D, cannotWrite = std::move(cannotWrite)](const AxisSlabMaps& m) {
        const std::string axis(1, AxisLetter(m.axis));
        const std::string local =
            platform::JoinPath(settings.results, "local_tortuosity_" + axis + ".fda");
        const std::string parts = platform::JoinPath(settings.results, "parts_" + axis + ".fda");
        const std::int64_t W = m.localTortuosity->W, H = AllRows(m.box, comm);
        if (!WriteMapInSlabs(local, *m.localTortuosity, m.box, m.first, W, H, is2D,
                             IfExists::Replace, comm) &&
            cannotWrite)
            cannotWrite(local);
        if (!WriteMapInSlabs(parts, *m.classes, m.box, m.first, W, H, is2D, IfExists::Replace,
                             comm) &&
            cannotWrite)
            cannotWrite(parts);
    };
}

SlabPointSink SlabPointFilesWriter(const RunSettings& settings, SlabComm& comm, bool is2D) {
    return [&settings, &comm, is2D](const SlabPointMaps& m) {
        // An empty name or a file already there counts as success. One process decides for all,
        // because processes that saw the folder differently would not all enter the writing below.
        const std::string fn = PointFileName(settings, m.number);
        // Never replaced: a file there stays, at every process's word from process 0.
        if (fn.empty() || !Slab0Says(comm, !FileExists(fn))) return true;
        const std::optional<SlabPointFileRows> file =
            SlabPointFile(settings, *m.slab, *m.points, m, comm);
        const std::int64_t W = m.tortuosity->W, H = AllRows(m.box, comm);
        // The slab's own tortuosity map still has its halo rows, hence m.first; the volumes made
        // for the file start at their first own row, hence 0.
        const bool wrote = file->tortuosity
                               ? WriteMapInSlabs(fn, *file->tortuosity, m.box, m.first, W, H, is2D,
                                                 IfExists::Refuse, comm)
                               : std::visit(
                                     [&](const auto& own) {
                                         return WriteMapInSlabs(fn, own, m.box, 0, W, H, is2D,
                                                                IfExists::Refuse, comm);
                                     },
                                     file->own);
        // A file that appeared meanwhile makes the publishing refuse, and this too counts as
        // success; the other processes leave the verdict to process 0.
        return comm.Slab() != 0 || wrote || FileExists(fn);
    };
}

}  // namespace tort
