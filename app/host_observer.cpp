#include "app/host_observer.hpp"

#include <cmath>
#include <new>

#include "app/console_text.hpp"
#include "app/interruption.hpp"
#include "app/own_outputs.hpp"
#include "app/result_files.hpp"
#include "image/fda.hpp"
#include "image/fda_publish.hpp"
#include "measure/lengths.hpp"
#include "measure/map_sinks.hpp"
#include "platform/files.hpp"
#include "platform/interrupts.hpp"
#include "platform/utf8_path.hpp"
#include "settings/settings_table.hpp"
#include "tortuosity/voxel_tortuosity.hpp"

namespace tort {

namespace {

std::string LevelList(const std::vector<std::int64_t>& levels) {
    std::string text;
    for (const std::int64_t level : levels) {
        if (!text.empty()) text += ' ';
        text += std::to_string(level);
    }
    return text;
}

double Percent(double fraction) {
    return std::round(fraction * 1000.0) / 10.0;
}

}  // namespace

void HostObserver::StageStarted(MeasureStage stage) {
    stage_ = stage;
    switch (stage) {
        case MeasureStage::Tests:
            out_.Console(text::kTests);
            break;
        case MeasureStage::PreProcessing:
            out_.Console(text::kPreProcessing);
            break;
        case MeasureStage::CentreOfMass:
            out_.Console(text::kCentreOfMass);
            break;
        case MeasureStage::Cut:
            out_.Console(text::kCut);
            break;
        case MeasureStage::StartingPoints:
            out_.Console(text::kStartingPoints);
            break;
        case MeasureStage::Parts:
            out_.Console(text::kParts);
            break;
        case MeasureStage::Axes:
            out_.Console(text::kAxes);
            break;
    }
}

// What was understood of the grey levels, before any work is done on them. A person who
// did not choose the phase of an image of three or four levels that is no sample (0
// outside, 255 the other phase, the phase between) is asked to.
bool HostObserver::LevelsRead(const LevelInterpretation& l, const std::vector<Notice>& notices) {
    const auto phaseFlag = SettingOf(&RunSettings::phase).LongFlag();
    std::string phase = l.phaseRange ? Format("{0}..{1}", l.phaseRange->first, l.phaseRange->second)
                                     : LevelList(l.phase);
    if (l.chosen) phase += " (chosen)";
    std::string mask =
        l.sampleMask ? out_.Text(text::kSampleMask, l.outside ? LevelList({*l.outside}) : "none")
                     : std::string(text::kNoSampleMask);
    // A person is told how a viewer shows the file (the host's line stays as it is).
    if (run_.policy.explain && l.minIsWhite)
        mask += Format(text::kMinIsWhite, l.found.front(), l.found.back());
    std::string found = LevelList(l.found);
    if (l.moreLevels) found += " ...";
    // A person's greyscale image: how many levels and their span, not every one of them.
    if (run_.policy.explain && l.levelCount > 8)
        found = Format("{0}{1} levels, {2} to {3}", l.moreLevels ? "more than " : "", l.levelCount,
                       l.found.front(),
                       l.moreLevels ? std::string("...") : std::to_string(l.found.back()));
    out_.Console(text::kLevels, found, phase, Percent(l.phaseFraction), mask);
    for (const Notice& n : notices) {
        if (n.kind == Notice::Kind::SmallPhase)
            out_.Console(text::kSmallPhase, Percent(n.fraction), phaseFlag,
                         KeyOf(&RunSettings::phase));
        // The host's console keeps its lines; a person is told what the levels may mean.
        if (!run_.policy.explain) continue;
        if (n.kind == Notice::Kind::UnsegmentedPhase)
            out_.Console(text::kUnsegmentedPhase,
                         std::to_string(n.levels) + (n.moreLevels ? " OR MORE" : ""),
                         std::string(phaseFlag) + " " + LevelList(l.phase), Percent(n.fraction),
                         SettingOf(&RunSettings::phaseRange).LongFlag());
        if (n.kind == Notice::Kind::MostlyPhase)
            out_.Console(text::kMostlyPhase, LevelList(l.phase), Percent(n.fraction), n.level,
                         phaseFlag);
    }
    const bool sampleLike = l.found.front() == 0 && l.found.back() == 255;
    if (run_.policy.refuseUnlikelySample && l.sampleMask && !l.chosen && !sampleLike) {
        StopLine(out_.Text(text::kLevelsNotASample, LevelList(l.found),
                           SettingOf(&RunSettings::phase).LongFlag()));
        return false;
    }
    return true;
}

// A person is told, before the work, how lengths are measured, and when the voxel size
// looks given in another order than x, y, z.
void HostObserver::InputReady(const MeasureInput& input) {
    input_ = &input;
    if (!run_.policy.explain) return;
    const Lengths lengths = LengthsOf(run_.settings);
    out_.Console(text::kLengths, LengthsText(lengths));
    if (const auto better = BetterOrderOfSizes(input.W, input.H, input.Z, lengths.voxelSize)) {
        const auto extent = [&](const std::array<double, 3>& s) {
            return Format("{0} \xc3\x97 {1} \xc3\x97 {2}", ExactText(s[0] * input.W),
                          ExactText(s[1] * input.H), ExactText(s[2] * input.Z));
        };
        Lengths turned = lengths;
        turned.voxelSize = *better;
        out_.Console(text::kVoxelSizeTurned, VoxelSizeText(lengths), extent(lengths.voxelSize),
                     Format("{0} \xc3\x97 {1} \xc3\x97 {2}", input.W, input.H, input.Z),
                     Format("{0},{1},{2}", ExactText((*better)[0]), ExactText((*better)[1]),
                            ExactText((*better)[2])),
                     extent(*better), SettingOf(&RunSettings::voxelSize).LongFlag());
    }
}

void ReportSteps(Reporter& out, const RunSettings& settings) {
    const Steps steps = StepsOf(settings);
    if (!steps.IsDefault()) out.Report(text::kReportSteps, StepsText(steps));
}

// A command-line run makes its folder and report only now that its inputs are checked,
// so that a run that stops before leaves nothing behind.
bool HostObserver::OpenOutputs() {
    const std::string& report = run_.settings.report;
    if (run_.output.Active())
        if (const std::optional<std::string> refused = run_.output.Open(run_.replaceOutputs)) {
            StopLine(*refused);
            return false;
        }
    (void)platform::CreateFolders(
        platform::Utf8FromPath(platform::PathFromUtf8(report).parent_path()));
    if (!out_.OpenReport(report)) {
        out_.Console(text::kCannotCreateReport, report);
        return false;
    }
    out_.SetReportsLastWords(text::kEndedAtOnceBefore, text::kEndedAtOnceAfter);
    // A run a second signal ends at once leaves its report where a person looks, in a
    // folder it does not share with an earlier run's results (that set stays whole).
    if (run_.output.Active() && !run_.output.HeldResults())
        platform::SetLastMove(report, Unstaged(run_.settings, run_.output.Folder()).report);
    out_.Report(text::kReportFileName, run_.settings.name);
    ReportSteps(out_, run_.settings);
    return true;
}

// Before the work: each point a command-line run will find outside the phase.
void HostObserver::SayPointsOutsidePhase() {
    const CropBox& b = input_->box;
    for (std::int32_t k = 1; k <= N(); ++k) {
        const std::int64_t u = points_->voxels[k - 1];
        if (points_->inPhase[static_cast<std::size_t>(k) - 1] != 0) continue;
        std::int32_t x = 0, y = 0, z = 0;
        VoxelCoordinates(x, y, z, b.W, b.H, b.Z, u);
        out_.Console(text::kPointOutside, k, x + b.minX, y + b.minY, z + b.minZ);
    }
    if (points_->lookTurnedRound) out_.Console(text::kPointsLookTurned);
}

// The points chosen for a command-line run, as a points file beside its results.
bool HostObserver::WriteChosenPoints() {
    const RunSettings& s = run_.settings;
    if (!s.randomPoints && !s.gridPoints) return true;
    const CropBox& b = input_->box;
    std::string lines;
    for (std::int32_t k = 1; k <= N(); ++k) {
        std::int32_t x = 0, y = 0, z = 0;
        VoxelCoordinates(x, y, z, b.W, b.H, b.Z, points_->voxels[k - 1]);
        lines += Format("{0};{1};{2}\n", x + b.minX, y + b.minY, z + b.minZ);
    }
    if (PublishBytes(lines, s.points, IfExists::Replace)) return true;
    out_.Console(text::kCannotWriteFinal, s.points);
    return false;
}

bool HostObserver::PointsReady(const MeasureInput& input, const StartingPoints& points) {
    input_ = &input;
    points_ = &points;
    StopIfInterrupted(0);
    if (points.count == 0) {
        // A person who asked for a measurement gets a refusal; a host gets the run it
        // asked for, with a word.
        if (run_.policy.refuseNoPoints) {
            StopLine(text::kNoStartingPoint);
            return false;
        }
        out_.Console(text::kWarnNoStartingPoint);
    }
    if (run_.policy.outputsAfterChecks) {
        SayPointsOutsidePhase();
        if (!OpenOutputs() || !WriteChosenPoints()) return false;
    }
    if (run_.settings.pairLines) out_.Report(text::kReportPairHeader);
    out_.Attach(&progress_);
    return true;
}

void HostObserver::PointStarted(std::int32_t k) {
    StopHere(k);
    PointLine(text::kPoint, k, N());
    out_.Report(text::kPoint, k, N());
}

void HostObserver::GeodesicStarted(std::int32_t k) {
    PointLine(text::kGeodesicTransform, k, N());
}

void HostObserver::ReferenceStarted(std::int32_t k) {
    PointLine(input_->hasMask ? text::kMaskTransform : text::kEuclideanTransform, k, N());
}

// The timing line, and a warning when the map was cut off before it settled (its
// distances may then be too long, or 0 beyond the front); a command-line run's names the
// point and the map.
void HostObserver::ReportTiming(const TimedSweeps& r, bool reference) {
    // The host's report names both maps alike; a person's names the reference map as the
    // console does.
    const char* pattern = !reference || !run_.policy.explain ? text::kReportTiming
                          : input_->hasMask                  ? text::kReportTimingMask
                                                             : text::kReportTimingEuclidean;
    out_.Report(pattern, r.seconds, r.pairs, SweepPairsOf(run_.settings));
    // A host's console keeps its line per map; a person's run says it once at the end.
    if (r.stillChanging && !run_.policy.explain) out_.Console(text::kNotConverged, r.pairs);
}

// One line per later point: both points' coordinates in the cropped volume, the two
// distances and their ratio (all 0 for a point outside the phase).
void HostObserver::ReportPairs(const PointResult& result, const PairTables& tables) {
    const CropBox& b = input_->box;
    std::int32_t kx = 0, ky = 0, kz = 0;
    VoxelCoordinates(kx, ky, kz, b.W, b.H, b.Z, result.voxel);
    for (std::int32_t j = result.number + 1; j <= N(); ++j) {
        std::int32_t x = 0, y = 0, z = 0;
        VoxelCoordinates(x, y, z, b.W, b.H, b.Z, points_->voxels[j - 1]);
        const double g = tables.geodesic(result.number - 1, j - 1);
        const double e = tables.reference(result.number - 1, j - 1);
        out_.Report(text::kReportPair, kx, ky, kz, x, y, z, g, e, VoxelTortuosity(g, e));
    }
}

// The plane the parameter file names now (re-read for a volume; a 2D image has one).
std::optional<PreviewPlane> HostObserver::PreviewWanted() {
    if (input_->is2D)
        plane_ = {0, 0};
    else
        RereadPreviewKeys(run_.parameterFile, rereadDocument_, plane_.plane, plane_.axis);
    if (run_.settings.preview.empty()) return std::nullopt;
    return plane_;
}

void HostObserver::PointMeasured(const PointReport& report, const PairTables& tables) {
    const PointResult& result = report.result;
    StopHere(result.number);
    if (result.inside) {
        ReportTiming(result.geodesic, false);
        ReportTiming(result.reference, true);
        if (run_.settings.pairLines) ReportPairs(result, tables);
        PointLine(text::kCurrentMap, result.number, N());
    } else {
        PointLine(text::kPointOut, result.outsideBefore, N(), result.number, N());
        // A command-line run named these points before the work.
        if (!run_.policy.outputsAfterChecks) {
            const CropBox& b = input_->box;
            std::int32_t x = 0, y = 0, z = 0;
            VoxelCoordinates(x, y, z, b.W, b.H, b.Z, result.voxel);
            out_.Console(text::kPointOutside, result.number, x + b.minX, y + b.minY, z + b.minZ);
        }
        if (run_.settings.pairLines) ReportPairs(result, tables);
        PointLine(text::kOutsideMaps, result.number, N());
    }
    if (report.pointFilesFailed)
        out_.Console(text::kCannotWrite, PointFileName(run_.settings, result.number));
    WritePreview(report);
    progress_.Update(result.number, N());
}

// The preview slice of the point's tortuosity map, on the plane last read.
void HostObserver::WritePreview(const PointReport& report) {
    PointLine(text::kDisplay, report.result.number, N());
    const std::string& preview = run_.settings.preview;
    if (preview.empty()) return;
    if (!PlaneInside(*input_, plane_) && warnedPreviews_.insert({plane_.plane, plane_.axis}).second)
        out_.Console(text::kPreviewOutside, plane_.plane, plane_.axis);
    if (report.preview == nullptr || !PublishImage(*report.preview, preview, IfExists::Replace))
        out_.Console(text::kCannotWrite, preview);
}

}  // namespace tort

namespace tort {

namespace {

std::string PointList(const std::vector<std::int32_t>& points) {
    std::string list;
    for (const std::int32_t k : points)
        list += (list.empty() ? "" : ", ") + std::to_string(k);
    return list;
}

double PercentOf(std::int64_t part, std::int64_t whole) {
    return whole > 0 ? Percent(static_cast<double>(part) / static_cast<double>(whole)) : 0.0;
}

}  // namespace

void HostObserver::RoundMeasured(const RoundReport& r) {
    const FinalStatistics& stats = *r.statistics;
    if (stats.interval)
        out_.Result(text::kRound, r.round, r.points, stats.pointsWithPairs,
                    stats.mScalarWithPairsOnly, stats.interval->lower, stats.interval->upper,
                    stats.interval->upper - stats.interval->lower, r.target);
    else
        out_.Result(text::kRoundNoInterval, r.round, r.points, stats.pointsWithPairs,
                    kFewestIntervalPoints, r.target);
    if (!r.last) return;
    if (stats.interval && stats.interval->upper - stats.interval->lower < r.target)
        out_.Result(text::kRoundsNarrow, r.target, r.points);
    else
        out_.Console(text::kRoundsAtMost, r.target, r.points,
                     SettingOf(&RunSettings::maxPoints).LongFlag());
}

// The next round's points join the points file.
void HostObserver::PointsAdded(const StartingPoints& points) {
    points_ = &points;
    (void)WriteChosenPoints();
}

void HostObserver::PointsInIsolatedParts(const std::vector<std::int32_t>& points) {
    out_.Console(text::kIsolatedPoints, PointList(points));
}

// The axes alone: the outputs of a command-line run are made once the axes are checked.
bool HostObserver::AxesAloneReady(const MeasureInput& input) {
    input_ = &input;
    return !run_.policy.outputsAfterChecks || OpenOutputs();
}

void HostObserver::AxisStarted(Axis axis, std::int64_t planes) {
    StopIfInterrupted(0);
    out_.Console(text::kAxis, std::string(1, AxisLetter(axis)), planes, planes - 1);
}

void HostObserver::AxisMeasured(const AxisResult& r) {
    const std::string axis(1, AxisLetter(r.axis));
    const std::int64_t last = r.extent - 1;
    for (const auto& [d, from] : {std::pair{&r.forward, std::int64_t{0}}, {&r.reverse, last}})
        if (d->sweeps.stillChanging)
            out_.Console(text::kAxisNotConverged, axis, from, d->sweeps.pairs);
    if (r.tortuosity)
        out_.Console(text::kAxisTortuosity, axis, *r.tortuosity, *r.forward.profile.faceToFace,
                     *r.reverse.profile.faceToFace, last, *r.forward.profile.slope,
                     *r.reverse.profile.slope);
    else
        out_.Console(text::kAxisNotDefined, axis, last);
    const PartCounts& c = r.parts;
    const std::int64_t all = c.Phase();
    out_.Console(text::kAxisParts, axis, PercentOf(c.through, all),
                 PercentOf(c.blindFromInlet, all), PercentOf(c.blindFromOutlet, all), last,
                 PercentOf(c.isolated, all));
}

}  // namespace tort
