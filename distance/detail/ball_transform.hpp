// The maps of a ball of steps (steps.hpp): too many steps (1752 for a radius of 8) for
// the sweeps, whose every pass takes each step at every voxel, so a label-setting search
// instead (Dijkstra's), which takes each voxel of the domain once, from the nearest, and
// tries a step from it only towards a domain voxel not yet settled that it would bring
// closer, looking at the voxels the step crosses last (nearest first).
//
// Exactness: the map is the fixed point of d(p) = min(d(p), d(q) + length(q -> p)) over
// the steps allowed, from 0 at the seeds and infinity elsewhere. That fixed point is one
// map only: it is, at every voxel, the least over the paths of steps from a seed of the
// path's lengths added in its order (rounded additions of numbers >= 0 are monotone, so
// a relaxation never goes below the least such sum, and the least path's voxels reach
// their sums in turn). Any method that relaxes until nothing changes, these searches or
// sweeps, in any order, over any split of the volume, gives the same bits; the tests
// check the maps against an independent search over the same steps, to the bit.
// The search (ball_search.hpp) runs on the threads it is lent.
//
// Without a domain the map is the straight line itself, the limit of every ball in open
// space: the distance in the voxel size's units to the nearest seed, sqrt of
// ((sx dx)^2 + (sy dy)^2) + (sz dz)^2, as the separable transform of the squared
// distances sums them, axis after axis.
#pragma once

#include "common/executor.hpp"
#include "common/stop_flag.hpp"
#include "distance/seeds.hpp"
#include "distance/slab_transform.hpp"
#include "distance/steps.hpp"
#include "distance/sweep_outcome.hpp"
#include "image/volume_view.hpp"

namespace tort {

// The map of valid ball steps from the seeds (of the map's size): 0 at the seeds,
// outside the domain and where no path reaches. domain: nullptr for the whole volume.
// The outcome is one pass, settled; or stopped, when stop was set (map is then no map).
// executor (optional, not inside a team of its own): its threads search bands of rows
// side by side, in rounds, each band taking the values the bands next to it lowered in
// the last round, until no band lowers a value another reads: the same fixed point.
SweepOutcome BallTransform(const Seeds& seeds, const unsigned char* domain, VolumeView<double> map,
                           const Steps& steps, const StopFlag* stop, Executor* executor = nullptr);

// The same over one slab of a map split among workers (slab_transform.hpp): map, domain
// and seeds are the slab's, halo rows included; its own rows are [haloBefore, H -
// haloAfter). Its rows are searched in rounds as a band is, the slabs handing each other
// their `rows` rows next to the seams before each round and agreeing after it, by
// AnyOf, whether any lowered a value another reads; a last hand-over leaves the halo rows
// with their owners' values. Without a domain (a single seed, seeds.voxel -1 when it is
// another slab's) the slabs first tell each other where the seed is, along the chain.
SweepOutcome SlabBallTransform(const Seeds& seeds, const unsigned char* domain,
                               VolumeView<double> map, const Steps& steps, const StopFlag* stop,
                               std::int64_t haloBefore, std::int64_t haloAfter, std::int64_t rows,
                               SeamLink& link);

}  // namespace tort
