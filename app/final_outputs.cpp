#include "app/final_outputs.hpp"

#include "app/console_text.hpp"
#include "app/output_files.hpp"
#include "app/result_files.hpp"
#include "measure/statistics.hpp"
#include "platform/files.hpp"

namespace tort {

bool RunFinalStatistics(const HostRun& run, Reporter& out, const HostInput& in, LoopResult loop) {
    const std::int32_t N = in.points.count;
    const Volume<double> mean = MeanMap(std::move(loop.sum), std::move(loop.count), *run.executor);

    out.Console(text::kMCoefficients);
    const FinalStatistics stats = ComputeStatistics(loop.tables, in.points, in.input);
    out.Report(text::kReportMCoefficients);
    for (std::int32_t i = 0; i < N; ++i)
        out.Report(text::kReportValue, stats.inverted[i]);

    out.Console(text::kMScalar);
    std::int32_t withoutPairs = 0;
    for (std::int32_t i = 0; i < N; ++i)
        withoutPairs += stats.mCoefficients[i] == 0.0 ? 1 : 0;
    if (withoutPairs > 0) out.Console(text::kPointsWithoutPairs, withoutPairs, N);
    if (N > 1 && 2 * withoutPairs > N) out.Console(text::kMostlyZero);
    out.Report(text::kReportMScalar, stats.mScalar);
    out.Report(text::kReportHalfLength, stats.halfLength);

    const double seconds = (run.clock.ElapsedMs() - run.startMs) / 1000.0;
    out.Both(text::kCompleted, seconds);
    out.CloseReport();
    out.Console(text::kMScalarSummary, stats.mScalar, stats.halfLength);

    const std::string& OUT = run.settings.OUT;
    if (!OUT.empty()) {
        // An earlier map goes first, so a failed write leaves none; a folder is never removed.
        if (platform::IsPlainFile(OUT)) platform::RemoveFile(OUT);
        if (!SaveMap(mean, OUT, in.input.is2D, true)) {
            out.Console(text::kCannotWriteFinal, OUT);
            return false;
        }
    }
    if (!run.settings.Results.empty()) {
        const RunRecord record{run.settings, run.threads, in, loop, stats, seconds};
        if (const auto failed = WriteResultFiles(run.settings.Results, record)) {
            out.Console(text::kCannotWriteFinal, *failed);
            return false;
        }
    }
    return true;
}

}  // namespace tort
