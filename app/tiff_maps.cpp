/*
 * Turns the .fda maps a run leaves on disk into TIFF copies. The candidate paths are rebuilt from
 * the settings and the measured axes, then each one found is streamed through the publisher into
 * its .tif name. A failed map costs one console line and the loop goes on to the next.
 */
#include "app/tiff_maps.hpp"

#include <vector>

#include "app/console_text.hpp"
#include "formats/map_tiff.hpp"
#include "image/fda_publish.hpp"
#include "measure/lengths.hpp"
#include "platform/files.hpp"

namespace tort {

std::string TiffPathOf(const std::string& fdaPath) {
    const std::string_view fda = ".fda";
    // The strict comparison keeps a bare ".fda" from losing its whole name: it gives ".fda.tif",
    // while "a.fda" gives "a.tif" and "a.raw" gives "a.raw.tif".
    if (fdaPath.size() > fda.size() && fdaPath.ends_with(fda))
        return fdaPath.substr(0, fdaPath.size() - fda.size()) + ".tif";
    return fdaPath + ".tif";
}

void WriteTiffMaps(const HostRun& run, Reporter& out, const Measurement& m) {
    const RunSettings& s = run.settings;
    if (!s.tiffMaps) return;
    std::vector<std::string> maps;
    if (!s.meanMap.empty() && m.pointsMeasured) maps.push_back(s.meanMap);
    if (s.directionalMaps && !s.results.empty())
        for (const AxisResult& a : m.axes) {
            const std::string axis(1, AxisLetter(a.axis));
            maps.push_back(platform::JoinPath(s.results, "local_tortuosity_" + axis + ".fda"));
            maps.push_back(platform::JoinPath(s.results, "parts_" + axis + ".fda"));
        }
    const Lengths lengths = LengthsOf(s);
    const formats::TiffScale scale{lengths.voxelSize[0], lengths.voxelSize[1], lengths.voxelSize[2],
                                   lengths.unit};
    for (const std::string& map : maps) {
        // The list holds expected names, so one with no plain file behind it is passed over
        // without a warning.
        if (!platform::IsPlainFile(map)) continue;
        const std::string tif = TiffPathOf(map);
        if (!PublishWritten(tif, IfExists::Replace,
                            [&](std::FILE* f) { return formats::WriteFdaAsTiff(map, f, scale); }))
            out.Console(text::kCannotWrite, tif);
    }
}

}  // namespace tort
