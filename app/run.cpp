#include "app/run.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <new>
#include <thread>

#include "app/final_stats.hpp"
#include "app/input_stages.hpp"
#include "app/out_of_memory.hpp"
#include "app/point_loop.hpp"
#include "app/reporter.hpp"
#include "app/run_state.hpp"
#include "common/text.hpp"
#include "image/fda.hpp"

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

int Run(RunState& state, Reporter& out) {
    if (!out.OpenReport(state.settings.Export)) {
        out.Console("ERROR FILE: CANNOT CREATE REPORT '{0}'", state.settings.Export);
        return kStopped;
    }
    out.Report("File name: {0}", state.settings.FileName);
    out.Console("Image loading");
    state.startMs = state.clock.ElapsedMs();

    if (!RunInputStages(state, out)) return kStopped;
    RunPointLoop(state, out);
    return RunFinalStatistics(state, out) ? kCompleted : kStopped;
}

}  // namespace

int RunMain(int argc, char** argv) {
    RunState state;
    state.parameterFile = LocateParameterFile(argc > 0 ? argv[0] : nullptr);
    if (!FileExists(state.parameterFile.string())) return kMissingParameters;
    try {
        ParseParameterFile(state.parameterFile, state.document);
        state.settings = ReadSettings(state.document);
        state.threads = ThreadCount();
        Reporter out(NumberStyle::FromEnvironment());
        return Run(state, out);
    } catch (const OutOfMemory& e) {
        PrintLine(Format("ERROR MEMORY: NOT ENOUGH MEMORY FOR {0}", std::string(e.what())));
    } catch (const std::bad_alloc&) {
        PrintLine("ERROR MEMORY: NOT ENOUGH MEMORY");
    } catch (const std::exception& e) {
        // Nothing else is expected here; still a message and a failed exit, never an abort.
        PrintLine(std::string("ERROR: ") + e.what());
    }
    return kStopped;
}

}  // namespace tort
