/*
 * Measures starting points in rounds of G, one point per group, and gathers what each round
 * yields. The constructor sizes the sums of the process's band and copies the band's phase;
 * Measure then sweeps a point over the slabs of its group, packs its tortuosity band by band,
 * trades the packs along the column and adds them up. Pair rows, sweep figures and the preview
 * travel separately, as two messages of doubles from a group's slab 0 to the reporting process.
 * The rounds are built on exchanges between processes, so these must enter Measure with the same
 * points and settings and go through the rounds in step.
 */
#include "measure/slab_group_loop.hpp"
#include "measure/detail/slab_point_steps.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "measure/point_loop.hpp"
#include "measure/slab_geometry.hpp"
#include "tortuosity/voxel_tortuosity.hpp"

namespace tort {

using namespace slab_steps;

namespace {

// What the reporting process hears of a point measured by another group, as doubles
// (whole numbers below 2^53 are exact): the point, its maps' sweeps, whether its files
// failed and its preview's size; then its rows of the tables and the preview's pixels.
enum Field {
    // The order is the message's layout: Measure fills head by position, so a field added here
    // needs its value at the same place there. kFields comes last and so equals the length of
    // head, which the receiver allocates before the message arrives.
    kNumber,
    kInside,
    kGeoPairs,
    kGeoChanging,
    kGeoSeconds,
    kRefPairs,
    kRefChanging,
    kRefSeconds,
    kFilesFailed,
    kPreviewW,
    kPreviewH,
    kFields
};

// Point numbers start at 1, hence the - 1 into voxels. The voxel itself is not sent, since the
// reporting process holds the same list of points.
PointResult ResultOf(const std::vector<double>& head, const StartingPoints& points) {
    PointResult r;
    r.number = static_cast<std::int32_t>(head[kNumber]);
    r.voxel = points.voxels[static_cast<std::size_t>(r.number) - 1];
    r.inside = head[kInside] != 0.0;
    r.geodesic = {static_cast<std::int32_t>(head[kGeoPairs]), head[kGeoChanging] != 0.0,
                  head[kGeoSeconds]};
    r.reference = {static_cast<std::int32_t>(head[kRefPairs]), head[kRefChanging] != 0.0,
                   head[kRefSeconds]};
    return r;
}

// The point's tortuosity at the phase voxels of a band of the slab's rows, in the band's
// raster order, into packed (PackTortuosity's values, from the tortuosity over the
// reference map): the tortuosity where the geodesic map reached, kNotReached at the other
// phase voxels.
void Pack(const Workspace& ws, const SlabInput& s, const SlabGeometry& g, const Band& band,
          std::vector<double>& packed) {
    // Clearing instead of making a new vector lets the buffer be filled again each round.
    packed.clear();
    for (std::int64_t z = 0; z < g.Z; ++z)
        for (std::int64_t y = band.first; y < band.first + band.rows; ++y) {
            const std::int64_t at = g.LocalOf(0, y, z);
            for (std::int64_t x = 0; x < g.W; ++x) {
                // Solid voxels are left out and no positions are sent: the row 1 0 1 1 of the
                // phase gives three values. The receiver places them by walking its own copy of
                // the band's phase, so both sides must keep the same order of x, then y, then z.
                if (s.input.phase.Data[at + x] == 0) continue;
                packed.push_back(ws.geodesic.Data[at + x] != 0.0 ? ws.reference.Data[at + x]
                                                                 : kNotReached);
            }
        }
}

}  // namespace

GroupPointLoop::GroupPointLoop(const SlabInput& slab, std::int32_t mostPoints, SlabGroups& groups)
    : slab_(slab), groups_(groups), band_(BandOf(slab, groups.Group(), groups.Groups())) {
    const SlabGeometry g(slab, groups.Slabs().Slabs());
    AllocateSums(r_.sum, r_.count, g.W, band_.rows, g.Z, mostPoints);
    Allocate(bandPhase_, g.W, band_.rows, g.Z, "the sum and count maps");
    // Within a plane the band's rows lie together, but halo rows and other bands' rows separate
    // one plane's share from the next, so the copy goes plane by plane. The result has the shape
    // of the sums, without halos.
    for (std::int64_t z = 0; z < g.Z; ++z)
        std::copy_n(slab.input.phase.data() + g.LocalOf(0, band_.first, z), band_.rows * g.W,
                    bandPhase_.data() + z * band_.rows * g.W);
}

// Continues after the measured_ points of earlier calls, with points.count as the new last number,
// and returns false when a stop ended the rounds early.
bool GroupPointLoop::Measure(const StartingPoints& points, MeasureObserver& observer,
                             const StopFlag* stop, std::int32_t maxPairs, const Steps& steps,
                             const SlabPointSink& sink) {
    SlabComm& comm = groups_.Slabs();
    SlabComm& bands = groups_.Bands();
    const int G = groups_.Groups(), group = groups_.Group();
    const bool reporting = bands.Slab() == 0;
    const bool leads = comm.Slab() == 0;  // the group's slab 0: its point's row and preview
    const std::int32_t before = measured_, N = points.count;
    const SlabGeometry g(slab_, comm.Slabs());
    if (reporting) GrowTables(r_.tables, before, N);
    const std::vector<std::vector<std::int32_t>> pointsOf = PointsOfSlabs(points, g);
    Workspace ws;
    if (N > before) {
        Allocate(ws.geodesic, g.W, g.localRows, g.Z, "the distance maps of a point");
        Allocate(ws.reference, g.W, g.localRows, g.Z, "the distance maps of a point");
    }
    std::vector<std::vector<double>> out(static_cast<std::size_t>(G)), in(out.size());
    // Turns a voxel index of the whole cropped volume into one of the band, or -1 when its row
    // belongs to another band. With W = 10, H = 8 and a band of rows 4 and 5, u = 133 is x = 3, y
    // = 5, z = 1 and becomes (1 * 2 + 1) * 10 + 3 = 33.
    const auto seedInBand = [&](std::int64_t u) -> std::int64_t {
        const std::int64_t y = u / g.W % g.H;
        if (y < band_.first || y >= band_.first + band_.rows) return -1;
        return (u / (g.W * g.H) * band_.rows + (y - band_.first)) * g.W + u % g.W;
    };
    // With 7 points and 3 groups the rounds start at 1, 4 and 7, and in the last one only group 0
    // has a point.
    for (std::int32_t k0 = before + 1; k0 <= N; k0 += G) {
        // A stop seen by one process ends the loop for all at the same round; otherwise the others
        // would wait in an exchange it never joins. The round has not begun, so k0 is the first
        // point left out.
        if (AnySlab(bands, StopRequested(stop))) {
            r_.stoppedAt = k0;
            break;
        }
        // The plane asked for once a round.
        const std::optional<PreviewPlane> plane =
            SharePlane(bands, reporting ? observer.PreviewWanted() : std::nullopt);
        const std::int32_t k = k0 + group;
        // A group without a point in the last round skips the sweep but still takes part in the
        // exchange below, with empty buffers.
        const bool mine = k <= N;
        const bool inside = mine && points.inPhase[static_cast<std::size_t>(k) - 1] != 0;
        std::vector<double> head, body;
        if (mine) {
            const std::int64_t u = points.voxels[static_cast<std::size_t>(k) - 1];
            // Only the slab that owns the seed's row gets its local index; the group's other slabs
            // pass -1.
            const std::int64_t seed = g.OwnerOf(u) == comm.Slab() ? g.Local(u) : -1;
            // No stop flag: the round's maps are always done.
            const PointSweeps sweeps =
                inside ? *SweepPoint(slab_, g, k, seed, ws, maxPairs, steps, nullptr, comm, nullptr)
                       : PointSweeps{};
            // Two table rows of N values each, one after the other, kept at the group's slab 0.
            // The other slabs join FillPairRow with null pointers.
            std::vector<double> rows(leads ? 2 * static_cast<std::size_t>(N) : 0, 0.0);
            FillPairRow(points, k, inside, pointsOf, g, ws, comm, leads ? rows.data() : nullptr,
                        leads ? rows.data() + N : nullptr);
            const PointOutputs outputs = FinishPoint(
                slab_, g, k, inside, seed, ws, points, sink, [&] { return plane; }, comm);
            const TimedSweeps &geodesic = sweeps.geodesic, &reference = sweeps.reference;
            const std::optional<Image<double>>& preview = outputs.preview;
            if (leads) {
                head = {static_cast<double>(k),
                        inside ? 1.0 : 0.0,
                        static_cast<double>(geodesic.pairs),
                        geodesic.stillChanging ? 1.0 : 0.0,
                        geodesic.seconds,
                        static_cast<double>(reference.pairs),
                        reference.stillChanging ? 1.0 : 0.0,
                        reference.seconds,
                        outputs.filesFailed ? 1.0 : 0.0,
                        preview ? static_cast<double>(preview->W) : 0.0,
                        preview ? static_cast<double>(preview->H) : 0.0};
                // The pixels follow the 2 N table values, and their number can be told only from
                // the sizes in head.
                body = std::move(rows);
                if (preview)
                    body.insert(body.end(), preview->data(), preview->data() + preview->size());
            }
        }
        // The round's points into the band's sums, in point order (the buffers kept from
        // round to round).
        for (int to = 0; to < G; ++to) {
            std::vector<double>& packed = out[static_cast<std::size_t>(to)];
            if (inside)
                Pack(ws, slab_, g, BandOf(slab_, to, G), packed);
            else
                packed.clear();
        }
        // Afterwards in[from] holds the values of point k0 + from at this process's band.
        groups_.Column().Exchange(out, in);
        std::visit(
            [&](auto& count) {
                // Floating-point sums depend on the order of the additions, so the points are
                // added by number and not by arrival.
                for (int from = 0; from < G && k0 + from <= N; ++from) {
                    const std::size_t kk = static_cast<std::size_t>(k0 + from) - 1;
                    // A point outside the phase was sent as an empty pack, which must not be read.
                    if (points.inPhase[kk] == 0) continue;
                    AccumulatePacked(in[static_cast<std::size_t>(from)].data(), bandPhase_.data(),
                                     r_.sum.data(), count.data(), r_.sum.size(),
                                     seedInBand(points.voxels[kk]));
                }
            },
            r_.count);
        // The round heard in point order at the reporting process.
        if (leads && mine && !reporting) {
            // Head goes first because the receiver sizes the body from it.
            bands.SendValues(0, head);
            bands.SendValues(0, body);
        }
        if (!reporting) continue;
        for (int from = 0; from < G && k0 + from <= N; ++from) {
            // For from = 0 head and body still hold the reporting process's own point; later
            // passes overwrite them, so that point has to be heard first.
            if (from > 0) {
                // Group `from`'s slab 0 is band `from` of slab 0.
                head.assign(kFields, 0.0);
                bands.ReceiveValues(from, head);
                // With N = 5 and a preview of 4 by 3 pixels this is 10 + 12 = 22 values.
                body.assign(2 * static_cast<std::size_t>(N) +
                                static_cast<std::size_t>(head[kPreviewW] * head[kPreviewH]),
                            0.0);
                bands.ReceiveValues(from, body);
            }
            std::optional<Image<double>> preview;
            // A width of 0 stands for a point without a preview.
            if (head[kPreviewW] > 0.0) {
                preview.emplace(static_cast<std::int32_t>(head[kPreviewW]),
                                static_cast<std::int32_t>(head[kPreviewH]));
                std::copy_n(body.data() + 2 * static_cast<std::size_t>(N), preview->size(),
                            preview->data());
            }
            PointReport report{ResultOf(head, points)};
            report.pointFilesFailed = head[kFilesFailed] != 0.0;
            // Points into this pass's local image, so it is valid only until the pass ends.
            report.preview = preview ? &*preview : nullptr;
            HearPoint(report, body.data(), N, observer, r_.tables, r_.points, r_.outCount);
        }
    }
    // Stopped at point 7 means 6 points are in the sums and the tables.
    measured_ = r_.stoppedAt != 0 ? r_.stoppedAt - 1 : N;
    if (reporting) PairsAcrossRounds(r_.tables, before, measured_);
    return r_.stoppedAt == 0;
}

}  // namespace tort
