#include "app/run.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "app/command_line.hpp"
#include "app/console_text.hpp"
#include "app/final_outputs.hpp"
#include "app/host_run.hpp"
#include "app/input_stages.hpp"
#include "app/interruption.hpp"
#include "app/point_outputs.hpp"
#include "app/reporter.hpp"
#include "app/same_file.hpp"
#include "common/out_of_memory.hpp"
#include "image/fda.hpp"
#include "image/fda_publish.hpp"
#include "image/points_file.hpp"
#include "measure/point_loop.hpp"

namespace tort {

namespace {

constexpr int kMissingParameters = -1;
constexpr int kCompleted = 0;
constexpr int kStopped = 1;

// A Phase or Outside key that is no grey level, or Outside without Phase: the run
// cannot know which voxels to measure.
bool PhaseKeysAccepted(const RunSettings& s) {
    const auto level = [](const std::optional<std::int32_t>& v) {
        return !v || (*v >= 0 && *v <= 255);
    };
    if (!level(s.Phase) || !level(s.Outside)) {
        StopLine(text::kBadLevelKey);
        return false;
    }
    if (s.Outside && !s.Phase) {
        StopLine(text::kOutsideWithoutPhase);
        return false;
    }
    return true;
}

int Run(HostRun& run, Reporter& out, const PointLoopRunner& runLoop) {
    for (const std::string& fault : run.parameterFaults)
        out.Console("{0}", fault);
    if (!PhaseKeysAccepted(run.settings)) return kStopped;
    // Before anything is written: an output that is an input, or another output.
    if (const auto same = FindSameFile(run.settings, run.parameterFile)) {
        StopLine(out.Text(text::kSameFile, same->output, same->other, same->path));
        return kStopped;
    }
    if (!out.OpenReport(run.settings.Export)) {
        out.Console(text::kCannotCreateReport, run.settings.Export);
        return kStopped;
    }
    out.Report(text::kReportFileName, run.settings.FileName);
    out.Console(text::kImageLoading);
    run.startMs = run.clock.ElapsedMs();

    const std::optional<HostInput> in = RunInputStages(run, out);
    if (!in) return kStopped;
    StopIfInterrupted(0);
    if (in->points.count == 0) {
        // A person who asked for a measurement gets a refusal; a host gets the run it
        // asked for, with a word.
        if (run.refuseNoPoints) {
            StopLine(text::kNoStartingPoint);
            return kStopped;
        }
        out.Console(text::kWarnNoStartingPoint);
    }
    if (run.settings.distTorPair) out.Report(text::kReportPairHeader);

    LoopResult loop = [&] {
        if (runLoop) return runLoop(run, out, *in);
        HostPointOutputs outputs(run, out, *in);
        LoopResult r =
            RunPointLoop(in->input, in->points, *run.executor, outputs, &InterruptionRequest());
        if (r.stoppedAt != 0) StopIfInterrupted(r.stoppedAt);
        outputs.Done();
        return r;
    }();
    out.Both(text::kPointsOut, loop.outCount, in->points.count);
    return RunFinalStatistics(run, out, *in, std::move(loop)) ? kCompleted : kStopped;
}

// Runs the settings of run; exhausted memory and the unexpected end as one ERROR line.
// readSettings: from the parameter file, with relative paths resolved against its
// folder when resolve is set.
int Guarded(HostRun& run, const PointLoopRunner& runLoop, bool readSettings, bool resolve = false) {
    try {
        if (readSettings) {
            ParseParameterFile(run.parameterFile, run.document);
            run.settings = ReadSettings(run.document);
            run.parameterFaults = ParameterFileFaults(run.parameterFile, run.document);
            if (resolve) ResolveAgainst(run.parameterFile.parent_path(), run.settings);
        }
        Reporter out(NumberStyle::FromEnvironment(), run.quiet);
        try {
            return Run(run, out, runLoop);
        } catch (const Interrupted& stop) {
            // The report says where the run stopped; no final map, no result files.
            out.Both(text::kInterrupted, stop.signal(), stop.point());
            out.CloseReport();
            return 128 + stop.signal();
        }
    } catch (const OutOfMemory& e) {
        PrintLine(Format(text::kNoMemoryFor, std::string(e.what())));
    } catch (const std::bad_alloc&) {
        PrintLine(text::kNoMemory);
    } catch (const std::exception& e) {
        // Nothing else is expected here; still a message and a failed exit, never an abort.
        PrintLine(Format(text::kUnexpected, std::string(e.what())));
    }
    return kStopped;
}

}  // namespace

int RunMain(int argc, char** argv, const PointLoopRunner& loop) {
    CommandLine cl = ParseCommandLine(argc, argv);
    if (cl.mode == CommandLine::Mode::Exit) return cl.exitCode;

    CatchInterruptions();
    HostRun run;
    run.threads = cl.threads ? *cl.threads : DefaultThreadCount();
    run.executor = std::make_unique<Executor>(run.threads);
    run.quiet = cl.quiet;
    switch (cl.mode) {
        case CommandLine::Mode::Host:
            run.parameterFile = LocateParameterFile(argc > 0 ? argv[0] : nullptr);
            if (!FileExists(run.parameterFile.string())) {
                // Nothing on standard output: a host reads it.
                std::fprintf(stderr, "tortuosity: no parameter file '%s' (see tortuosity --help)\n",
                             run.parameterFile.string().c_str());
                return kMissingParameters;
            }
            return Guarded(run, loop, true);
        case CommandLine::Mode::ParameterFile: {
            run.parameterFile = cl.parameterFile;
            return Guarded(run, loop, true, true);
        }
        case CommandLine::Mode::Options:
            run.settings = cl.settings;
            run.refuseNoPoints = true;
            if (!cl.writeParams.empty() &&
                !PublishBytes(ParameterFileText(run.settings), cl.writeParams, IfExists::Replace)) {
                std::fprintf(stderr, "tortuosity: cannot write '%s'\n", cl.writeParams.c_str());
                return 2;
            }
            return Guarded(run, loop, false);
        case CommandLine::Mode::Exit:
            break;
    }
    return cl.exitCode;
}

}  // namespace tort
