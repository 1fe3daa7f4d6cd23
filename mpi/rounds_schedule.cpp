/*
 * Moves runs from rank 0 to the other processes of an MPI job and carries the data of each round.
 * The others wait in ServeRuns for a command from rank 0. After kStart, Begin's broadcasts are
 * taken in by ReceiveRun, and the point loop then works through SharePreview, Exchange and
 * Collect. After kSlabs only the settings travel, and both sides build the same MpiGroups. Nearly
 * every call is collective, so a step added, dropped or reordered on one side must change on the
 * other too, or the job hangs or reads the wrong data.
 */
#include "mpi/rounds_schedule.hpp"

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <string>
#include <variant>

#include "app/run.hpp"
#include "common/executor.hpp"
#include "common/out_of_memory.hpp"
#include "measure/measure.hpp"
#include "measure/point_loop.hpp"
#include "measure/point_outputs.hpp"
#include "measure/settings_table.hpp"
#include "mpi/fault_watch.hpp"
#include "mpi/slab_comm.hpp"

namespace tort::mpi {

namespace {

// What the reporting process tells the others between runs.
enum Command : std::int32_t { kStart = 1, kQuit = 2, kSlabs = 3 };

// The argument counts at rank 0 alone: elsewhere the broadcast overwrites the default 0, so every
// process returns rank 0's command.
std::int32_t BcastCommand(MPI_Comm comm, std::int32_t command = 0) {
    MPI_Bcast(&command, 1, MPI_INT32_T, 0, comm);
    return command;
}

// Throws for a negative value or one above INT_MAX instead of letting it wrap. Used for offsets as
// well as counts, since both are int in MPI's calls.
int AsCount(std::int64_t n) {
    if (n < 0 || n > INT_MAX) throw std::runtime_error("a message too large for MPI");
    return static_cast<int>(n);
}

// MPI counts are int: a large array goes in pieces.
void BcastBytes(void* data, std::int64_t bytes, MPI_Comm comm) {
    auto* p = static_cast<char*>(data);
    // 2^30 fits an int, so 2.5 GiB goes as pieces of 1, 1 and 0.5 GiB. The number of broadcasts
    // follows from bytes, so every process must pass the same value; 0 makes no call at all.
    constexpr std::int64_t kPiece = std::int64_t{1} << 30;
    for (std::int64_t at = 0; at < bytes; at += kPiece)
        MPI_Bcast(p + at, static_cast<int>(std::min(kPiece, bytes - at)), MPI_BYTE, 0, comm);
}

// The length goes first so that the receivers can make room; at rank 0 the resize changes nothing.
void BcastString(std::string& s, MPI_Comm comm) {
    std::int64_t n = static_cast<std::int64_t>(s.size());
    MPI_Bcast(&n, 1, MPI_INT64_T, 0, comm);
    s.resize(static_cast<std::size_t>(n));
    BcastBytes(s.data(), n, comm);
}

// Every setting by the table, as the parameter file writes and reads it: the same values
// at every process.
void BcastSettings(RunSettings& s, MPI_Comm comm, bool root) {
    // The order of the table is the order of the messages. The flag sent before each text keeps a
    // setting that is absent apart from one whose text is empty, and only the receivers write to
    // s.
    for (const Setting& setting : Settings()) {
        const std::optional<std::string> text = root ? SettingText(s, setting) : std::nullopt;
        std::int32_t present = text.has_value() ? 1 : 0;
        MPI_Bcast(&present, 1, MPI_INT32_T, 0, comm);
        std::string value = text.value_or(std::string());
        if (present) BcastString(value, comm);
        if (!root)
            ReadSetting(s, setting,
                        present ? std::optional<std::string_view>(value) : std::nullopt);
    }
}

// Turns a failed allocation into an OutOfMemory that names what was being allocated; other
// exceptions pass through unchanged.
template <class Alloc>
void Allocating(const std::string& what, Alloc&& alloc) {
    try {
        alloc();
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(what);
    }
}

// MPI_Bcast takes the root's buffer as a writable one, though the root only reads it.
void BcastFrom(const void* data, std::int64_t bytes, MPI_Comm comm) {
    BcastBytes(const_cast<void*>(data), bytes, comm);
}

// The run's numbers beside its settings, sent as bytes (the processes are one program on
// one kind of machine): the crop box, the mask and 2D flags, the points and the threads
// each process runs.
struct RunHeader {
    CropBox box;
    std::int32_t hasMask = 0, is2D = 0, points = 0, threads = 0;
};

// The reporting process's side of the run's sharing.
void SendRun(MPI_Comm comm, const MeasureInput& input, const StartingPoints& points,
             RunSettings settings, int threads) {
    // The header goes first because the receivers size their arrays from it, and its hasMask
    // decides on both sides whether the mask is broadcast. ReceiveRun must read in exactly this
    // order.
    RunHeader header{input.box, input.hasMask ? 1 : 0, input.is2D ? 1 : 0, points.count, threads};
    MPI_Bcast(&header, sizeof header, MPI_BYTE, 0, comm);
    BcastSettings(settings, comm, true);
    BcastFrom(input.phase.data(), input.phase.size(), comm);
    if (input.hasMask) BcastFrom(input.mask.data(), input.mask.size(), comm);
    BcastFrom(points.voxels.data(),
              std::int64_t{points.count} * static_cast<std::int64_t>(sizeof(points.voxels[0])),
              comm);
}

// The other processes' side.
SharedRun ReceiveRun(MPI_Comm comm) {
    SharedRun run;
    RunHeader header;
    MPI_Bcast(&header, sizeof header, MPI_BYTE, 0, comm);
    BcastSettings(run.settings, comm, false);
    const CropBox& b = run.input.box = header.box;
    run.input.hasMask = header.hasMask != 0;
    run.input.is2D = header.is2D != 0;
    run.points.count = header.points;
    run.threads = header.threads;
    // All the room is made before the first array arrives, from the box and the point count of the
    // header.
    Allocating("the phase", [&] {
        Resize(run.input.phase, b.W, b.H, b.Z);
        if (run.input.hasMask) Resize(run.input.mask, b.W, b.H, b.Z);
        run.points.voxels.resize(static_cast<std::size_t>(run.points.count));
    });
    BcastBytes(run.input.phase.data(), run.input.phase.size(), comm);
    if (run.input.hasMask) BcastBytes(run.input.mask.data(), run.input.mask.size(), comm);
    BcastBytes(
        run.points.voxels.data(),
        std::int64_t{run.points.count} * static_cast<std::int64_t>(sizeof(run.points.voxels[0])),
        comm);
    return run;
}

// The MPI type of a count map's elements.
struct MpiTypeOfElements {
    // std::visit needs an overload for each element type a count map can hold, so a new one needs
    // its line here.
    MPI_Datatype operator()(const Volume<std::uint8_t>&) const { return MPI_UINT8_T; }
    MPI_Datatype operator()(const Volume<std::uint16_t>&) const { return MPI_UINT16_T; }
    MPI_Datatype operator()(const Volume<std::int32_t>&) const { return MPI_INT32_T; }
};

}  // namespace

// Keeps the pointers, not copies: settings must live until Begin and inRounds until Collect.
// ServeRuns passes null for both.
RoundsSchedule::RoundsSchedule(MPI_Comm comm, const RunSettings* settings, int threads,
                               bool* inRounds)
    : comm_(comm), settings_(settings), threads_(threads), inRounds_(inRounds) {
    MPI_Comm_rank(comm, &rank_);
    MPI_Comm_size(comm, &size_);
}

// The row types exist only once Collect has made them. Being members, they are freed even when
// Collect throws halfway.
RoundsSchedule::~RoundsSchedule() {
    if (rowOfDoubles_ != MPI_DATATYPE_NULL) MPI_Type_free(&rowOfDoubles_);
    if (rowOfCounts_ != MPI_DATATYPE_NULL) MPI_Type_free(&rowOfCounts_);
}

void RoundsSchedule::Begin(const MeasureInput& input, const StartingPoints& points) {
    if (rank_ != 0) return;  // the run came before the rounds (ServeRuns)
    const RunSettings& set = *settings_;
    // Without a results folder the last name is empty, not "/results.json" at the root of the
    // disk.
    for (const std::string& file :
         {set.preview, set.meanMap, set.report, PointFileName(set, 1),
          set.results.empty() ? std::string() : set.results + "/results.json"})
        WatchFolderOf(file);
    // Raised before the first broadcast, so that a failure while the run is being sent already
    // counts as one inside the rounds.
    if (inRounds_) *inRounds_ = true;
    BcastCommand(comm_, kStart);
    SendRun(comm_, input, points, set, threads_);
}

std::optional<PreviewPlane> RoundsSchedule::SharePreview(std::optional<PreviewPlane> plane) {
    // The optional travels as three integers: plane 40 on axis 2 as {1, 40, 2}, none as {0, 0, 0}.
    // What the other processes pass in is overwritten by rank 0's.
    std::int32_t v[3] = {plane ? 1 : 0, plane ? plane->plane : 0, plane ? plane->axis : 0};
    MPI_Bcast(v, 3, MPI_INT32_T, 0, comm_);
    if (v[0] == 0) return std::nullopt;
    return PreviewPlane{v[1], v[2]};
}

// Gathers the records, pair rows and previews at rank 0, then swaps tortuosity slabs among all
// processes. The result stays empty at the other ranks; their share arrives in received.
RoundGathered RoundsSchedule::Exchange(const RoundPart& mine, const Slabs& slabs,
                                       const std::vector<bool>& inside, double* received) {
    RoundGathered g;
    const bool root = rank_ == 0;
    const std::size_t R = static_cast<std::size_t>(size_);
    if (root) g.records.resize(R);
    // The records must come first: rank 0 works out from them how much each process sends in the
    // two gathers below.
    MPI_Gather(&mine.record, sizeof(PointRecord), MPI_BYTE, root ? g.records.data() : nullptr,
               sizeof(PointRecord), MPI_BYTE, 0, comm_);
    std::vector<int> rowCounts, previewCounts;
    if (root) {
        rowCounts.resize(R);
        previewCounts.resize(R);
        g.pairRowAt.resize(R);
        g.previewAt.resize(R);
        std::int64_t rows = 0, previews = 0;
        for (std::size_t r = 0; r < R; ++r) {
            const PointRecord& p = g.records[r];
            // Rows are 2 N long; this process always has a point (the round's first).
            rowCounts[r] =
                AsCount(static_cast<std::int64_t>(p.number != 0 ? mine.pairRow.size() : 0));
            previewCounts[r] = AsCount(std::int64_t{p.previewW} * p.previewH);
            // Offsets are the totals before this process is added: row lengths 200, 0, 200 start
            // at 0, 200, 200 and need 400 in all.
            g.pairRowAt[r] = AsCount(rows);
            g.previewAt[r] = AsCount(previews);
            rows += rowCounts[r];
            previews += previewCounts[r];
        }
        g.pairRows.resize(static_cast<std::size_t>(rows));
        g.previews.resize(static_cast<std::size_t>(previews));
    }
    // MPI wants the count sent to equal the one rank 0 expects, so a process without a point must
    // come with an empty pairRow, and the others with one as long as rank 0's.
    MPI_Gatherv(mine.pairRow.data(), AsCount(static_cast<std::int64_t>(mine.pairRow.size())),
                MPI_DOUBLE, g.pairRows.data(), rowCounts.data(), g.pairRowAt.data(), MPI_DOUBLE, 0,
                comm_);
    const int previewSize = AsCount(std::int64_t{mine.record.previewW} * mine.record.previewH);
    MPI_Gatherv(mine.preview.data(), previewSize, MPI_DOUBLE, g.previews.data(),
                previewCounts.data(), g.previewAt.data(), MPI_DOUBLE, 0, comm_);

    // Every process sends each owner its slab of its point's tortuosity.
    std::vector<int> sendCounts(R), sendAt(R), receiveCounts(R), receiveAt(R);
    const std::int64_t myPhase = slabs.phase[static_cast<std::size_t>(rank_)];
    for (std::size_t r = 0; r < R; ++r) {
        // No packed map means no point this round, and nothing is sent. inside must say the same
        // of this process at every receiver, or the counts of the exchange disagree.
        sendCounts[r] = mine.packed ? AsCount(slabs.phase[r]) : 0;
        sendAt[r] = AsCount(slabs.phaseBefore[r]);
        receiveCounts[r] = inside[r] ? AsCount(myPhase) : 0;
        // Each sender has a fixed place, whether it sends or not: with myPhase 1000, process 3's
        // part starts at 3000 even if process 2 sends nothing. So received needs room for myPhase
        // times the number of processes, and the places of silent senders keep their old contents.
        receiveAt[r] = AsCount(myPhase * static_cast<std::int64_t>(r));
    }
    // With nothing to send, received only stands in as an address, its send counts all being zero.
    MPI_Alltoallv(mine.packed ? mine.packed : received, sendCounts.data(), sendAt.data(),
                  MPI_DOUBLE, received, receiveCounts.data(), receiveAt.data(), MPI_DOUBLE, comm_);
    return g;
}

// Every process gives its slab; sum and count matter at rank 0 alone and may be null elsewhere.
void RoundsSchedule::Collect(const MapAccumulator& slab, const Slabs& slabs, Volume<double>* sum,
                             CountMap* count) {
    // Rows of the cropped volume as MPI types: a slab is a count of rows.
    MPI_Type_contiguous(AsCount(slabs.W), MPI_DOUBLE, &rowOfDoubles_);
    MPI_Type_commit(&rowOfDoubles_);
    MPI_Type_contiguous(AsCount(slabs.W), std::visit(MpiTypeOfElements{}, slab.Count()),
                        &rowOfCounts_);
    MPI_Type_commit(&rowOfCounts_);
    std::vector<int> counts(static_cast<std::size_t>(size_)), at(counts.size());
    for (int r = 0; r < size_; ++r) {
        // Counts and offsets are in rows, not elements: with W 500, a slab from row 1200 has
        // offset 1200 instead of 600000, which keeps large maps within int.
        counts[static_cast<std::size_t>(r)] = AsCount(slabs.Rows(r));
        at[static_cast<std::size_t>(r)] = AsCount(slabs.first[static_cast<std::size_t>(r)]);
    }
    const int mine = AsCount(slabs.Rows(rank_));
    // MPI takes the send buffers as writable ones, though it only reads them.
    MPI_Gatherv(const_cast<double*>(slab.Sum().data()), mine, rowOfDoubles_,
                sum ? sum->data() : nullptr, counts.data(), at.data(), rowOfDoubles_, 0, comm_);
    // The reporting process's map was made for the same number of points: the same element.
    void* whole = count ? std::visit([](auto& c) -> void* { return c.data(); }, *count) : nullptr;
    MPI_Gatherv(std::visit(
                    [](const auto& c) -> void* {
                        return const_cast<void*>(static_cast<const void*>(c.data()));
                    },
                    slab.Count()),
                mine, rowOfCounts_, whole, counts.data(), at.data(), rowOfCounts_, 0, comm_);
    // Lowered only after the last gather, when no process waits for this one inside the rounds any
    // more.
    if (inRounds_) *inRounds_ = false;
}

// The counterpart of the kSlabs branch of ServeRuns: command, settings, then the collective
// MpiGroups, with the same number of groups on both sides (1 when not set).
std::unique_ptr<SlabGroups> StartSlabs(MPI_Comm comm, const RunSettings& settings, bool* running) {
    BcastCommand(comm, kSlabs);
    // BcastSettings takes a writable object for the receivers' sake; at rank 0 the copy is only
    // read.
    RunSettings copy = settings;
    BcastSettings(copy, comm, true);
    for (const std::string& file : {settings.report, settings.results + "/results.json"})
        WatchFolderOf(file);
    return std::make_unique<MpiGroups>(comm, settings.slabGroups.value_or(1), running);
}

// Each pass must take in all that belongs to its command, because the next broadcast is read as a
// command again.
void ServeRuns(MPI_Comm comm) {
    for (std::int32_t command = BcastCommand(comm); command != kQuit;
         command = BcastCommand(comm)) {
        if (command == kSlabs) {
            RunSettings settings;
            BcastSettings(settings, comm, false);
            WatchFolderOf(settings.results + "/results.json");
            MpiGroups groups(comm, settings.slabGroups.value_or(1), nullptr);
            ServeSlabRun(settings, groups);
            continue;
        }
        // Any command but kQuit and kSlabs is taken as the start of a run.
        const SharedRun run = ReceiveRun(comm);
        WatchFolderOf(PointFileName(run.settings, 1));
        Executor executor(run.threads);
        const std::unique_ptr<MeasureObserver> files =
            PointFilesOnly(run.settings, run.input, run.points);
        // No settings are needed here, as Begin returns at once on these ranks. A new schedule for
        // each run also frees its row types before the next command.
        RoundsSchedule schedule(comm, nullptr, run.threads, nullptr);
        (void)RunPointLoop(run.input, run.points, executor, *files, nullptr, &schedule,
                           SweepPairsOf(run.settings), StepsOf(run.settings));
    }
}

// Call it only when the others are back waiting for a command; without it they would stay in that
// broadcast for good.
void ReleaseProcesses(MPI_Comm comm) {
    BcastCommand(comm, kQuit);
}

}  // namespace tort::mpi
