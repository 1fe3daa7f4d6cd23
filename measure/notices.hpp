// What a measurement finds worth a word to the user, as values: the engine judges, each
// door words them (the console's lines, Python's warnings), so that every door says the
// same things of the same image.
#pragma once

#include <cstdint>
#include <vector>

#include "measure/levels.hpp"
#include "measure/point_result.hpp"
#include "measure/starting_points.hpp"

namespace tort {

struct Notice {
    enum class Kind {
        // The phase holds under kSmallPhase of the voxels (fraction).
        SmallPhase,
        // One level of an image of more than four was chosen as the phase: a few voxels of
        // one grey, not a phase (levels: the image's, moreLevels: at least; fraction).
        UnsegmentedPhase,
        // The phase taken by default holds most of the voxels: the grains, maybe, not the
        // pores (level: the other level; fraction).
        MostlyPhase,
        // Given points outside the phase (count of of), and whether they look written the
        // other way round.
        PointsOutside,
        // Points inside the phase whose part touches no face of the volume (points).
        PointsInIsolatedParts,
        // Maps still changing in their last sweep pair (count of of the maps of the points
        // inside): a pair's two geodesic distances, one from each point's map, then differ
        // by up to largest (a fraction), and oneSided pairs are joined in one map only.
        MapsStillChanging,
    };
    Kind kind = Kind::SmallPhase;
    std::int64_t count = 0, of = 0;
    double fraction = 0.0;
    std::int64_t level = 0;
    std::int64_t levels = 0;
    bool moreLevels = false;
    bool turnedRound = false;
    double largest = 0.0;
    std::int64_t oneSided = 0;
    std::vector<std::int32_t> points;

    bool operator==(const Notice&) const = default;
};

// The share of the voxels below which a phase is small.
inline constexpr double kSmallPhase = 0.05;

// What the levels' reading is worth a word for, in the order a door says it.
std::vector<Notice> LevelNotices(const LevelInterpretation& levels);

// The given points outside the phase, once the points are known (none for chosen points,
// which all lie in it).
std::vector<Notice> PointNotices(const StartingPoints& points);

// The maps that still changed when their sweeps stopped, and how the pairs they join then
// disagree (from the tables and the points' results of the measurement).
std::vector<Notice> SweepNotices(const std::vector<PointResult>& points, const PairTables& tables);

}  // namespace tort
