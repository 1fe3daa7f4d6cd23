#include "app/final_outputs.hpp"

#include "app/console_text.hpp"
#include "app/result_files.hpp"
#include "image/fda_publish.hpp"
#include "measure/settings_table.hpp"
#include "platform/files.hpp"

namespace tort {

namespace {

// The M-coefficient lines and warnings of the console and the report; returns the points
// without pairs.
std::int32_t ReportStatistics(Reporter& out, const Measurement& m) {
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
    return withoutPairs;
}

// The lines of a command-line run after the M-scalar: its resampled interval, and what
// the run could not measure well.
void ReportOptionsRun(const HostRun& run, Reporter& out, const Measurement& m,
                      std::int32_t notConverged) {
    if (m.pointsMeasured && m.statistics.interval)
        out.Result(text::kMScalarInterval, 100.0 * kIntervalLevel, kResamples,
                   m.statistics.interval->lower, m.statistics.interval->upper);
    if (notConverged > 0 && !run.settings.converge) out.Console(text::kMoreSweeps, notConverged);
    if (m.axes.empty()) return;
    std::string list;
    for (const AxisResult& a : m.axes)
        list += (list.empty() ? "" : ", ") + std::string(1, AxisLetter(a.axis)) + " " +
                (a.tortuosity ? out.Text("{0}", *a.tortuosity) : std::string(text::kNotDefined));
    out.Result(text::kAxesSummary, list);
}

}  // namespace

bool RunFinalStatistics(const HostRun& run, Reporter& out, const Measurement& m,
                        std::int32_t notConverged) {
    const FinalStatistics& stats = m.statistics;
    const std::int32_t N = m.points.count;
    const std::int32_t withoutPairs = m.pointsMeasured ? ReportStatistics(out, m) : 0;

    const double seconds = (run.clock.ElapsedMs() - run.startMs) / 1000.0;
    out.Both(text::kCompleted, seconds);
    out.CloseReport();
    // The result, even on a quiet console; and beside it, when points without pairs raised
    // it, the M-scalar of the points with pairs.
    if (m.pointsMeasured) {
        out.Result(text::kMScalarSummary, stats.mScalar, stats.halfLength);
        if (withoutPairs > 0 && withoutPairs < N && stats.mScalarWithPairsOnly != stats.mScalar)
            out.Result(text::kMScalarWithPairs, N - withoutPairs, stats.mScalarWithPairsOnly,
                       withoutPairs);
    }
    if (run.policy.explain) ReportOptionsRun(run, out, m, notConverged);

    const std::string& meanMap = run.settings.meanMap;
    if (!meanMap.empty() && m.pointsMeasured) {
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
