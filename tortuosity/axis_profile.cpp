/*
 * Turns a geodesic map and its phase mask into per-plane statistics along an axis, reach marks and
 * a local tortuosity map. The profile takes two passes over the same voxels: StartProfile,
 * AddPlaneToProfile for each z, SetProfileMeans, AddPlaneToProfile again with deviations, then
 * FinishProfile. ProfileSums carries the state between these calls, so the means must cover all
 * slabs before the second pass begins. MarkReached and LocalTortuosity need no such state and
 * split the rows among the executor's threads. The row walkers turn a slab's own rows into voxel
 * indices and distances from the inlet.
 */
#include "tortuosity/axis_profile.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/parts.hpp"
#include "tortuosity/voxel_tortuosity.hpp"

namespace tort {

namespace {

// A default SlabPlace has allRows 0, which stands for the whole volume of H rows a plane.
SlabPlace PlaceIn(const SlabPlace& place, std::int64_t H) {
    return place.allRows == 0 ? SlabPlace::Whole(H) : place;
}

// Calls visit(w, d) for the voxels w of the own rows [begin, end) of a volume of H rows a
// plane (rows counted over the planes' own rows, in raster order), d the voxel's
// distance from the inlet plane in planes. Along y and z a row lies in one plane.
template <class Visit>
void EachVoxelOfRows(std::int64_t W, std::int64_t H, std::int64_t Z, Axis axis, bool inletFirst,
                     const SlabPlace& place, std::int64_t begin, std::int64_t end, Visit&& visit) {
    // The extent along y comes from allRows, not from the slab's H, so that a slab measures
    // distances in the whole volume.
    const std::int64_t last = ExtentAlong(axis, W, place.allRows, Z) - 1;
    const auto distance = [&](std::int64_t p) { return inletFirst ? p : last - p; };
    for (std::int64_t row = begin; row < end; ++row) {
        const std::int64_t own = row % place.rows, z = row / place.rows;
        const std::int64_t y = place.firstOfAll + own;
        // H is the stride of the stored planes, including rows that are not the slab's own, while
        // row counts own rows only. With W = 5, H = 6, first = 1, rows = 4 and firstOfAll = 10,
        // row 9 gives own = 1, z = 2, y = 11 and w0 = (2 * 6 + 1 + 1) * 5 = 70.
        const std::int64_t w0 = (z * H + place.first + own) * W;
        if (axis == Axis::X) {
            for (std::int64_t x = 0; x < W; ++x)
                visit(w0 + x, distance(x));
        } else {
            const std::int64_t d = distance(PlaneOf(axis, 0, y, z));
            for (std::int64_t x = 0; x < W; ++x)
                visit(w0 + x, d);
        }
    }
}

// For y and z, along which a row lies in one plane: calls row(w, d) for the first voxel w
// of each own row in [begin, end) and the row's distance d from the inlet plane.
template <class Row>
void EachRowInPlane(std::int64_t W, std::int64_t H, std::int64_t Z, Axis axis, bool inletFirst,
                    const SlabPlace& place, std::int64_t begin, std::int64_t end, Row&& row) {
    const std::int64_t last = ExtentAlong(axis, W, place.allRows, Z) - 1;
    for (std::int64_t r = begin; r < end; ++r) {
        const std::int64_t own = r % place.rows, z = r / place.rows;
        const std::int64_t p = PlaneOf(axis, 0, place.firstOfAll + own, z);
        row((z * H + place.first + own) * W, inletFirst ? p : last - p);
    }
}

// Whether any of the n <= 8 bytes from p is not 0.
bool AnyOf8(const unsigned char* p, std::int64_t n) {
    // Starting from 0 leaves the bytes past n at 0, so a short block at a row's end is judged by
    // its own voxels and nothing past them is read.
    std::uint64_t word = 0;
    std::memcpy(&word, p, static_cast<std::size_t>(n));
    return word != 0;
}

// Reached: on the inlet plane, or at a distance (the transforms leave 0 where no path
// reaches, and every step costs at least 1).
bool IsReached(double g, std::int64_t d) {
    // The seeds themselves hold 0, so at d = 0 the value cannot tell reached from unreached and
    // the plane decides.
    return g != 0.0 || d == 0;
}

// Least-squares slope of the mean distance per plane index, each reached plane weighing the same
// however many voxels it has. Unreached planes are skipped but keep their index: means 0, 1.5 and
// 4.5 at d = 0, 1 and 3 give sxy = 7 and sxx = 14/3, so 1.5.
std::optional<double> Slope(const std::vector<PlaneValues>& planes) {
    double n = 0.0, st = 0.0, sm = 0.0;
    for (std::size_t d = 0; d < planes.size(); ++d)
        if (planes[d].reached > 0) {
            n += 1.0;
            st += static_cast<double>(d);
            sm += planes[d].mean;
        }
    // Two planes have different indices, so past this check sxx is above 0 and the division is
    // defined.
    if (n < 2.0) return std::nullopt;
    const double tMean = st / n, mMean = sm / n;
    double sxy = 0.0, sxx = 0.0;
    for (std::size_t d = 0; d < planes.size(); ++d)
        if (planes[d].reached > 0) {
            const double dt = static_cast<double>(d) - tMean;
            sxy += dt * (planes[d].mean - mMean);
            sxx += dt * dt;
        }
    return sxy / sxx;
}

}  // namespace

// The extra sum at the end belongs to the outlet's ratios; the others are indexed by distance from
// the inlet, as planes is.
ProfileSums StartProfile(std::int64_t L) {
    ProfileSums p;
    p.planes.resize(static_cast<std::size_t>(L));
    p.sums.assign(static_cast<std::size_t>(L) + 1, ExactSum());
    return p;
}

// Adds the own rows of one stored plane z. Across z they all fall into one profile plane; across x
// or y they spread over several, so no profile plane is complete until every z has been added. The
// place is used as given: unlike in MarkReached, a default one has no rows and adds nothing.
void AddPlaneToProfile(ProfileSums& p, VolumeView<const double> geodesic,
                       VolumeView<const unsigned char> phase, Axis axis, bool inletFirst,
                       double planeSpacing, const SlabPlace& place, std::int64_t z,
                       bool deviations) {
    std::vector<PlaneValues>& planes = p.planes;
    std::vector<ExactSum>& sums = p.sums;
    // L is the number of planes of the whole volume, as given to StartProfile, so d stays a valid
    // index for a slab too.
    const auto L = static_cast<std::int64_t>(planes.size());
    // Cubes of 1 give (L - 1) itself: a product by 1.0 is exact.
    const double across = static_cast<double>(L - 1) * planeSpacing;
    ExactSum& outletSum = sums.back();
    // Without a branch on the phase, which is noise to a predictor: a voxel that does not
    // count adds 0 to the sums (nothing to an exact sum) and false to the counts.
    const auto visitFirst = [&](std::int64_t w, std::int64_t d) {
        PlaneValues& plane = planes[static_cast<std::size_t>(d)];
        const double g = geodesic[w];
        const bool inPhase = phase[w] != 0;
        const bool reached = inPhase && IsReached(g, d);
        plane.phase += inPhase ? 1 : 0;
        plane.reached += reached ? 1 : 0;
        sums[static_cast<std::size_t>(d)].Add(reached ? g : 0.0);
        // The ratio is summed per voxel beside the plain distance. With L = 5 and a spacing of 2,
        // across is 8, and outlet distances 8 and 10 add 1 and 1.25, for a face-to-face value of
        // 1.125.
        if (d == L - 1) outletSum.Add(reached ? g / across : 0.0);
    };
    const auto visitSecond = [&](std::int64_t w, std::int64_t d) {
        const double g = geodesic[w];
        const bool reached = phase[w] != 0 && IsReached(g, d);
        // Needs the mean from SetProfileMeans. The reached test must match the first pass, since
        // FinishProfile divides these squares by the count taken there.
        const double e = g - planes[static_cast<std::size_t>(d)].mean;
        sums[static_cast<std::size_t>(d)].Add(reached ? e * e : 0.0);
    };
    // The walkers count own rows through all planes, so plane z is the range of place.rows rows
    // starting at z * place.rows.
    const std::int64_t begin = z * place.rows, end = begin + place.rows;
    const std::int64_t W = geodesic.W;
    if (axis != Axis::X) {
        // A row's voxels add into one plane's sums; a block of 8 voxels outside the phase
        // adds nothing and is passed over.
        const auto firstPass = [&](std::int64_t w0, std::int64_t d) {
            PlaneValues& plane = planes[static_cast<std::size_t>(d)];
            ExactSum& sum = sums[static_cast<std::size_t>(d)];
            // Counted locally and added to the plane once after the row.
            std::int64_t inPhase = 0, reached = 0;
            const bool atOutlet = d == L - 1;
            for (std::int64_t x = 0; x < W; x += 8) {
                // The last block of a row may be shorter: W = 20 gives blocks of 8, 8 and 4.
                const std::int64_t n = std::min<std::int64_t>(8, W - x);
                if (!AnyOf8(phase.data + w0 + x, n)) continue;
                for (std::int64_t w = w0 + x; w < w0 + x + n; ++w) {
                    const double g = geodesic[w];
                    const bool in = phase[w] != 0;
                    const bool r = in && IsReached(g, d);
                    inPhase += in ? 1 : 0;
                    reached += r ? 1 : 0;
                    sum.Add(r ? g : 0.0);
                    if (atOutlet) outletSum.Add(r ? g / across : 0.0);
                }
            }
            plane.phase += inPhase;
            plane.reached += reached;
        };
        const auto secondPass = [&](std::int64_t w0, std::int64_t d) {
            ExactSum& sum = sums[static_cast<std::size_t>(d)];
            const double mean = planes[static_cast<std::size_t>(d)].mean;
            for (std::int64_t x = 0; x < W; x += 8) {
                const std::int64_t n = std::min<std::int64_t>(8, W - x);
                if (!AnyOf8(phase.data + w0 + x, n)) continue;
                for (std::int64_t w = w0 + x; w < w0 + x + n; ++w) {
                    const double g = geodesic[w];
                    const bool r = phase[w] != 0 && IsReached(g, d);
                    const double e = g - mean;
                    sum.Add(r ? e * e : 0.0);
                }
            }
        };
        if (deviations)
            EachRowInPlane(W, geodesic.H, geodesic.Z, axis, inletFirst, place, begin, end,
                           secondPass);
        else
            EachRowInPlane(W, geodesic.H, geodesic.Z, axis, inletFirst, place, begin, end,
                           firstPass);
        return;
    }
    if (deviations)
        EachVoxelOfRows(W, geodesic.H, geodesic.Z, axis, inletFirst, place, begin, end,
                        visitSecond);
    else
        EachVoxelOfRows(W, geodesic.H, geodesic.Z, axis, inletFirst, place, begin, end, visitFirst);
}

// Closes the first pass. A plane without reached voxels keeps mean 0, which does no harm as it
// adds no deviations and Slope skips it. The plane sums must be emptied here, or the squares would
// be added on top of the distances.
void SetProfileMeans(ProfileSums& p) {
    for (std::size_t d = 0; d < p.planes.size(); ++d)
        if (p.planes[d].reached > 0)
            p.planes[d].mean = p.sums[d].Rounded() / static_cast<double>(p.planes[d].reached);
    // The outlet's sum stays: it is a first-pass figure.
    std::fill(p.sums.begin(), p.sums.end() - 1, ExactSum());
}

// Expects sums that hold squared deviations, so it must follow the second pass. It works on a copy
// of the planes and leaves p unchanged.
AxisProfile FinishProfile(const ProfileSums& p, double planeSpacing) {
    AxisProfile profile;
    profile.planes = p.planes;
    std::vector<PlaneValues>& planes = profile.planes;
    for (std::size_t d = 0; d < planes.size(); ++d)
        if (planes[d].reached > 0)
            planes[d].sd = std::sqrt(p.sums[d].Rounded() / static_cast<double>(planes[d].reached));
    const std::int64_t outlet = planes.back().reached;
    if (outlet > 0) profile.faceToFace = p.sums.back().Rounded() / static_cast<double>(outlet);
    profile.slope = Slope(planes);
    // Slope worked per plane index; dividing by the spacing makes it per unit of length.
    if (profile.slope) *profile.slope /= planeSpacing;
    return profile;
}

// The whole volume is treated as a single slab, and the full first pass ends before the means are
// set.
AxisProfile ProfileAlong(VolumeView<const double> geodesic, VolumeView<const unsigned char> phase,
                         Axis axis, bool inletFirst, double planeSpacing) {
    const std::int64_t L = ExtentAlong(axis, geodesic.W, geodesic.H, geodesic.Z);
    const SlabPlace whole = SlabPlace::Whole(geodesic.H);
    ProfileSums p = StartProfile(L);
    for (std::int64_t z = 0; z < geodesic.Z; ++z)
        AddPlaneToProfile(p, geodesic, phase, axis, inletFirst, planeSpacing, whole, z, false);
    SetProfileMeans(p);
    for (std::int64_t z = 0; z < geodesic.Z; ++z)
        AddPlaneToProfile(p, geodesic, phase, axis, inletFirst, planeSpacing, whole, z, true);
    return FinishProfile(p, planeSpacing);
}

// Parts are ranges of own rows, so no two threads write the same voxel, and rows outside the
// slab's own keep their marks. The last argument of ForParts is in rows, hence the division by W,
// and is kept at 1 or more.
void MarkReached(VolumeView<const double> geodesic, VolumeView<const unsigned char> phase,
                 Axis axis, bool inletFirst, std::uint8_t bit, VolumeView<std::uint8_t> marks,
                 Executor& executor, const SlabPlace& slab) {
    const std::int64_t W = geodesic.W, H = geodesic.H, Z = geodesic.Z;
    const SlabPlace place = PlaceIn(slab, H);
    ForParts(
        executor, place.rows * Z,
        [&](std::int64_t begin, std::int64_t end, int) {
            const auto mark = [&](std::int64_t w, std::int64_t d) {
                const bool reached = phase[w] != 0 && IsReached(geodesic[w], d);
                marks[w] = static_cast<std::uint8_t>(marks[w] | (reached ? bit : 0));
            };
            if (axis == Axis::X) {
                EachVoxelOfRows(W, H, Z, axis, inletFirst, place, begin, end, mark);
                return;
            }
            EachRowInPlane(
                W, H, Z, axis, inletFirst, place, begin, end, [&](std::int64_t w0, std::int64_t d) {
                    // The restrict qualifiers promise the compiler that marks overlaps neither the
                    // map nor the phase, so marks must have storage of its own.
                    const double* __restrict g = geodesic.data + w0;
                    const unsigned char* __restrict ph = phase.data + w0;
                    std::uint8_t* __restrict m = marks.data + w0;
                    const bool inlet = d == 0;
                    // Without branches, so that the loop is one of vectors.
                    for (std::int64_t x = 0; x < W; ++x) {
                        const unsigned reached =
                            static_cast<unsigned>(ph[x] != 0) &
                            (static_cast<unsigned>(g[x] != 0.0) | static_cast<unsigned>(inlet));
                        // reached is 0 or 1, so the product is either bit or 0 and the other bits
                        // survive the or.
                        m[x] = static_cast<std::uint8_t>(m[x] | (bit * reached));
                    }
                });
        },
        std::max<std::int64_t>(kWorthAThread / std::max<std::int64_t>(W, 1), 1));
}

// Each voxel's inputs are read before its output is written, and no other voxel is looked at,
// which is what lets out be the geodesic map itself.
void LocalTortuosity(VolumeView<const double> geodesic, VolumeView<const unsigned char> phase,
                     VolumeView<const double> reference, Axis axis, bool inletFirst,
                     VolumeView<double> out, Executor& executor, double planeSpacing,
                     const SlabPlace& slab) {
    const std::int64_t W = geodesic.W, H = geodesic.H, Z = geodesic.Z;
    const SlabPlace place = PlaceIn(slab, H);
    ForParts(
        executor, place.rows * Z,
        [&](std::int64_t begin, std::int64_t end, int) {
            EachVoxelOfRows(
                W, H, Z, axis, inletFirst, place, begin, end, [&](std::int64_t w, std::int64_t d) {
                    const double g = geodesic[w];
                    double t = 0.0;
                    // The inlet is settled first because its distance and its plane-based
                    // reference are both 0 and give no ratio.
                    if (phase[w] != 0 && d == 0)
                        t = 1.0;
                    else if (phase[w] != 0)
                        t = VoxelTortuosity(g, reference.empty()
                                                   ? static_cast<double>(d) * planeSpacing
                                                   : reference[w]);
                    out[w] = t;
                });
        },
        std::max<std::int64_t>(kWorthAThread / std::max<std::int64_t>(W, 1), 1));
}

}  // namespace tort
