/*
 * Tells the program's own output files from others in a folder, by name, by content, and by the
 * set of names a run with given settings will write. The name test opens no file; the content test
 * uses the name to choose which bytes to check. StaleOutputs lists a folder and drops the names
 * the coming run keeps, the names that are not the program's, and the run's inputs. Nothing here
 * deletes or changes a file: callers get answers, names or paths.
 */
#include "app/own_outputs.hpp"

#include <array>
#include <string_view>

#include <cstdio>

#include "image/axis.hpp"
#include "image/fda_header.hpp"
#include "measure/map_sinks.hpp"
#include "platform/files.hpp"
#include "platform/same_file.hpp"
#include "platform/utf8_path.hpp"

namespace tort {

namespace {

constexpr std::array kFixed = {
    "report.txt", "mean_tortuosity.fda", "preview.fda",     "results.json", "points.csv",
    "pairs.csv",  "points.txt",          "directional.csv", "regions.csv",  "mean_tortuosity.tif"};

// An empty text is refused, so that a name ending in "_Pt.fda", with no number, is not taken for a
// point file.
bool Digits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// "<name>_TorMap_Pt<k>.fda", "<name>_Paths_Pt<k>.fda", "<name>_TorMapPaths_Pt<k>.fda".
bool IsPointFileName(std::string_view name) {
    if (!name.ends_with(".fda")) return false;
    name.remove_suffix(4);
    // The last "_Pt" is sought, since the part before it may hold the same letters.
    // "rock_TorMap_Pt12.fda" loses its suffix, splits at position 11 into "rock_TorMap" and "12",
    // and passes.
    const std::size_t pt = name.rfind("_Pt");
    if (pt == std::string_view::npos || !Digits(name.substr(pt + 3))) return false;
    const std::string_view head = name.substr(0, pt);
    // "_TorMapPaths" needs its own test: it does not end in "_Paths", as no underscore stands
    // before "Paths".
    return head.ends_with("_TorMap") || head.ends_with("_Paths") || head.ends_with("_TorMapPaths");
}

}  // namespace

bool IsOwnOutputName(const std::string& name) {
    for (const char* fixed : kFixed)
        if (name == fixed) return true;
    for (const char a : {'x', 'y', 'z'})
        for (const std::string& own :
             {std::string("profile_") + a + ".csv", std::string("local_tortuosity_") + a + ".fda",
              std::string("parts_") + a + ".fda", std::string("local_tortuosity_") + a + ".tif",
              std::string("parts_") + a + ".tif"})
            if (name == own) return true;
    return IsPointFileName(name);
}

namespace {

// The file's first bytes, up to n.
std::string Head(const std::string& path, std::size_t n) {
    std::string head(n, '\0');
    std::FILE* f = platform::OpenFile(path, "rb");
    if (!f) return {};
    // Cut to the bytes really read, so that a short file leaves no zero bytes at the end.
    head.resize(std::fread(head.data(), 1, n, f));
    std::fclose(f);
    return head;
}

// Empty text passes, as no character breaks the rule.
bool PointLines(const std::string& text) {
    for (const char c : text)
        if (!(c == ';' || c == '\n' || c == '\r' || c == '-' || (c >= '0' && c <= '9')))
            return false;
    return true;
}

}  // namespace

bool IsOwnOutputContent(const std::string& path) {
    const std::string name = platform::PathFromUtf8(path).filename().string();
    if (name.ends_with(".fda")) {
        const FdaHeader h = ReadFdaHeader(path);
        // A whole raster is not enough: one with colour is refused as well.
        return h.ok() && h.trailingBytes == 0 && !h.colour();
    }
    if (name == "results.json")
        return Head(path, 256).find("\"tortuosity-results\"") != std::string::npos;
    if (name == "report.txt") return Head(path, 11) == "File name: ";
    if (name == "points.txt") return PointLines(Head(path, 1 << 16));
    if (name.ends_with(".csv")) {
        std::string head = Head(path, 4096);
        // A leading "# " line is dropped so that the column header comes first. Without a line end
        // in these 4096 bytes, npos + 1 wraps to 0, nothing is erased and no header matches.
        if (head.starts_with("# ")) head.erase(0, head.find('\n') + 1);
        for (const char* header : {"point,x,y,z,", "point_i,point_j,", "kind,axis,index,",
                                   "plane,phase_voxels,", "axis,direction,inlet_plane,"})
            if (head.starts_with(header)) return true;
    }
    return false;
}

std::set<std::string> OutputNamesOf(const RunSettings& s, const MeasureInput& input,
                                    std::int32_t points) {
    std::set<std::string> names = {"report.txt", "preview.fda", "results.json", "points.csv",
                                   "pairs.csv"};
    if (points > 0) names.insert({"mean_tortuosity.fda", "regions.csv"});
    if (points > 0 && s.tiffMaps) names.insert("mean_tortuosity.tif");
    if (s.randomPoints || s.gridPoints) names.insert("points.txt");
    if (!s.subvolumes.empty()) names.insert("subvolumes.csv");
    if (!s.directional.empty()) {
        names.insert("directional.csv");
        for (const Axis a : kAxes) {
            // "all" leaves out an axis along which the box is a single voxel thick; an axis named
            // by its letter is taken whatever its extent.
            const bool asked = s.directional == "all"
                                   ? ExtentAlong(a, input.box.W, input.box.H, input.box.Z) > 1
                                   : s.directional.find(AxisLetter(a)) != std::string::npos;
            if (!asked) continue;
            const std::string letter(1, AxisLetter(a));
            names.insert("profile_" + letter + ".csv");
            if (s.directionalMaps)
                names.insert({"local_tortuosity_" + letter + ".fda", "parts_" + letter + ".fda"});
            if (s.directionalMaps && s.tiffMaps)
                names.insert({"local_tortuosity_" + letter + ".tif", "parts_" + letter + ".tif"});
        }
    }
    for (std::int32_t k = 1; k <= points; ++k) {
        const std::string file = PointFileName(s, k);
        // An empty name means that no file is written for point k. The folder part is cut off
        // because StaleOutputs compares these names with bare entry names.
        if (!file.empty()) names.insert(platform::PathFromUtf8(file).filename().string());
    }
    return names;
}

std::vector<std::string> StaleOutputs(const std::string& folder, const std::set<std::string>& keep,
                                      const RunSettings& s) {
    std::vector<std::string> stale;
    const auto entries = platform::ListFolder(folder);
    // A folder that cannot be listed gives no stale files rather than an error.
    if (!entries) return stale;
    for (const platform::FolderEntry& e : *entries) {
        if (!e.regularFile || keep.contains(e.name) || !IsOwnOutputName(e.name)) continue;
        // An input of this run stays, whatever its name.
        bool input = false;
        for (const std::string* in : {&s.input, &s.points})
            if (!in->empty() && platform::SameExistingFile(e.path, *in).value_or(false))
                input = true;
        if (!input) stale.push_back(e.path);
    }
    return stale;
}

}  // namespace tort
