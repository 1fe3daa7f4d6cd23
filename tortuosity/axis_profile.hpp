// Tortuosity along an axis from a geodesic map whose seeds are the phase voxels of one
// face (the inlet plane): the face-to-face tortuosity, the profile of the geodesic
// distance plane by plane with the slope of its straight line, and the local tortuosity.
//
// A phase voxel is reached when it lies on the inlet plane or the map holds a distance
// there (the transforms leave 0 where no path reaches). Sums are formed exactly and
// rounded once (ExactSum), so every number is the same bits on every machine and for any
// split of the volume.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/exact_sum.hpp"
#include "common/executor.hpp"
#include "image/axis.hpp"
#include "image/volume_view.hpp"

namespace tort {

// One plane across the axis: its phase voxels, those reached, and the mean and
// population standard deviation of the distance over the reached ones (0 when none is).
struct PlaneValues {
    std::int64_t phase = 0;
    std::int64_t reached = 0;
    double mean = 0.0;
    double sd = 0.0;
};

struct AxisProfile {
    // By distance from the inlet plane: planes[0] is the inlet, planes[L - 1] the outlet.
    std::vector<PlaneValues> planes;
    // Mean over the reached outlet voxels of distance / (L - 1); none when no path
    // crosses from the inlet to the outlet.
    std::optional<double> faceToFace;
    // Of the least-squares line of the planes' mean distance against their distance from
    // the inlet, over the planes reached; none with fewer than two such planes.
    std::optional<double> slope;
};

// Where a volume's rows lie in the whole volume: a slab of a volume split by rows holds
// rows of every plane, of which `rows` from `first` on are its own, the row `firstOfAll`
// of a volume of `allRows` rows a plane. The whole volume is its own slab.
struct SlabPlace {
    std::int64_t first = 0;
    std::int64_t rows = 0;
    std::int64_t firstOfAll = 0;
    std::int64_t allRows = 0;

    static SlabPlace Whole(std::int64_t H) { return {0, H, 0, H}; }
};

// The sums of a profile in the making (ProfileAlong in steps, for volumes split among
// processes, each adding its own rows and the sums then added over them): each plane's
// voxels, the exact sums of its reached distances, then of their squared deviations from
// the mean.
struct ProfileSums {
    std::vector<PlaneValues> planes;
    std::vector<ExactSum> sums;  // one per plane, then the outlet's sum of distance / (L - 1)
};

// A profile's sums, empty, for L planes.
ProfileSums StartProfile(std::int64_t L);
// The voxels of plane z of a slab (its own rows) added to the sums: the first pass
// (counts and distances) or, once the means are set (over every slab), the second
// (deviations).
void AddPlaneToProfile(ProfileSums& p, VolumeView<const double> geodesic,
                       VolumeView<const unsigned char> phase, Axis axis, bool inletFirst,
                       double planeSpacing, const SlabPlace& place, std::int64_t z,
                       bool deviations);
// After the first pass: the means, and the sums cleared for the second.
void SetProfileMeans(ProfileSums& p);
// After the second: the profile, as ProfileAlong gives it.
AxisProfile FinishProfile(const ProfileSums& p, double planeSpacing);

// geodesic and phase of one size with L >= 2 planes along axis; inletFirst: the inlet
// is plane 0 of the axis, otherwise its last plane. planeSpacing: the length between two
// planes, the voxel size along the axis, in the map's units: the face-to-face distance is
// (L - 1) planeSpacing and the slope is taken against the distance from the inlet.
// Cost: two passes over the map and the phase.
AxisProfile ProfileAlong(VolumeView<const double> geodesic, VolumeView<const unsigned char> phase,
                         Axis axis, bool inletFirst, double planeSpacing = 1.0);

// Sets bit in marks (of the map's size) at every phase voxel the map reaches, leaving
// the other bits as they are (of a slab's own rows, when place is given). Voxels are independent:
// the executor's threads share them.
void MarkReached(VolumeView<const double> geodesic, VolumeView<const unsigned char> phase,
                 Axis axis, bool inletFirst, std::uint8_t bit, VolumeView<std::uint8_t> marks,
                 Executor& executor, const SlabPlace& place = {});

// The local tortuosity into out: at each reached phase voxel its distance over its
// reference, which is its distance from the inlet plane (planes times planeSpacing), or the value
// of reference when one is given (a geodesic map inside a sample mask from the mask's inlet
// voxels); 1 on the inlet plane; 0 elsewhere and where the reference is 0. out may be geodesic
// itself. Voxels are independent: the executor's threads share them.
void LocalTortuosity(VolumeView<const double> geodesic, VolumeView<const unsigned char> phase,
                     VolumeView<const double> reference, Axis axis, bool inletFirst,
                     VolumeView<double> out, Executor& executor, double planeSpacing = 1.0,
                     const SlabPlace& place = {});

}  // namespace tort
