#include "tortuosity/axis_profile.hpp"

#include <algorithm>
#include <cmath>

#include "common/parts.hpp"
#include "tortuosity/voxel_tortuosity.hpp"

namespace tort {

namespace {

// Calls visit(w, d) for the voxels w of the rows [begin, end) of the volume (rows along
// x, in raster order), d the voxel's distance from the inlet plane in planes.
template <class Visit>
void EachVoxelOfRows(std::int64_t W, std::int64_t H, std::int64_t Z, Axis axis, bool inletFirst,
                     std::int64_t begin, std::int64_t end, Visit&& visit) {
    const std::int64_t last = ExtentAlong(axis, W, H, Z) - 1;
    for (std::int64_t row = begin; row < end; ++row) {
        const std::int64_t y = row % H, z = row / H;
        for (std::int64_t x = 0, w = row * W; x < W; ++x, ++w) {
            const std::int64_t p = PlaneOf(axis, x, y, z);
            visit(w, inletFirst ? p : last - p);
        }
    }
}

// Every voxel, in raster order.
template <class Visit>
void EachVoxel(std::int64_t W, std::int64_t H, std::int64_t Z, Axis axis, bool inletFirst,
               Visit&& visit) {
    EachVoxelOfRows(W, H, Z, axis, inletFirst, 0, H * Z, visit);
}

// Reached: on the inlet plane, or at a distance (the transforms leave 0 where no path
// reaches, and every step costs at least 1).
bool IsReached(double g, std::int64_t d) {
    return g != 0.0 || d == 0;
}

std::optional<double> Slope(const std::vector<PlaneValues>& planes) {
    double n = 0.0, st = 0.0, sm = 0.0;
    for (std::size_t d = 0; d < planes.size(); ++d)
        if (planes[d].reached > 0) {
            n += 1.0;
            st += static_cast<double>(d);
            sm += planes[d].mean;
        }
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

AxisProfile ProfileAlong(VolumeView<const double> geodesic, VolumeView<const unsigned char> phase,
                         Axis axis, bool inletFirst, double planeSpacing) {
    const std::int64_t L = ExtentAlong(axis, geodesic.W, geodesic.H, geodesic.Z);
    AxisProfile profile;
    std::vector<PlaneValues>& planes = profile.planes;
    planes.resize(static_cast<std::size_t>(L));
    std::vector<double> sums(static_cast<std::size_t>(L), 0.0);
    // Cubes of 1 give (L - 1) itself: a product by 1.0 is exact.
    const double across = static_cast<double>(L - 1) * planeSpacing;
    double outletSum = 0.0;
    EachVoxel(geodesic.W, geodesic.H, geodesic.Z, axis, inletFirst,
              [&](std::int64_t w, std::int64_t d) {
                  if (phase[w] == 0) return;
                  PlaneValues& plane = planes[static_cast<std::size_t>(d)];
                  ++plane.phase;
                  const double g = geodesic[w];
                  if (g == 0.0 && d != 0) return;
                  ++plane.reached;
                  sums[static_cast<std::size_t>(d)] += g;
                  if (d == L - 1) outletSum += g / across;
              });
    for (std::size_t d = 0; d < planes.size(); ++d)
        if (planes[d].reached > 0)
            planes[d].mean = sums[d] / static_cast<double>(planes[d].reached);
    std::fill(sums.begin(), sums.end(), 0.0);
    EachVoxel(geodesic.W, geodesic.H, geodesic.Z, axis, inletFirst,
              [&](std::int64_t w, std::int64_t d) {
                  const double g = geodesic[w];
                  if (phase[w] == 0 || (g == 0.0 && d != 0)) return;
                  const double e = g - planes[static_cast<std::size_t>(d)].mean;
                  sums[static_cast<std::size_t>(d)] += e * e;
              });
    for (std::size_t d = 0; d < planes.size(); ++d)
        if (planes[d].reached > 0)
            planes[d].sd = std::sqrt(sums[d] / static_cast<double>(planes[d].reached));
    const std::int64_t outlet = planes.back().reached;
    if (outlet > 0) profile.faceToFace = outletSum / static_cast<double>(outlet);
    profile.slope = Slope(planes);
    if (profile.slope) *profile.slope /= planeSpacing;
    return profile;
}

void MarkReached(VolumeView<const double> geodesic, VolumeView<const unsigned char> phase,
                 Axis axis, bool inletFirst, std::uint8_t bit, VolumeView<std::uint8_t> marks,
                 Executor& executor) {
    const std::int64_t W = geodesic.W, H = geodesic.H, Z = geodesic.Z;
    ForParts(
        executor, H * Z,
        [&](std::int64_t begin, std::int64_t end, int) {
            EachVoxelOfRows(W, H, Z, axis, inletFirst, begin, end,
                            [&](std::int64_t w, std::int64_t d) {
                                if (phase[w] != 0 && IsReached(geodesic[w], d))
                                    marks[w] = static_cast<std::uint8_t>(marks[w] | bit);
                            });
        },
        std::max<std::int64_t>(kWorthAThread / std::max<std::int64_t>(W, 1), 1));
}

void LocalTortuosity(VolumeView<const double> geodesic, VolumeView<const unsigned char> phase,
                     VolumeView<const double> reference, Axis axis, bool inletFirst,
                     VolumeView<double> out, Executor& executor, double planeSpacing) {
    const std::int64_t W = geodesic.W, H = geodesic.H, Z = geodesic.Z;
    ForParts(
        executor, H * Z,
        [&](std::int64_t begin, std::int64_t end, int) {
            EachVoxelOfRows(
                W, H, Z, axis, inletFirst, begin, end, [&](std::int64_t w, std::int64_t d) {
                    const double g = geodesic[w];
                    double t = 0.0;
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
