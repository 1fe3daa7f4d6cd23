#include "app/command_line.hpp"

#include <cstdio>
#include <sstream>
#include <system_error>

#include <CLI/CLI.hpp>
#include <pugixml.hpp>

#include "common/executor.hpp"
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

void ResolveAgainst(const fs::path& folder, RunSettings& s) {
    auto resolve = [&](std::string& path) {
        if (!path.empty() && platform::PathFromUtf8(path).is_relative())
            path = (folder / platform::PathFromUtf8(path)).string();
    };
    for (std::string* p :
         {&s.IN, &s.IN2, &s.FileDirSave, &s.OUTPREV, &s.Export, &s.OUT, &s.Results})
        resolve(*p);
}

std::string ParameterFileText(const RunSettings& s) {
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node root = doc.append_child("Parameters");
    auto add = [&](const char* key, const std::string& value) {
        root.append_child(key).append_attribute("Value") = value.c_str();
    };
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    add("IN", s.IN);
    add("FileName", s.FileName);
    add("IN2", s.IN2);
    add("Plan3D", std::to_string(s.Plan3D));
    add("Axe3D", std::to_string(s.Axe3D));
    add("img", flag(s.img));
    add("center", flag(s.center));
    add("proj", flag(s.proj));
    add("distTorPair", flag(s.distTorPair));
    add("savePerPts", flag(s.savePerPts));
    add("Tor3DMapS", flag(s.Tor3DMapS));
    add("FileDirSave", s.FileDirSave);
    add("path", flag(s.path));
    add("OUTPREV", s.OUTPREV);
    add("Export", s.Export);
    add("OUT", s.OUT);
    add("procExecute", flag(s.procExecute));
    add("Results", s.Results);
    if (s.Phase) add("Phase", std::to_string(*s.Phase));
    if (s.Outside) add("Outside", std::to_string(*s.Outside));
    std::ostringstream text;
    doc.save(text, "  ");
    return text.str();
}

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine cl;
    if (argc <= 1) return cl;

    CLI::App app{"Measures the morphological tortuosity of a porous or particulate medium.",
                 "tortuosity"};
    app.footer(kExample);
    app.set_version_flag("--version", std::string("tortuosity ") + TORTUOSITY_VERSION);

    std::string params, input, points, particles, output, name;
    bool centres = false, project = false, pairs = false, pointMaps = false, pointPaths = false,
         force = false;
    std::int32_t plane = 0, axis = 0;
    std::optional<std::int32_t> phase, outside;
    int threads = 0;

    app.add_option("params", params, "parameter file to run (instead of the options below)")
        ->check(CLI::ExistingFile);
    app.add_option("-i,--input", input,
                   "input image: .fda, TIFF (file, folder or pattern of slices), PNG, .npy");
    auto* pointsOpt =
        app.add_option("-p,--points", points, "starting points: a text file of x;y;z lines");
    auto* particlesOpt =
        app.add_option("--particles", particles, "starting points: one per particle of this image");
    pointsOpt->excludes(particlesOpt);
    app.add_flag("--centres", centres, "reduce each particle to its centre of mass")
        ->needs(particlesOpt);
    app.add_flag("--project", project, "move particle points outside the phase onto it")
        ->needs(particlesOpt);
    app.add_option("-o,--output", output, "output folder for the report, maps and result files");
    app.add_option("--name", name, "name of the data set (default: the input's file name)");
    app.add_flag("--pairs", pairs, "one report line per pair of points");
    app.add_flag("--point-maps", pointMaps, "write each point's tortuosity map");
    app.add_flag("--point-paths", pointPaths, "write each point's geodesic paths");
    app.add_option("--preview-plane", plane, "plane of the preview slice (cropped volume)");
    app.add_option("--preview-axis", axis,
                   "axis of the preview: 0 constant z, 1 constant y, 2 constant x")
        ->check(CLI::Range(0, 2));
    app.add_option("--phase", phase, "voxels of this level are the phase, all others solid")
        ->check(CLI::Range(0, 255));
    app.add_option("--outside", outside,
                   "voxels of this level lie outside the sample (needs --phase)")
        ->check(CLI::Range(0, 255));
    app.add_option("--threads", threads,
                   "threads to use (default: every core, or TORTUOSITY_THREADS)")
        ->check(CLI::Range(1, kMaxThreads));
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
    if (threads > 0) cl.threads = threads;

    cl.mode = CommandLine::Mode::Exit;
    if (!params.empty()) {
        if (!input.empty() || !points.empty() || !particles.empty() || !output.empty()) {
            cl.exitCode = Fail("a parameter file and run options cannot be mixed");
            return cl;
        }
        cl.mode = CommandLine::Mode::ParameterFile;
        cl.parameterFile = Absolute(params);
        return cl;
    }
    if (input.empty()) {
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
    if (outside && !phase) {
        cl.exitCode = Fail("--outside needs --phase");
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

    RunSettings& s = cl.settings;
    s.IN = Absolute(input);
    s.FileName = name.empty() ? platform::PathFromUtf8(input).stem().string() : name;
    s.IN2 = Absolute(particles.empty() ? points : particles);
    s.img = !particles.empty();
    s.center = centres;
    s.proj = project;
    s.Plan3D = plane;
    s.Axe3D = axis;
    s.distTorPair = pairs;
    s.savePerPts = pointMaps || pointPaths;
    s.Tor3DMapS = pointMaps;
    s.path = pointPaths;
    const fs::path folder = platform::PathFromUtf8(dir);
    s.FileDirSave = (folder / "").string();
    s.OUTPREV = (folder / kPreviewName).string();
    s.Export = (folder / kReportName).string();
    s.OUT = (folder / kMeanMapName).string();
    s.Results = dir;
    s.Phase = phase;
    s.Outside = outside;
    cl.mode = CommandLine::Mode::Options;
    return cl;
}

}  // namespace tort
