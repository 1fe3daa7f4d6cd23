#include "app/final_outputs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/console_text.hpp"
#include "app/result_files.hpp"
#include "image/fda_publish.hpp"
#include "measure/settings_table.hpp"
#include "platform/files.hpp"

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
void ReportHeadline(Reporter& out, const Measurement& m, std::int32_t withoutPairs) {
    const FinalStatistics& stats = m.statistics;
    const std::int32_t N = m.points.count;
    const std::int32_t K = stats.pointsWithPairs;
    if (!stats.Headline())
        out.Result(text::kHeadlineNotDefined, N);
    else if (stats.interval)
        out.Result(text::kHeadline, *stats.Headline(), K, 100.0 * kIntervalLevel,
                   stats.interval->lower, stats.interval->upper, stats.interval->resamples);
    else
        out.Result(text::kHeadlineFewPoints, *stats.Headline(), K, kFewestIntervalPoints);
    if (withoutPairs > 0)
        out.Result(text::kReportsMScalar, stats.mScalar, stats.halfLength, N, withoutPairs);
    else
        out.Result(text::kReportsMScalarSame, stats.mScalar, stats.halfLength, N);
}

// How a pair's two geodesic distances, each from one of its points' maps, disagree over
// the pairs with a map cut off: the largest relative difference of those both maps join,
// and how many only one map joins. Pairs in order.
struct PairDisagreement {
    double largest = 0.0;
    std::int64_t oneSided = 0;
};

PairDisagreement PairsOfCutMaps(const Measurement& m) {
    const std::int32_t N = m.points.count;
    PairDisagreement d;
    for (std::int32_t i = 0; i < N; ++i)
        for (std::int32_t j = i + 1; j < N; ++j) {
            const PointResult& a = m.perPoint[static_cast<std::size_t>(i)];
            const PointResult& b = m.perPoint[static_cast<std::size_t>(j)];
            if (!a.inside || !b.inside) continue;
            if (!a.geodesic.stillChanging && !b.geodesic.stillChanging) continue;
            const double g = m.tables.geodesic(i, j), h = m.tables.geodesic(j, i);
            if ((g == 0.0) != (h == 0.0)) ++d.oneSided;
            if (g == 0.0 || h == 0.0) continue;
            d.largest = std::max(d.largest, std::abs(g - h) / std::max(g, h));
        }
    return d;
}

// A fraction as a percentage of two significant digits ("0.031", "2.5e-05").
std::string PercentText(double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", 100.0 * fraction);
    return text;
}

// What the maps of a person's run could not settle, once for the run.
void ReportSweeps(const HostRun& run, Reporter& out, const Measurement& m) {
    std::int32_t maps = 0, cut = 0;
    for (const PointResult& p : m.perPoint) {
        if (!p.inside) continue;
        maps += 2;
        cut += (p.geodesic.stillChanging ? 1 : 0) + (p.reference.stillChanging ? 1 : 0);
    }
    if (cut == 0) return;
    if (run.settings.sweepPairs) {
        const PairDisagreement d = PairsOfCutMaps(m);
        out.Console(text::kMapsCutOff, cut, maps, *run.settings.sweepPairs,
                    SettingOf(&RunSettings::sweepPairs).LongFlag(), PercentText(d.largest),
                    d.oneSided);
    } else
        out.Console(text::kMapsAtMost, cut, kMostSweepPairs);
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
    out.Result(text::kAxesSummary, list);
}

}  // namespace

bool RunFinalStatistics(const HostRun& run, Reporter& out, const Measurement& m,
                        const MeanMapWriter& writeMean) {
    const FinalStatistics& stats = m.statistics;
    const std::int32_t N = m.points.count;
    const bool explain = run.policy.explain;
    const std::int32_t withoutPairs = m.pointsMeasured ? ReportStatistics(out, m, explain) : 0;

    const double seconds = (run.clock.ElapsedMs() - run.startMs) / 1000.0;
    // A run a stop cut short gives the figures of its points done; its report ends with
    // the stop's line, which the run shell writes.
    const bool complete = m.stoppedAt == 0;
    if (complete) {
        out.Both(text::kCompleted, seconds);
        out.CloseReport();
    }
    // The result, even on a quiet console; and beside it, when points without pairs raised
    // it, the M-scalar of the points with pairs.
    if (m.pointsMeasured && explain) {
        ReportHeadline(out, m, withoutPairs);
    } else if (m.pointsMeasured) {
        out.Result(text::kMScalarSummary, stats.mScalar, stats.halfLength);
        if (withoutPairs > 0 && withoutPairs < N && stats.mScalarWithPairsOnly != stats.mScalar)
            out.Result(text::kMScalarWithPairs, N - withoutPairs, stats.mScalarWithPairsOnly,
                       withoutPairs);
    }
    if (explain) ReportOptionsRun(run, out, m);
    if (!complete) out.Console(text::kIncomplete, m.points.count, m.pointsPlanned);

    const std::string& meanMap = run.settings.meanMap;
    if (!meanMap.empty() && m.pointsMeasured) {
        // An earlier map goes first, so a failed write leaves none; a folder is never removed.
        if (platform::IsPlainFile(meanMap)) platform::RemoveFile(meanMap);
        if (writeMean ? !writeMean(meanMap)
                      : !PublishMap(m.meanMap, meanMap, m.input.is2D, IfExists::Replace)) {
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
