/*
 * Draws one plane of a raster as a PNG with a title, subtitle lines and a colour bar. Render reads
 * the raster, cuts the plane and gathers what the picture needs in one RenderOptions. Options
 * given on the command line come first, then what results.json in the map's folder says, then
 * defaults taken from the map's file name. The picture is finished in memory before the output
 * path is touched, so a refused option or an unreadable map leaves an existing file as it was.
 */
#include "tools/fda/axis_ticks.hpp"
#include "tools/fda/commands.hpp"
#include "tools/fda/error.hpp"
#include "tools/fda/fda_io.hpp"
#include "tools/fda/render.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/settings_table.hpp"

#include "platform/files.hpp"
#include "platform/utf8_path.hpp"

namespace tort::fdatool {

namespace {

// Splits at the first comma and requires stod to consume each half to its end, so "1,2x" and
// "1,2,3" both fail on the second half. Whatever is thrown inside, stod's own exceptions included,
// ends in the one message below, and o changes only for a valid pair.
void ParseRange(const std::string& text, RenderOptions& o) {
    const auto comma = text.find(',');
    try {
        if (comma == std::string::npos) throw ToolError("");
        std::size_t used1 = 0, used2 = 0;
        const std::string a = text.substr(0, comma), b = text.substr(comma + 1);
        const double lo = std::stod(a, &used1), hi = std::stod(b, &used2);
        // stod also accepts "inf" and "nan", hence the finite check. The strict comparison refuses
        // an empty span such as 5,5.
        if (used1 != a.size() || used2 != b.size() || !std::isfinite(lo) || !std::isfinite(hi) ||
            !(lo < hi))
            throw ToolError("");
        o.lo = lo;
        o.hi = hi;
    } catch (const std::exception&) {
        throw ToolError("--range: '" + text + "' is not LO,HI with LO < HI");
    }
}

// The file's name and, for a volume, where the plane was cut.
std::string DefaultTitle(const std::string& in, const Raster& r, int axis, std::int64_t plane) {
    std::string title = platform::PathFromUtf8(in).filename().string();
    // Axis 0 is z, so the letters stand in reverse: axis 1 at plane 40 gives ", plane y = 40 (axis
    // 1)".
    if (!r.image2D)
        title += std::string(", plane ") + "zyx"[axis] + " = " + std::to_string(plane) + " (axis " +
                 std::to_string(axis) + ")";
    return title;
}

// What a map of a run says of itself, from the run's results.json beside it.
struct RunInfo {
    // Render appends the voxel size to the last entry, so a RunInfo must hold at least one line,
    // even an empty one.
    std::vector<std::string> lines;  // what was measured
    std::array<double, 3> voxelSize{1, 1, 1};
    std::string unit;
};

// Stream formatting keeps six significant digits and drops trailing zeros: 1.0 gives "1",
// 0.1234567 gives "0.123457".
std::string Number(double v) {
    std::ostringstream text;
    text << v;
    return text.str();
}

// A results.json that cannot be opened, does not parse or lacks an expected key gives the same
// empty result, so the map is still drawn, just without these lines.
std::optional<RunInfo> RunInfoBeside(const std::string& map) {
    const std::string json = platform::Utf8FromPath(
        (platform::PathFromUtf8(map).parent_path() / "results.json").lexically_normal());
    std::FILE* f = platform::OpenFile(json, "rb");
    if (f == nullptr) return std::nullopt;
    std::string text;
    char block[1 << 14];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
        text.append(block, n);
    std::fclose(f);
    try {
        const nlohmann::json j = nlohmann::json::parse(text);
        RunInfo info;
        const auto& levels = j.at("levels");
        std::string phase;
        // A null range means the phase is a list of levels. The range 10 to 200 reads "10..200",
        // the levels 1 and 3 read "1 3".
        if (!levels.at("phase_range").is_null())
            phase = Number(levels["phase_range"][0].get<double>()) + ".." +
                    Number(levels["phase_range"][1].get<double>());
        else
            for (const auto& l : levels.at("phase"))
                phase += (phase.empty() ? "" : " ") + Number(l.get<double>());
        const std::string name = j.at("settings").at("name").at("value").get<std::string>();
        char share[32];
        std::snprintf(share, sizeof share, "%.1f",
                      100.0 * levels.at("phase_fraction").get<double>());
        info.lines.push_back((name.empty() ? "" : name + ": ") + "phase " + phase + " (" + share +
                             " % of the voxels)");
        if (j.contains("lengths")) {
            const auto& l = j["lengths"];
            for (int a = 0; a < 3; ++a)
                info.voxelSize[static_cast<std::size_t>(a)] = l.at("voxel_size")[a].get<double>();
            if (!l.at("unit").is_null()) info.unit = l["unit"].get<std::string>();
            // Left open after the semicolon because Render completes this line with the voxel
            // size.
            info.lines.push_back(l.at("steps").get<std::string>() + " steps; ");
        } else {
            // Without lengths the voxel size stays 1, 1, 1 with no unit, and this empty line is
            // what Render appends the size to.
            info.lines.push_back("");
        }
        return info;
    } catch (const std::exception&) {
        return std::nullopt;  // not a run's results: the map alone
    }
}

// The escapes are the UTF-8 bytes of the multiplication sign and the micro sign; the m after the
// latter is no hex digit, so it ends the escape.
std::string VoxelSizeText(const std::array<double, 3>& s, const std::string& unit) {
    return "voxel size " + Number(s[0]) + " \xc3\x97 " + Number(s[1]) + " \xc3\x97 " +
           Number(s[2]) +
           (unit.empty() ? "" : " " + std::string(unit == "um" ? "\xc2\xb5m" : unit)) +
           " (x, y, z)";
}

// The bar's label a map's name implies.
std::string LabelOf(const std::string& name) {
    if (name.starts_with("mean_tortuosity")) return "mean tortuosity";
    if (name.starts_with("local_tortuosity_")) return "local tortuosity";
    if (name.find("_TorMap") != std::string::npos) return "tortuosity";
    return "value";
}

}  // namespace

void Render(const std::string& in, const std::string& out, const RenderCommandOptions& o) {
    RenderOptions ro;
    ro.lut = o.lut;
    ro.scale = o.scale;
    // Both options end up in ro.lo and ro.hi, so only one of them can decide.
    if (!o.range.empty() && !o.percentiles.empty())
        throw ToolError("give one of --range and --percentiles");
    if (!o.range.empty()) ParseRange(o.range, ro);
    const std::string name = platform::PathFromUtf8(in).filename().string();
    ro.barLabel = o.barLabel.empty() ? LabelOf(name) : o.barLabel;
    const Raster r = ReadImage(in);
    const std::int64_t index = o.plane.value_or(MiddlePlane(r, o.axis));
    const Plane plane = ExtractPlane(r, o.axis, index);
    ro.title = o.title.value_or(DefaultTitle(in, r, o.axis, index));
    // The run's word on the sample and its lengths; --voxel-size for a map without one.
    std::optional<RunInfo> info = RunInfoBeside(in);
    if (!o.voxelSize.empty()) {
        const auto sizes = ParseSizes(o.voxelSize);
        if (!sizes)
            throw ToolError("--voxel-size: '" + o.voxelSize +
                            "' is no voxel size: SX,SY,SZ or one size, optionally with a unit "
                            "(nm, um, mm, cm, m), e.g. 1,1,3 or 1.3um");
        // Two empty lines give lines.back() something to extend. The zero voxel size made here is
        // overwritten at once.
        if (!info) info = RunInfo{{"", ""}, {}, {}};
        info->voxelSize = *sizes;
        // Size and unit are replaced together: "1,1,3" without a unit also clears a unit read from
        // the run.
        info->unit = SizesUnit(o.voxelSize).value_or(std::string());
    }
    if (info) {
        info->lines.back() += VoxelSizeText(info->voxelSize, info->unit);
        // The last line now holds the voxel size, so only earlier lines can be empty and drop out.
        for (const std::string& line : info->lines)
            if (!line.empty()) ro.subtitle.push_back(line);
        // The plane's columns and rows, as ExtractPlane lays them: x, y; x, z; y, z.
        const int axis = r.image2D ? 0 : o.axis;
        const auto& s = info->voxelSize;
        // With sizes 1, 1, 3 a plane of axis 1 has columns of size 1 (x) and rows of size 3 (z).
        ro.sizeCol = axis == 2 ? s[1] : s[0];
        ro.sizeRow = axis == 0 ? s[1] : s[2];
        ro.unit = info->unit;
    }
    if (o.classes || (name.starts_with("parts_") && o.range.empty() && o.percentiles.empty()))
        ro.classes = PartClasses();
    // The local tortuosity is largest next to the inlet: a few percent of its voxels would
    // take the whole colour table.
    std::string percentiles = o.percentiles;
    if (percentiles.empty() && o.range.empty() && name.starts_with("local_tortuosity_"))
        percentiles = "1,99";
    if (!percentiles.empty()) {
        RenderOptions pct;
        // A scratch RenderOptions takes the percentages, so that ro.lo and ro.hi receive only
        // values of the map.
        ParseRange(percentiles, pct);
        if (!(*pct.lo > 0.0 && *pct.hi <= 100.0))
            throw ToolError("--percentiles: '" + percentiles +
                            "' is not P,Q with 0 < P < Q <= 100");
        // If no range comes back, ro.lo, ro.hi and the label stay as they were. A label given by
        // the user is not extended.
        if (const auto range = PercentileRange(plane, *pct.lo, *pct.hi)) {
            ro.lo = range->first;
            ro.hi = range->second;
            if (o.barLabel.empty())
                ro.barLabel += ", " + TickText(*pct.lo) + "-" + TickText(*pct.hi) + " pct";
        }
    }
    const RgbImage img = RenderPlane(plane, ro);
    PrepareOutput(out, o.force);
    WritePngRgb(img, out);
}

}  // namespace tort::fdatool
