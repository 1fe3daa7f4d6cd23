/*
 * Writes maps whose rows are spread over processes into single files. Both sinks get the map's
 * full height from AllRows and pass each slab to WriteMapByRows, which shares a temporary file's
 * name, writes the local rows and agrees on the outcome before process 0 publishes. These steps
 * are exchanges between processes, so every process has to make the same calls in the same order.
 */
#include "app/map_writers.hpp"

#include <cstring>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "image/fda.hpp"
#include "image/fda_box.hpp"
#include "platform/files.hpp"

namespace tort {

namespace {

// The rows of the whole map: the last slab's end.
std::int64_t AllRows(const RowBox& box, Comm& comm) {
    // Slabs ending at rows 40, 80 and 100 all get 100.
    std::vector<std::int64_t> rows{box.y1};
    comm.AllMax(rows);
    return rows[0];
}

}  // namespace

// The data handed on starts at the slab's first own row, and its planes lie slab.H * slab.W values
// apart: with W 100, H 12 and first 1, it starts at value 100 and steps by 1200.
template <class T>
bool WriteMapByRows(const std::string& path, const Volume<T>& slab, const RowBox& box,
                    std::int64_t first, std::int64_t W, std::int64_t H, bool is2D,
                    IfExists ifExists, Comm& comm) {
    // The temporary file's name shared from process 0 (empty: none could be made), each
    // process's planes of own rows written, and the outcome agreed before publishing.
    std::string temporary;
    // A failure here becomes an empty name, not an early return, so the other processes still
    // receive something and skip their writing.
    if (comm.Rank() == 0)
        temporary =
            CreateFdaForBoxes<T>(path, W, H, box.Planes(), is2D, ifExists).value_or(std::string());
    std::vector<char> name(temporary.begin(), temporary.end());
    AllShareFrom(comm, name, 0);
    temporary.assign(name.begin(), name.end());
    // The slab's own rows of each plane, its halo rows between them skipped.
    const bool wrote =
        !temporary.empty() &&
        WriteFdaBox<T>(temporary, box, slab.data() + first * slab.W, slab.H * slab.W);
    const bool failed = AllAny(comm, !wrote);
    // The other processes leave before publishing, so their result doesn't tell whether that
    // succeeded.
    if (comm.Rank() != 0) return !failed;
    if (temporary.empty()) return false;
    if (failed) {
        platform::RemoveFile(temporary);
        return false;
    }
    return PublishFdaBoxes(temporary, path, ifExists);
}

// The template's body is in this source file, so a further value type used elsewhere needs its own
// line here.
template bool WriteMapByRows(const std::string&, const Volume<double>&, const RowBox&, std::int64_t,
                             std::int64_t, std::int64_t, bool, IfExists, Comm&);
template bool WriteMapByRows(const std::string&, const Volume<std::uint8_t>&, const RowBox&,
                             std::int64_t, std::int64_t, std::int64_t, bool, IfExists, Comm&);

AxisMapsSink AxisMapsWriter(const RunSettings& settings, Comm& comm, bool is2D,
                            std::function<void(const std::string&)> cannotWrite) {
    // settings and comm are held by reference and have to outlive the returned sink.
    return [&settings, &comm, is2D, cannotWrite = std::move(cannotWrite)](const AxisSlabMaps& m) {
        const std::string axis(1, AxisLetter(m.axis));
        const std::string local =
            platform::JoinPath(settings.results, "local_tortuosity_" + axis + ".fda");
        const std::string parts = platform::JoinPath(settings.results, "parts_" + axis + ".fda");
        const std::int64_t W = m.localTortuosity->W, H = AllRows(m.box, comm);
        if (!WriteMapByRows(local, *m.localTortuosity, m.box, m.first, W, H, is2D,
                            IfExists::Replace, comm) &&
            cannotWrite)
            cannotWrite(local);
        // Reached even when the first map failed, so one lost file doesn't cost the other.
        if (!WriteMapByRows(parts, *m.classes, m.box, m.first, W, H, is2D, IfExists::Replace,
                            comm) &&
            cannotWrite)
            cannotWrite(parts);
    };
}

PointMapsSink PointFilesWriter(const RunSettings& settings, Comm& comm, bool is2D) {
    return [&settings, &comm, is2D](const SlabPointMaps& m) {
        const std::string fn = PointFileName(settings, m.number);
        // Never replaced: a file there stays, at every process's word from process 0.
        if (fn.empty() || !AllHearFirst(comm, !FileExists(fn))) return true;
        const std::optional<SlabPointFileRows> file = SlabPointFile(settings, m, comm);
        const std::int64_t W = m.tortuosity->W, H = AllRows(m.box, comm);
        const bool wrote = file->tortuosity
                               ? WriteMapByRows(fn, *file->tortuosity, m.box, m.first, W, H, is2D,
                                                IfExists::Refuse, comm)
                               : std::visit(
                                     [&](const auto& own) {
                                         // These volumes are read from row 0, the tortuosity map
                                         // from m.first.
                                         return WriteMapByRows(fn, own, m.box, 0, W, H, is2D,
                                                               IfExists::Refuse, comm);
                                     },
                                     file->own);
        // Only process 0 can report a failure, and a file that is at the path by now counts as
        // success.
        return comm.Rank() != 0 || wrote || FileExists(fn);
    };
}

}  // namespace tort
