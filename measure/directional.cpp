/*
 * Measures how much longer the paths through the phase are than the straight way between two
 * opposite faces, axis by axis. For an axis, one face at a time seeds a distance transform; its
 * map gives the profile and marks the voxels reached, and the two sets of marks, or a labelling of
 * the parts, become the classes. The seeds, classes and distance buffers are allocated once and
 * overwritten from one direction and axis to the next, so a result has to be taken from a map
 * before the following transform starts. A refusal from a transform ends the whole measurement.
 */
#include "measure/directional.hpp"
#include "measure/detail/axes.hpp"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <utility>

#include "analysis/phase_parts.hpp"
#include "common/clock.hpp"
#include "common/out_of_memory.hpp"
#include "common/parts.hpp"
#include "distance/distance_transform.hpp"
#include "measure/observer.hpp"
#include "measure/point_loop.hpp"

namespace tort {

namespace {

std::int64_t Extent(const MeasureInput& in, Axis axis) {
    return ExtentAlong(axis, in.box.W, in.box.H, in.box.Z);
}

// The seed volume of one face: the voxels of domain on the plane of the axis.
void MarkFace(VolumeView<const unsigned char> domain, Axis axis, bool first,
              VolumeView<unsigned char> seeds) {
    const std::int64_t W = domain.W, H = domain.H, Z = domain.Z;
    const std::int64_t plane = first ? 0 : ExtentAlong(axis, W, H, Z) - 1;
    // The buffer still holds the seeds of the previous face, so it is cleared before the new plane
    // is marked.
    std::fill_n(seeds.data, seeds.size(), static_cast<unsigned char>(0));
    std::int64_t w = 0;
    // w moves on for every voxel, seed or not, which keeps it equal to the linear index of (x, y,
    // z) with x fastest.
    for (std::int64_t z = 0; z < Z; ++z)
        for (std::int64_t y = 0; y < H; ++y)
            for (std::int64_t x = 0; x < W; ++x, ++w)
                if (PlaneOf(axis, x, y, z) == plane && domain[w] != 0) seeds[w] = 255;
}

// The path lengths through domain from its voxels on one face, swept until no distance
// changes (at most kMostSweepPairs pairs).
Checked<TimedSweeps> FromFace(VolumeView<const unsigned char> domain, Axis axis, bool first,
                              const Steps& steps, Volume<unsigned char>& seeds, Volume<double>& map,
                              Executor& executor, const StopFlag* stop) {
    const MsClock clock;
    MarkFace(domain, axis, first, seeds);
    TransformOptions<double> options{kWeights, kMostSweepPairs, &executor, stop};
    options.steps = steps;
    const Checked<SweepOutcome> outcome =
        DistanceTransform<double>(Seeds::Of(seeds), domain, map, options);
    if (!outcome) return outcome.refusal();
    // Reaching the cap on sweep pairs is not a refusal: the map is used as it stands and
    // stillChanging travels with the result.
    return TimedSweeps{outcome->pairs, outcome->stillChanging, clock.ElapsedMs() / 1000.0};
}

// The marks of MarkReached (bit 1: from plane 0, bit 2: from the last plane) become
// the classes in place; returns their counts. Counts are integers: any split of the
// voxels among threads gives the same.
PartCounts Classify(VolumeView<const unsigned char> phase, VolumeView<std::uint8_t> marks,
                    Executor& executor) {
    // One tally per thread of the executor, indexed by part. A part counts in its own local array
    // and stores it once at the end, so threads share no counter; a part that never runs leaves
    // zeros, which add nothing.
    std::vector<std::array<std::int64_t, 5>> counts(static_cast<std::size_t>(executor.Size()));
    ForParts(executor, marks.size(), [&](std::int64_t begin, std::int64_t end, int part) {
        std::array<std::int64_t, 5> n{};
        for (std::int64_t w = begin; w < end; ++w) {
            // Within the phase, marks 3 (reached from both faces) become code 1, Through, and
            // marks 0 become code 4, Isolated. The code overwrites the marks, so a second pass
            // over the same volume would misread them.
            const std::uint8_t code = phase[w] != 0 ? ClassOfMarks(marks[w]) : 0;
            marks[w] = code;
            ++n[code];
        }
        counts[static_cast<std::size_t>(part)] = n;
    });
    std::int64_t all[5] = {};
    for (const auto& n : counts)
        for (std::size_t k = 0; k < 5; ++k)
            all[k] += n[k];
    return CountsOfCodes(all);
}

// The classes of the parts of a labelling along an axis, in place of MarkReached's marks;
// returns their counts.
PartCounts ClassifyParts(VolumeView<const unsigned char> phase, const PhaseParts& parts, Axis axis,
                         VolumeView<std::uint8_t> classes) {
    PartCounts c;
    const std::int32_t* label = parts.labels.data();
    for (std::int64_t w = 0; w < classes.size(); ++w) {
        if (phase[w] == 0) {
            classes[w] = 0;
            continue;
        }
        // The label is used directly as an index into the faces of the parts, and is read for
        // phase voxels alone; background has already been skipped.
        const std::uint8_t faces = parts.faces[static_cast<std::size_t>(label[w])];
        const bool first = (faces & FirstFace(axis)) != 0, last = (faces & LastFace(axis)) != 0;
        const PartClass k = first && last ? PartClass::Through
                            : first       ? PartClass::BlindFromInlet
                            : last        ? PartClass::BlindFromOutlet
                                          : PartClass::Isolated;
        classes[w] = static_cast<std::uint8_t>(k);
        // The conditional chain yields the counter itself, not a copy, so the increment lands in
        // the matching member of c.
        ++(k == PartClass::Through           ? c.through
           : k == PartClass::BlindFromInlet  ? c.blindFromInlet
           : k == PartClass::BlindFromOutlet ? c.blindFromOutlet
                                             : c.isolated);
    }
    return c;
}

// Turns a failed allocation into an OutOfMemory that names the volume which did not fit.
template <class T>
void Allocate(Volume<T>& v, const CropBox& b, const char* what) {
    try {
        Resize(v, b.W, b.H, b.Z);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(what);
    }
}

}  // namespace

// For "all", axes of a single plane are left out quietly; an axis named by its letter is refused
// instead. On a 50 x 40 x 1 volume "all" gives x and y, while "xz" is refused naming z.
Checked<std::vector<Axis>> AxesOf(std::string_view text, const MeasureInput& input) {
    std::vector<Axis> axes;
    if (text == kAllAxes) {
        for (const Axis a : kAxes)
            if (Extent(input, a) > 1) axes.push_back(a);
        if (axes.empty()) return Refusal{Refusal::Kind::AxisOfOnePlane, "x"};
        return axes;
    }
    bool seen[3] = {false, false, false};
    for (const char c : text) {
        const std::size_t k = std::string_view("xyz").find(c);
        // A repeated letter is refused like an unknown one: "xx" fails at its second x.
        if (k == std::string_view::npos || seen[k])
            return Refusal{Refusal::Kind::UnknownAxes, std::string(text)};
        seen[k] = true;
    }
    // An empty text passes the loop above untouched and would otherwise return an empty list of
    // axes as a success.
    if (text.empty()) return Refusal{Refusal::Kind::UnknownAxes, std::string(text)};
    // Going through kAxes rather than the text fixes the order, so "zx" gives x, then z. The index
    // works because the values of Axis match the positions in "xyz".
    for (const Axis a : kAxes) {
        if (!seen[static_cast<int>(a)]) continue;
        if (Extent(input, a) < 2) return Refusal{Refusal::Kind::AxisOfOnePlane, {AxisLetter(a)}};
        axes.push_back(a);
    }
    return axes;
}

Checked<std::vector<AxisResult>> MeasureAlongAxes(const MeasureInput& input,
                                                  const std::vector<Axis>& axes, bool maps,
                                                  const Steps& steps, Executor& executor,
                                                  const StopFlag* stop, MeasureObserver& observer,
                                                  std::int32_t connectivity) {
    const CropBox& b = input.box;
    // Parts joined by fewer neighbours than the maps step through: labelled once.
    std::optional<PhaseParts> parts;
    // With 26 neighbours parts stays empty, and the classes come from the marks of the two
    // transforms instead.
    if (connectivity != 26)
        parts = FindPhaseParts(input.phase,
                               connectivity == 6 ? Neighbourhood::Faces : Neighbourhood::Edges);
    std::vector<AxisResult> results(axes.size());
    Volume<unsigned char> seeds;
    Volume<std::uint8_t> classes;
    Volume<double> geodesic, reference;
    Allocate(seeds, b, "the seeds of the tortuosity along the axes");
    Allocate(classes, b, "the classes of the phase's parts along the axes");
    Allocate(geodesic, b, "the distance map of the tortuosity along the axes");
    const VolumeView<const unsigned char> phase = input.phase;
    for (std::size_t i = 0; i < axes.size(); ++i) {
        const Axis axis = axes[i];
        AxisResult& r = results[i];
        r.axis = axis;
        r.extent = Extent(input, axis);
        const double spacing = PlaneSpacing(steps, axis);
        observer.AxisStarted(axis, r.extent);
        // The marks of both directions gather in this volume, which still holds the class codes of
        // the previous axis.
        std::fill_n(classes.data(), classes.size(), std::uint8_t{0});
        // The reverse direction first, so that the forward map is the one left for the
        // local tortuosity.
        for (const bool first : {false, true}) {
            const Checked<TimedSweeps> sweeps =
                FromFace(phase, axis, first, steps, seeds, geodesic, executor, stop);
            if (!sweeps) return sweeps.refusal();
            DirectionResult& d = first ? r.forward : r.reverse;
            d.sweeps = *sweeps;
            // The profile is taken now because the next transform writes over geodesic.
            d.profile = ProfileAlong(geodesic, phase, axis, first, spacing);
            MarkReached(geodesic, phase, axis, first, first ? 1 : 2, classes, executor);
        }
        // With a labelling, the marks just gathered are replaced by classes read from the parts'
        // faces.
        r.parts = parts ? ClassifyParts(phase, *parts, axis, classes)
                        : Classify(phase, classes, executor);
        // Needs both profiles: 1.2 forward and 1.4 in reverse give 1.3, and a direction without a
        // path leaves it unset.
        r.tortuosity = MeanOfDirections(r);
        if (!maps) {
            observer.AxisMeasured(r, nullptr);
            continue;
        }
        VolumeView<const double> byMask;
        if (input.hasMask) {
            // Allocated at the first axis and reused by the later ones, so a run without maps or
            // without a mask never pays for it.
            if (i == 0)
                Allocate(reference, b, "the reference map of the tortuosity along the axes");
            const Checked<TimedSweeps> sweeps =
                FromFace(input.mask, axis, true, steps, seeds, reference, executor, stop);
            if (!sweeps) return sweeps.refusal();
            byMask = reference;
        }
        // Input and output are the same volume: the forward distances are replaced by the local
        // tortuosity, which saves a map but leaves no distances to read afterwards.
        LocalTortuosity(geodesic, phase, byMask, axis, true, geodesic, executor, spacing);
        // The maps are lent by pointer, and the next axis overwrites both volumes.
        const AxisMaps m{axis, &geodesic, &classes};
        observer.AxisMeasured(r, &m);
    }
    return results;
}

}  // namespace tort
