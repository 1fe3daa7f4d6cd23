/*
 * Cuts boxes of growing size out of the cropped volume and measures each as an image of its own.
 * MeasureSubvolumes first lists all boxes for the chosen layout, with the index of their size,
 * then cuts and measures them one after another. Cubes places the boxes of the cube layouts, and
 * CutOut rewrites the phase and mask as grey levels or gives a reason why the box cannot be
 * measured. A refused box still gets its row, so one failure does not end the series.
 */
#include "measure/subvolumes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "common/refusal_text.hpp"
#include "image/axis.hpp"
#include "measure/measure.hpp"
#include "measure/point_source.hpp"

namespace tort {

namespace {

// Origin and extents in voxels of the cropped volume; along holds the axis letter of a slab and
// stays 0 for a cube.
struct Box {
    std::int64_t x0 = 0, y0 = 0, z0 = 0, W = 0, H = 0, Z = 0;
    char along = 0;
};

// In the order x, y, z, which the step sizes and the axis numbers in MeasureSubvolumes must share.
std::array<std::int64_t, 3> ExtentOf(const MeasureInput& in) {
    return {in.box.W, in.box.H, in.box.Z};
}

// Up to count of the n indices, spread evenly (all of them when n <= count).
std::vector<std::int64_t> Spread(std::int64_t n, std::int32_t count) {
    // Starts at 0 and steps by n / count, rounded down: 4 of 10 gives 0, 2, 5, 7.
    std::vector<std::int64_t> picked;
    for (std::int64_t i = 0; i < std::min<std::int64_t>(n, count); ++i)
        picked.push_back(n <= count ? i : i * n / count);
    return picked;
}

// The boxes of one size: edge voxels e along each axis.
std::vector<Box> Cubes(const std::string& layout, const std::array<std::int64_t, 3>& L,
                       const std::array<std::int64_t, 3>& e, std::int32_t count,
                       std::mt19937_64& rng) {
    std::vector<Box> boxes;
    if (layout == "random") {
        // A size that fills the volume has one place.
        const bool one = L[0] == e[0] && L[1] == e[1] && L[2] == e[2];
        for (std::int32_t k = 0; k < (one ? 1 : count); ++k) {
            // An extent of 100 and an edge of 25 leave 76 origins, 0 to 75. Cubes may overlap or
            // repeat. The generator is shared by all sizes, so changing the number of draws for
            // one size moves the cubes of the sizes after it.
            std::array<std::int64_t, 3> o{};
            // rng() % n: the same origins on every system (a distribution object need not).
            for (int a = 0; a < 3; ++a)
                o[a] =
                    static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(L[a] - e[a] + 1));
            boxes.push_back({o[0], o[1], o[2], e[0], e[1], e[2]});
        }
        return boxes;
    }
    // A grid of whole cubes, centred in the volume.
    std::array<std::int64_t, 3> n{}, offset{};
    for (int a = 0; a < 3; ++a) {
        n[a] = std::max<std::int64_t>(L[a] / e[a], 1);
        // Half of what the whole cubes leave over: an extent of 100 with edge 35 holds 2 cubes and
        // starts at 15. The edge must not exceed the extent, or the offset would be negative.
        offset[a] = (L[a] - n[a] * e[a]) / 2;
    }
    for (const std::int64_t i : Spread(n[0] * n[1] * n[2], count)) {
        // Splits the running number into grid places, x fastest: in a 2 x 2 x 2 grid number 5 is x
        // 1, y 0, z 1.
        const std::int64_t x = i % n[0], y = i / n[0] % n[1], z = i / (n[0] * n[1]);
        boxes.push_back(
            {offset[0] + x * e[0], offset[1] + y * e[1], offset[2] + z * e[2], e[0], e[1], e[2]});
    }
    return boxes;
}

// The sub-volume as an image the engine reads by its convention: the phase (and, with a
// sample mask, the rest of the sample and the outside) as levels; nothing when its
// levels would mean something else than in the whole volume (its reason instead).
struct Cut {
    std::vector<unsigned char> voxels;
    double porosity = 0.0;
    std::optional<std::string> refused;
};

// Writes three levels first (128 phase, 255 rest of the sample, 0 outside) and counts them on the
// way, since only the counts tell whether the box needs all three. The porosity is set even when
// the box is refused.
Cut CutOut(const MeasureInput& in, const Box& b) {
    Cut c;
    c.voxels.resize(static_cast<std::size_t>(b.W * b.H * b.Z));
    const CropBox& box = in.box;
    std::int64_t phase = 0, outside = 0, rest = 0;
    std::size_t u = 0;
    for (std::int64_t z = b.z0; z < b.z0 + b.Z; ++z)
        for (std::int64_t y = b.y0; y < b.y0 + b.H; ++y)
            for (std::int64_t x = b.x0; x < b.x0 + b.W; ++x, ++u) {
                const std::int64_t w = (z * box.H + y) * box.W + x;
                const bool p = in.phase.data()[w] != 0;
                const bool s = !in.hasMask || in.mask.data()[w] != 0;
                c.voxels[u] = p ? 128 : s ? 255 : 0;
                phase += p ? 1 : 0;
                outside += s ? 0 : 1;
                rest += s && !p ? 1 : 0;
            }
    // The divisor is the whole box, including voxels outside the sample; the lower bound of 1
    // keeps an empty box from dividing by zero.
    c.porosity = static_cast<double>(phase) / static_cast<double>(std::max<std::size_t>(u, 1));
    // Without a mask, or with the whole sub-volume inside the sample, the reference is the
    // straight line: the phase and the rest, two levels.
    if (!in.hasMask || outside == 0)
        for (unsigned char& v : c.voxels)
            v = v == 128 ? 255 : 0;
    else if (rest == 0)
        c.refused = "the sample holds the phase alone in it";
    // Later reasons replace earlier ones, so the order matters: a box wholly outside the sample
    // first gets the reason above and ends with this one.
    if (phase == 0) c.refused = "no phase voxel in it";
    if (rest == 0 && outside == 0) c.refused = "the phase fills it: no solid";
    return c;
}

}  // namespace

Subvolumes MeasureSubvolumes(const MeasureInput& input, const RunSettings& settings,
                             Executor* executor, const StopFlag* stop) {
    Subvolumes r;
    r.layout = settings.subvolumes;
    r.count = settings.subvolumeCount.value_or(kDefaultSubvolumeCount);
    const Steps steps = StepsOf(settings);
    const std::array<double, 3> size{steps.sizeX, steps.sizeY, steps.sizeZ};
    const std::array<std::int64_t, 3> L = ExtentOf(input);
    // Each sub-volume as the whole one: its axes and random points, no more.
    RunSettings each;
    each.neighbourhood = settings.neighbourhood;
    each.voxelSize = settings.voxelSize;
    each.sweepPairs = settings.sweepPairs;
    each.converge = settings.converge;
    each.connectivity = settings.connectivity;
    each.directional = settings.directional;
    const bool points = settings.randomPoints || settings.gridPoints || !settings.points.empty();
    if (points) {
        // Grid or given points on the whole volume also lead here; without a random count of its
        // own, such a run draws the default number in each box.
        each.randomPoints = settings.randomPoints.value_or(kDefaultRandomPoints);
        each.seed = settings.seed;
    }
    // Without a seed it starts from 0, so the random layout repeats from run to run.
    std::mt19937_64 rng(static_cast<std::uint64_t>(settings.seed.value_or(0)));

    // The boxes, each with its size's index.
    std::vector<Box> boxes;
    std::vector<std::int32_t> sizeOf;
    if (r.layout == "slabs") {
        // Slabs keep every fraction as a size, even one for which no slab is made below, so the
        // size index is simply k.
        r.edges.assign(std::begin(kSubvolumeFractions), std::end(kSubvolumeFractions));
        for (std::size_t k = 0; k < r.edges.size(); ++k)
            for (const Axis axis : kAxes) {
                const int a = static_cast<int>(axis);
                const bool asked = settings.directional.empty() ||
                                   settings.directional == kAllAxes ||
                                   settings.directional.find(AxisLetter(axis)) != std::string::npos;
                const std::int64_t t = std::llround(r.edges[k] * static_cast<double>(L[a]));
                // Thin slabs are dropped unless they span the whole axis. An axis of 20 voxels
                // loses 5 and 7 and keeps 10; one of 6 keeps only the full 6.
                if (L[a] <= 1 || !asked || (t < kFewestSubvolumeVoxels && t < L[a])) continue;
                // Start positions, not tiles, are spread, so slabs can overlap: thickness 25 on
                // 100 has 76 starts, and 8 of them lie 9 or 10 voxels apart. At full thickness
                // there is one start.
                for (const std::int64_t at : Spread(L[a] - t + 1, r.count)) {
                    Box b{0, 0, 0, L[0], L[1], L[2], AxisLetter(axis)};
                    (a == 0 ? b.x0 : a == 1 ? b.y0 : b.z0) = at;
                    (a == 0 ? b.W : a == 1 ? b.H : b.Z) = t;
                    boxes.push_back(b);
                    sizeOf.push_back(static_cast<std::int32_t>(k));
                }
            }
    } else {
        // Cubes of one edge in the unit, from the shortest extent of the volume.
        double shortest = 0.0;
        for (int a = 0; a < 3; ++a)
            if (L[a] > 1) {
                // Axes of a single voxel are left out, or a flat image would set the edge by its
                // thickness; 0 means no extent seen yet.
                const double extent = static_cast<double>(L[a]) * size[a];
                shortest = shortest == 0.0 ? extent : std::min(shortest, extent);
            }
        for (const double f : kSubvolumeFractions) {
            std::array<std::int64_t, 3> e{};
            bool fits = true;
            for (int a = 0; a < 3; ++a) {
                // The same edge in the unit gives different voxel counts: an edge of 25 is 25
                // voxels at step 1 and 10 at step 2.5.
                e[a] = L[a] <= 1 ? 1
                                 : std::clamp<std::int64_t>(std::llround(f * shortest / size[a]), 1,
                                                            L[a]);
                if (L[a] > 1 && e[a] < kFewestSubvolumeVoxels) fits = false;
            }
            // Skipped before the edge is stored, so edges holds only sizes that are used. A
            // shortest side of 24 voxels drops 0.25 (6 voxels) and keeps 0.35 (8).
            if (!fits) continue;
            r.edges.push_back(f * shortest);
            for (const Box& b : Cubes(r.layout, L, e, r.count, rng)) {
                boxes.push_back(b);
                // The edge was just appended, so its index is the last one.
                sizeOf.push_back(static_cast<std::int32_t>(r.edges.size()) - 1);
            }
        }
    }

    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // Looked at between boxes; the rows already finished are returned and the remaining boxes
        // are absent from the result.
        if (stop && stop->load() != 0) break;
        const Box& b = boxes[i];
        Subvolume s;
        s.size = sizeOf[i];
        s.alongAxis = b.along;
        s.x0 = b.x0, s.y0 = b.y0, s.z0 = b.z0, s.W = b.W, s.H = b.H, s.Z = b.Z;
        Cut cut = CutOut(input, b);
        s.porosity = cut.porosity;
        s.refused = cut.refused;
        if (!s.refused) {
            RunSettings one = each;
            // A slab is measured along its own thickness only, whatever axes the settings name.
            if (b.along != 0) one.directional = std::string(1, b.along);
            // The reader is given a pointer to the cut's voxels, so cut has to stay alive and
            // unresized until Measure returns.
            ImageInMemory reader({cut.voxels.data(), b.W, b.H, b.Z}, input.is2D);
            MeasureRequest request;
            request.image = &reader;
            request.points = PointSourceOf(one, {});
            MeasureOptions options = OptionsOf(one, RunPolicy{});
            options.executor = executor;
            options.stop = stop;
            MeasureObserver silent;
            const Checked<Measurement> m = Measure(request, options, silent);
            if (!m) {
                // The refusal is kept as text in this row and the loop goes on with the next box.
                s.refused = RefusalLine(m.refusal());
            } else {
                if (m->pointsMeasured) {
                    s.points = m->points.count;
                    s.pointsWithPairs = m->statistics.pointsWithPairs;
                    // Empty when no point has pairs; likewise lower and upper stay empty when
                    // there is no interval, so a reader must test them before use.
                    s.mScalar = m->statistics.Headline();
                    if (m->statistics.interval) {
                        s.lower = m->statistics.interval->lower;
                        s.upper = m->statistics.interval->upper;
                    }
                }
                for (const AxisResult& a : m->axes)
                    s.axes.push_back({AxisLetter(a.axis), a.tortuosity, a.forward.profile.slope,
                                      a.reverse.profile.slope});
            }
        }
        r.cut.push_back(std::move(s));
    }
    return r;
}

}  // namespace tort
