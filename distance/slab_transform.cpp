// The entry of a slab's transform: the checks of DistanceTransform and of the slab, then
// its sweeps.
#include "distance/slab_transform.hpp"

#include "distance/detail/ball_transform.hpp"
#include "distance/detail/chamfer_sweeps.hpp"
#include "distance/detail/step_weights.hpp"

namespace tort {

// Reach takes the largest of the three axes, not the row axis alone, so a halo can be thicker than
// the rows a step touches: a ball of 8 in voxels of 1 x 3 x 1 reaches 3 rows along y, yet asks for
// 11.
std::int64_t HaloRows(const Steps& steps) {
    return steps.Reach();
}

Checked<SweepOutcome> SlabDistanceTransform(const Seeds& seeds,
                                            VolumeView<const unsigned char> domain,
                                            VolumeView<double> map,
                                            const TransformOptions<double>& o, const SlabRows& rows,
                                            SeamLink& link) {
    // A slab's steps are the Euclidean lengths alone.
    if (o.weights != RealWeights::Euclidean)
        return Refusal{Refusal::Kind::StepsNeedEuclidean, std::string(NameOf(o.weights))};
    // Comes before HaloRows because a ball's reach divides by the smallest voxel size, which must
    // be finite and above 0.
    if (MaybeRefusal refused = StepsRefused(o.steps)) return *refused;
    const std::int64_t reach = HaloRows(o.steps);
    const std::int64_t own = map.H - rows.haloBefore - rows.haloAfter;
    const bool neighbours = rows.haloBefore > 0 || rows.haloAfter > 0;
    // Voxels count x fastest, so voxel / W numbers rows through all planes and % H gives the row
    // within its plane: with W 10 and H 6, voxel 137 is row 13 overall, row 1 of plane 2. An empty
    // map skips the divisions.
    const std::int64_t seedRow = map.W > 0 && map.H > 0 ? seeds.voxel / map.W % map.H : -1;
    // A seed in a halo row is refused, since that row belongs to the neighbour. A seed of -1
    // passes here.
    const bool seedFits = seeds.volume != nullptr || seeds.voxel == -1 ||
                          (seeds.voxel >= 0 && seeds.voxel < map.W * map.H * map.Z &&
                           seedRow >= rows.haloBefore && seedRow < map.H - rows.haloAfter);
    // A halo of 0 marks an end of the map and escapes the thickness test. Own rows must cover the
    // reach too, as a neighbour's halo is filled from this slab alone.
    if (seeds.W != map.W || seeds.H != map.H || seeds.Z != map.Z || !seedFits ||
        (!domain.empty() && !seeds.Fit(domain)) || rows.haloBefore < 0 || rows.haloAfter < 0 ||
        own < 1 || (rows.haloBefore > 0 && rows.haloBefore < reach) ||
        (rows.haloAfter > 0 && rows.haloAfter < reach) || (neighbours && own < reach))
        return Refusal{Refusal::Kind::SizeMismatch, {}};
    // Without neighbours the slab is the whole map.
    if (!neighbours) return DistanceTransform<double>(seeds, domain, map, o);
    if (o.steps.IsBall()) {
        // Straight lines from a seed volume would need every slab's seeds.
        if (domain.empty() && seeds.volume != nullptr)
            return Refusal{Refusal::Kind::SizeMismatch,
                           "a ball's unobstructed map over slabs takes a single seed"};
        const SweepOutcome outcome = SlabBallTransform(
            seeds, domain.data, map, o.steps, o.stop, rows.haloBefore, rows.haloAfter, reach, link);
        // A stopped map is not valid, so it leaves as a refusal and never as an outcome.
        if (outcome.stopped) return Refusal{Refusal::Kind::Stopped, {}};
        return outcome;
    }
    // Own rows as a half-open range in the slab's row numbers: 20 rows with halos of 3 and 3 give
    // [3, 17).
    const SlabCut cut{rows.haloBefore, map.H - rows.haloAfter, &link};
    const SweepOutcome outcome =
        SlabSweepTransform(seeds, domain.data, map, sweeps::WeightsOf(o.steps), o.maxPairs, o.code,
                           o.executor, o.stop, cut);
    if (outcome.stopped) return Refusal{Refusal::Kind::Stopped, {}};
    return outcome;
}

}  // namespace tort
