/*
 * Measures the tortuosity along the axes of a volume split into slabs of rows. For each axis a
 * distance map is swept from either face, profiled plane by plane, and used to mark what it
 * reached; the phase's parts are then classed, and with maps asked for the forward map becomes a
 * local tortuosity for the sink. Buffers include the halo rows, but seeds and class counts take in
 * just the slab's own rows, so no voxel counts twice. The slabs exchange data throughout, so they
 * must all make the same calls in the same order.
 */
#include "measure/slab_directional.hpp"
#include "measure/detail/axes.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "analysis/phase_parts.hpp"
#include "common/clock.hpp"
#include "common/executor.hpp"
#include "common/out_of_memory.hpp"
#include "distance/slab_transform.hpp"
#include "measure/observer.hpp"
#include "measure/point_loop.hpp"
#include "measure/slab_parts.hpp"
#include "measure/slab_points.hpp"
#include "tortuosity/axis_profile.hpp"

namespace tort {

namespace {

SlabPlace PlaceOf(const SlabInput& s) {
    return {s.halo.haloBefore, s.rows, s.firstRow, s.input.box.H};
}

// The seeds of one face in the slab's own rows: the domain's voxels on the axis's first
// or last plane of the cropped volume.
void MarkFace(VolumeView<const unsigned char> domain, const SlabInput& s, Axis axis, bool first,
              Volume<unsigned char>& seeds) {
    const CropBox& b = s.input.box;
    // Counted in the whole cropped volume: across y with H = 100 the faces are y = 0 and y = 99,
    // so a slab that owns neither row marks no seeds and gets its distances through the seams.
    const std::int64_t plane = first ? 0 : ExtentAlong(axis, b.W, b.H, b.Z) - 1;
    // The buffer is reused for each face and axis, so the old seeds must go, halo rows included.
    std::fill_n(seeds.data(), seeds.size(), static_cast<unsigned char>(0));
    for (std::int64_t z = 0; z < domain.Z; ++z)
        for (std::int64_t own = 0; own < s.rows; ++own) {
            // With firstRow 40 and haloBefore 2, own row 0 is y = 40 of the volume but row 2 of
            // the buffer.
            const std::int64_t y = s.firstRow + own;
            const std::int64_t row = (z * domain.H + s.halo.haloBefore + own) * domain.W;
            for (std::int64_t x = 0; x < domain.W; ++x)
                if (PlaneOf(axis, x, y, z) == plane && domain[row + x] != 0) seeds(row + x) = 255;
        }
}

// Sweeps the distances from one face inside domain: the phase for the geodesic map, the mask for
// the reference. The caller keeps seeds and map between calls, and the time returned includes
// marking the seeds.
Checked<TimedSweeps> FromFace(VolumeView<const unsigned char> domain, const SlabInput& s, Axis axis,
                              bool first, const Steps& steps, Volume<unsigned char>& seeds,
                              Volume<double>& map, SlabComm& comm, const StopFlag* stop) {
    const MsClock clock;
    MarkFace(domain, s, axis, first, seeds);
    TransformOptions<double> options{kWeights, kMostSweepPairs, nullptr, stop};
    options.steps = steps;
    const Checked<SweepOutcome> outcome =
        SlabDistanceTransform(Seeds::Of(seeds), domain, map, options, s.halo, comm.Seam());
    if (!outcome) return outcome.refusal();
    return TimedSweeps{outcome->pairs, outcome->stillChanging, clock.ElapsedMs() / 1000.0};
}

// One pass of the profile's sums in the raster order of the whole volume: along x a
// plane's sums take terms from every slab in turn, plane after plane, so they go round
// the slabs once a plane; along y and z each sum takes its terms from the slabs in order,
// so they go round once. The last slab's sums are then every slab's.
void ProfilePass(ProfileSums& p, VolumeView<const double> geodesic,
                 VolumeView<const unsigned char> phase, Axis axis, bool inletFirst, double spacing,
                 const SlabInput& s, SlabComm& comm, bool deviations) {
    const int k = comm.Slab(), n = comm.Slabs();
    const SlabPlace place = PlaceOf(s);
    const std::int64_t Z = geodesic.Z;
    if (axis == Axis::X) {
        for (std::int64_t z = 0; z < Z; ++z) {
            // With 2 slabs and Z = 2 the sums visit slabs 0, 1, 0, 1: slab 0 starts plane 0
            // without receiving and slab 1 ends plane 1 without sending. The two conditions must
            // mirror each other, or a slab waits for values nobody sends.
            if (n > 1 && (k > 0 || z > 0)) comm.ReceiveValues((k + n - 1) % n, p.sums);
            AddPlaneToProfile(p, geodesic, phase, axis, inletFirst, spacing, place, z, deviations);
            if (n > 1 && (k < n - 1 || z < Z - 1)) comm.SendValues((k + 1) % n, p.sums);
        }
    } else {
        // One trip is enough: a plane across y lies in a single slab, and a plane across z takes
        // its rows slab by slab.
        if (k > 0) comm.ReceiveValues(k - 1, p.sums);
        for (std::int64_t z = 0; z < Z; ++z)
            AddPlaneToProfile(p, geodesic, phase, axis, inletFirst, spacing, place, z, deviations);
        if (k < n - 1) comm.SendValues(k + 1, p.sums);
    }
    // The other slabs hold partial sums, so they only supply a buffer of the right size for Share
    // to fill.
    std::vector<std::byte> bytes(p.sums.size() * sizeof(double));
    if (k == n - 1) std::memcpy(bytes.data(), p.sums.data(), bytes.size());
    comm.Share(bytes, n - 1);
    std::memcpy(p.sums.data(), bytes.data(), bytes.size());
}

// Needs two passes, since the deviations are taken from means that exist only once every slab's
// terms are in.
AxisProfile SlabProfile(VolumeView<const double> geodesic, VolumeView<const unsigned char> phase,
                        Axis axis, bool inletFirst, double spacing, const SlabInput& s,
                        SlabComm& comm) {
    const CropBox& b = s.input.box;
    ProfileSums p = StartProfile(ExtentAlong(axis, b.W, b.H, b.Z));
    ProfilePass(p, geodesic, phase, axis, inletFirst, spacing, s, comm, false);
    // Integer counts add up the same in any order, so one reduction will do, but it must come
    // before the means are set. Plane 3 has its phase count at index 6 and its reached count at 7.
    std::vector<std::int64_t> counts;
    for (const PlaneValues& v : p.planes)
        counts.insert(counts.end(), {v.phase, v.reached});
    comm.Sum(counts);
    for (std::size_t d = 0; d < p.planes.size(); ++d) {
        p.planes[d].phase = counts[2 * d];
        p.planes[d].reached = counts[2 * d + 1];
    }
    SetProfileMeans(p);
    ProfilePass(p, geodesic, phase, axis, inletFirst, spacing, s, comm, true);
    return FinishProfile(p, spacing);
}

// MarkReached's marks become the classes in the slab's own rows; the counts of every
// slab, summed.
PartCounts Classify(const Volume<unsigned char>& phase, Volume<std::uint8_t>& marks,
                    const SlabInput& s, SlabComm& comm) {
    std::vector<std::int64_t> n(5, 0);
    for (std::int64_t z = 0; z < phase.Z; ++z)
        for (std::int64_t own = 0; own < s.rows; ++own) {
            const std::int64_t row = (z * phase.H + s.halo.haloBefore + own) * phase.W;
            for (std::int64_t w = row; w < row + phase.W; ++w) {
                const std::uint8_t code = phase(w) != 0 ? ClassOfMarks(marks(w)) : 0;
                // The class replaces the mark in place, so a second call without new marks would
                // read classes as marks.
                marks(w) = code;
                ++n[code];
            }
        }
    comm.Sum(n);
    std::int64_t all[5] = {};
    std::copy(n.begin(), n.end(), all);
    return CountsOfCodes(all);
}

// The classes of the parts joined by fewer neighbours than the maps step through, by the
// faces each touches (the parts joined across the seams), in the slab's own rows; the
// counts of every slab, summed.
PartCounts ClassifyParts(const Volume<unsigned char>& phase, const SlabParts& parts, Axis axis,
                         Volume<std::uint8_t>& classes, const SlabInput& s, SlabComm& comm) {
    std::vector<std::int64_t> n(5, 0);
    for (std::int64_t z = 0; z < phase.Z; ++z)
        for (std::int64_t own = 0; own < s.rows; ++own) {
            const std::int64_t row = (z * phase.H + s.halo.haloBefore + own) * phase.W;
            // The labels cover own rows without a halo. With s.rows = 10, phase.H = 12 and
            // haloBefore = 1, own row 0 of z = 1 is row 10 of the labels but row 13 of the phase.
            const std::int32_t* label = parts.labels.data() + (z * s.rows + own) * phase.W;
            for (std::int64_t x = 0; x < phase.W; ++x) {
                std::uint8_t code = 0;
                if (phase(row + x) != 0) {
                    // Labels count from 1 and partOf from 0; a label of 0 would wrap to a huge
                    // index, so the phase test comes first.
                    const std::uint8_t faces =
                        parts.partOf[static_cast<std::size_t>(label[x]) - 1].faces;
                    const bool first = (faces & FirstFace(axis)) != 0;
                    const bool last = (faces & LastFace(axis)) != 0;
                    code = static_cast<std::uint8_t>(first && last ? PartClass::Through
                                                     : first       ? PartClass::BlindFromInlet
                                                     : last        ? PartClass::BlindFromOutlet
                                                                   : PartClass::Isolated);
                }
                classes(row + x) = code;
                ++n[code];
            }
        }
    comm.Sum(n);
    std::int64_t all[5] = {};
    std::copy(n.begin(), n.end(), all);
    return CountsOfCodes(all);
}

// Sized like the phase with its halo rows, so one index means the same voxel in every volume.
template <class T>
void Allocate(Volume<T>& v, const Volume<unsigned char>& like, const char* what) {
    try {
        Resize(v, like.W, like.H, like.Z);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(what);
    }
}

}  // namespace

// Takes the axes in the order given, reusing the same volumes. A refusal from any sweep ends the
// whole call, and the results of axes already measured are dropped.
Checked<std::vector<AxisResult>> MeasureAlongAxesInSlabs(
    const SlabInput& slab, const std::vector<Axis>& axes, bool maps, const Steps& steps,
    SlabComm& comm, const StopFlag* stop, MeasureObserver& observer, std::int32_t connectivity,
    const SlabMapsSink& sink) {
    const MeasureInput& input = slab.input;
    const CropBox& b = input.box;
    const SlabPlace place = PlaceOf(slab);
    Executor alone(1);
    std::vector<AxisResult> results(axes.size());
    Volume<unsigned char> seeds;
    Volume<std::uint8_t> classes;
    Volume<double> geodesic, reference;
    Allocate(seeds, input.phase, "the seeds of the tortuosity along the axes");
    Allocate(classes, input.phase, "the classes of the phase's parts along the axes");
    Allocate(geodesic, input.phase, "the distance map of the tortuosity along the axes");
    const VolumeView<const unsigned char> phase = input.phase;
    // Parts joined by fewer neighbours than the maps step through: labelled once.
    std::optional<SlabParts> parts;
    // With 26 neighbours the marks of the two sweeps already give the classes. With 6, two voxels
    // touching at a corner are separate parts though a sweep can step between them, so labels
    // decide instead.
    if (connectivity != 26)
        parts = FindPartsInSlabs(OwnRows(input.phase, slab), slab.firstRow, b.H, nullptr, comm,
                                 connectivity);
    for (std::size_t i = 0; i < axes.size(); ++i) {
        const Axis axis = axes[i];
        AxisResult& r = results[i];
        r.axis = axis;
        r.extent = ExtentAlong(axis, b.W, b.H, b.Z);
        const double spacing = PlaneSpacing(steps, axis);
        observer.AxisStarted(axis, r.extent);
        // Marks gather over the two directions of one axis, so those of the axis before must be
        // cleared.
        std::fill_n(classes.data(), classes.size(), std::uint8_t{0});
        // The first face is swept last, so that geodesic is left holding the forward map that
        // LocalTortuosity reads below.
        for (const bool first : {false, true}) {
            const Checked<TimedSweeps> sweeps =
                FromFace(phase, slab, axis, first, steps, seeds, geodesic, comm, stop);
            if (!sweeps) return sweeps.refusal();
            DirectionResult& d = first ? r.forward : r.reverse;
            d.sweeps = *sweeps;
            d.profile = SlabProfile(geodesic, phase, axis, first, spacing, slab, comm);
            MarkReached(geodesic, phase, axis, first, first ? 1 : 2, classes, alone, place);
        }
        r.parts = parts ? ClassifyParts(input.phase, *parts, axis, classes, slab, comm)
                        : Classify(input.phase, classes, slab, comm);
        r.tortuosity = MeanOfDirections(r);
        observer.AxisMeasured(r, nullptr);
        if (!maps) continue;
        VolumeView<const double> byMask;
        if (input.hasMask) {
            // Made for the first axis that needs it and kept for the rest, so a run without maps
            // or a mask never pays for it.
            if (reference.size() != geodesic.size())
                Allocate(reference, input.phase,
                         "the reference map of the tortuosity along the axes");
            const Checked<TimedSweeps> sweeps =
                FromFace(input.mask, slab, axis, true, steps, seeds, reference, comm, stop);
            if (!sweeps) return sweeps.refusal();
            byMask = reference;
        }
        // Writes over the geodesic map it reads, so the profile and the marks must be finished by
        // now.
        LocalTortuosity(geodesic, phase, byMask, axis, true, geodesic, alone, spacing, place);
        // The sink gets pointers to buffers the next axis overwrites, so it must use or copy them
        // before it returns.
        if (sink)
            sink({axis, &geodesic, &classes,
                  RowBox{slab.firstRow, slab.firstRow + slab.rows, 0, b.Z}, slab.halo.haloBefore});
    }
    return results;
}

}  // namespace tort
