#include "app/command_line.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/output_folder.hpp"
#include "common/refusal_text.hpp"
#include "common/text.hpp"
#include "formats/image_kind.hpp"
#include "measure/directional.hpp"
#include "measure/measure.hpp"
#include "measure/point_source.hpp"
#include "platform/files.hpp"
#include "platform/utf8_path.hpp"
#include "settings/settings_table.hpp"

#ifndef TORTUOSITY_VERSION
// A build that defines no version still compiles, and --version then prints "tortuosity unknown".
#define TORTUOSITY_VERSION "unknown"
#endif

namespace tort {

namespace {

namespace fs = std::filesystem;

constexpr const char* kReportName = "report.txt";
constexpr const char* kMeanMapName = "mean_tortuosity.fda";
constexpr const char* kPreviewName = "preview.fda";
constexpr const char* kPointsName = "points.txt";

constexpr const char* kExample = R"(
Examples:
  tortuosity                      run the parameter file beside the program (host mode)
  tortuosity run/params.xml       run a parameter file; its relative paths start at its folder
  tortuosity -i sample.tif -p points.txt -o results/
                                  measure sample.tif from the points of points.txt into results/
  tortuosity -i pores0.tif --phase 0 -o results/
                                  the pores stored as 0, 50 points drawn at random in them
                                  (without --points, --particles, --random-points N or
                                  --grid-points N)
  tortuosity -i pores0.tif --phase 0 --particles grains.tif --centres -o results/ --threads 8
  tortuosity -i sample.tif --directional -o results/
                                  the tortuosity along x, y and z from face to face

Reading the results:
  pair tortuosity   geodesic distance through the phase over the straight (reference) one
  M-coefficient     of a point: the mean of its pairs' straight-over-geodesic ratios, each
                    weighted by 1 / its geodesic distance; 0 to 1, 0 for a point without
                    pairs (outside the phase or in an isolated pore). Its inverse, a
                    tortuosity (1 or more), is what the report lists.
  M-scalar          the run's tortuosity: 1 over the mean of the M-coefficients, each
                    weighted by 1 / the point's distance to the phase's centre of mass.
                    Quote the one the console leads with, that of the points with pairs,
                    with its 95 % interval from those points resampled, how many they are,
                    the steps and the voxel size; the report's M-scalar also counts the
                    points without pairs (as 0, which raises it) and its half length
                    (2 sd / sqrt(N) of the inverses) treats the points as independent.
  mean map          each voxel's tortuosity averaged over the points that reached it.

The output folder receives report.txt, mean_tortuosity.fda (and .tif, with the voxel
size), preview.fda, results.json, points.csv, pairs.csv and regions.csv (and the
per-point maps asked for, and points.txt with the points chosen for the run); with
--directional also directional.csv and profile_<axis>.csv (and with --directional-maps
local_tortuosity_<axis> and parts_<axis>, .fda and .tif). It is made once the inputs are
read and checked; a folder that holds results already is refused unless --force.

  tortuosity table RUN... -o table.csv
                                  one row per run folder: the figures a paper quotes)";

// Returns the exit code, so a caller prints the error and sets cl.exitCode in one statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "tortuosity: %s\n", message.c_str());
    return 2;
}

// Resolves against the current directory and folds "." and ".." by text alone, so "a/../b" ends in
// "b" and the path need not exist. If the current directory cannot be had, the path comes back as
// given.
std::string Absolute(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::absolute(platform::PathFromUtf8(path), ec);
    return ec ? path : p.lexically_normal().string();
}

// AXES of --directional: letters of x, y, z, each at most once, or "all".
bool AxesText(const std::string& axes) {
    // Tested before the letters, since the loop would refuse the word at its first character.
    if (axes == kAllAxes) return true;
    std::string seen;
    for (const char c : axes) {
        if (std::string_view("xyz").find(c) == std::string_view::npos ||
            seen.find(c) != std::string::npos)
            return false;
        seen += c;
    }
    return !axes.empty();
}

// The results of a completed run: a report alone is what a run that stopped leaves, and
// the corrected run may replace it.
// Levenshtein distance, for the option a mistyped one was meant to be.
std::size_t Distance(std::string_view a, std::string_view b) {
    // One row replaces the full table: after pass i, row[j] is the distance between the first i
    // characters of a and the first j of b. Row 0 is j insertions. "--phse" against "--phase"
    // gives 1.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] must be kept before it is overwritten, because it is the diagonal
            // neighbour of the next column.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

struct KnownOption {
    std::string name;  // "--phase", "-i"
    bool takesValue;
};

std::vector<KnownOption> KnownOptions(const CLI::App& app) {
    std::vector<KnownOption> known;
    for (const CLI::Option* o : app.get_options()) {
        // A type size of 0 marks a flag, which takes no value. The positional params has neither
        // long nor short names and so adds nothing to the list.
        const bool value = o->get_type_size() != 0;
        for (const std::string& l : o->get_lnames())
            known.push_back({"--" + l, value});
        for (const std::string& s : o->get_snames())
            known.push_back({"-" + s, value});
    }
    return known;
}

// The long option nearest to a mistyped one, if one is near enough.
std::optional<std::string> Nearest(const std::vector<KnownOption>& known, std::string_view name) {
    std::optional<std::string> best;
    // Starting at 3 with a strict comparison accepts at most two edits; among equally near names
    // the first declared wins.
    std::size_t bestDistance = 3;
    for (const KnownOption& o : known) {
        if (!o.name.starts_with("--")) continue;
        const std::size_t d = Distance(name, o.name);
        if (d < bestDistance) {
            bestDistance = d;
            best = o.name;
        }
    }
    return best;
}

// An option the command line does not know, named before the parser can take it for a
// value or a file ("-phase 0" would read as -p hase, then a parameter file 0).
std::optional<std::string> UnknownOption(const CLI::App& app, int argc, char** argv) {
    const std::vector<KnownOption> known = KnownOptions(app);
    const auto find = [&](std::string_view name) -> const KnownOption* {
        for (const KnownOption& o : known)
            if (o.name == name) return &o;
        return nullptr;
    };
    // The message shows the argument as typed, while the search uses its two-dash form: "-phse" is
    // looked up as "--phse" and can suggest --phase.
    const auto unknown = [&](std::string_view given, std::string_view meant) {
        std::string text = "unknown option '" + std::string(given) + "'";
        if (const auto near = Nearest(known, meant)) text += " (did you mean " + *near + "?)";
        return text + "; see --help";
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view t = argv[i];
        // What follows a bare "--" is positional by convention, even if it starts with a dash.
        if (t == "--") break;
        if (t.starts_with("--")) {
            // Cuts "--phase=0" to "--phase"; without "=" the whole argument is the name.
            const std::string_view name = t.substr(0, t.find('='));
            const KnownOption* o = find(name);
            if (!o) return unknown(name, name);
            // The next argument is this option's value and is skipped, or a value starting with a
            // dash would be taken for an option. With "=" the value is already inside this
            // argument, so name is shorter than t.
            if (o->takesValue && name.size() == t.size()) ++i;
        } else if (t.size() > 1 && t[0] == '-' && !std::isdigit(static_cast<unsigned char>(t[1]))) {
            // Two characters are looked up because a short option may carry its value, as in
            // "-ofolder"; a dash before a digit is left alone as a number. For "-phase" the lookup
            // finds -p, and the test below then refuses it as --phase at distance 0. If no long
            // name is near, the distance is taken to an empty string, which is at least 4, so the
            // argument passes.
            const KnownOption* o = find(t.substr(0, 2));
            if (!o) return unknown(t, "-" + std::string(t));
            // A long option written with one dash reads as a short one and its value.
            if (t.size() > 2 &&
                Distance("-" + std::string(t),
                         Nearest(known, "-" + std::string(t)).value_or(std::string())) <= 1)
                return unknown(t, "-" + std::string(t));
            // "-p file" has its value in the next argument; "-pfile" holds it already.
            if (o->takesValue && t.size() == 2) ++i;
        }
    }
    return std::nullopt;
}

}  // namespace

// A setting as this command line names it: by its flag; the particles, which the
// parameter file reads as a switch, by their option.
std::string_view CommandLineName(const Setting& setting) {
    // Compares addresses, so the argument must be the table's own entry and not a copy of it.
    if (&setting == &SettingOf(&RunSettings::fromParticles)) return "--particles";
    return FlagName(setting);
}

namespace {

// An option of the command line for each setting that has a flag, bound to its member.
void AddSettingOptions(CLI::App& app, RunSettings& s) {
    for (const Setting& setting : Settings()) {
        if (setting.flag.empty()) continue;
        const std::string flag(setting.flag);
        // The range is checked with every other rule of the settings (CheckSettings).
        const std::string help =
            std::string(setting.help) +
            (setting.max > setting.min ? Format(" ({0} to {1})", setting.min, setting.max) : "");
        // The visit picks the code for the member's own type, so the parser converts the text to
        // that type and stores it directly in s. The options keep a reference into s, which must
        // therefore live until the parse is over.
        CLI::Option* option = std::visit(
            [&](auto member) -> CLI::Option* {
                auto& value = s.*member;
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, bool>)
                    return app.add_flag(flag, value, help);
                else
                    return app.add_option(flag, value, help);
            },
            setting.member);
        (void)option;
    }
}

// The parser throws when no such option exists, so call this after AddSettingOptions and only for
// a setting that has a flag.
CLI::Option* OptionOf(CLI::App& app, const SettingMember& member) {
    return app.get_option(std::string(SettingOf(member).LongFlag()));
}

}  // namespace

namespace {

// tortuosity table RUN... -o table.csv [--force]
CommandLine ParseTable(int argc, char** argv) {
    CommandLine cl;
    cl.mode = CommandLine::Mode::Exit;
    CLI::App app{
        "Gathers the paper rows of run folders (their results.json) into one CSV file, "
        "a row per run.",
        "tortuosity table"};
    app.add_option("runs", cl.tableRuns, "run folders (the -o folders of earlier runs)")
        ->required()
        ->check(CLI::ExistingDirectory);
    app.add_option("-o,--output", cl.tableOutput, "the CSV file to write")->required();
    app.add_flag("-f,--force", cl.force, "replace the CSV file if it exists");
    try {
        app.parse(argc - 1, argv + 1);
    } catch (const CLI::CallForHelp&) {
        std::printf("%s", app.help().c_str());
        return cl;
    } catch (const CLI::ParseError& e) {
        cl.exitCode = Fail(e.what());
        return cl;
    }
    cl.mode = CommandLine::Mode::Table;
    return cl;
}

}  // namespace

namespace {

// What the options name beside the settings.
struct RunArguments {
    std::string params, points, particles, output;
    bool noTiffMaps = false;
    bool directionalGiven = false;  // --directional with or without its axes
    std::string directionalName;
};

// The options as the parser reads them into cl and arguments; false when they end the
// program here (help, the version, a mistake: cl's exit code says which).
bool ReadOptions(int argc, char** argv, CommandLine& cl, RunArguments& a) {
    CLI::App app{"Measures the morphological tortuosity of a porous or particulate medium.",
                 "tortuosity"};
    app.footer(kExample);
    app.set_version_flag("--version", std::string("tortuosity ") + TORTUOSITY_VERSION);
    app.add_option("params", a.params, "parameter file to run (instead of the options below)")
        ->check(CLI::ExistingFile);
    AddSettingOptions(app, cl.settings);
    app.add_option("-p,--points", a.points, "starting points: a text file of x;y;z lines");
    app.add_option("--particles", a.particles, "starting points: one per particle of this image");
    // --directional takes its axes as an optional value.
    CLI::Option* directional = OptionOf(app, &RunSettings::directional);
    directional->expected(0, 1)->type_name("[AXES]");
    app.add_option("-o,--output", a.output, "output folder for the report, maps and result files");
    app.add_flag("-q,--quiet", cl.quiet, "only errors and warnings on the console");
    app.add_flag("-v,--verbose", cl.verbose,
                 "each point's stage lines on a terminal too (a pipe or a file always gets them)");
    app.add_flag("-f,--force", cl.force,
                 "replace the results already in the output folder (the program's own files "
                 "this run does not write are removed; other files stay)");
    app.add_option("--write-params", cl.writeParams, "also save the equivalent parameter file");
    app.add_flag("--no-tiff-maps", a.noTiffMaps, "the maps as .fda files only, without their TIFF");
    cl.mode = CommandLine::Mode::Exit;
    if (const auto unknown = UnknownOption(app, argc, argv)) {
        cl.exitCode = Fail(*unknown);
        return false;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::printf("%s", app.help().c_str());
        return false;
    } catch (const CLI::CallForVersion&) {
        std::printf("tortuosity %s\n", TORTUOSITY_VERSION);
        return false;
    } catch (const CLI::ParseError& e) {
        cl.exitCode = Fail(e.what());
        return false;
    }
    a.directionalGiven = directional->count() > 0;
    a.directionalName = directional->get_name();
    return true;
}

// What a run of options may not leave out or mix, by the engine's rules and the door's;
// then the points the engine takes by default. The first fault's line.
std::optional<std::string> RunFault(CommandLine& cl, const RunArguments& a) {
    RunSettings& s = cl.settings;
    if (s.input.empty()) return "no input image (--input), see --help";
    if (a.directionalGiven && s.directional.empty()) s.directional = std::string(kAllAxes);
    if (!s.directional.empty() && !AxesText(s.directional))
        return a.directionalName + ": '" + s.directional +
               "' is not a set of the axes x, y, z (e.g. xz)";
    s.fromParticles = !a.particles.empty();
    const bool coordinates = !a.points.empty();
    MaybeRefusal refused = CheckPointSources(s, coordinates, "--points", CommandLineName);
    if (!refused) refused = CheckSettings(s, CommandLineName);
    if (refused) return RefusalLine(*refused);
    // The name begins the point files' names in the output folder: a path would put them
    // elsewhere.
    if (!s.name.empty() && (s.name.find_first_of("/\\") != std::string::npos || s.name == "." ||
                            s.name == ".." || s.name.find('\0') != std::string::npos))
        return "--name: '" + s.name +
               "' is not a plain name: no '/', '\\', '.' or '..' (the point files' names "
               "begin with it)";
    SetDefaultPoints(s, coordinates);
    SetDefaultSweeps(s);
    // A person's run gives its maps as TIFF too, to scale in the viewers they have.
    s.tiffMaps = !a.noTiffMaps;
    if (a.output.empty()) return "no output folder (--output), see --help";
    const std::string dir = Absolute(a.output);
    if (platform::Exists(dir) && !platform::IsDirectory(dir))
        return "output '" + dir + "' is not a folder";
    if (HoldsResults(dir) && !cl.force)
        return "output folder '" + dir + "' holds results already (--force replaces them)";
    if (!cl.writeParams.empty() && platform::Exists(cl.writeParams) && !cl.force)
        return "'" + cl.writeParams + "' exists (--force replaces it)";
    return std::nullopt;
}

// The run's inputs as absolute paths, and its outputs in the folder dir.
void PlaceFiles(RunSettings& s, const RunArguments& a, const std::string& dir) {
    s.name = s.name.empty() ? platform::PathFromUtf8(formats::ImageFileOf(s.input)).stem().string()
                            : s.name;
    s.input = Absolute(s.input);
    // Points chosen for the run are written beside its results, so that the parameter
    // file it writes repeats the same run; the axes alone have none.
    const std::string& pointsFile = a.particles.empty() ? a.points : a.particles;
    s.points = s.randomPoints || s.gridPoints ? platform::JoinPath(dir, kPointsName)
               : pointsFile.empty()           ? std::string()
                                              : Absolute(pointsFile);
    s.pointFiles = s.pointMaps || s.pointPaths;
    const fs::path folder = platform::PathFromUtf8(dir);
    s.pointFolder = (folder / "").string();
    s.preview = (folder / kPreviewName).string();
    s.report = (folder / kReportName).string();
    s.meanMap = (folder / kMeanMapName).string();
    s.results = dir;
    // Written where the folder shows nothing until the run publishes its whole set.
    StageOutputs(s, dir);
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine cl;
    if (argc <= 1) return cl;
    if (std::string_view(argv[1]) == "table") return ParseTable(argc, argv);
    RunArguments a;
    if (!ReadOptions(argc, argv, cl, a)) return cl;
    cl.threads = cl.settings.threads;
    if (!a.params.empty()) {
        if (!cl.settings.input.empty() || !a.points.empty() || !a.particles.empty() ||
            !a.output.empty()) {
            cl.exitCode = Fail("a parameter file and run options cannot be mixed");
            return cl;
        }
        cl.mode = CommandLine::Mode::ParameterFile;
        cl.parameterFile = Absolute(a.params);
        return cl;
    }
    if (const std::optional<std::string> fault = RunFault(cl, a)) {
        cl.exitCode = Fail(*fault);
        return cl;
    }
    const std::string dir = Absolute(a.output);
    PlaceFiles(cl.settings, a, dir);
    cl.outputFolder = dir;
    cl.mode = CommandLine::Mode::Options;
    return cl;
}

}  // namespace tort
