#include "app/final_outputs.hpp"

#include "app/console_text.hpp"
#include "app/result_files.hpp"
#include "image/fda_publish.hpp"
#include "measure/settings_table.hpp"
#include "platform/files.hpp"

namespace tort {

bool RunFinalStatistics(const HostRun& run, Reporter& out, const Measurement& m) {
    const std::int32_t N = m.points.count;
    const FinalStatistics& stats = m.statistics;
    out.Console(text::kMCoefficients);
    out.Report(text::kReportMCoefficients);
    for (std::int32_t i = 0; i < N; ++i)
        out.Report(text::kReportValue, stats.inverted[i]);

    out.Console(text::kMScalar);
    std::int32_t withoutPairs = 0;
    for (std::int32_t i = 0; i < N; ++i)
        withoutPairs += stats.mCoefficients[i] == 0.0 ? 1 : 0;
    if (withoutPairs > 0) out.Console(text::kPointsWithoutPairs, withoutPairs, N);
    if (N > 1 && 2 * withoutPairs > N)
        out.Console(text::kMostlyZero, SettingOf(&RunSettings::phase).LongFlag(),
                    KeyOf(&RunSettings::phase));
    out.Report(text::kReportMScalar, stats.mScalar);
    out.Report(text::kReportHalfLength, stats.halfLength);

    const double seconds = (run.clock.ElapsedMs() - run.startMs) / 1000.0;
    out.Both(text::kCompleted, seconds);
    out.CloseReport();
    // The result, even on a quiet console; and beside it, when points without pairs raised
    // it, the M-scalar of the points with pairs.
    out.Result(text::kMScalarSummary, stats.mScalar, stats.halfLength);
    if (withoutPairs > 0 && withoutPairs < N && stats.mScalarWithPairsOnly != stats.mScalar)
        out.Result(text::kMScalarWithPairs, N - withoutPairs, stats.mScalarWithPairsOnly,
                   withoutPairs);

    const std::string& meanMap = run.settings.meanMap;
    if (!meanMap.empty()) {
        // An earlier map goes first, so a failed write leaves none; a folder is never removed.
        if (platform::IsPlainFile(meanMap)) platform::RemoveFile(meanMap);
        if (!PublishMap(m.meanMap, meanMap, m.input.is2D, IfExists::Replace)) {
            out.Console(text::kCannotWriteFinal, meanMap);
            return false;
        }
    }
    if (!run.settings.results.empty()) {
        const RunRecord record{run.settings, run.threads, m, seconds};
        if (const auto failed = WriteResultFiles(run.settings.results, record)) {
            out.Console(text::kCannotWriteFinal, *failed);
            return false;
        }
    }
    return true;
}

}  // namespace tort
