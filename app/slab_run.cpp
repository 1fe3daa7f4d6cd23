#include "app/slab_run.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/command_line.hpp"
#include "app/console_text.hpp"
#include "app/host_observer.hpp"
#include "app/host_points.hpp"
#include "app/interruption.hpp"
#include "app/run_end.hpp"
#include "app/slab_maps.hpp"
#include "app/slab_reader.hpp"
#include "common/refusal_text.hpp"
#include "common/text.hpp"
#include "formats/image_kind.hpp"
#include "formats/image_shape.hpp"
#include "image/fda.hpp"
#include "measure/settings_table.hpp"
#include "measure/slab_measure.hpp"

namespace tort {

namespace {

// Process 0's coordinates (none: not given) at every process of a split run.
std::shared_ptr<const Image<std::int32_t>> ShareCoordinates(
    SlabComm& comm, std::shared_ptr<const Image<std::int32_t>> coordinates) {
    if (!AnySlab(comm, comm.Slab() == 0 && coordinates)) return nullptr;
    std::vector<std::int32_t> xyz;
    if (comm.Slab() == 0)
        xyz.assign(coordinates->data(), coordinates->data() + coordinates->size());
    ShareFrom(comm, xyz, 0);
    if (comm.Slab() == 0) return coordinates;
    // Resized, not made at its size: an empty file's image holds no row, where a made one
    // holds one at least.
    auto shared = std::make_shared<Image<std::int32_t>>();
    Resize(*shared, 3, static_cast<std::int32_t>(xyz.size() / 3));
    std::copy(xyz.begin(), xyz.end(), shared->data());
    return shared;
}

// The particle image at each process, read by boxes; process 0 (out given) says what the
// whole image's loading stage says of it.
std::function<Checked<std::unique_ptr<SlabReader>>()> ParticleBoxes(const RunSettings& s,
                                                                    Reporter* out) {
    return [&s, out]() -> Checked<std::unique_ptr<SlabReader>> {
        const std::string& path = s.points;
        if (out) out->Console(text::kTryingToOpen, path);
        const Checked<formats::ImageShape> shape = formats::ProbeImage(path);
        if (!shape) {
            const bool missing =
                !FileExists(path) && formats::RecogniseImage(path) != formats::ImageKind::Slices;
            const Refusal refused{
                missing ? Refusal::Kind::FileMissing : Refusal::Kind::FileUnreadable, path};
            if (out) StopLine(RefusalLine(refused));
            return refused;
        }
        std::function<void()> announce;
        if (out) announce = [out] { out->Console(text::kConversion); };
        return std::unique_ptr<SlabReader>(
            std::make_unique<ImageBoxes>(path, *shape, OwnLevelChoice{}, std::move(announce)));
    };
}

// What every process of a split run measures, and its writers of the maps; out (process
// 0's) hears the particles' steps.
SlabRequest SlabRequestOf(const RunSettings& s, SlabComm& comm, bool is2D,
                          std::shared_ptr<const Image<std::int32_t>> coordinates, Reporter* out,
                          std::function<void(const std::string&)> cannotWrite) {
    SlabRequest request;
    request.choice = PhaseChoiceOf(s);
    SlabGivenPoints given{std::move(coordinates), ParticleBoxes(s, out), {}};
    if (out)
        given.announce = [out](ParticleStep step) {
            out->Console(step == ParticleStep::Centres ? text::kCentreOfMass : text::kProjection);
        };
    request.points = SlabPointSourceOf(s, std::move(given));
    request.axisMaps = SlabMapsWriter(s, comm, is2D, std::move(cannotWrite));
    request.pointMaps = SlabPointFilesWriter(s, comm, is2D);
    return request;
}

// The mean map of a split run, each process writing its rows.
MeanMapWriter MeanMapInSlabs(const Measurement& m, SlabComm& comm) {
    return [&m, &comm](const std::string& path) {
        const CropBox& b = m.input.box;
        return WriteMapInSlabs(path, m.meanMap, *m.slabRows, 0, b.W, b.H, m.input.is2D,
                               IfExists::Replace, comm);
    };
}

}  // namespace

int RunSlabs(HostRun& run, Reporter& out, const SlabDoor& factory,
             std::shared_ptr<const Image<std::int32_t>> coordinates) {
    const RunSettings& s = run.settings;

    out.Console(text::kTryingToOpen, s.input);
    const Checked<formats::ImageShape> shape = formats::ProbeImage(s.input);
    if (!shape) {
        if (!FileExists(s.input))
            StopLine(RefusalLine(Refusal{Refusal::Kind::FileMissing, s.input}));
        else
            StopLine(RefusalLine(Refusal{Refusal::Kind::FileUnreadable, s.input}));
        return kStopped;
    }
    if (shape->sample == formats::SampleType::U8)
        for (const std::optional<std::int32_t>& level : {s.phase, s.outside})
            if (level && *level > 255) {
                StopLine(RefusalLine(Refusal{Refusal::Kind::LevelAbsent, std::to_string(*level)}));
                return kStopped;
            }
    const std::unique_ptr<SlabGroups> groups =
        factory.start ? factory.start(s) : std::make_unique<OneGroup>();
    SlabComm& all = groups->Bands();
    // A process on a machine that cannot see the file stops them all, before any of them
    // waits for it (process 0 could, or the run would not have started).
    if (AnySlab(all, false)) {
        StopLine(Format(text::kSlabCannotRead, s.input));
        return kStopped;
    }
    coordinates = ShareCoordinates(all, std::move(coordinates));
    ImageBoxes reader(s.input, *shape, OwnLevelChoiceOf(s),
                      [&out] { out.Console(text::kConversion); });
    HostObserver observer(run, out);
    MeasureOptions options = PolicyOptions(s, run.policy);
    options.stop = &InterruptionRequest();
    SlabRequest request =
        SlabRequestOf(s, groups->Slabs(), shape->is2D, std::move(coordinates), &out,
                      [&out](const std::string& path) { out.Console(text::kCannotWrite, path); });
    // Each refusal of the points named before the stop, as the ordinary run names it; the
    // particle image's own reading has said what it could not read here.
    if (request.points)
        request.points = [source = std::move(request.points), &s](
                             const SlabInput& slab, SlabComm& c) -> Checked<StartingPoints> {
            Checked<StartingPoints> points = source(slab, c);
            if (points) return points;
            const Refusal& refused = points.refusal();
            if (refused.kind == Refusal::Kind::FileUnreadable && refused.subject.empty()) {
                StopLine(Format(text::kSlabCannotRead, s.points));
            } else if (refused.kind != Refusal::Kind::SettingRefused &&
                       refused.kind != Refusal::Kind::FileUnreadable &&
                       refused.kind != Refusal::Kind::FileMissing) {
                for (const std::string& line : RefusalLines(refused))
                    StopLine(line);
                if (s.fromParticles) PrintParticleStop(refused);
            }
            return points;
        };
    const Checked<Measurement> m = MeasureInSlabs(reader, request, options, *groups, observer);
    observer.Done();
    if (!m) {
        SayRefused(run, observer, m.refusal());
        return kStopped;
    }
    return Finish(run, out, *m, MeanMapInSlabs(*m, all));
}

void ServeSlabRun(const RunSettings& settings, SlabGroups& groups) {
    SlabComm& all = groups.Bands();
    const Checked<formats::ImageShape> shape = formats::ProbeImage(settings.input);
    if (AnySlab(all, !shape)) return;
    std::shared_ptr<const Image<std::int32_t>> coordinates = ShareCoordinates(all, nullptr);
    ImageBoxes reader(settings.input, *shape, OwnLevelChoiceOf(settings), nullptr);
    MeasureObserver silent;
    // A split run is a person's command line (the parameter file names no slabs).
    const MeasureOptions options = PolicyOptions(settings, RunPolicy::CommandLine());
    const SlabRequest request = SlabRequestOf(settings, groups.Slabs(), shape->is2D,
                                              std::move(coordinates), nullptr, nullptr);
    const Checked<Measurement> m = MeasureInSlabs(reader, request, options, groups, silent);
    // Process 0 writes the mean map with the statistics: this process's rows with it.
    if (m && m->pointsMeasured && m->summed && !settings.meanMap.empty())
        (void)MeanMapInSlabs(*m, all)(settings.meanMap);
}

}  // namespace tort
