#include "app/final_outputs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/console_text.hpp"
#include "app/map_writers.hpp"
#include "app/result_files.hpp"
#include "app/tiff_maps.hpp"
#include "image/fda_publish.hpp"
#include "measure/lengths.hpp"
#include "platform/files.hpp"
#include "settings/settings_table.hpp"

namespace tort {

namespace {

// The M-coefficient lines and warnings of the console and the report; returns the points
// without pairs.
std::int32_t ReportStatistics(Reporter& out, const Measurement& m, bool explain) {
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
    // Points given z;y;x land in the solid wholesale: the order is asked about, not the phase.
    if (N > 1 && 2 * withoutPairs > N && explain && m.points.lookTurnedRound)
        out.Console(text::kMostlyZeroTurned);
    else if (N > 1 && 2 * withoutPairs > N)
        out.Console(text::kMostlyZero, SettingOf(&RunSettings::phase).LongFlag(),
                    KeyOf(&RunSettings::phase));
    out.Report(text::kReportMScalar, stats.mScalar);
    out.Report(text::kReportHalfLength, stats.halfLength);
    return withoutPairs;
}

// The headline of a person's run: the M-scalar of the points with pairs and its resampled
// interval, then the report's M-scalar, named as such.
void ReportHeadline(Reporter& out, const Measurement& m, std::int32_t withoutPairs,
                    const std::string& lengths) {
    const FinalStatistics& stats = m.statistics;
    const std::int32_t N = m.points.count;
    const std::int32_t K = stats.pointsWithPairs;
    if (!stats.Headline())
        out.Result(text::kHeadlineNotDefined, N);
    else if (stats.interval)
        out.Result(text::kHeadline, *stats.Headline(), K, 100.0 * kIntervalLevel,
                   stats.interval->lower, stats.interval->upper, stats.interval->resamples,
                   lengths);
    else
        out.Result(text::kHeadlineFewPoints, *stats.Headline(), K, kFewestIntervalPoints, lengths);
    // Without a point with pairs the report's M-scalar is no figure either: the line above
    // says so.
    if (K == 0) return;
    if (withoutPairs > 0)
        out.Result(text::kReportsMScalar, stats.mScalar, stats.halfLength, N, withoutPairs);
    else
        out.Result(text::kReportsMScalarSame, stats.mScalar, stats.halfLength, N);
}

// A fraction as a percentage of two significant digits ("0.031", "2.5e-05").
std::string PercentText(double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", 100.0 * fraction);
    return text;
}

// What the maps of a person's run could not settle, once for the run.
void ReportSweeps(const HostRun& run, Reporter& out, const Measurement& m) {
    for (const Notice& n : m.notices) {
        if (n.kind != Notice::Kind::MapsStillChanging) continue;
        if (run.settings.sweepPairs)
            out.Console(text::kMapsCutOff, n.count, n.of, *run.settings.sweepPairs,
                        SettingOf(&RunSettings::sweepPairs).LongFlag(), PercentText(n.largest),
                        n.oneSided);
        else
            out.Console(text::kMapsAtMost, n.count, kMostSweepPairs);
    }
}

// The lines of a command-line run after the M-scalar: what the run could not measure
// well, and the axes.
void ReportOptionsRun(const HostRun& run, Reporter& out, const Measurement& m) {
    if (m.pointsMeasured) ReportSweeps(run, out, m);
    if (m.axes.empty()) return;
    std::string list;
    for (const AxisResult& a : m.axes)
        list += (list.empty() ? "" : ", ") + std::string(1, AxisLetter(a.axis)) + " " +
                (a.tortuosity ? out.Text("{0}", *a.tortuosity) : std::string(text::kNotDefined));
    out.Result(text::kAxesSummary, list, LengthsText(LengthsOf(run.settings)));
}

}  // namespace

bool RunFinalStatistics(const HostRun& run, Reporter& out, const Measurement& m, Comm& all) {
    const FinalStatistics& stats = m.statistics;
    const std::int32_t N = m.points.count;
    const bool explain = run.policy.explain;
    // A run a stop cut short says so before any of its figures, on the console and in the
    // report.
    const bool complete = m.stoppedAt == 0;
    if (!complete) out.Both(text::kIncomplete, m.points.count, m.pointsPlanned);
    const std::int32_t withoutPairs = m.pointsMeasured ? ReportStatistics(out, m, explain) : 0;

    const double seconds = (run.clock.ElapsedMs() - run.startMs) / 1000.0;
    // A run a stop cut short gives the figures of its points done; its report ends with
    // the stop's line, which the run shell writes.
    if (complete) {
        out.Both(text::kCompleted, seconds);
        out.CloseReport();
    }
    // The result, even on a quiet console; and beside it, when points without pairs raised
    // it, the M-scalar of the points with pairs.
    if (m.pointsMeasured && explain) {
        ReportHeadline(out, m, withoutPairs, LengthsText(LengthsOf(run.settings)));
    } else if (m.pointsMeasured) {
        out.Result(text::kMScalarSummary, stats.mScalar, stats.halfLength);
        if (withoutPairs > 0 && withoutPairs < N && stats.mScalarWithPairsOnly != stats.mScalar)
            out.Result(text::kMScalarWithPairs, N - withoutPairs, stats.mScalarWithPairsOnly,
                       withoutPairs);
    }
    if (explain) ReportOptionsRun(run, out, m);

    const std::string& meanMap = run.settings.meanMap;
    if (!meanMap.empty() && m.pointsMeasured) {
        // An earlier map goes first, so a failed write leaves none; a folder is never removed.
        if (run.reporting && platform::IsPlainFile(meanMap)) platform::RemoveFile(meanMap);
        const CropBox& b = m.input.box;
        if (!WriteMapByRows(meanMap, m.meanMap, m.meanRows, 0, b.W, b.H, m.input.is2D,
                            IfExists::Replace, all)) {
            out.Console(text::kCannotWriteFinal, meanMap);
            return false;
        }
    }
    if (run.reporting && !run.settings.results.empty()) {
        // The record names the files where the run publishes them.
        const RunSettings recorded =
            run.output.Active() ? Unstaged(run.settings, run.output.Folder()) : run.settings;
        const RunRecord record{recorded, run.threads, m, seconds,
                               run.subvolumes ? &*run.subvolumes : nullptr};
        if (const auto failed = WriteResultFiles(run.settings.results, record)) {
            out.Console(text::kCannotWriteFinal, *failed);
            return false;
        }
    }
    // One process writes them: each would otherwise write the same files at once.
    if (run.reporting) WriteTiffMaps(run, out, m);
    return true;
}

}  // namespace tort
