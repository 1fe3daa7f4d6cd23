#include "app/run_end.hpp"

#include "app/console_text.hpp"
#include "app/host_points.hpp"
#include "app/interruption.hpp"
#include "common/refusal_text.hpp"
#include "common/text.hpp"
#include "settings/settings_table.hpp"

namespace tort {

void SayRefused(const HostRun& run, const HostObserver& observer, const Refusal& refusal) {
    const Refusal::Kind kind = refusal.kind;
    if (observer.Stage() == MeasureStage::Tests && kind == Refusal::Kind::MoreThanFourIntensities &&
        run.policy.explain)
        // A greyscale image: one line with what to do, not the host's two.
        StopLine(Format(text::kNotSegmented, refusal.subject,
                        SettingOf(&RunSettings::phaseRange).LongFlag(),
                        SettingOf(&RunSettings::phase).LongFlag()));
    else if (observer.Stage() == MeasureStage::Tests &&
             (kind == Refusal::Kind::LevelAbsent || kind == Refusal::Kind::PhaseIsOutside ||
              kind == Refusal::Kind::SampleIsPhaseAlone ||
              kind == Refusal::Kind::RangeIsEveryLevel))
        StopLine(RefusalLine(refusal));
    else if (observer.Stage() == MeasureStage::Tests &&
             kind == Refusal::Kind::IntensitiesOutOfRange && run.policy.explain)
        // No voxel at all: what the host calls intensities out of range.
        StopLine(Format(text::kNoVoxel, run.settings.input));
    else if (kind == Refusal::Kind::SettingRefused)
        StopLine(RefusalLine(refusal));
    else if (observer.Stage() == MeasureStage::Tests && kind == Refusal::Kind::FileUnreadable) {
        // A box of a split run that a reader could not read: its reason, as the whole
        // image's loading gives it, then the stop.
        if (!refusal.subject.empty() && refusal.subject != run.settings.input)
            StopLine(Format(text::kImageReadFault, refusal.subject));
        StopLine(RefusalLine(Refusal{kind, run.settings.input}));
    } else if (observer.Stage() == MeasureStage::Tests && kind != Refusal::Kind::LevelsDeclined)
        PrintInputStop(refusal);
    else if (kind == Refusal::Kind::UnknownAxes || kind == Refusal::Kind::AxisOfOnePlane)
        StopLine(RefusalLine(refusal));
    else if (kind == Refusal::Kind::Stopped)
        StopIfInterrupted(0);
}

int Finish(HostRun& run, Reporter& out, const Measurement& m, Comm& all) {
    if (m.stoppedAt != 0) {
        // A person's run keeps what the points done before the stop give.
        if (run.policy.statisticsWhenStopped && m.stoppedAt > 1) {
            (void)RunFinalStatistics(run, out, m, all);
            run.wroteIncomplete = true;
        }
        StopIfInterrupted(m.stoppedAt);
    }
    if (m.pointsMeasured) out.Both(text::kPointsOut, m.outCount, m.points.count);
    return RunFinalStatistics(run, out, m, all) ? kCompleted : kStopped;
}

}  // namespace tort
