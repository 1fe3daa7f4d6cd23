/*
 * Checks which axes a request names, then measures the tortuosity along each by sweeping distances
 * from both end planes of the cropped volume. For one axis and direction, a face is seeded,
 * distances are swept through the phase, reduced to a plane-by-plane profile and turned into marks
 * of what was reached. The marks, or the joined parts when fewer neighbours count, then become
 * classes, and the forward map may be turned into local tortuosity. Seeds, classes and maps are
 * single buffers reused across directions and axes, so each result must be taken before the next
 * sweep. The sums are reduced over all slabs, so every slab must walk the same axes in the same
 * order.
 */
#include "measure/detail/axes.hpp"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string>

#include "analysis/phase_parts.hpp"
#include "common/all_sum_exact.hpp"
#include "common/clock.hpp"
#include "common/executor.hpp"
#include "common/out_of_memory.hpp"
#include "common/parts.hpp"
#include "distance/slab_transform.hpp"
#include "measure/detail/point_steps.hpp"
#include "measure/detail/points.hpp"
#include "measure/observer.hpp"
#include "tortuosity/axis_profile.hpp"

namespace tort {

namespace {

std::int64_t Extent(const MeasureInput& in, Axis axis) {
    return ExtentAlong(axis, in.box.W, in.box.H, in.box.Z);
}

// The slab's own rows start after its leading halo in the local volumes and at firstRow in the
// cropped volume; the profile and the marks need both positions.
SlabPlace PlaceOf(const MeasureInput& s) {
    return {s.halo.haloBefore, s.rows, s.firstRow, s.box.H};
}

// The seeds of one face in the slab's own rows: the domain's voxels on the axis's first
// or last plane of the cropped volume.
void MarkFace(VolumeView<const unsigned char> domain, const MeasureInput& s, Axis axis, bool first,
              Volume<unsigned char>& seeds) {
    const CropBox& b = s.box;
    const std::int64_t plane = first ? 0 : ExtentAlong(axis, b.W, b.H, b.Z) - 1;
    // The buffer still holds the previous face's seeds; clearing it whole also leaves the halo
    // rows unseeded.
    std::fill_n(seeds.data(), seeds.size(), static_cast<unsigned char>(0));
    // Only the plane's voxels are visited.
    for (std::int64_t z = 0; z < domain.Z; ++z) {
        if (axis == Axis::Z && z != plane) continue;
        for (std::int64_t own = 0; own < s.rows; ++own) {
            // Across y the face is a single row, so just the slab owning that row seeds anything;
            // the others go into the sweep with no seed.
            const std::int64_t y = s.firstRow + own;
            if (axis == Axis::Y && y != plane) continue;
            // Stored rows include the halos: with domain.H = 22, haloBefore = 1, z = 2 and own =
            // 3, the voxel row is 2 * 22 + 1 + 3 = 48.
            const std::int64_t row = (z * domain.H + s.halo.haloBefore + own) * domain.W;
            const std::int64_t x0 = axis == Axis::X ? plane : 0;
            const std::int64_t x1 = axis == Axis::X ? plane + 1 : domain.W;
            for (std::int64_t x = x0; x < x1; ++x)
                if (domain[row + x] != 0) seeds(row + x) = 255;
        }
    }
}

// The domain decides both where seeds may lie and where distances are swept, so the same steps
// serve the phase and, for the reference map, the sample mask. The previous contents of seeds and
// map are lost.
Checked<TimedSweeps> FromFace(VolumeView<const unsigned char> domain, const MeasureInput& s,
                              Axis axis, bool first, const Steps& steps,
                              Volume<unsigned char>& seeds, Volume<double>& map, Comm& comm,
                              Executor& executor, const StopFlag* stop) {
    // Started before the seeding, so the reported seconds include marking the face.
    const MsClock clock;
    MarkFace(domain, s, axis, first, seeds);
    TransformOptions<double> options{kWeights, kMostSweepPairs, &executor, stop};
    options.steps = steps;
    const Checked<SweepOutcome> outcome =
        SlabDistanceTransform(Seeds::Of(seeds), domain, map, options, s.halo, comm.Seam());
    if (!outcome) return outcome.refusal();
    return TimedSweeps{outcome->pairs, outcome->stillChanging, clock.ElapsedMs() / 1000.0};
}

// One pass of the profile's sums: each slab adds its own rows, and the exact sums are
// added over the slabs (one reduction, whatever the number of slabs). The outlet's sum is
// the first pass's: the second leaves it as every slab holds it.
void ProfilePass(ProfileSums& p, VolumeView<const double> geodesic,
                 VolumeView<const unsigned char> phase, Axis axis, bool inletFirst, double spacing,
                 const MeasureInput& s, Comm& comm, bool deviations) {
    const SlabPlace place = PlaceOf(s);
    for (std::int64_t z = 0; z < geodesic.Z; ++z)
        AddPlaneToProfile(p, geodesic, phase, axis, inletFirst, spacing, place, z, deviations);
    // After the first pass this sum is already the total over the slabs. Reducing it again would
    // count it once per slab, three times over with three slabs, so the second pass sends zero in
    // its place and then puts the total back.
    const ExactSum outlet = p.sums.back();
    if (deviations) p.sums.back() = ExactSum();
    AllSumExact(comm, p.sums);
    if (deviations) p.sums.back() = outlet;
}

// Two passes are needed because deviations are taken about means: the first gathers sums and
// counts, the means follow from the totals of all slabs, and the second adds the deviations.
AxisProfile SlabProfile(VolumeView<const double> geodesic, VolumeView<const unsigned char> phase,
                        Axis axis, bool inletFirst, double spacing, const MeasureInput& s,
                        Comm& comm) {
    const CropBox& b = s.box;
    ProfileSums p = StartProfile(ExtentAlong(axis, b.W, b.H, b.Z));
    ProfilePass(p, geodesic, phase, axis, inletFirst, spacing, s, comm, false);
    // The two counts of each plane are laid side by side so that one reduction carries them all:
    // plane 3 is found at 6 and 7.
    std::vector<std::int64_t> counts;
    for (const PlaneValues& v : p.planes)
        counts.insert(counts.end(), {v.phase, v.reached});
    comm.AllSum(counts);
    for (std::size_t d = 0; d < p.planes.size(); ++d) {
        p.planes[d].phase = counts[2 * d];
        p.planes[d].reached = counts[2 * d + 1];
    }
    // This must follow both reductions; means from one slab's own counts would differ between
    // slabs and spoil the summed deviations.
    SetProfileMeans(p);
    ProfilePass(p, geodesic, phase, axis, inletFirst, spacing, s, comm, true);
    return FinishProfile(p, spacing);
}

// The code of each phase voxel of the slab's own rows, code(volume index, parts' label
// row) written into classes; the counts of every slab, summed (integers: any split of the
// planes among threads gives the same).
template <class Code>
PartCounts ClassifyOwnRows(const Volume<unsigned char>& phase, Volume<std::uint8_t>& classes,
                           const MeasureInput& s, Comm& comm, Executor& executor, Code&& code) {
    // Each thread's part has its own row of counters, so no locking is needed; rows of parts that
    // never run stay zero and add nothing.
    std::vector<std::array<std::int64_t, 5>> counts(static_cast<std::size_t>(executor.Size()));
    // The last argument is the number of planes that hold about kWorthAThread voxels, at least
    // one; its inner maximum avoids a division by zero when a plane has no voxels.
    ForParts(
        executor, phase.Z,
        [&](std::int64_t z0, std::int64_t z1, int part) {
            std::array<std::int64_t, 5> n{};
            for (std::int64_t z = z0; z < z1; ++z)
                for (std::int64_t own = 0; own < s.rows; ++own) {
                    // Two indices run together because the volumes include halo rows and the part
                    // labels do not. With W = 10, H = 22, haloBefore = 1, rows = 20, z = 1 and own
                    // = 0, row is 230 and ownRow is 200.
                    const std::int64_t row = (z * phase.H + s.halo.haloBefore + own) * phase.W;
                    const std::int64_t ownRow = (z * s.rows + own) * phase.W;
                    for (std::int64_t x = 0; x < phase.W; ++x) {
                        // The code is asked for phase voxels alone, since others belong to no
                        // part. It must lie in 0..4 to index the counters, and it is computed
                        // before the write because classes may be the very volume it reads.
                        const std::uint8_t c =
                            phase(row + x) != 0 ? code(row + x, ownRow + x) : std::uint8_t{0};
                        classes(row + x) = c;
                        ++n[c];
                    }
                }
            counts[static_cast<std::size_t>(part)] = n;
        },
        std::max<std::int64_t>(kWorthAThread / std::max<std::int64_t>(phase.W * s.rows, 1), 1));
    std::vector<std::int64_t> n(5, 0);
    for (const auto& c : counts)
        for (std::size_t k = 0; k < 5; ++k)
            n[k] += c[k];
    comm.AllSum(n);
    std::int64_t all[5] = {};
    std::copy(n.begin(), n.end(), all);
    return CountsOfCodes(all);
}

// MarkReached's marks become the classes.
PartCounts Classify(const Volume<unsigned char>& phase, Volume<std::uint8_t>& marks,
                    const MeasureInput& s, Comm& comm, Executor& executor) {
    // The marks are overwritten in place, so this can run once per axis: a second run would read
    // class codes as marks.
    return ClassifyOwnRows(phase, marks, s, comm, executor,
                           [&](std::int64_t w, std::int64_t) { return ClassOfMarks(marks(w)); });
}

// The classes of the parts joined by fewer neighbours than the maps step through, by the
// faces each touches (the parts joined across the seams).
PartCounts ClassifyParts(const Volume<unsigned char>& phase, const PhaseParts& parts, Axis axis,
                         Volume<std::uint8_t>& classes, const MeasureInput& s, Comm& comm,
                         Executor& executor) {
    return ClassifyOwnRows(phase, classes, s, comm, executor, [&](std::int64_t, std::int64_t own) {
        // Labels count from 1 and partOf from 0. The faces were already joined across the seams,
        // so each slab can class its voxels without asking the others.
        const std::uint8_t faces =
            parts.partOf[static_cast<std::size_t>(parts.labels.Data[own]) - 1].faces;
        const bool first = (faces & FirstFace(axis)) != 0;
        const bool last = (faces & LastFace(axis)) != 0;
        return static_cast<std::uint8_t>(first && last ? PartClass::Through
                                         : first       ? PartClass::BlindFromInlet
                                         : last        ? PartClass::BlindFromOutlet
                                                       : PartClass::Isolated);
    });
}

// The volume takes the shape of the slab's phase, halo rows included, so one index serves them
// all.
template <class T>
void Allocate(Volume<T>& v, const Volume<unsigned char>& like, const char* what) {
    try {
        Resize(v, like.W, like.H, like.Z);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(what);
    }
}

}  // namespace

Checked<std::vector<Axis>> AxesOf(std::string_view text, const MeasureInput& input) {
    std::vector<Axis> axes;
    if (text == kAllAxes) {
        // With "all", an axis of one plane is skipped silently, whereas naming such an axis is
        // refused below.
        for (const Axis a : kAxes)
            if (Extent(input, a) > 1) axes.push_back(a);
        if (axes.empty()) return Refusal{Refusal::Kind::AxisOfOnePlane, "x"};
        return axes;
    }
    bool seen[3] = {false, false, false};
    for (const char c : text) {
        // The position in "xyz" must match the value of the Axis enumerator, as seen is read back
        // by that value. A repeated letter is refused like an unknown one.
        const std::size_t k = std::string_view("xyz").find(c);
        if (k == std::string_view::npos || seen[k])
            return Refusal{Refusal::Kind::UnknownAxes, std::string(text)};
        seen[k] = true;
    }
    // An empty text passes the loop without fault and would otherwise give an empty list of axes.
    if (text.empty()) return Refusal{Refusal::Kind::UnknownAxes, std::string(text)};
    // Walking kAxes rather than the text fixes the order: "zx" gives x, then z.
    for (const Axis a : kAxes) {
        if (!seen[static_cast<int>(a)]) continue;
        if (Extent(input, a) < 2) return Refusal{Refusal::Kind::AxisOfOnePlane, {AxisLetter(a)}};
        axes.push_back(a);
    }
    return axes;
}

Checked<std::vector<AxisResult>> MeasureAlongAxes(
    const MeasureInput& slab, const std::vector<Axis>& axes, bool maps, const Steps& steps,
    Comm& comm, Executor& executor, const StopFlag* stop, MeasureObserver& observer,
    std::int32_t connectivity, const AxisMapsSink& sink) {
    const CropBox& b = slab.box;
    const SlabPlace place = PlaceOf(slab);
    std::vector<AxisResult> results(axes.size());
    Volume<unsigned char> seeds;
    Volume<std::uint8_t> classes;
    Volume<double> geodesic, reference;
    Allocate(seeds, slab.phase, "the seeds of the tortuosity along the axes");
    Allocate(classes, slab.phase, "the classes of the phase's parts along the axes");
    Allocate(geodesic, slab.phase, "the distance map of the tortuosity along the axes");
    const VolumeView<const unsigned char> phase = slab.phase;
    // Parts joined by fewer neighbours than the maps step through: labelled once.
    std::optional<PhaseParts> parts;
    // The parts do not depend on the axis, but the faces they touch are kept for all of them, so
    // one labelling serves the whole loop. It covers the slab's own rows without halos.
    if (connectivity != 26)
        parts = FindPhaseParts(OwnRowsOf(slab.phase, slab), slab.firstRow, b.H, nullptr, comm,
                               connectivity);
    for (std::size_t i = 0; i < axes.size(); ++i) {
        const Axis axis = axes[i];
        AxisResult& r = results[i];
        r.axis = axis;
        r.extent = ExtentAlong(axis, b.W, b.H, b.Z);
        const double spacing = PlaneSpacing(steps, axis);
        observer.AxisStarted(axis, r.extent);
        // The marks of the two directions gather in this volume, which still holds the last axis's
        // class codes.
        std::fill_n(classes.data(), classes.size(), std::uint8_t{0});
        // The reverse direction first, so that the forward map is the one left for the
        // local tortuosity.
        for (const bool first : {false, true}) {
            const Checked<TimedSweeps> sweeps =
                FromFace(phase, slab, axis, first, steps, seeds, geodesic, comm, executor, stop);
            if (!sweeps) return sweeps.refusal();
            DirectionResult& d = first ? r.forward : r.reverse;
            d.sweeps = *sweeps;
            d.profile = SlabProfile(geodesic, phase, axis, first, spacing, slab, comm);
            // Must come before the next sweep replaces the map. A voxel reached from plane 0 gets
            // 1 and from the last plane 2, so one reached from both ends with 3, a through part.
            MarkReached(geodesic, phase, axis, first, first ? 1 : 2, classes, executor, place);
        }
        r.parts = parts ? ClassifyParts(slab.phase, *parts, axis, classes, slab, comm, executor)
                        : Classify(slab.phase, classes, slab, comm, executor);
        r.tortuosity = MeanOfDirections(r);
        observer.AxisMeasured(r);
        if (!maps) continue;
        // Left empty, the view tells the local tortuosity that there is no sample mask.
        VolumeView<const double> byMask;
        if (slab.hasMask) {
            // Allocated at the first axis that needs it and kept for the later ones.
            if (reference.size() != geodesic.size())
                Allocate(reference, slab.phase,
                         "the reference map of the tortuosity along the axes");
            // Swept from the first plane, to match the forward distances that geodesic holds at
            // this point.
            const Checked<TimedSweeps> sweeps = FromFace(slab.mask, slab, axis, true, steps, seeds,
                                                         reference, comm, executor, stop);
            if (!sweeps) return sweeps.refusal();
            byMask = reference;
        }
        // Written over the distances themselves, which saves a third map; the profile and the
        // marks have already been taken from them.
        LocalTortuosity(geodesic, phase, byMask, axis, true, geodesic, executor, spacing, place);
        // The sink receives pointers to buffers that the next axis overwrites, so it must use or
        // copy them before returning. They include the halo rows, and haloBefore says where the
        // slab's own rows begin.
        if (sink) sink({axis, &geodesic, &classes, slab.OwnRows(), slab.halo.haloBefore});
    }
    return results;
}

}  // namespace tort
