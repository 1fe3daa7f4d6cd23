#include "app/command_line.hpp"

#include <cstdio>
#include <system_error>

#include <CLI/CLI.hpp>

#include "measure/directional.hpp"
#include "measure/settings_table.hpp"

#ifndef TORTUOSITY_VERSION
#define TORTUOSITY_VERSION "unknown"
#endif

namespace tort {

namespace {

namespace fs = std::filesystem;

constexpr const char* kReportName = "report.txt";
constexpr const char* kMeanMapName = "mean_tortuosity.fda";
constexpr const char* kPreviewName = "preview.fda";
constexpr const char* kResultsName = "results.json";

constexpr const char* kExample = R"(
Examples:
  tortuosity                      run the parameter file beside the program (host mode)
  tortuosity run/params.xml       run a parameter file; its relative paths start at its folder
  tortuosity -i sample.tif -p points.txt -o results/
                                  measure sample.tif from the points of points.txt into results/
  tortuosity -i pores0.tif --phase 0 --particles grains.tif --centres -o results/ --threads 8
  tortuosity -i sample.tif --directional -o results/
                                  the tortuosity along x, y and z from face to face

The output folder receives report.txt, mean_tortuosity.fda, preview.fda, results.json,
points.csv and pairs.csv (and the per-point maps asked for); with --directional also
directional.csv and profile_<axis>.csv (and with --directional-maps
local_tortuosity_<axis>.fda and parts_<axis>.fda).)";

int Fail(const std::string& message) {
    std::fprintf(stderr, "tortuosity: %s\n", message.c_str());
    return 2;
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

// AXES of --directional: letters of x, y, z, each at most once, or "all".
bool AxesText(const std::string& axes) {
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

bool HoldsResults(const fs::path& dir) {
    std::error_code ec;
    for (const char* name : {kReportName, kMeanMapName, kResultsName})
        if (fs::exists(dir / name, ec)) return true;
    return false;
}

}  // namespace

namespace {

// An option of the command line for each setting that has a flag, bound to its member.
void AddSettingOptions(CLI::App& app, RunSettings& s) {
    for (const Setting& setting : Settings()) {
        if (setting.flag.empty()) continue;
        const std::string flag(setting.flag), help(setting.help);
        CLI::Option* option = std::visit(
            [&](auto member) -> CLI::Option* {
                auto& value = s.*member;
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, bool>)
                    return app.add_flag(flag, value, help);
                else
                    return app.add_option(flag, value, help);
            },
            setting.member);
        if (setting.max > setting.min) option->check(CLI::Range(setting.min, setting.max));
    }
}

CLI::Option* OptionOf(CLI::App& app, const SettingMember& member) {
    return app.get_option(std::string(SettingOf(member).LongFlag()));
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine cl;
    if (argc <= 1) return cl;

    CLI::App app{"Measures the morphological tortuosity of a porous or particulate medium.",
                 "tortuosity"};
    app.footer(kExample);
    app.set_version_flag("--version", std::string("tortuosity ") + TORTUOSITY_VERSION);

    RunSettings& s = cl.settings;
    std::string params, points, particles, output;
    bool force = false;

    app.add_option("params", params, "parameter file to run (instead of the options below)")
        ->check(CLI::ExistingFile);
    AddSettingOptions(app, s);
    auto* pointsOpt =
        app.add_option("-p,--points", points, "starting points: a text file of x;y;z lines");
    auto* particlesOpt =
        app.add_option("--particles", particles, "starting points: one per particle of this image");
    pointsOpt->excludes(particlesOpt);
    OptionOf(app, &RunSettings::centres)->needs(particlesOpt);
    OptionOf(app, &RunSettings::project)->needs(particlesOpt);
    // --directional takes its axes as an optional value.
    CLI::Option* directional = OptionOf(app, &RunSettings::directional);
    directional->expected(0, 1)->type_name("[AXES]");
    OptionOf(app, &RunSettings::directionalMaps)->needs(directional);
    OptionOf(app, &RunSettings::converge)->excludes(OptionOf(app, &RunSettings::sweepPairs));
    app.add_option("-o,--output", output, "output folder for the report, maps and result files");
    app.add_flag("-q,--quiet", cl.quiet, "only errors and warnings on the console");
    app.add_flag("-f,--force", force, "replace the results already in the output folder");
    app.add_option("--write-params", cl.writeParams, "also save the equivalent parameter file");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::printf("%s", app.help().c_str());
        cl.mode = CommandLine::Mode::Exit;
        return cl;
    } catch (const CLI::CallForVersion&) {
        std::printf("tortuosity %s\n", TORTUOSITY_VERSION);
        cl.mode = CommandLine::Mode::Exit;
        return cl;
    } catch (const CLI::ParseError& e) {
        cl.mode = CommandLine::Mode::Exit;
        cl.exitCode = Fail(e.what());
        return cl;
    }
    cl.threads = s.threads;
    cl.mode = CommandLine::Mode::Exit;
    if (!params.empty()) {
        if (!s.input.empty() || !points.empty() || !particles.empty() || !output.empty()) {
            cl.exitCode = Fail("a parameter file and run options cannot be mixed");
            return cl;
        }
        cl.mode = CommandLine::Mode::ParameterFile;
        cl.parameterFile = Absolute(params);
        return cl;
    }
    if (s.input.empty()) {
        cl.exitCode = Fail("no input image (--input), see --help");
        return cl;
    }
    if (directional->count() > 0 && s.directional.empty()) s.directional = std::string(kAllAxes);
    if (!s.directional.empty() && !AxesText(s.directional)) {
        cl.exitCode = Fail(std::string(directional->get_name()) + ": '" + s.directional +
                           "' is not a set of the axes x, y, z (e.g. xz)");
        return cl;
    }
    if (points.empty() && particles.empty() && s.directional.empty()) {
        cl.exitCode =
            Fail("no starting points (--points or --particles) nor --directional, see --help");
        return cl;
    }
    if (output.empty()) {
        cl.exitCode = Fail("no output folder (--output), see --help");
        return cl;
    }
    if (s.outside && !s.phase) {
        cl.exitCode = Fail(std::string(SettingOf(&RunSettings::outside).LongFlag()) + " needs " +
                           std::string(SettingOf(&RunSettings::phase).LongFlag()));
        return cl;
    }
    const fs::path dir = Absolute(output);
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
        cl.exitCode = Fail("output '" + dir.string() + "' is not a folder");
        return cl;
    }
    if (HoldsResults(dir) && !force) {
        cl.exitCode = Fail("output folder '" + dir.string() +
                           "' holds results already (--force replaces them)");
        return cl;
    }
    fs::create_directories(dir, ec);
    if (ec) {
        cl.exitCode = Fail("cannot make the output folder '" + dir.string() + "': " + ec.message());
        return cl;
    }
    if (!cl.writeParams.empty() && fs::exists(cl.writeParams, ec) && !force) {
        cl.exitCode = Fail("'" + cl.writeParams + "' exists (--force replaces it)");
        return cl;
    }

    s.name = s.name.empty() ? fs::path(s.input).stem().string() : s.name;
    s.input = Absolute(s.input);
    const std::string& pointsFile = particles.empty() ? points : particles;
    s.points = pointsFile.empty() ? std::string() : Absolute(pointsFile);
    s.fromParticles = !particles.empty();
    s.pointFiles = s.pointMaps || s.pointPaths;
    s.pointFolder = (dir / "").string();
    s.preview = (dir / kPreviewName).string();
    s.report = (dir / kReportName).string();
    s.meanMap = (dir / kMeanMapName).string();
    s.results = dir.string();
    cl.mode = CommandLine::Mode::Options;
    return cl;
}

}  // namespace tort
