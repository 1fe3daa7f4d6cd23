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
#include "app/file_voxel_size.hpp"
#include "app/final_outputs.hpp"
#include "app/host_observer.hpp"
#include "app/host_points.hpp"
#include "app/host_run.hpp"
#include "app/interruption.hpp"
#include "app/reporter.hpp"
#include "app/run_end.hpp"
#include "app/run_input.hpp"
#include "app/run_table.hpp"
#include "app/same_file.hpp"
#include "app/subvolume_run.hpp"
#include "common/out_of_memory.hpp"
#include "common/refusal_text.hpp"
#include "common/text.hpp"
#include "formats/image_shape.hpp"
#include "image/fda.hpp"
#include "image/fda_publish.hpp"
#include "measure/measure.hpp"
#include "measure/memory_need.hpp"
#include "platform/memory.hpp"
#include "settings/settings_table.hpp"

namespace tort {

namespace {

constexpr int kMissingParameters = -1;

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
    if (s.outside && s.phase && *s.outside == *s.phase) {
        StopLine(Format(text::kSameLevelKeys, phaseKey, outsideKey, *s.phase));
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
    if (const MaybeRefusal refused = WeighMemory(shape->W, shape->H, shape->Z, sampleBytes, s,
                                                 points, available, slabs, run.ranksPerNode)) {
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

// An output that is an input, or another output: none may be written.
bool OutputsApart(const HostRun& run, Reporter& out) {
    const auto same = FindSameFile(run.settings, run.parameterFile);
    if (!same) return true;
    StopLine(out.Text(text::kSameFile, same->output, same->other, same->path));
    return false;
}

// A host's report opens first; a person's once the inputs are checked (HostObserver).
bool HostReportOpened(const HostRun& run, Reporter& out) {
    if (run.policy.outputsAfterChecks || !run.reporting) return true;
    if (!out.OpenReport(run.settings.report)) {
        out.Console(text::kCannotCreateReport, run.settings.report);
        return false;
    }
    out.Report(text::kReportFileName, run.settings.name);
    ReportSteps(out, run.settings);
    return true;
}

// The points file, read before the image, which may take minutes to load: at the
// reporting process, which shares it with the others once the image is open.
bool PointsFileRead(const HostRun& run, std::shared_ptr<const Image<std::int32_t>>& coordinates) {
    if (!run.reporting || !run.policy.pointsBySettings || !PointsFileGiven(run.settings))
        return true;
    coordinates = ReadPointsFileFirst(run.settings.points);
    return coordinates != nullptr;
}

// Every process runs it alike: a stop the reporting process decides is every process's.
int Run(HostRun& run, Reporter& out, ProcessGroups& processes, int slabs) {
    Comm& all = processes.All();
    const auto agreed = [&all](bool yes) { return AllHearFirst(all, yes); };
    for (const std::string& fault : run.parameterFaults)
        out.Console("{0}", fault);
    if (!agreed(PhaseKeysAccepted(run.settings, run.policy))) return kStopped;
    // Before anything is written: an output that is an input, or another output.
    if (!agreed(OutputsApart(run, out)) || !agreed(HostReportOpened(run, out))) return kStopped;
    if (const unsigned cores = std::thread::hardware_concurrency();
        run.policy.warnThreads && cores > 0 && run.threads > static_cast<int>(cores))
        out.Console(text::kMoreThreadsThanCores, run.threads, cores,
                    SettingOf(&RunSettings::threads).LongFlag());
    std::shared_ptr<const Image<std::int32_t>> coordinates;
    if (!agreed(PointsFileRead(run, coordinates))) return kStopped;
    if (!agreed(run.policy.hostVoxelBound || MemoryHoldsTheRun(run, out, coordinates.get(), slabs)))
        return kStopped;
    out.Console(text::kImageLoading);
    run.startMs = run.clock.ElapsedMs();
    std::optional<RunInput> input = ReadRunInput(run, out, processes, std::move(coordinates));
    if (!input) return kStopped;

    std::optional<HostObserver> reporter;
    MeasureObserver silent;
    if (run.reporting) reporter.emplace(run, out);
    MeasureObserver& observer = reporter ? static_cast<MeasureObserver&>(*reporter) : silent;
    MeasureOptions options = OptionsOf(run.settings, run.policy);
    options.executor = run.executor.get();
    options.stop = &InterruptionRequest();
    const Checked<Measurement> m = Measure(input->request, options, processes, observer);
    if (reporter) reporter->Done();
    if (!m) {
        if (reporter) SayRefused(run, *reporter, m.refusal());
        return kStopped;
    }
    // The size analysis, at the reporting process (it holds the whole volume: sub-volumes
    // are measured without slabs).
    if (m->stoppedAt == 0 && run.reporting) RunSubvolumes(run, out, *m);
    return Finish(run, out, *m, processes.All());
}

// The groups of slabs share the processes evenly; each group holds the whole volume.
bool GroupsEven(const RunSettings& s, const ProcessDoor& door) {
    const int groups = s.slabGroups.value_or(1);
    if (!s.slabs || door.processes % groups == 0) return true;
    StopLine(Format(text::kSlabGroupsUneven, groups, door.processes));
    return false;
}

// Runs the settings of run; exhausted memory and the unexpected end as one ERROR line.
// readSettings: from the parameter file, with relative paths resolved against its
// folder when resolve is set.
int Guarded(HostRun& run, const ProcessDoor& door, bool readSettings, bool resolve = false) {
    try {
        if (readSettings) {
            ParseParameterFile(run.parameterFile, run.document);
            run.settings = ReadSettings(run.document);
            run.parameterFaults = ParameterFileFaults(run.parameterFile, run.document);
            for (std::string& refused : TakeCheckedValues(run.document, run.settings))
                run.parameterFaults.push_back(std::move(refused));
            if (resolve) ResolveAgainst(run.parameterFile.parent_path(), run.settings);
        }
        // Every process takes the same lengths from the same file.
        const std::optional<std::string> voxelSize = TakeVoxelSizeOfFile(
            run.settings, readSettings ? KeyOf(&RunSettings::voxelSize)
                                       : SettingOf(&RunSettings::voxelSize).LongFlag());
        Reporter out(NumberStyle::FromEnvironment(), run.quiet);
        if (voxelSize) out.Console("{0}", *voxelSize);
        if (!GroupsEven(run.settings, door)) return kStopped;
        // A volume split over the processes, in groups; else the points spread over
        // processes that each hold the whole volume.
        const std::unique_ptr<ProcessGroups> processes =
            door.start ? door.start(run.settings, run.executor->Size(), run.quiet)
                       : std::make_unique<OneGroup>();
        const int slabs = run.settings.slabs
                              ? std::max(door.processes / run.settings.slabGroups.value_or(1), 1)
                              : 1;
        try {
            return Run(run, out, *processes, slabs);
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
        // A process that does not report says it where its errors go.
        const std::string line = FailureLine(std::current_exception());
        if (run.reporting)
            PrintLine(line);
        else
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    return kStopped;
}

// The command line's outputs published as a set, or given up, by how the run ended.
int Published(HostRun& run, int code) {
    const bool completed = code == kCompleted;
    bool failed = false;
    for (const std::string& line :
         run.output.Close(completed, run.wroteIncomplete, run.replaceOutputs, run.settings)) {
        PrintLine(line);
        failed = failed || line.starts_with("ERROR");
    }
    return completed && failed ? kStopped : code;
}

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

int RunMain(int argc, char** argv, const ProcessDoor& processes) {
    CommandLine cl = ParseCommandLine(argc, argv);
    if (cl.mode == CommandLine::Mode::Exit) return cl.exitCode;

    CatchInterruptions();
    HostRun run;
    run.threads = cl.threads ? *cl.threads : DefaultThreadCount();
    run.executor = std::make_unique<Executor>(run.threads);
    run.quiet = cl.quiet;
    run.verbose = cl.verbose;
    run.replaceOutputs = cl.force;
    run.reporting = processes.rank == 0;
    run.ranksPerNode = processes.ranksPerNode;
    switch (cl.mode) {
        case CommandLine::Mode::Host:
            run.parameterFile = LocateParameterFile(argc > 0 ? argv[0] : nullptr);
            if (!FileExists(run.parameterFile.string())) {
                // Nothing on standard output: a host reads it.
                std::fprintf(stderr, "tortuosity: no parameter file '%s' (see tortuosity --help)\n",
                             run.parameterFile.string().c_str());
                return kMissingParameters;
            }
            return Guarded(run, processes, true);
        case CommandLine::Mode::ParameterFile:
            run.parameterFile = cl.parameterFile;
            return Guarded(run, processes, true, true);
        case CommandLine::Mode::Options:
            run.settings = cl.settings;
            run.policy = RunPolicy::CommandLine();
            run.output = OutputFolder(cl.outputFolder);
            if (run.reporting && !cl.writeParams.empty() &&
                !PublishBytes(ParameterFileText(Unstaged(run.settings, cl.outputFolder)),
                              cl.writeParams, IfExists::Replace)) {
                std::fprintf(stderr, "tortuosity: cannot write '%s'\n", cl.writeParams.c_str());
                return 2;
            }
            return Published(run, Guarded(run, processes, false));
        case CommandLine::Mode::Table:
            return RunTable(cl.tableRuns, cl.tableOutput, cl.force);
        case CommandLine::Mode::Exit:
            break;
    }
    return cl.exitCode;
}

}  // namespace tort
