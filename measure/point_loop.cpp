/*
 * Turns the starting points, in order, into distance maps, rows of the pair tables and shares of
 * the sum and count maps, telling the observer of each point. RunPointLoop chooses between
 * LoopHere, where one process measures all the points, and LoopInRounds, where each process takes
 * one point per round and the results are exchanged. PointRounds runs the same MeasurePoints as
 * LoopHere, but over a list of points that grows between calls. The maps of a point live in a
 * workspace that the next point overwrites, so its table row, files, preview and accumulation must
 * all be taken before the loop moves on.
 */
#include "measure/point_loop.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>
#include <variant>

#include "common/clock.hpp"
#include "common/out_of_memory.hpp"
#include "common/text.hpp"
#include "distance/point_maps.hpp"
#include "measure/point_outputs.hpp"
#include "tortuosity/voxel_tortuosity.hpp"

namespace tort {

// A point without maps gives 0.0 everywhere, and its own voxel gives 1.0 without a look at the
// maps. Only geodesic is tested for null, so whoever sets it must set reference too.
double PointMaps::Tortuosity(std::int64_t w) const {
    if (!geodesic) return 0.0;
    if (w == voxel) return 1.0;
    return VoxelTortuosity(geodesic->Data[w], reference->Data[w]);
}

namespace {

// The per-point maps, made for the first point and reused for every point. A point's
// seed is its voxel index alone: no seed volume.
struct PointWorkspace {
    Volume<double> geodesic;
    // LoopInRounds also packs the point's tortuosities into this volume; after that step it no
    // longer holds distances.
    Volume<double> reference;
};

// The point's geodesic map in the phase and its reference map, side by side when the
// executor has threads to spare; observer (optional) hears each transform start. False
// when a stop asked for ended them before they were done.
bool ComputeMaps(const MeasureInput& in, std::int32_t maxPairs, const Steps& steps,
                 Executor& executor, const StopFlag* stop, MeasureObserver* observer,
                 PointWorkspace& ws, PointResult& result) {
    const MsClock clock;
    const CropBox& b = in.box;
    const PointMapInputs maps{in.phase, in.MaskOrNone(), Seeds::Single(b.W, b.H, b.Z, result.voxel),
                              maxPairs, kWeights,        stop,
                              steps};
    Resize(ws.geodesic, b.W, b.H, b.Z);
    Resize(ws.reference, b.W, b.H, b.Z);
    // The observer is null when LoopInRounds calls: there HearPoint announces the transforms
    // later, in point order, at the reporting process.
    if (observer) observer->GeodesicStarted(result.number);
    const Checked<PointMapTimings> timings =
        ComputePointMaps(maps, ws.geodesic, ws.reference, executor, clock, [&] {
            if (observer) observer->ReferenceStarted(result.number);
        });
    // The weights are fixed and the volumes all of the cropped size: a stop is the only
    // refusal there can be.
    if (!timings) return false;
    // Reached only when both maps are complete. After a stop the result keeps its default timings,
    // and the caller drops it.
    result.geodesic = timings->geodesic;
    result.reference = timings->reference;
    return true;
}

// The point's row of both tables: the distances of its maps at every other point's
// voxel; 0 on the diagonal, and over the whole row for a point outside the phase.
void FillPairRow(double* geodesic, double* reference, const StartingPoints& points,
                 const PointMaps& maps) {
    for (std::int32_t j = 0; j < points.count; ++j) {
        // Point numbers count from 1 and columns from 0, hence the minus one: point 3 of 4 reads
        // its maps for columns 0, 1 and 3 and writes 0 in column 2. All the columns are written,
        // because MakePairTables leaves its values unset.
        const bool measured = maps.InPhase() && j != maps.number - 1;
        const std::int64_t v = points.voxels[j];
        geodesic[j] = measured ? maps.geodesic->Data[v] : 0.0;
        reference[j] = measured ? maps.reference->Data[v] : 0.0;
    }
}

// The preview slice asked for, or whether memory could not hold it.
struct Preview {
    std::optional<Image<double>> slice;
    // No slice and failed false together mean that no plane was asked for.
    bool failed = false;
};

Preview MakePreview(const MeasureInput& in, const PointMaps& maps,
                    const std::optional<PreviewPlane>& plane) {
    Preview p;
    if (!plane) return p;
    // Running out of memory for a preview costs only the preview: the failure is noted and the
    // measurement goes on. Other exceptions pass through.
    try {
        p.slice = PreviewSlice(in, maps, *plane);
    } catch (const std::bad_alloc&) {
        p.failed = true;
    }
    return p;
}

// Builds the part of a result that follows from the input alone; k counts from 1. LoopInRounds and
// ReportRound rely on this to learn about points measured by other processes without being sent
// their voxel or whether they are inside.
PointResult StartPoint(const MeasureInput& in, const StartingPoints& points, std::int32_t k) {
    PointResult r;
    r.number = k;
    r.voxel = points.voxels[static_cast<std::size_t>(k) - 1];
    r.inside = in.phase.Data[r.voxel] != 0;
    return r;
}

// Points first..N of points measured into r and maps; r's tables are N x N.
void MeasurePoints(const MeasureInput& input, const StartingPoints& points, std::int32_t first,
                   Executor& executor, MeasureObserver& observer, const StopFlag* stop,
                   std::int32_t maxPairs, const Steps& steps, MapAccumulator& maps, LoopResult& r) {
    const std::int32_t N = points.count;
    r.points.reserve(static_cast<std::size_t>(N));
    PointWorkspace ws;
    for (std::int32_t k = first; k <= N; ++k) {
        // A stop is looked for here, between points, and again inside ComputeMaps. Either way
        // point k is not appended: a stop during point 4 leaves points 1 to 3 in r.points and
        // stoppedAt at 4.
        if (StopRequested(stop)) {
            r.stoppedAt = k;
            break;
        }
        PointResult result = StartPoint(input, points, k);
        // Taken before outCount is raised, so a point outside does not count itself: if points 1
        // and 2 are both outside, they get 0 and 1.
        result.outsideBefore = r.outCount;
        observer.PointStarted(k);

        PointMaps point{k, result.voxel};
        if (result.inside) {
            if (!ComputeMaps(input, maxPairs, steps, executor, stop, &observer, ws, result)) {
                r.stoppedAt = k;
                break;
            }
            point.geodesic = &ws.geodesic;
            point.reference = &ws.reference;
        } else {
            ++r.outCount;
        }
        // The row is written through a pointer to its first element, so each table must be N wide
        // with its rows contiguous. It has to be filled before PointMeasured, which hands the
        // tables to the observer.
        FillPairRow(&r.tables.geodesic(k - 1, 0), &r.tables.reference(k - 1, 0), points, point);
        if (result.inside) maps.AddMaps(point, executor);
        r.points.push_back(result);

        PointReport report{result};
        report.pointFilesFailed = !observer.KeepPointMaps(point);
        const Preview preview = MakePreview(input, point, observer.PreviewWanted());
        // The report only points at the slice, which dies at the end of this iteration; an
        // observer that wants it for longer must copy it.
        report.preview = preview.slice ? &*preview.slice : nullptr;
        report.previewFailed = preview.failed;
        observer.PointMeasured(report, r.tables);
    }
}

LoopResult LoopHere(const MeasureInput& input, const StartingPoints& points, Executor& executor,
                    MeasureObserver& observer, const StopFlag* stop, std::int32_t maxPairs,
                    const Steps& steps) {
    const CropBox& b = input.box;
    MapAccumulator maps(b.W, b.H, b.Z, 0, points.count, executor);
    LoopResult r;
    r.tables = MakePairTables(points.count);
    MeasurePoints(input, points, 1, executor, observer, stop, maxPairs, steps, maps, r);
    // Sum and count are moved out separately, and the accumulator is not used afterwards. A loop
    // that was stopped comes here too, with the points done so far.
    r.sum = std::move(maps).TakeSum();
    r.count = std::move(maps).TakeCount();
    return r;
}

// What the reporting process makes of a round it gathered: the points in order, each
// with its results, its rows of the tables and its preview, as if measured here.
void ReportRound(const MeasureInput& input, const StartingPoints& points, std::int32_t k0,
                 const RoundGathered& g, MeasureObserver& observer, LoopResult& r) {
    const std::int32_t N = points.count;
    // The last round may have fewer points than processes, so records past N are skipped: with 10
    // points and 4 processes, the round from k0 = 9 reports points 9 and 10 only.
    for (std::size_t i = 0; i < g.records.size() && k0 + static_cast<std::int32_t>(i) <= N; ++i) {
        const PointRecord& record = g.records[i];
        PointResult result = StartPoint(input, points, k0 + static_cast<std::int32_t>(i));
        result.geodesic = {record.geoPairs, record.geoChanging != 0, record.geoSeconds};
        result.reference = {record.refPairs, record.refChanging != 0, record.refSeconds};
        std::optional<Image<double>> preview;
        // A width of 0 marks a record without a preview. Otherwise the pixels are copied out of
        // the round's shared buffer, starting at previewAt[i].
        if (record.previewW > 0) {
            preview.emplace(record.previewW, record.previewH);
            std::copy_n(g.previews.data() + g.previewAt[i], preview->size(), preview->data());
        }
        PointReport report{result};
        report.pointFilesFailed = record.filesFailed != 0;
        report.previewFailed = record.previewFailed != 0;
        report.preview = preview ? &*preview : nullptr;
        HearPoint(report, g.pairRows.data() + g.pairRowAt[i], N, observer, r.tables, r.points,
                  r.outCount);
    }
}

LoopResult LoopInRounds(const MeasureInput& input, const StartingPoints& points, Executor& executor,
                        MeasureObserver& observer, PointSchedule& schedule, std::int32_t maxPairs,
                        const Steps& steps) {
    const std::int32_t N = points.count;
    const int P = schedule.Processes();
    const int me = schedule.Process();
    const bool reporting = me == 0;
    const CropBox& b = input.box;
    schedule.Begin(input, points);
    const Slabs slabs(input, P);
    // The number of phase voxels in this process's slab. The receive buffer holds P blocks of that
    // length, block p for point k0 + p.
    const std::int64_t myPhase = slabs.phase[static_cast<std::size_t>(me)];
    MapAccumulator maps(b.W, slabs.Rows(me), 1, slabs.Begin(me), N, executor);
    std::unique_ptr<double[]> received;
    try {
        received = detail::AllocateElements<double>(myPhase * P);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("the slabs of a round's points");
    }
    LoopResult r;
    if (reporting) {
        r.tables = MakePairTables(N);
        r.points.reserve(static_cast<std::size_t>(N));
    }
    {
        PointWorkspace ws;
        std::vector<bool> inside(static_cast<std::size_t>(P));
        for (std::int32_t k0 = 1; k0 <= N; k0 += P) {
            // Process me measures point k0 + me. With 10 points and 4 processes, process 2 takes
            // points 3 and 7, then gets k = 11: it has no point in the last round but still goes
            // through the shared steps below.
            const std::int32_t k = k0 + me;
            RoundPart part;
            PointMaps point;
            if (k <= N) {
                PointResult result = StartPoint(input, points, k);
                point = {k, result.voxel};
                if (result.inside) {
                    // No stop flag: the maps are always done.
                    (void)ComputeMaps(input, maxPairs, steps, executor, nullptr, nullptr, ws,
                                      result);
                    point.geodesic = &ws.geodesic;
                    point.reference = &ws.reference;
                }
                // The values are matched to PointRecord's fields by position, so their order must
                // follow its declaration. What concerns files and previews is set further down.
                part.record = {k,
                               result.geodesic.pairs,
                               result.reference.pairs,
                               result.geodesic.stillChanging,
                               result.reference.stillChanging,
                               0,
                               0,
                               0,
                               0,
                               result.geodesic.seconds,
                               result.reference.seconds};
                // Two rows in one block, geodesic then reference, as HearPoint reads them: for 3
                // points, elements 0 to 2 and then 3 to 5.
                part.pairRow.assign(2 * static_cast<std::size_t>(N), 0.0);
                FillPairRow(part.pairRow.data(), part.pairRow.data() + N, points, point);
                part.record.filesFailed = observer.KeepPointMaps(point) ? 0 : 1;
            }
            // Outside the test on k, so that every process makes this call in every round, even
            // without a point. Only the reporting process asks its observer; the others pass no
            // plane and use the one returned.
            const std::optional<PreviewPlane> plane =
                schedule.SharePreview(reporting ? observer.PreviewWanted() : std::nullopt);
            if (k <= N) {
                // Has to come before PackTortuosity, which overwrites the reference map that the
                // point's tortuosity is computed from. The same holds for KeepPointMaps above.
                Preview preview = MakePreview(input, point, plane);
                part.record.previewFailed = preview.failed ? 1 : 0;
                if (preview.slice) {
                    part.preview = std::move(*preview.slice);
                    part.record.previewW = part.preview.W;
                    part.record.previewH = part.preview.H;
                }
            }
            if (point.InPhase()) {
                // Packed into the reference map, which is read before it is overwritten.
                double* packed = ws.reference.data();
                if (!PackTortuosity(ws.geodesic.data(), ws.reference.data(), input.phase.data(), 0,
                                    ws.geodesic.size(), packed))
                    throw std::logic_error("a geodesic distance outside the phase");
                part.packed = packed;
            }
            // Each process works this out for the whole round from its own copy of the input. The
            // test against N comes first and keeps StartPoint from reading past the last point.
            for (int p = 0; p < P; ++p)
                inside[static_cast<std::size_t>(p)] =
                    k0 + p <= N && StartPoint(input, points, k0 + p).inside;
            const RoundGathered gathered = schedule.Exchange(part, slabs, inside, received.get());
            // The round's points added to this process's slab in point order: per voxel
            // the same additions, in the same order, as the loop of one process makes.
            for (int p = 0; p < P; ++p)
                if (inside[static_cast<std::size_t>(p)])
                    maps.AddPacked(received.get() + myPhase * p,
                                   input.phase.data() + slabs.Begin(me),
                                   points.voxels[static_cast<std::size_t>(k0 + p) - 1]);
            if (reporting) ReportRound(input, points, k0, gathered, observer, r);
        }
    }
    // The per-point volumes have gone: room for the whole maps at the reporting process.
    received.reset();
    if (reporting) {
        try {
            Resize(r.sum, b.W, b.H, b.Z);
            r.count = CountMapFor(N);
            // CountMapFor settles the type of the counts from N; the visit then sizes whichever
            // type that is.
            std::visit([&](auto& c) { Resize(c, b.W, b.H, b.Z); }, r.count);
        } catch (const std::bad_alloc&) {
            throw OutOfMemory("the sum and count maps");
        }
        schedule.Collect(maps, slabs, &r.sum, &r.count);
    } else {
        // Every process takes part in Collect, but only the reporting one has whole maps to be
        // filled.
        schedule.Collect(maps, slabs, nullptr, nullptr);
    }
    return r;
}

}  // namespace

// Memory grows with the square of N: 1000 points need two tables of a million doubles, 16 MB
// together.
PairTables MakePairTables(std::int32_t N) {
    PairTables t;
    try {
        Resize(t.geodesic, N, N);
        Resize(t.reference, N, N);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(Format("the pair tables of {0} x {0} distances", N));
    }
    return t;
}

// Returns an independent copy; n must not exceed the side of t.
PairTables LeadingTables(const PairTables& t, std::int32_t n) {
    PairTables lead;
    Resize(lead.geodesic, n, n);
    Resize(lead.reference, n, n);
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < n; ++j) {
            lead.geodesic(i, j) = t.geodesic(i, j);
            lead.reference(i, j) = t.reference(i, j);
        }
    return lead;
}

void HearPoint(PointReport report, const double* rows, std::int32_t N, MeasureObserver& observer,
               PairTables& tables, std::vector<PointResult>& done, std::int32_t& outCount) {
    // Refers into this function's own copy of the report, so the outsideBefore set here is what
    // the observer sees. Tables, done and outCount are all brought up to date before its first
    // call.
    PointResult& result = report.result;
    result.outsideBefore = outCount;
    if (!result.inside) ++outCount;
    std::copy_n(rows, N, &tables.geodesic(result.number - 1, 0));
    std::copy_n(rows + N, N, &tables.reference(result.number - 1, 0));
    done.push_back(result);
    observer.PointStarted(result.number);
    if (result.inside) {
        observer.GeodesicStarted(result.number);
        observer.ReferenceStarted(result.number);
    }
    observer.PointMeasured(report, tables);
}

// Growing from 3 to 5 points copies the 3 x 3 block and leaves the rest unset: MeasurePoints then
// fills rows 3 and 4, and PairsAcrossRounds columns 3 and 4 of the older rows. Old and new tables
// exist together until the move. With before at 0 nothing is copied.
void GrowTables(PairTables& tables, std::int32_t before, std::int32_t N) {
    PairTables grown = MakePairTables(N);
    for (std::int32_t i = 0; i < before; ++i)
        for (std::int32_t j = 0; j < before; ++j) {
            grown.geodesic(i, j) = tables.geodesic(i, j);
            grown.reference(i, j) = tables.reference(i, j);
        }
    tables = std::move(grown);
}

// With before at 3, entry (0, 3) takes the value of (3, 0). Rows up to measured must be filled
// already; after a stop, older rows stay unset from column measured on, so only the leading
// measured x measured block may be read.
void PairsAcrossRounds(PairTables& tables, std::int32_t before, std::int32_t measured) {
    for (std::int32_t i = 0; i < before; ++i)
        for (std::int32_t j = before; j < measured; ++j) {
            tables.geodesic(i, j) = tables.geodesic(j, i);
            tables.reference(i, j) = tables.reference(j, i);
        }
}

// Input and executor are kept by reference and must outlive this object. The accumulator is made
// once for mostPoints and serves all the rounds, so no round may bring the total above that
// number.
PointRounds::PointRounds(const MeasureInput& input, std::int32_t mostPoints, Executor& executor)
    : input_(input),
      executor_(executor),
      maps_(std::make_unique<MapAccumulator>(input.box.W, input.box.H, input.box.Z, 0, mostPoints,
                                             executor)) {}

PointRounds::~PointRounds() = default;

bool PointRounds::Measure(const StartingPoints& points, MeasureObserver& observer,
                          const StopFlag* stop, std::int32_t maxPairs, const Steps& steps) {
    const std::int32_t before = measured_, N = points.count;
    // Must come first, since MeasurePoints writes rows as wide as the new N.
    GrowTables(r_.tables, before, N);
    MeasurePoints(input_, points, before + 1, executor_, observer, stop, maxPairs, steps, *maps_,
                  r_);
    // Counted from the points really done, not from N: a round from 10 to 20 points stopped at
    // point 14 leaves 13, and only those columns are mirrored.
    measured_ = static_cast<std::int32_t>(r_.points.size());
    PairsAcrossRounds(r_.tables, before, measured_);
    return r_.stoppedAt == 0;
}

// Ends the rounds: the maps and the result are moved out, so Measure and Current must not be used
// afterwards.
LoopResult PointRounds::Take() && {
    r_.sum = std::move(*maps_).TakeSum();
    r_.count = std::move(*maps_).TakeCount();
    return std::move(r_);
}

LoopResult RunPointLoop(const MeasureInput& input, const StartingPoints& points, Executor& executor,
                        MeasureObserver& observer, const StopFlag* stop, PointSchedule* schedule,
                        std::int32_t maxPairs, const Steps& steps) {
    // A schedule of a single process is treated like none, and so still obeys the stop flag.
    if (schedule != nullptr && schedule->Processes() > 1)
        return LoopInRounds(input, points, executor, observer, *schedule, maxPairs, steps);
    return LoopHere(input, points, executor, observer, stop, maxPairs, steps);
}

}  // namespace tort
