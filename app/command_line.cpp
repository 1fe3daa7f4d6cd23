#include "app/command_line.hpp"

#include <cstdio>
#include <system_error>

#include <CLI/CLI.hpp>

#include "measure/settings_table.hpp"
#include "platform/files.hpp"
#include "platform/utf8_path.hpp"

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

The output folder receives report.txt, mean_tortuosity.fda, preview.fda, results.json,
points.csv and pairs.csv (and the per-point maps asked for).)";

int Fail(const std::string& message) {
    std::fprintf(stderr, "tortuosity: %s\n", message.c_str());
    return 2;
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::absolute(platform::PathFromUtf8(path), ec);
    return ec ? path : p.lexically_normal().string();
}

bool HoldsResults(const std::string& dir) {
    for (const char* name : {kReportName, kMeanMapName, kResultsName})
        if (platform::Exists(platform::JoinPath(dir, name))) return true;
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
    if (points.empty() && particles.empty()) {
        cl.exitCode = Fail("no starting points (--points or --particles), see --help");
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
    const std::string dir = Absolute(output);
    if (platform::Exists(dir) && !platform::IsDirectory(dir)) {
        cl.exitCode = Fail("output '" + dir + "' is not a folder");
        return cl;
    }
    if (HoldsResults(dir) && !force) {
        cl.exitCode =
            Fail("output folder '" + dir + "' holds results already (--force replaces them)");
        return cl;
    }
    if (const std::error_code ec = platform::CreateFolders(dir)) {
        cl.exitCode = Fail("cannot make the output folder '" + dir + "': " + ec.message());
        return cl;
    }
    if (!cl.writeParams.empty() && platform::Exists(cl.writeParams) && !force) {
        cl.exitCode = Fail("'" + cl.writeParams + "' exists (--force replaces it)");
        return cl;
    }

    s.name = s.name.empty() ? platform::PathFromUtf8(s.input).stem().string() : s.name;
    s.input = Absolute(s.input);
    s.points = Absolute(particles.empty() ? points : particles);
    s.fromParticles = !particles.empty();
    s.pointFiles = s.pointMaps || s.pointPaths;
    const fs::path folder = platform::PathFromUtf8(dir);
    s.pointFolder = (folder / "").string();
    s.preview = (folder / kPreviewName).string();
    s.report = (folder / kReportName).string();
    s.meanMap = (folder / kMeanMapName).string();
    s.results = dir;
    cl.mode = CommandLine::Mode::Options;
    return cl;
}

}  // namespace tort
