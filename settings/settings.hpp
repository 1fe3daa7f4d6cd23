// Every setting of a measurement as plain values: filled by the parameter-file reader,
// the command line, the Python package or the MPI exchange, all through the one table
// of settings_table.hpp, which also names each one's parameter-file key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tort {

// The sweep pairs a transform may take when it is to run until no distance changes; one
// that still changes then is reported as not converged.
inline constexpr std::int32_t kMostSweepPairs = 1000;

struct RunSettings {
    std::string input;   // input image
    std::string name;    // name of the data set (report, per-point file names)
    std::string points;  // starting points: text file, or particle image
    std::int32_t previewPlane = 0;
    std::int32_t previewAxis = 0;  // 0 constant z, 1 constant y, 2 constant x
    bool fromParticles = false;    // points from the particles of the points image
    bool centres = false;          // each particle reduced to its centre of mass
    bool project = false;          // points outside the phase moved onto it
    bool pairLines = false;        // one report line per pair of points
    bool pointFiles = false;       // per-point files
    bool pointMaps = false;        // per-point tortuosity maps
    std::string pointFolder;       // prefix (folder) of the per-point files
    bool pointPaths = false;       // per-point path maps
    std::string preview;           // preview slice
    std::string report;            // report
    std::string meanMap;           // mean tortuosity map
    bool procExecute = false;      // read and kept; nothing depends on it

    // Settings of later versions; absent, the run is as before.
    std::string results;                  // folder of results.json, points.csv, pairs.csv
    std::optional<std::int32_t> phase;    // the level that is the phase (0..255)
    std::optional<std::int32_t> outside;  // the level outside the sample (0..255)
    std::string phaseRange;               // "LO..HI": the levels LO to HI are the phase
    std::optional<std::int32_t> threads;  // threads of the run; absent: every core

    // Points chosen for the user in the phase, when no points are given.
    std::optional<std::int32_t> randomPoints;  // that many, drawn uniformly
    std::optional<std::int32_t> seed;          // of the draw; absent: 0
    std::optional<std::int32_t> gridPoints;    // about that many, on a regular grid
    // Chosen points anywhere in the phase, enclosed pores included; otherwise only in the
    // parts of the phase that touch a face of the volume.
    bool pointsAnywhere = false;
    // Random points in rounds until the resampled interval of the M-scalar is narrower
    // than this, or maxPoints are measured.
    std::optional<double> targetWidth;
    std::optional<std::int32_t> maxPoints;

    // Settings of the command line and the Python package alone (no parameter-file key:
    // the host's run stays as it is).
    std::optional<std::int32_t> sweepPairs;  // sweep pairs per map of a point; absent: 10
    bool converge = false;         // each point's maps swept until no distance changes (capped)
    std::string directional;       // axes of the tortuosity along the axes, or "all"; empty: none
    bool directionalMaps = false;  // with directional: each axis's maps as files
    bool slabs = false;            // the volume split over the processes of an MPI run
    // With slabs: groups of processes, each holding the whole volume in slabs and measuring
    // every N-th point; absent: one group.
    std::optional<std::int32_t> slabGroups;

    // How lengths are measured: the steps of a 3x3x3, 5x5x5 or 7x7x7 neighbourhood
    // (absent: 3, the host's), and the size of a voxel along x, y and z ("SX,SY,SZ", or one
    // size for all three, optionally followed by its unit; empty: cubes of 1).
    std::optional<std::int32_t> neighbourhood;
    std::string voxelSize;
    // The unit of the voxel size ("um"), or written after it ("1.3um"); empty: none said.
    std::string unit;
    // The maps also as TIFF files with the voxel size and unit, beside the .fda files (the
    // command line's default; the host's runs as before without the key).
    bool tiffMaps = false;
    // Every step within a ball of this radius (2 to 16 voxel sizes, see steps.hpp) in place
    // of the neighbourhood's cube; absent: the cube.
    std::optional<std::int32_t> ballRadius;

    // The memory the run may take ("24G"); empty: what the machine has available. A run
    // that would need more is refused before anything is loaded (the host's keeps its
    // bound on the voxels instead).
    std::string maxMemory;
    // Neighbours that connect the phase's parts along an axis: 6, 18 or 26; absent: 26.
    std::optional<std::int32_t> connectivity;
    // Percentile of the mean map above which its voxels form the regions' clusters.
    std::optional<std::int32_t> regionsPercentile;
    // Size analysis: sub-volumes of growing size ("grid", "random" or "slabs"), each
    // measured as the whole volume is; empty: none. At most subvolumeCount of each size.
    std::string subvolumes;
    std::optional<std::int32_t> subvolumeCount;
    // Under MPI: seconds a process may hear nothing from a neighbouring process or from
    // rank 0 before it takes that process's node for lost and stops the job; 0: never.
    // Absent: kDefaultLostAfterSeconds.
    std::optional<std::int32_t> lostAfter;
};

// Well above the longest silence of a healthy run: the processes beat several times
// within it whatever they compute.
inline constexpr std::int32_t kDefaultLostAfterSeconds = 300;

}  // namespace tort
