// The search behind the maps of a ball of steps (ball_transform.hpp), over one band of
// rows of every plane: the rows it owns and updates, read with the rows around them that
// its steps reach (another band's, or none at the ends of the volume).
//
// One round of a band takes its sources (voxels with a value, its own or around it) and
// settles its voxels from the nearest on, in buckets of half the shortest step: a voxel
// settled in a bucket is final for the round, since a step from a voxel of the same
// bucket or of a later one is longer than the bucket is wide (the bucket of a value is
// floor(value / width), off by one at most where the division rounds, which still leaves
// a step longer than two buckets). A step is taken from the voxel settled towards a voxel
// of the band's own rows that is in the domain, not settled and brought closer, once the
// voxels it crosses are found in the domain (nearest first).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/stop_flag.hpp"
#include "distance/steps.hpp"

namespace tort::sweeps {

// The steps of a ball as the search takes them in a volume of W x H x Z voxels (the steps
// that leave a single plane or row left out): each with the voxels it crosses as offsets
// in memory, in one array for all.
struct BallGeometry {
    struct FlatStep {
        VoxelOffset offset;
        std::int64_t linear;
        double length;
        std::int32_t crossedFrom, crossedTo;
    };
    std::int64_t W, H, Z;
    std::vector<FlatStep> steps;
    std::vector<std::int64_t> crossed;
    std::int32_t reachX, reachY, reachZ;
    double bucketWidth;       // half the shortest step
    std::int64_t bucketSpan;  // buckets a step spans at most, and two more

    BallGeometry(const Steps& ballSteps, std::int64_t W, std::int64_t H, std::int64_t Z);
};

class BandSearch {
  public:
    // map and open are the volume's, open 1 on the domain and 0 elsewhere between rounds
    // (a round clears it where it settles a voxel, and sets it back at its end); the band
    // owns rows [rowBegin, rowEnd) of every plane and writes nothing else.
    BandSearch(const BallGeometry& geometry, const unsigned char* domain, double* map,
               unsigned char* open, std::int64_t rowBegin, std::int64_t rowEnd);

    // A voxel the next round starts from, with its value: one of the band's own whose
    // value is the map's, or one of the rows around them (its value final for the round).
    void Source(std::int64_t voxel, double value);
    // Settles the band from the sources, which it then forgets. Returns whether a voxel of
    // the rows the bands next to it read (within the steps' reach of its ends) was lowered;
    // nothing when stop was set (the band is then left part way).
    std::optional<bool> Round(const StopFlag* stop);

  private:
    struct Entry {
        std::int64_t voxel;
        double value;
    };
    std::int64_t BucketOf(double value) const;
    void Take(std::int64_t u, double du, std::int64_t x, std::int64_t y, std::int64_t z);

    const BallGeometry& g_;
    const unsigned char* domain_;
    double* map_;
    unsigned char* open_;
    std::int64_t rowBegin_, rowEnd_;
    std::vector<Entry> sources_;
    std::vector<std::vector<Entry>> buckets_;  // a ring of bucketSpan
    std::vector<std::int64_t> settledNow_;     // this round's, to clear at its end
    std::int64_t queued_ = 0;                  // entries in the buckets
    bool loweredEdge_ = false;
};

}  // namespace tort::sweeps
