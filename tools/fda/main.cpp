// fda: inspects, converts and renders .fda rasters and writes starting-point files.
#include <CLI/CLI.hpp>

#include <exception>

#include "common/console.hpp"
#include "common/text.hpp"
#include "platform/arguments.hpp"
#include "platform/console.hpp"
#include "tools/fda/commands.hpp"
#include "tools/fda/error.hpp"
#include "tools/fda/raster.hpp"

using namespace tort;
using namespace tort::fdatool;

// Every option is bound to a local variable that app.parse fills, so these variables must live as
// long as app. The commands read them only after parsing has succeeded. Failures that reach main
// become one ERROR line each and exit code 1.
int main(int argc, char** argv) {
    // A named object, not a temporary, so that it lives until main returns.
    const platform::Utf8Console console;
    platform::Utf8Arguments utf8(argc, argv);
    // From here on argc and argv come from utf8, which must stay alive while they are in use.
    argc = utf8.argc();
    argv = utf8.argv();
    CLI::App app{
        "fda: inspect, convert, threshold and render .fda rasters; make starting-point files"};
    // Exactly one subcommand must be given; none at all is a parse error. The chain of branches
    // after parsing relies on this.
    app.require_subcommand(1);

    std::vector<std::string> infoFiles;
    auto* info = app.add_subcommand("info", "Code, type, size and value summary of .fda files");
    info->add_option("FILE", infoFiles, ".fda files")->required();

    std::string statsFile;
    // The option structs carry the defaults: an option that is not given leaves its member as the
    // struct initialised it.
    StatsOptions so;
    auto* stats = app.add_subcommand(
        "stats", "Count, extremes, mean, deviation, percentiles and histogram of a map's values");
    stats->add_option("FILE", statsFile, ".fda file")->required();
    stats->add_flag("--all", so.all, "every voxel (default: the non-zero voxels)");
    // The check runs during parsing, so Stats never gets fewer than 1 bin from the command line,
    // the least that MakeHistogram accepts.
    stats->add_option("--bins", so.bins, "bins of the histogram (default 20)")
        ->check(CLI::Range(1, 1000));
    stats->add_option("--png", so.png, "also draw the histogram into this .png");
    stats->add_flag("--force", so.force, "replace an existing picture");

    // in and out are shared by convert, render, threshold and points, which is possible because
    // only one of them runs. type and lut stay text until after parsing, when their parsers can
    // throw a ToolError into the handler below.
    std::string in, out, type, lut = "viridis";
    ConvertOptions co;
    auto* convert =
        app.add_subcommand("convert", "Convert between .fda, TIFF, PNG, .npy and raw files");
    convert->add_option("IN", in, "input file, folder of TIFF slices or slice pattern")->required();
    convert->add_option("OUT", out, "output file")->required();
    convert->add_option("--type", type,
                        "u8|i32|f32|f64: element type of a raw input, else of the output");
    convert->add_option("--size", co.rawSize, "W,H or W,H,Z of a raw input");
    convert->add_flag("--clamp", co.clamp, "clamp values the output type cannot hold");
    convert->add_flag("--volume", co.volume, "give a single-slice source a volume code");
    convert->add_flag("--force", co.force, "replace an existing output");

    RenderCommandOptions ro;
    // Kept apart from ro.plane, which is optional: the option's count tells whether a plane was
    // given, so plane 0 differs from no plane.
    std::int64_t plane = 0;
    auto* render = app.add_subcommand("render", "Draw a plane of a map as a PNG with a colour bar");
    render->add_option("MAP", in, ".fda map")->required();
    render->add_option("OUT", out, "output .png")->required();
    // The range check matters beyond the message, since the render command uses the axis to index
    // a three-letter string for the title.
    render
        ->add_option("--axis", ro.axis,
                     "0: plane of constant z (x across, y down), 1: constant y (x across, z down), "
                     "2: constant x (y across, z down)")
        ->check(CLI::Range(0, 2));
    auto* planeOption =
        render->add_option("--plane", plane, "plane index (default: the middle plane)");
    render->add_option("--lut", lut, "grey|viridis|magma");
    render->add_option("--range", ro.range, "LO,HI: value range of the colour table");
    render->add_option("--percentiles", ro.percentiles,
                       "P,Q: the colour table spans these percentiles of the plane's values "
                       "(default 1,99 for local_tortuosity_<axis>.fda)");
    render->add_flag("--classes", ro.classes,
                     "a map of the parts along an axis: named classes in their own colours (the "
                     "default for parts_<axis>.fda)");
    // Held apart from ro.title for the same reason as plane: whether the option was given decides,
    // not whether the text is empty.
    std::string title;
    auto* titleOption =
        render->add_option("--title", title,
                           "text above the picture (default: the file name, for a volume with the "
                           "axis and plane)");
    render->add_option("--label", ro.barLabel,
                       "text above the colour bar (default: from the map's name, else value)");
    render->add_option("--voxel-size", ro.voxelSize,
                       "SX,SY,SZ (or one size), optionally with its unit (1.3um): the voxel size "
                       "when the map's run folder does not give it");
    render->add_option("--scale", ro.scale, "enlargement factor (default: from the size)")
        ->check(CLI::Range(1, 64));
    render->add_flag("--force", ro.force, "replace an existing output");

    ThresholdOptions to;
    auto* threshold = app.add_subcommand(
        "threshold", "Segment a greyscale image: 255 where its value lies in a range, 0 elsewhere");
    threshold->add_option("IN", in, "input image (any the program or fda convert reads)")
        ->required();
    threshold->add_option("OUT", out, "output image (.fda, .tif, .png, .npy, .raw)")->required();
    auto* thresholdRange =
        threshold->add_option("--range", to.range, "LO..HI: the values of the phase (inclusive)");
    // to.otsu is an optional that the parser fills itself, so it stays unset unless the option is
    // given and needs no count check.
    auto* otsu = threshold->add_option(
        "--otsu", to.otsu,
        "dark|bright: the phase is the class below (dark) or above (bright) Otsu's threshold");
    // Giving both ways of choosing the phase fails while parsing, before any file is opened.
    thresholdRange->excludes(otsu);
    threshold->add_flag("--force", to.force, "replace an existing output");

    PointsOptions po;
    auto* points =
        app.add_subcommand("points", "Write a starting-point file of voxels in the phase");
    points->add_option("PHASE", in, ".fda input image")->required();
    points->add_option("OUT", out, "output text file")->required();
    auto* grid = points->add_option("--grid", po.grid, "about N points on a regular grid");
    auto* random = points->add_option("--random", po.random, "N points drawn uniformly");
    points->add_option("--seed", po.seed, "seed of the random draw (default 0)");
    points
        ->add_option("--phase", po.phase,
                     "voxels of this level are the phase (as the program's --phase)")
        ->check(CLI::Range(0, 255));
    // The same rule for points: a regular grid or a random draw, not both in one call.
    grid->excludes(random);
    points->add_option("--phase-range", po.phaseRange,
                       "LO..HI: the voxels of these levels are the phase (as the program's "
                       "--phase-range)");
    points->add_flag("--anywhere", po.anywhere,
                     "points also in the parts of the phase that touch no face of its box "
                     "(enclosed pores; as the program's --points-anywhere)");
    points->add_flag("--force", po.force, "replace an existing output");

    try {
        // A request for help also arrives as an exception. CLI::Success derives from
        // CLI::ParseError, so its handler must come first, or --help would end as an error with
        // exit code 1.
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help
    } catch (const CLI::ParseError& e) {
        // A mistake on the command line is an error like any other: one line, exit 1.
        PrintLine(Format("ERROR: {0} (see fda --help)", std::string(e.what())));
        return 1;
    }

    // Counts only the files that info could not read; the other commands stop at their first
    // failure and return from the handlers below.
    int failures = 0;
    try {
        if (*info) {
            for (const auto& fn : infoFiles) {
                // One bad file does not end the run: of three files with the second damaged, two
                // are summarised, one gives an ERROR line, and the exit code is 1. InfoLines
                // returns its lines all at once, so a file that fails prints none of them.
                try {
                    for (const auto& line : InfoLines(fn))
                        PrintLine(line);
                } catch (const ToolError& e) {
                    PrintLine(Format("ERROR: {0}", e.what()));
                    ++failures;
                }
            }
        } else if (*stats) {
            for (const auto& line : Stats(statsFile, so))
                PrintLine(line);
        } else if (*convert) {
            // Without --type, co.type stays unset, which Convert can tell from a chosen type.
            if (!type.empty()) co.type = ParseElementType(type);
            Convert(in, out, co);
        } else if (*render) {
            // An unknown table name throws here, before the map is read.
            ro.lut = ParseLut(lut);
            if (planeOption->count() > 0) ro.plane = plane;
            if (titleOption->count() > 0) ro.title = title;
            Render(in, out, ro);
        } else if (*threshold) {
            for (const auto& line : Threshold(in, out, to))
                PrintLine(line);
        } else if (*points) {
            // The count is printed only once MakePoints has returned, so a failed run reports no
            // points.
            const std::size_t n = MakePoints(in, out, po);
            PrintLine(Format("{0} points written to {1}", n, out));
        }
    } catch (const ToolError& e) {
        PrintLine(Format("ERROR: {0}", e.what()));
        return 1;
    } catch (const std::exception& e) {
        // Catches what is not a ToolError, such as a failed allocation, so that it too ends in a
        // message and exit code 1 instead of terminating the program.
        PrintLine(Format("ERROR: {0}", e.what()));
        return 1;
    }
    // The count is reduced to 0 or 1 because many systems keep only the low 8 bits of an exit
    // code, where 256 failures would read as success.
    return failures ? 1 : 0;
}
