#include "app/run.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <new>
#include <thread>

#include "app/console_text.hpp"
#include "app/final_outputs.hpp"
#include "app/host_run.hpp"
#include "app/input_stages.hpp"
#include "app/point_outputs.hpp"
#include "app/reporter.hpp"
#include "common/out_of_memory.hpp"
#include "image/fda.hpp"
#include "image/points_file.hpp"
#include "measure/point_loop.hpp"

namespace tort {

namespace {

constexpr int kMissingParameters = -1;
constexpr int kCompleted = 0;
constexpr int kStopped = 1;

// The machine's cores, limited by TORTUOSITY_THREADS when it holds a positive number.
int ThreadCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    int threads = cores == 0 ? 1 : static_cast<int>(cores);
    if (const char* limit = std::getenv("TORTUOSITY_THREADS")) {
        const auto n = ParseInt32(limit);
        if (n && *n >= 1) threads = std::min(threads, *n);
    }
    return threads;
}

int Run(HostRun& run, Reporter& out) {
    if (!out.OpenReport(run.settings.Export)) {
        out.Console(text::kCannotCreateReport, run.settings.Export);
        return kStopped;
    }
    out.Report(text::kReportFileName, run.settings.FileName);
    out.Console(text::kImageLoading);
    run.startMs = run.clock.ElapsedMs();

    const std::optional<HostInput> in = RunInputStages(run, out);
    if (!in) return kStopped;
    if (run.settings.distTorPair) out.Report(text::kReportPairHeader);

    HostPointOutputs outputs(run, out, *in);
    LoopResult loop = RunPointLoop(in->input, in->points, run.threads, outputs);
    out.Both(text::kPointsOut, loop.outCount, in->points.nbStartPts);
    return RunFinalStatistics(run, out, *in, std::move(loop)) ? kCompleted : kStopped;
}

}  // namespace

int RunMain(int argc, char** argv) {
    HostRun run;
    run.parameterFile = LocateParameterFile(argc > 0 ? argv[0] : nullptr);
    if (!FileExists(run.parameterFile.string())) return kMissingParameters;
    try {
        ParseParameterFile(run.parameterFile, run.document);
        run.settings = ReadSettings(run.document);
        run.threads = ThreadCount();
        Reporter out(NumberStyle::FromEnvironment());
        return Run(run, out);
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

}  // namespace tort
