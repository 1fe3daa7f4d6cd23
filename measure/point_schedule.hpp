// How the points of a run are shared out. In one process, all in order. Over P
// processes, in rounds of P points: point k is measured by process (k - 1) mod P, each
// process owns a slab of rows of the sum and count maps, and after each round the
// processes trade the slabs of their points' tortuosity (the phase voxels only) so that
// each owner adds the round's points in point order: every voxel gets the same IEEE
// additions in the same order as in one process. Process 0 reports the points in order.
// The loop does the arithmetic; a schedule only moves data between processes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "measure/accumulator.hpp"
#include "measure/point_result.hpp"

namespace tort {

struct MeasureInput;
struct StartingPoints;

// Rows of the cropped volume owned by each process: contiguous slabs, so that a plane is
// split only when there are more processes than planes, and how many phase voxels each
// holds (only those travel).
struct Slabs {
    std::int64_t W = 1;
    std::vector<std::int64_t> first;        // first row of process r's slab; first[P] = all
    std::vector<std::int64_t> phase;        // phase voxels in process r's slab
    std::vector<std::int64_t> phaseBefore;  // phase voxels in the slabs before r's

    Slabs(const MeasureInput& input, int processes);
    std::int64_t Rows(int r) const { return first[r + 1] - first[r]; }
    std::int64_t Begin(int r) const { return first[r] * W; }
};

// What the reporting process needs of a point measured elsewhere, sent as bytes (the
// processes are one program on one kind of machine).
struct PointRecord {
    std::int32_t number = 0;  // 0: no point this round
    std::int32_t geoPairs = 0, refPairs = 0;
    std::int32_t geoChanging = 0, refChanging = 0;
    std::int32_t filesFailed = 0, previewFailed = 0;
    std::int32_t previewW = 0, previewH = 0;
    double geoSeconds = 0.0, refSeconds = 0.0;
};

// One process's part of a round, and what it gets back.
struct RoundPart {
    PointRecord record;
    std::vector<double> pairRow;     // 2 N: the geodesic row, then the reference row
    Image<double> preview;           // previewW x previewH when made
    const double* packed = nullptr;  // its point's tortuosity at every phase voxel, or null
};

struct RoundGathered {  // at the reporting process, in process order (the points' order)
    std::vector<PointRecord> records;
    std::vector<double> pairRows, previews;
    std::vector<int> pairRowAt, previewAt;
};

class PointSchedule {
  public:
    virtual ~PointSchedule() = default;
    virtual int Processes() const = 0;
    virtual int Process() const = 0;  // 0 reports

    // Before the first round, on every process: the reporting process sends the run to the
    // others, if they need it.
    virtual void Begin(const MeasureInput& /*input*/, const StartingPoints& /*points*/) {}
    // The preview plane the reporting process asks for, on every process.
    virtual std::optional<PreviewPlane> SharePreview(std::optional<PreviewPlane> plane) = 0;
    // Gathers the parts of the round at the reporting process, and brings each process
    // the round's points' slabs of its own slab into received (one run of its phase
    // voxels per process, zero-length for a process without a point inside the phase).
    virtual RoundGathered Exchange(const RoundPart& mine, const Slabs& slabs,
                                   const std::vector<bool>& inside, double* received) = 0;
    // After the last round: every slab into the reporting process's whole maps (null
    // elsewhere).
    virtual void Collect(const MapAccumulator& slab, const Slabs& slabs, Volume<double>* sum,
                         CountMap* count) = 0;
};

}  // namespace tort
