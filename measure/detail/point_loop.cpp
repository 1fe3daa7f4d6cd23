/*
 * Measures the starting points that are new since the last call, adding the tortuosity of those
 * inside the phase to running sum and count maps and giving rank 0 their rows of the pair tables.
 * With one group, all slabs work on one point at a time and a stop can break off a point. With
 * several, a round gives each group one point; the groups then trade packed values, so that each
 * process sums only its own band of rows, and rank 0 reports the points in order. The processes
 * must make the same communicator calls in the same order, which is why stops and preview planes
 * are agreed on first.
 */
#include "measure/detail/point_loop.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "measure/detail/point_steps.hpp"
#include "tortuosity/voxel_tortuosity.hpp"

namespace tort {

using namespace point_steps;

namespace {

// Point k of the group's slabs (its inPhase read from points), its seed this slab's
// voxel or -1.
PointResult StartPoint(const StartingPoints& points, std::int32_t k) {
    PointResult r;
    r.number = k;
    r.voxel = points.voxels[static_cast<std::size_t>(k) - 1];
    // Points are numbered from 1 and the lists start at 0, so point k lies at k - 1.
    r.inside = points.inPhase[static_cast<std::size_t>(k) - 1] != 0;
    return r;
}

// The voxel index runs over the whole cropped volume. Only the slab that owns its row turns it
// into a local index; a slab that holds the row merely as a halo gets -1, so the seed is set once.
std::int64_t SeedOf(const PointResult& r, const SlabGeometry& g, const Comm& slabs) {
    return g.OwnerOf(r.voxel) == slabs.Rank() ? g.Local(r.voxel) : -1;
}

// The point's tortuosity at the phase voxels of a band of the slab's rows, in the band's
// raster order, into packed (from the tortuosity over the reference map): the tortuosity
// where the geodesic map reached, kNotReached at the other phase voxels.
void Pack(const Workspace& ws, const MeasureInput& s, const SlabGeometry& g, const Band& band,
          std::vector<double>& packed) {
    // Clearing keeps the capacity, so a buffer reused in each round soon stops allocating.
    packed.clear();
    for (std::int64_t z = 0; z < g.Z; ++z)
        for (std::int64_t y = band.first; y < band.first + band.rows; ++y) {
            // band.first counts rows of the whole volume, not of the slab, as LocalOf expects.
            const std::int64_t at = g.LocalOf(0, y, z);
            for (std::int64_t x = 0; x < g.W; ++x) {
                if (s.phase.Data[at + x] == 0) continue;
                // No positions travel with the values, so an unreached phase voxel must still take
                // its place or the values after it would shift. A row with phase 1 0 1 1 and
                // geodesic values 5, 0, 0, 7 packs three entries: a tortuosity, kNotReached, a
                // tortuosity.
                packed.push_back(ws.geodesic.Data[at + x] != 0.0 ? ws.reference.Data[at + x]
                                                                 : kNotReached);
            }
        }
}

}  // namespace

// Flattens a point into plain numbers that can be sent as bytes. The voxel stays out, since
// ResultOf finds it again by the point's number.
PointLoop::PointRecord PointLoop::RecordOf(const PointResult& r, const PointOutputs& outputs) {
    PointRecord p;
    p.number = r.number;
    p.inside = r.inside ? 1 : 0;
    p.geoPairs = r.geodesic.pairs;
    p.geoChanging = r.geodesic.stillChanging ? 1 : 0;
    p.geoSeconds = r.geodesic.seconds;
    p.refPairs = r.reference.pairs;
    p.refChanging = r.reference.stillChanging ? 1 : 0;
    p.refSeconds = r.reference.seconds;
    p.filesFailed = outputs.filesFailed ? 1 : 0;
    // A width of 0 stands for no preview; otherwise the two sizes tell the receiver how long the
    // body is.
    p.previewW = outputs.preview ? outputs.preview->W : 0;
    p.previewH = outputs.preview ? outputs.preview->H : 0;
    return p;
}

// The inverse of RecordOf; it needs the same list of points as the sender had. outsideBefore is
// not in the record and keeps its default here.
PointResult PointLoop::ResultOf(const PointRecord& p, const StartingPoints& points) {
    PointResult r;
    r.number = p.number;
    r.voxel = points.voxels[static_cast<std::size_t>(r.number) - 1];
    r.inside = p.inside != 0;
    r.geodesic = {p.geoPairs, p.geoChanging != 0, p.geoSeconds};
    r.reference = {p.refPairs, p.refChanging != 0, p.refSeconds};
    return r;
}

PointLoop::PointLoop(const MeasureInput& slab, std::int32_t mostPoints, ProcessGroups& groups,
                     Executor& executor)
    : slab_(slab),
      groups_(groups),
      executor_(executor),
      band_(BandOf(slab, groups.Group(), groups.Groups())) {
    const SlabGeometry g(slab, groups.InGroup().Size());
    AllocateSums(r_.sum, r_.count, g.W, band_.rows, g.Z, mostPoints, executor);
    // A single group adds straight from its distance maps and needs no copy of the phase.
    if (groups.Groups() == 1) return;
    Allocate(bandPhase_, g.W, band_.rows, g.Z, "the sum and count maps");
    // The copy drops the rows outside the band, halos included, and so has the layout of the sum
    // map: one index serves both.
    for (std::int64_t z = 0; z < g.Z; ++z)
        std::copy_n(slab.phase.data() + g.LocalOf(0, band_.first, z), band_.rows * g.W,
                    bandPhase_.data() + z * band_.rows * g.W);
}

// Goes on after the points already measured, so a longer list must keep the earlier points in
// their places: after a call with 10 points, one with 25 measures 11 to 25. Returns false if it
// was stopped.
bool PointLoop::Measure(const StartingPoints& points, MeasureObserver& observer,
                        const StopFlag* stop, std::int32_t maxPairs, const Steps& steps,
                        const PointMapsSink& sink) {
    const std::int32_t before = measured_;
    const bool reporting = groups_.All().Rank() == 0;
    // The tables are held by the reporting process alone and must have their new size before the
    // measuring writes into their rows.
    if (reporting) GrowTables(r_.tables, before, points.count);
    r_.points.reserve(static_cast<std::size_t>(points.count));
    if (groups_.Groups() == 1)
        MeasureAlone(points, before, observer, stop, maxPairs, steps, sink);
    else
        MeasureInRounds(points, before, observer, stop, maxPairs, steps, sink);
    // stoppedAt names the first point not finished, so a stop at point 7 leaves 6 measured.
    measured_ = r_.stoppedAt != 0 ? r_.stoppedAt - 1 : points.count;
    if (reporting) PairsAcrossRounds(r_.tables, before, measured_);
    return r_.stoppedAt == 0;
}

// One group: each point's maps, its row of the tables, its sums and its outputs, as it
// comes.
void PointLoop::MeasureAlone(const StartingPoints& points, std::int32_t before,
                             MeasureObserver& observer, const StopFlag* stop, std::int32_t maxPairs,
                             const Steps& steps, const PointMapsSink& sink) {
    Comm& comm = groups_.InGroup();
    const bool reporting = comm.Rank() == 0;
    const std::int32_t N = points.count;
    const SlabGeometry g(slab_, comm.Size());
    const std::vector<std::vector<std::int32_t>> pointsOf = PointsOfSlabs(points, g);
    Workspace ws;
    // One pair of maps serves all points of the call; with no new point nothing is allocated.
    if (N > before) {
        Allocate(ws.geodesic, g.W, g.localRows, g.Z, "the distance maps of a point");
        Allocate(ws.reference, g.W, g.localRows, g.Z, "the distance maps of a point");
    }
    for (std::int32_t k = before + 1; k <= N; ++k) {
        // The slabs decide together: one that left the loop alone would leave the others waiting
        // in their next exchange.
        if (AllAny(comm, StopRequested(stop))) {
            r_.stoppedAt = k;
            return;
        }
        PointResult result = StartPoint(points, k);
        // Taken before this point is counted itself, so it holds only the outside points ahead of
        // it.
        result.outsideBefore = r_.outCount;
        observer.PointStarted(k);
        const std::int64_t seed = SeedOf(result, g, comm);
        if (result.inside) {
            const std::optional<PointMapTimings> maps = SweepPoint(
                slab_, g, k, seed, ws, maxPairs, steps, stop, comm, executor_, &observer);
            // Stopped within the maps: nothing of this point has reached the tables or the sums
            // yet, so they stay whole up to k - 1.
            if (!maps) {
                r_.stoppedAt = k;
                return;
            }
            result.geodesic = maps->geodesic;
            result.reference = maps->reference;
        } else {
            ++r_.outCount;
        }
        // All slabs take part, but only the reporting one passes a row to fill. For an outside
        // point ws still holds an earlier point's maps, hence the inside argument here and the
        // test before Accumulate.
        FillPairRow(points, k, result.inside, pointsOf, g, ws, comm,
                    reporting ? &r_.tables.geodesic(k - 1, 0) : nullptr,
                    reporting ? &r_.tables.reference(k - 1, 0) : nullptr);
        if (result.inside) Accumulate(ws, seed, g, r_.sum, r_.count, executor_);
        if (reporting) r_.points.push_back(result);

        // The plane is asked for through a call, after the sweeps, so the observer's latest wish
        // counts. Nothing reads this point's maps afterwards, unlike in a round, which packs them
        // later and passes true.
        const PointOutputs outputs = FinishPoint(
            slab_, g, k, result.inside, seed, ws, points, sink,
            [&] { return SharePlane(comm, reporting ? observer.PreviewWanted() : std::nullopt); },
            comm, executor_, false);
        PointReport report{result};
        report.pointFilesFailed = outputs.filesFailed;
        // Points into outputs, which ends with this pass of the loop: an observer must copy a
        // preview it wants to keep.
        report.preview = outputs.preview ? &*outputs.preview : nullptr;
        observer.PointMeasured(report, r_.tables);
    }
}

// Groups: G points a round, one a group, their maps swept to their end; then the trade of
// their tortuosity over the bands, and the round heard at the reporting process.
void PointLoop::MeasureInRounds(const StartingPoints& points, std::int32_t before,
                                MeasureObserver& observer, const StopFlag* stop,
                                std::int32_t maxPairs, const Steps& steps,
                                const PointMapsSink& sink) {
    Comm& all = groups_.All();
    const int G = groups_.Groups();
    const bool reporting = all.Rank() == 0;
    const std::int32_t N = points.count;
    const SlabGeometry g(slab_, groups_.InGroup().Size());
    Round round{PointsOfSlabs(points, g), {}, {}, {}};
    if (N > before) {
        Allocate(round.ws.geodesic, g.W, g.localRows, g.Z, "the distance maps of a point");
        Allocate(round.ws.reference, g.W, g.localRows, g.Z, "the distance maps of a point");
    }
    round.out.resize(static_cast<std::size_t>(G));
    round.in.resize(static_cast<std::size_t>(G));
    // With 4 groups and points 11 to 25, the rounds start at 11, 15, 19 and 23; in the last, the
    // fourth group has no point but still joins the exchange.
    for (std::int32_t k0 = before + 1; k0 <= N; k0 += G) {
        // Asked over all groups and only between rounds, so a stop leaves whole rounds in the
        // sums.
        if (AllAny(all, StopRequested(stop))) {
            r_.stoppedAt = k0;
            return;
        }
        // The plane asked for once a round.
        const std::optional<PreviewPlane> plane =
            SharePlane(all, reporting ? observer.PreviewWanted() : std::nullopt);
        const PointHeard mine =
            MeasureGroupsPoint(points, k0, plane, maxPairs, steps, sink, g, round);
        AddRound(points, k0, g, round);
        HearRound(points, k0, mine, observer);
    }
}

// This group's point of the round that starts at k0, its maps swept to their end (no stop
// flag: the round's maps are always done), and its part of the round's trade: what the
// reporting process hears of it (at the group's slab 0).
PointLoop::PointHeard PointLoop::MeasureGroupsPoint(const StartingPoints& points, std::int32_t k0,
                                                    const std::optional<PreviewPlane>& plane,
                                                    std::int32_t maxPairs, const Steps& steps,
                                                    const PointMapsSink& sink,
                                                    const SlabGeometry& g, Round& round) {
    Comm& comm = groups_.InGroup();
    const int G = groups_.Groups();
    const bool leads = comm.Rank() == 0;  // the group's slab 0: its point's row and preview
    const std::int32_t N = points.count, k = k0 + groups_.Group();
    PointHeard heard;
    // The range test must come first: in the last round k can lie beyond the end of the list.
    const bool inside = k <= N && points.inPhase[static_cast<std::size_t>(k) - 1] != 0;
    if (k <= N) {
        PointResult result = StartPoint(points, k);
        const std::int64_t seed = SeedOf(result, g, comm);
        if (inside) {
            // Dereferenced without a test, which relies on the null stop flag: with a flag the
            // sweep could come back empty. The observer is null because HearRound reports later,
            // in point order.
            const PointMapTimings maps = *SweepPoint(slab_, g, k, seed, round.ws, maxPairs, steps,
                                                     nullptr, comm, executor_, nullptr);
            result.geodesic = maps.geodesic;
            result.reference = maps.reference;
        }
        // The body holds N geodesic values, N reference values, then the preview's pixels. With N
        // = 3 and a 4 x 2 preview that makes 14 numbers, the preview starting at 6.
        heard.body.assign(leads ? 2 * static_cast<std::size_t>(N) : 0, 0.0);
        FillPairRow(points, k, inside, round.pointsOf, g, round.ws, comm,
                    leads ? heard.body.data() : nullptr, leads ? heard.body.data() + N : nullptr);
        // The trade packs the point's tortuosity from the reference map.
        const PointOutputs outputs = FinishPoint(
            slab_, g, k, inside, seed, round.ws, points, sink, [&] { return plane; }, comm,
            executor_, true);
        heard.record = RecordOf(result, outputs);
        if (outputs.preview)
            heard.body.insert(heard.body.end(), outputs.preview->data(),
                              outputs.preview->data() + outputs.preview->size());
    }
    // The point's tortuosity over every group's band of the slab (the buffers kept from
    // round to round).
    for (int to = 0; to < G; ++to) {
        // A group without a point, or with one outside the phase, must empty its buffers, which
        // still hold the previous round's values.
        std::vector<double>& packed = round.out[static_cast<std::size_t>(to)];
        if (inside)
            Pack(round.ws, slab_, g, BandOf(slab_, to, G), packed);
        else
            packed.clear();
    }
    return heard;
}

// The round's points traded between the copies of the slab, and added into the band's
// sums in point order.
void PointLoop::AddRound(const StartingPoints& points, std::int32_t k0, const SlabGeometry& g,
                         Round& round) {
    const int G = groups_.Groups();
    groups_.SameSlab().AllExchange(round.out, round.in);
    // Turns a voxel of the whole volume into an index of the band's maps, or -1 if its row is not
    // in the band. With W = 10, H = 20 and a band of 3 rows from row 4, voxel 252 (x 2, y 5, z 1)
    // becomes (1 * 3 + 1) * 10 + 2 = 42.
    const auto seedInBand = [&](std::int64_t u) -> std::int64_t {
        const std::int64_t y = u / g.W % g.H;
        if (y < band_.first || y >= band_.first + band_.rows) return -1;
        return (u / (g.W * g.H) * band_.rows + (y - band_.first)) * g.W + u % g.W;
    };
    std::visit(
        [&](auto& count) {
            // Floating-point sums depend on the order of adding, so the points go in by number, as
            // a single group adds them, not by arrival.
            for (int from = 0; from < G && k0 + from <= points.count; ++from) {
                const std::size_t kk = static_cast<std::size_t>(k0 + from) - 1;
                if (points.inPhase[kk] == 0) continue;
                AccumulatePacked(round.in[static_cast<std::size_t>(from)].data(), bandPhase_.data(),
                                 r_.sum.data(), count.data(), r_.sum.size(),
                                 seedInBand(points.voxels[kk]));
            }
        },
        r_.count);
}

// The round heard in point order at the reporting process: each group's slab 0 sends its
// point's record and rows.
void PointLoop::HearRound(const StartingPoints& points, std::int32_t k0, const PointHeard& mine,
                          MeasureObserver& observer) {
    Comm& all = groups_.All();
    const int G = groups_.Groups();
    const bool reporting = all.Rank() == 0;
    const std::int32_t N = points.count;
    // This condition must match the receiving loop below: a group with no point sends nothing and
    // is not waited for. The record goes first because it gives the body's length.
    if (groups_.InGroup().Rank() == 0 && k0 + groups_.Group() <= N && !reporting) {
        all.SendBytes(0, BytesOf(std::vector<PointRecord>{mine.record}));
        all.SendValues(0, mine.body);
    }
    if (!reporting) return;
    for (int from = 0; from < G && k0 + from <= N; ++from) {
        PointHeard heard = from == 0 ? mine : PointHeard{};
        if (from > 0) {
            // Group `from`'s slab 0 is band `from` of slab 0.
            heard.record = ValuesOf<PointRecord>(all.ReceiveBytes(from)).at(0);
            // The body must have its full length before the values are received into it; without a
            // preview the product is 0 and 2N remain.
            heard.body.assign(2 * static_cast<std::size_t>(N) +
                                  static_cast<std::size_t>(heard.record.previewW) *
                                      static_cast<std::size_t>(heard.record.previewH),
                              0.0);
            all.ReceiveValues(from, heard.body);
        }
        std::optional<Image<double>> preview;
        if (heard.record.previewW > 0) {
            preview.emplace(heard.record.previewW, heard.record.previewH);
            std::copy_n(heard.body.data() + 2 * static_cast<std::size_t>(N), preview->size(),
                        preview->data());
        }
        PointReport report{ResultOf(heard.record, points)};
        report.pointFilesFailed = heard.record.filesFailed != 0;
        report.preview = preview ? &*preview : nullptr;
        // In rounds only the reporting process gets this far, so the tables, the point list and
        // the outside count are kept there alone, whereas MeasureAlone counts outside points at
        // every slab.
        HearPoint(report, heard.body.data(), N, observer, r_.tables, r_.points, r_.outCount);
    }
}

}  // namespace tort
