/*
 * Draws one plane of an image as a colour picture and writes it as a PNG. Render gathers the
 * options first, reads the image, cuts the plane, and then fills in what depends on them: the
 * title, the part classes and the limits of the colour scale. Those limits come from an explicit
 * range or from percentiles of the plane itself, and both texts are parsed by ParseRange. Some
 * defaults depend on the start of the input's file name.
 */
#include "tools/fda/axis_ticks.hpp"
#include "tools/fda/commands.hpp"
#include "tools/fda/error.hpp"
#include "tools/fda/fda_io.hpp"
#include "tools/fda/render.hpp"

#include <cmath>
#include <filesystem>

#include "platform/utf8_path.hpp"

namespace tort::fdatool {

namespace {

void ParseRange(const std::string& text, RenderOptions& o) {
    const auto comma = text.find(',');
    // std::stod throws on text without a number and on overflow; the handler turns that into the
    // same message as the checks below.
    try {
        if (comma == std::string::npos) throw ToolError("");
        std::size_t used1 = 0, used2 = 0;
        const std::string a = text.substr(0, comma), b = text.substr(comma + 1);
        const double lo = std::stod(a, &used1), hi = std::stod(b, &used2);
        // The used counts refuse trailing text: in "1,2,3" the second part is "2,3", of which stod
        // reads one character out of three. Words such as nan and inf do parse, so finiteness is
        // tested separately.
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
    if (!r.image2D) title += ", axis " + std::to_string(axis) + ", plane " + std::to_string(plane);
    return title;
}

}  // namespace

void Render(const std::string& in, const std::string& out, const RenderCommandOptions& o) {
    RenderOptions ro;
    ro.lut = o.lut;
    ro.scale = o.scale;
    if (!o.range.empty() && !o.percentiles.empty())
        throw ToolError("give one of --range and --percentiles");
    if (!o.range.empty()) ParseRange(o.range, ro);
    ro.barLabel = o.barLabel;
    const Raster r = ReadImage(in);
    const std::int64_t index = o.plane.value_or(MiddlePlane(r, o.axis));
    const Plane plane = ExtractPlane(r, o.axis, index);
    ro.title = o.title.value_or(DefaultTitle(in, r, o.axis, index));
    const std::string name = platform::PathFromUtf8(in).filename().string();
    // A name starting with parts_ selects the classes by itself only while no range or percentiles
    // are given; o.classes selects them regardless.
    if (o.classes || (name.starts_with("parts_") && o.range.empty() && o.percentiles.empty()))
        ro.classes = PartClasses();
    // The local tortuosity is largest next to the inlet: a few percent of its voxels would
    // take the whole colour table.
    std::string percentiles = o.percentiles;
    if (percentiles.empty() && o.range.empty() && name.starts_with("local_tortuosity_"))
        percentiles = "1,99";
    if (!percentiles.empty()) {
        // The percents are parsed into a scratch object, because ParseRange stores into lo and hi,
        // and in ro those are values of the image rather than percents.
        RenderOptions pct;
        ParseRange(percentiles, pct);
        if (!(*pct.lo > 0.0 && *pct.hi <= 100.0))
            throw ToolError("--percentiles: '" + percentiles +
                            "' is not P,Q with 0 < P < Q <= 100");
        // Without a result ro.lo and ro.hi stay as they were. The label gains the percents only if
        // it is still the plain "value", so a caller's own text is kept.
        if (const auto range = PercentileRange(plane, *pct.lo, *pct.hi)) {
            ro.lo = range->first;
            ro.hi = range->second;
            if (o.barLabel == "value")
                ro.barLabel = "value, " + TickText(*pct.lo) + "-" + TickText(*pct.hi) + " pct";
        }
    }
    const RgbImage img = RenderPlane(plane, ro);
    PrepareOutput(out, o.force);
    WritePngRgb(img, out);
}

}  // namespace tort::fdatool
