#include "app/run.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "app/cli_points.hpp"
#include "app/command_line.hpp"
#include "app/console_text.hpp"
#include "app/final_outputs.hpp"
#include "app/host_observer.hpp"
#include "app/host_points.hpp"
#include "app/host_run.hpp"
#include "app/interruption.hpp"
#include "app/reporter.hpp"
#include "app/same_file.hpp"
#include "app/slab_maps.hpp"
#include "app/slab_reader.hpp"
#include "common/out_of_memory.hpp"
#include "common/refusal_text.hpp"
#include "common/text.hpp"
#include "formats/image_shape.hpp"
#include "image/fda.hpp"
#include "image/fda_publish.hpp"
#include "measure/measure.hpp"
#include "measure/memory_need.hpp"
#include "measure/settings_table.hpp"
#include "measure/slab_measure.hpp"
#include "platform/memory.hpp"

namespace tort {

namespace {

constexpr int kMissingParameters = -1;
constexpr int kCompleted = 0;
constexpr int kStopped = 1;

// A phase or outside level that is no grey level, or an outside without a phase: the run
// cannot know which voxels to measure.
bool PhaseKeysAccepted(const RunSettings& s, const RunPolicy& policy) {
    // The keys name grey levels; the command line may also name an image's own levels
    // beyond 255 (checked against the image once it is read).
    const auto level = [&](const std::optional<std::int32_t>& v) {
        return !v || (*v >= 0 && (policy.levelsBeyondByte || *v <= 255));
    };
    const auto phaseKey = KeyOf(&RunSettings::phase), outsideKey = KeyOf(&RunSettings::outside);
    if (!level(s.phase) || !level(s.outside)) {
        StopLine(Format(text::kBadLevelKey, phaseKey, outsideKey));
        return false;
    }
    if (s.outside && !s.phase) {
        StopLine(Format(text::kOutsideWithoutPhase, phaseKey, outsideKey));
        return false;
    }
    const auto rangeKey = KeyOf(&RunSettings::phaseRange);
    if (!s.phaseRange.empty() && (!ParseLevelRange(s.phaseRange) || s.phase)) {
        StopLine(Format(text::kBadRangeKey, rangeKey, phaseKey));
        return false;
    }
    return true;
}

// The memory the run will take at its peak, weighed from the image's headers before it is
// loaded against what the machine has (or --max-memory): a line when it is large, a stop
// with how many processes would hold it when it does not fit. An image whose headers
// cannot be read is left to the loader to refuse.
bool MemoryHoldsTheRun(const HostRun& run, Reporter& out, const Image<std::int32_t>* given,
                       int slabs) {
    const RunSettings& s = run.settings;
    const Checked<formats::ImageShape> shape = formats::ProbeImage(s.input);
    if (!shape) return true;
    const std::optional<std::int64_t> points =
        PlannedPoints(s, given ? std::optional<std::int64_t>(given->H) : std::nullopt);
    const int sampleBytes = static_cast<int>(formats::SampleBytes(shape->sample));
    const std::optional<std::int64_t> available = platform::AvailableMemory();
    if (const MaybeRefusal refused =
            WeighMemory(shape->W, shape->H, shape->Z, sampleBytes, s, points, available, slabs)) {
        StopLine(RefusalLine(*refused));
        return false;
    }
    const MemoryNeed need =
        EstimateMemory(shape->W, shape->H, shape->Z, sampleBytes, s, points, slabs);
    if (available && need.bytes >= (std::int64_t{1} << 30))
        out.Console(text::kMemoryNeeded, MemoryText(need.bytes), ExactText(need.bytesPerVoxel),
                    need.voxels, MemoryText(*available));
    return true;
}

// The stop lines of a measurement refused: the point stage and what the observer
// declined print their own.
void SayRefused(const HostRun& run, const HostObserver& observer, const Refusal& refusal) {
    const Refusal::Kind kind = refusal.kind;
    if (observer.Stage() == MeasureStage::Tests && kind == Refusal::Kind::MoreThanFourIntensities &&
        run.policy.explain)
        // A greyscale image: one line with what to do, not the host's two.
        StopLine(Format(text::kNotSegmented, refusal.subject,
                        SettingOf(&RunSettings::phaseRange).LongFlag(),
                        SettingOf(&RunSettings::phase).LongFlag()));
    else if (observer.Stage() == MeasureStage::Tests && kind == Refusal::Kind::LevelAbsent)
        StopLine(RefusalLine(refusal));
    else if (kind == Refusal::Kind::SettingRefused)
        StopLine(RefusalLine(refusal));
    else if (observer.Stage() == MeasureStage::Tests && kind == Refusal::Kind::FileUnreadable &&
             refusal.subject.empty())
        StopLine(RefusalLine(Refusal{kind, run.settings.input}));
    else if (observer.Stage() == MeasureStage::Tests && kind != Refusal::Kind::LevelsDeclined)
        PrintInputStop(refusal);
    else if (kind == Refusal::Kind::UnknownAxes || kind == Refusal::Kind::AxisOfOnePlane)
        StopLine(RefusalLine(refusal));
    else if (kind == Refusal::Kind::Stopped)
        StopIfInterrupted(0);
}

// Whether every process of a split run could read the image's header (process 0 could,
// or the run would not have started): a process on a machine that cannot see the file
// stops them all, before any of them waits for it.
bool EverySlabSees(SlabComm& comm, bool sees) {
    std::vector<std::int64_t> blind{sees ? 0 : 1};
    comm.Max(blind);
    return blind[0] == 0;
}

// What the run's policy asks of a measurement beyond its settings (the executor, the
// stop and the schedule are the caller's).
MeasureOptions PolicyOptions(const RunSettings& s, const RunPolicy& policy) {
    MeasureOptions options = OptionsOf(s);
    options.findIsolatedPoints = policy.explain;
    if (policy.hostVoxelBound) options.mostVoxels = HostMostVoxels();
    options.statisticsWhenStopped = policy.statisticsWhenStopped;
    if (policy.regions)
        options.regionsPercentile = s.regionsPercentile.value_or(kDefaultRegionsPercentile);
    return options;
}

// A setting of a run split into slabs that needs the whole volume in one process: its
// stop line.
std::optional<std::string> NotSplit(const RunSettings& s) {
    const auto needs = [](const char* what, const SettingMember& member) {
        return Format(text::kSlabsNeedWholeVolume, what, CommandLineName(SettingOf(member)));
    };
    if (s.fromParticles) return needs(text::kSlabsParticles, &RunSettings::fromParticles);
    if (s.pointPaths) return needs(text::kSlabsPaths, &RunSettings::pointPaths);
    return std::nullopt;
}

// Process 0's coordinates (none: not given) at every process of a split run.
std::shared_ptr<const Image<std::int32_t>> ShareCoordinates(
    SlabComm& comm, std::shared_ptr<const Image<std::int32_t>> coordinates) {
    const std::int32_t rows = coordinates ? coordinates->H : -1;
    std::vector<std::int64_t> size{rows};
    comm.Max(size);
    if (size[0] < 0) return nullptr;
    std::vector<std::byte> bytes(static_cast<std::size_t>(size[0]) * 3 * sizeof(std::int32_t));
    if (coordinates && !bytes.empty()) std::memcpy(bytes.data(), coordinates->data(), bytes.size());
    comm.Share(bytes, 0);
    if (comm.Slab() == 0) return coordinates;
    auto shared = std::make_shared<Image<std::int32_t>>(3, static_cast<std::int32_t>(size[0]));
    if (!bytes.empty()) std::memcpy(shared->data(), bytes.data(), bytes.size());
    return shared;
}

// What every process of a split run measures, and its writers of the maps.
SlabRequest SlabRequestOf(const RunSettings& s, SlabComm& comm, bool is2D,
                          std::shared_ptr<const Image<std::int32_t>> coordinates,
                          std::function<void(const std::string&)> cannotWrite) {
    SlabRequest request;
    request.choice = PhaseChoiceOf(s);
    request.points = SlabPointSourceOf(s, std::move(coordinates));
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

// The end of a measurement: a stop (with the statistics of the points done, when the
// policy keeps them), the points outside, the statistics and the final files.
int Finish(HostRun& run, Reporter& out, const Measurement& m, const MeanMapWriter& writeMean) {
    if (m.stoppedAt != 0) {
        // A person's run keeps what the points done before the stop give.
        if (run.policy.statisticsWhenStopped && m.stoppedAt > 1) {
            (void)RunFinalStatistics(run, out, m, writeMean);
            run.wroteIncomplete = true;
        }
        StopIfInterrupted(m.stoppedAt);
    }
    if (m.pointsMeasured) out.Both(text::kPointsOut, m.outCount, m.points.count);
    return RunFinalStatistics(run, out, m, writeMean) ? kCompleted : kStopped;
}

// The run split into slabs of rows (--slabs), from the image on: each process reads its
// rows; this one reports and writes the files, as an ordinary run does.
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
    const std::unique_ptr<SlabComm> comm =
        factory.start ? factory.start(s) : std::make_unique<OneSlab>();
    if (!EverySlabSees(*comm, true)) {
        StopLine(Format(text::kSlabCannotRead, s.input));
        return kStopped;
    }
    coordinates = ShareCoordinates(*comm, std::move(coordinates));
    ImageBoxes reader(s.input, *shape, OwnLevelChoiceOf(s),
                      [&out] { out.Console(text::kConversion); });
    HostObserver observer(run, out);
    MeasureOptions options = PolicyOptions(s, run.policy);
    options.stop = &InterruptionRequest();
    SlabRequest request =
        SlabRequestOf(s, *comm, shape->is2D, std::move(coordinates),
                      [&out](const std::string& path) { out.Console(text::kCannotWrite, path); });
    // Each refusal of the points named before the stop, as the ordinary run names it.
    if (request.points)
        request.points = [source = std::move(request.points)](
                             const SlabInput& slab, SlabComm& c) -> Checked<StartingPoints> {
            Checked<StartingPoints> points = source(slab, c);
            if (!points && points.refusal().kind != Refusal::Kind::SettingRefused)
                for (const std::string& line : RefusalLines(points.refusal()))
                    StopLine(line);
            return points;
        };
    const Checked<Measurement> m = MeasureInSlabs(reader, request, options, *comm, observer);
    observer.Done();
    if (!m) {
        SayRefused(run, observer, m.refusal());
        return kStopped;
    }
    return Finish(run, out, *m, MeanMapInSlabs(*m, *comm));
}

int Run(HostRun& run, Reporter& out, PointSchedule* schedule, const SlabDoor& slabs) {
    for (const std::string& fault : run.parameterFaults)
        out.Console("{0}", fault);
    if (!PhaseKeysAccepted(run.settings, run.policy)) return kStopped;
    // Before anything is written: an output that is an input, or another output.
    if (const auto same = FindSameFile(run.settings, run.parameterFile)) {
        StopLine(out.Text(text::kSameFile, same->output, same->other, same->path));
        return kStopped;
    }
    // A host's report opens first; a person's once the inputs are checked (HostObserver).
    if (!run.policy.outputsAfterChecks) {
        if (!out.OpenReport(run.settings.report)) {
            out.Console(text::kCannotCreateReport, run.settings.report);
            return kStopped;
        }
        out.Report(text::kReportFileName, run.settings.name);
        ReportSteps(out, run.settings);
    }
    if (const unsigned cores = std::thread::hardware_concurrency();
        run.policy.warnThreads && cores > 0 && run.threads > static_cast<int>(cores))
        out.Console(text::kMoreThreadsThanCores, run.threads, cores,
                    SettingOf(&RunSettings::threads).LongFlag());
    // The points file is read before the image, which may take minutes to load.
    std::shared_ptr<const Image<std::int32_t>> coordinates;
    if (run.policy.pointsBySettings && PointsFileGiven(run.settings)) {
        coordinates = ReadPointsFileFirst(run.settings.points);
        if (!coordinates) return kStopped;
    }
    if (run.settings.slabs)
        if (const std::optional<std::string> refused = NotSplit(run.settings)) {
            StopLine(*refused);
            return kStopped;
        }
    if (!run.policy.hostVoxelBound &&
        !MemoryHoldsTheRun(run, out, coordinates.get(),
                           run.settings.slabs ? std::max(slabs.processes, 1) : 1))
        return kStopped;
    out.Console(text::kImageLoading);
    run.startMs = run.clock.ElapsedMs();
    if (run.settings.slabs) return RunSlabs(run, out, slabs, std::move(coordinates));

    const RunSettings& s = run.settings;
    std::optional<LoadedImage> image =
        LoadImageStage(out, s.input, "the input image", OwnLevelChoiceOf(s));
    if (!image) return kStopped;
    MeasureRequest request;
    request.owned = std::move(image->voxels);
    request.voxels = request.owned;
    request.is2D = image->is2D;
    request.minIsWhite = image->minIsWhite;
    // An image read by its own levels holds the choice already; an 8-bit one holds no
    // level beyond 255.
    if (image->ownLevels) {
        request.ownLevels = std::move(image->ownLevels);
    } else {
        for (const std::optional<std::int32_t>& level : {s.phase, s.outside})
            if (level && *level > 255) {
                StopLine(RefusalLine(Refusal{Refusal::Kind::LevelAbsent, std::to_string(*level)}));
                return kStopped;
            }
        request.choice = PhaseChoiceOf(s);
    }
    request.points = run.policy.pointsBySettings
                         ? CommandLinePoints(run, out, std::move(coordinates))
                         : HostPoints(run, out);

    HostObserver observer(run, out);
    MeasureOptions options = PolicyOptions(run.settings, run.policy);
    options.executor = run.executor.get();
    options.stop = &InterruptionRequest();
    options.schedule = schedule;
    const Checked<Measurement> m = Measure(std::move(request), options, observer);
    observer.Done();
    if (!m) {
        SayRefused(run, observer, m.refusal());
        return kStopped;
    }
    return Finish(run, out, *m, {});
}

// Runs the settings of run; exhausted memory and the unexpected end as one ERROR line.
// readSettings: from the parameter file, with relative paths resolved against its
// folder when resolve is set.
int Guarded(HostRun& run, const ScheduleFactory& makeSchedule, const SlabDoor& slabs,
            bool readSettings, bool resolve = false) {
    try {
        if (readSettings) {
            ParseParameterFile(run.parameterFile, run.document);
            run.settings = ReadSettings(run.document);
            run.parameterFaults = ParameterFileFaults(run.parameterFile, run.document);
            if (resolve) ResolveAgainst(run.parameterFile.parent_path(), run.settings);
        }
        const std::unique_ptr<PointSchedule> schedule =
            makeSchedule && !run.settings.slabs ? makeSchedule(run.settings, run.threads) : nullptr;
        Reporter out(NumberStyle::FromEnvironment(), run.quiet);
        try {
            return Run(run, out, schedule.get(), slabs);
        } catch (const Interrupted& stop) {
            // The report says where the run stopped: without a final map and result files,
            // or with those of the points done before.
            if (run.wroteIncomplete)
                out.Both(text::kInterruptedIncomplete, stop.signal(), stop.point(),
                         stop.point() - 1);
            else
                out.Both(text::kInterrupted, stop.signal(), stop.point());
            out.CloseReport();
            return 128 + stop.signal();
        }
    } catch (...) {
        // Nothing else is expected here; still a message and a failed exit, never an abort.
        PrintLine(FailureLine(std::current_exception()));
    }
    return kStopped;
}

// The observer of a process that measures points for another: their own files only.
class PointFileKeeper final : public MeasureObserver {
  public:
    PointFileKeeper(const RunSettings& settings, const MeasureInput& input,
                    const StartingPoints& points)
        : settings_(settings), input_(input), points_(points) {}
    bool KeepPointMaps(const PointMaps& maps) override {
        return WritePointFile(settings_, input_, points_, maps);
    }

  private:
    const RunSettings& settings_;
    const MeasureInput& input_;
    const StartingPoints& points_;
};

}  // namespace

std::string FailureLine(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const OutOfMemory& e) {
        return Format(text::kNoMemoryFor, std::string(e.what()));
    } catch (const std::bad_alloc&) {
        return text::kNoMemory;
    } catch (const std::exception& e) {
        return Format(text::kUnexpected, std::string(e.what()));
    } catch (...) {
        return Format(text::kUnexpected, std::string("unknown"));
    }
}

void ServeSlabRun(const RunSettings& settings, SlabComm& comm) {
    const Checked<formats::ImageShape> shape = formats::ProbeImage(settings.input);
    if (!EverySlabSees(comm, static_cast<bool>(shape))) return;
    std::shared_ptr<const Image<std::int32_t>> coordinates = ShareCoordinates(comm, nullptr);
    ImageBoxes reader(settings.input, *shape, OwnLevelChoiceOf(settings), nullptr);
    MeasureObserver silent;
    // A split run is a person's command line (the parameter file names no slabs).
    const MeasureOptions options = PolicyOptions(settings, RunPolicy::CommandLine());
    const SlabRequest request =
        SlabRequestOf(settings, comm, shape->is2D, std::move(coordinates), nullptr);
    const Checked<Measurement> m = MeasureInSlabs(reader, request, options, comm, silent);
    // Process 0 writes the mean map with the statistics: this process's rows with it.
    if (m && m->pointsMeasured && m->summed && !settings.meanMap.empty())
        (void)MeanMapInSlabs(*m, comm)(settings.meanMap);
}

std::unique_ptr<MeasureObserver> PointFilesOnly(const RunSettings& settings,
                                                const MeasureInput& input,
                                                const StartingPoints& points) {
    return std::make_unique<PointFileKeeper>(settings, input, points);
}

int RunMain(int argc, char** argv, const ScheduleFactory& schedule, const SlabDoor& slabs) {
    CommandLine cl = ParseCommandLine(argc, argv);
    if (cl.mode == CommandLine::Mode::Exit) return cl.exitCode;

    CatchInterruptions();
    HostRun run;
    run.threads = cl.threads ? *cl.threads : DefaultThreadCount();
    run.executor = std::make_unique<Executor>(run.threads);
    run.quiet = cl.quiet;
    run.verbose = cl.verbose;
    run.replaceOutputs = cl.force;
    switch (cl.mode) {
        case CommandLine::Mode::Host:
            run.parameterFile = LocateParameterFile(argc > 0 ? argv[0] : nullptr);
            if (!FileExists(run.parameterFile.string())) {
                // Nothing on standard output: a host reads it.
                std::fprintf(stderr, "tortuosity: no parameter file '%s' (see tortuosity --help)\n",
                             run.parameterFile.string().c_str());
                return kMissingParameters;
            }
            return Guarded(run, schedule, slabs, true);
        case CommandLine::Mode::ParameterFile:
            run.parameterFile = cl.parameterFile;
            return Guarded(run, schedule, slabs, true, true);
        case CommandLine::Mode::Options:
            run.settings = cl.settings;
            run.policy = RunPolicy::CommandLine();
            if (!cl.writeParams.empty() &&
                !PublishBytes(ParameterFileText(run.settings), cl.writeParams, IfExists::Replace)) {
                std::fprintf(stderr, "tortuosity: cannot write '%s'\n", cl.writeParams.c_str());
                return 2;
            }
            return Guarded(run, schedule, slabs, false);
        case CommandLine::Mode::Exit:
            break;
    }
    return cl.exitCode;
}

}  // namespace tort
