#include "mpi/distributed_loop.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/point_outputs.hpp"
#include "common/out_of_memory.hpp"
#include "common/text.hpp"
#include "mpi/fault_watch.hpp"

namespace tort::mpi {

namespace {

// What rank 0 tells the others, always by one broadcast of three numbers.
enum Kind : std::int32_t { kStart = 1, kQuit = 2, kRound = 3, kFinish = 4 };

struct Command {
    std::int32_t kind = 0;
    std::int32_t plane = 0, axis = 0;  // kRound: the preview plane of the round's points
};

Command BcastCommand(MPI_Comm comm, Command c = {}) {
    std::int32_t v[3] = {c.kind, c.plane, c.axis};
    MPI_Bcast(v, 3, MPI_INT32_T, 0, comm);
    return {v[0], v[1], v[2]};
}

int RankOf(MPI_Comm comm) {
    int r = 0;
    MPI_Comm_rank(comm, &r);
    return r;
}

int SizeOf(MPI_Comm comm) {
    int s = 1;
    MPI_Comm_size(comm, &s);
    return s;
}

// The MPI type of a count map's elements.
struct MpiTypeOfElements {
    MPI_Datatype operator()(const Volume<std::uint8_t>&) const { return MPI_UINT8_T; }
    MPI_Datatype operator()(const Volume<std::uint16_t>&) const { return MPI_UINT16_T; }
    MPI_Datatype operator()(const Volume<std::int32_t>&) const { return MPI_INT32_T; }
};

int AsCount(std::int64_t n) {
    if (n < 0 || n > INT_MAX) throw std::runtime_error("a message too large for MPI");
    return static_cast<int>(n);
}

// MPI counts are int: a large array goes in pieces.
void BcastBytes(void* data, std::int64_t bytes, MPI_Comm comm) {
    auto* p = static_cast<char*>(data);
    constexpr std::int64_t kPiece = std::int64_t{1} << 30;
    for (std::int64_t at = 0; at < bytes; at += kPiece)
        MPI_Bcast(p + at, static_cast<int>(std::min(kPiece, bytes - at)), MPI_BYTE, 0, comm);
}

void BcastString(std::string& s, MPI_Comm comm) {
    std::int64_t n = static_cast<std::int64_t>(s.size());
    MPI_Bcast(&n, 1, MPI_INT64_T, 0, comm);
    s.resize(static_cast<std::size_t>(n));
    BcastBytes(s.data(), n, comm);
}

template <class Alloc>
void Allocating(const std::string& what, Alloc&& alloc) {
    try {
        alloc();
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(what);
    }
}

// What the other ranks need of a run: the cropped input and the points, the threads,
// and the keys of the per-point files.
struct Shared {
    HostInput in;
    RunSettings settings;
    int threads = 1;
    bool preview = false;  // the run writes a preview: the ranks make their points' slices
};

// Rank 0 sends (in is its own input), the others receive into s.
void ShareRun(MPI_Comm comm, Shared& s, const HostInput& in) {
    const bool root = RankOf(comm) == 0;
    const CropBox& b = in.input.box;
    std::int64_t h[18] = {b.Wnew,
                          b.Hnew,
                          b.Znew,
                          b.minX,
                          b.maxX,
                          b.minY,
                          b.maxY,
                          b.minZ,
                          b.maxZ,
                          b.Tnew,
                          in.input.hasMask,
                          in.input.is2D,
                          in.points.count,
                          s.threads,
                          s.settings.savePerPts,
                          s.settings.Tor3DMapS,
                          s.settings.path,
                          s.preview};
    MPI_Bcast(h, 18, MPI_INT64_T, 0, comm);
    BcastString(s.settings.FileDirSave, comm);
    BcastString(s.settings.FileName, comm);
    const auto i32 = [&](int at) { return static_cast<std::int32_t>(h[at]); };
    const std::int32_t N = i32(12);
    if (root) {
        BcastBytes(const_cast<unsigned char*>(in.input.phase.data()), in.input.phase.size(), comm);
        if (in.input.hasMask)
            BcastBytes(const_cast<unsigned char*>(in.input.mask.data()), in.input.mask.size(),
                       comm);
        BcastBytes(const_cast<std::int32_t*>(in.points.voxels.data()),
                   std::int64_t{N} * static_cast<std::int64_t>(sizeof(std::int32_t)), comm);
        return;
    }
    CropBox& c = s.in.input.box;
    c = {i32(3), i32(4), i32(5), i32(6), i32(7), i32(8), i32(0), i32(1), i32(2), i32(9)};
    s.in.input.hasMask = h[10] != 0;
    s.in.input.is2D = h[11] != 0;
    s.in.points.count = N;
    s.threads = i32(13);
    s.settings.savePerPts = h[14] != 0;
    s.settings.Tor3DMapS = h[15] != 0;
    s.settings.path = h[16] != 0;
    s.preview = h[17] != 0;
    Allocating("the phase", [&] {
        Resize(s.in.input.phase, c.Wnew, c.Hnew, c.Znew);
        if (s.in.input.hasMask) Resize(s.in.input.mask, c.Wnew, c.Hnew, c.Znew);
        s.in.points.voxels.resize(static_cast<std::size_t>(N));
    });
    BcastBytes(s.in.input.phase.data(), s.in.input.phase.size(), comm);
    if (s.in.input.hasMask) BcastBytes(s.in.input.mask.data(), s.in.input.mask.size(), comm);
    BcastBytes(s.in.points.voxels.data(),
               std::int64_t{N} * static_cast<std::int64_t>(sizeof(std::int32_t)), comm);
}

// Rows of the cropped volume (Wnew voxels each, Hnew x Znew of them) owned by each
// rank: contiguous slabs, so that a plane is split only when there are more ranks than
// planes. Only phase voxels travel (a geodesic map reaches no other voxel), so each
// slab also knows how many it holds.
struct Slabs {
    std::int64_t W = 1;
    std::vector<std::int64_t> first;        // first row of rank r's slab; first[R] = all rows
    std::vector<std::int64_t> phase;        // phase voxels in rank r's slab
    std::vector<std::int64_t> phaseBefore;  // phase voxels in the slabs before rank r's

    Slabs(const CropBox& b, const Volume<unsigned char>& inPhase, int R)
        : W(b.Wnew),
          first(static_cast<std::size_t>(R) + 1),
          phase(static_cast<std::size_t>(R)),
          phaseBefore(static_cast<std::size_t>(R)) {
        const std::int64_t rows = std::int64_t{b.Hnew} * b.Znew;
        (void)AsCount(rows);
        for (int r = 0; r <= R; ++r)
            first[static_cast<std::size_t>(r)] = rows * r / R;
        const unsigned char* p = inPhase.data();
        std::int64_t before = 0;
        for (int r = 0; r < R; ++r) {
            std::int64_t n = 0;
            for (std::int64_t w = Begin(r), end = Begin(r + 1); w < end; ++w)
                n += p[w] != 0 ? 1 : 0;
            phase[static_cast<std::size_t>(r)] = n;
            phaseBefore[static_cast<std::size_t>(r)] = before;
            before += n;
        }
    }
    std::int64_t Rows(int r) const {
        return first[static_cast<std::size_t>(r) + 1] - first[static_cast<std::size_t>(r)];
    }
    std::int64_t Begin(int r) const { return first[static_cast<std::size_t>(r)] * W; }
};

// Written into the reference map in place of a voxel's tortuosity when the point's
// geodesic map did not reach it; a tortuosity is a quotient of distances, never negative.
constexpr double kNotReached = -1.0;

// One rank's point of a round as rank 0 needs it, sent as bytes (one machine type).
struct PointRecord {
    std::int32_t k = 0;  // 0: no point this round
    std::int32_t geoPairs = 0, refPairs = 0;
    std::int32_t geoChanging = 0, refChanging = 0;
    std::int32_t fileFailed = 0, sliceFailed = 0;
    std::int32_t sliceW = 0, sliceH = 0;
    double geoSeconds = 0.0, refSeconds = 0.0;
};

// What rank 0 gathers of a round: each rank's record, pair rows and preview slice, in
// rank order (the points' order).
struct RoundData {
    std::vector<PointRecord> records;
    std::vector<double> rows, slices;
    std::vector<int> rowAt, sliceAt;
};

// The largest tortuosity the point adds to the sum map, as the loop's accumulation
// finds it: only a path map's marker needs it.
double MaxTortuosity(const PointMaps& maps) {
    const double* G = maps.geo->data();
    const double* E = maps.ref->data();
    const std::int64_t T = maps.geo->size();
    double m = 0.0;
    for (std::int64_t w = 0; w < T; ++w) {
        const double t = E[w] != 0.0 ? G[w] / E[w] : 0.0;
        m = G[w] != 0.0 && t > m ? t : m;
    }
    return 1.0 > m ? 1.0 : m;  // the seed's own
}

// One rank's share of the loop: its points, its slab of the sum and count maps.
class RankLoop {
  public:
    RankLoop(MPI_Comm comm, const HostInput& in, const RunSettings& settings, Executor& executor,
             bool preview)
        : comm_(comm),
          rank_(RankOf(comm)),
          size_(SizeOf(comm)),
          in_(in),
          settings_(settings),
          preview_(preview),
          N_(in.points.count),
          slabs_(in.input.box, in.input.phase, size_) {
        const std::int64_t mine = slabs_.Rows(rank_) * slabs_.W;
        // The containers' buffers: huge pages where the system gives them, so that
        // the first touch of these large maps costs fewer faults.
        Allocating("the sum and count maps", [&] {
            sum_ = detail::AllocateElements<double>(mine);
            count_ = CountMapFor(N_);
            std::visit([&](auto& c) { Resize(c, slabs_.W, slabs_.Rows(rank_), 1); }, count_);
        });
        std::fill_n(sum_.get(), mine, 0.0);
        std::visit([&](auto& c) { std::fill_n(c.data(), mine, 0); }, count_);
        Allocating("the slabs of a round's points",
                   [&] { received_ = detail::AllocateElements<double>(MyPhase() * size_); });
        measurer_ = std::make_unique<SinglePointMeasurer>(in.input, executor);
        MPI_Type_contiguous(AsCount(slabs_.W), MPI_DOUBLE, &rowOfDoubles_);
        MPI_Type_commit(&rowOfDoubles_);
        MPI_Type_contiguous(AsCount(slabs_.W), std::visit(MpiTypeOfElements{}, count_),
                            &rowOfCounts_);
        MPI_Type_commit(&rowOfCounts_);
    }
    ~RankLoop() {
        MPI_Type_free(&rowOfDoubles_);
        MPI_Type_free(&rowOfCounts_);
    }
    RankLoop(const RankLoop&) = delete;
    RankLoop& operator=(const RankLoop&) = delete;

    // The round of points k0 .. k0 + R - 1: each rank measures its own, rank 0 gathers
    // what it reports, and the owners add the points' tortuosity to their slabs.
    RoundData Round(std::int32_t k0, std::int32_t plane, std::int32_t axis) {
        PointRecord record;
        std::vector<double> rows;
        Image<double> slice;
        const std::int32_t k = k0 + rank_;
        bool inside = false;
        if (k <= N_) {
            PointResult result;
            const std::int32_t u = in_.points.voxels[static_cast<std::size_t>(k) - 1];
            PointMaps maps = measurer_->Measure(k, u, result);
            inside = result.inside;
            record = {k,
                      result.geodesic.pairs,
                      result.reference.pairs,
                      result.geodesic.stillChanging,
                      result.reference.stillChanging,
                      0,
                      0,
                      0,
                      0,
                      result.geodesic.seconds,
                      result.reference.seconds};
            if (inside && settings_.savePerPts && settings_.path)
                maps.maxTortuosity = MaxTortuosity(maps);
            rows.assign(2 * static_cast<std::size_t>(N_), 0.0);
            for (std::int32_t j = 0; inside && j < N_; ++j) {
                if (j == k - 1) continue;
                const std::int32_t v = in_.points.voxels[static_cast<std::size_t>(j)];
                rows[static_cast<std::size_t>(j)] = maps.geo->Data[v];
                rows[static_cast<std::size_t>(N_ + j)] = maps.ref->Data[v];
            }
            record.fileFailed = WritePointFile(settings_, in_, maps).has_value();
            if (preview_) {
                try {
                    slice = PreviewSlice(in_.input, maps, plane, axis);
                    record.sliceW = slice.W;
                    record.sliceH = slice.H;
                } catch (const std::bad_alloc&) {
                    record.sliceFailed = 1;
                }
            }
            if (inside) Encode(maps);
        }
        RoundData d = Gather(record, rows, slice);
        Trade(k0, inside);
        Accumulate(k0);
        return d;
    }

    // The per-point volumes go once the rounds are over, so that rank 0 has room for
    // the whole sum and count maps.
    void Release() {
        measurer_.reset();
        received_.reset();
    }

    // The slabs, to rank 0's sum and count maps (null elsewhere).
    void Collect(Volume<double>* sum, CountMap* count) {
        std::vector<int> counts(static_cast<std::size_t>(size_)), at(counts.size());
        for (int r = 0; r < size_; ++r) {
            counts[static_cast<std::size_t>(r)] = AsCount(slabs_.Rows(r));
            at[static_cast<std::size_t>(r)] = AsCount(slabs_.first[static_cast<std::size_t>(r)]);
        }
        const int mine = AsCount(slabs_.Rows(rank_));
        MPI_Gatherv(sum_.get(), mine, rowOfDoubles_, sum ? sum->data() : nullptr, counts.data(),
                    at.data(), rowOfDoubles_, 0, comm_);
        // Rank 0's map was made for the same number of points: the same element.
        void* whole =
            count ? std::visit([](auto& c) -> void* { return c.data(); }, *count) : nullptr;
        MPI_Gatherv(std::visit([](auto& c) -> void* { return c.data(); }, count_), mine,
                    rowOfCounts_, whole, counts.data(), at.data(), rowOfCounts_, 0, comm_);
    }

  private:
    std::int64_t MyPhase() const { return slabs_.phase[static_cast<std::size_t>(rank_)]; }

    // The point's tortuosity at the phase voxels, in voxel order, as the loop's
    // accumulation computes it (kNotReached where the geodesic map is 0), packed into
    // the front of its reference map.
    void Encode(const PointMaps& maps) {
        const double* G = maps.geo->data();
        const unsigned char* phase = in_.input.phase.data();
        double* E = measurer_->ReferenceScratch().data();
        const std::int64_t T = maps.geo->size();
        std::int64_t p = 0;  // never ahead of w: the packing reads each value before it writes
        for (std::int64_t w = 0; w < T; ++w) {
            const double g = G[w];
            const double e = E[w];
            if (phase[w] == 0) {
                if (g != 0.0) throw std::logic_error("a geodesic distance outside the phase");
                continue;
            }
            E[p++] = g != 0.0 ? (e != 0.0 ? g / e : 0.0) : kNotReached;
        }
    }

    bool PointInside(std::int32_t k) const {
        return k <= N_ &&
               in_.input.phase.Data[in_.points.voxels[static_cast<std::size_t>(k) - 1]] != 0;
    }

    RoundData Gather(const PointRecord& record, const std::vector<double>& rows,
                     const Image<double>& slice) {
        RoundData d;
        const bool root = rank_ == 0;
        if (root) d.records.resize(static_cast<std::size_t>(size_));
        MPI_Gather(&record, sizeof(PointRecord), MPI_BYTE, root ? d.records.data() : nullptr,
                   sizeof(PointRecord), MPI_BYTE, 0, comm_);
        std::vector<int> rowCounts, sliceCounts;
        if (root) {
            rowCounts.resize(static_cast<std::size_t>(size_));
            sliceCounts.resize(rowCounts.size());
            d.rowAt.resize(rowCounts.size());
            d.sliceAt.resize(rowCounts.size());
            std::int64_t rowsTotal = 0, slicesTotal = 0;
            for (std::size_t r = 0; r < rowCounts.size(); ++r) {
                const PointRecord& p = d.records[r];
                rowCounts[r] = p.k != 0 ? AsCount(2 * std::int64_t{N_}) : 0;
                sliceCounts[r] = AsCount(std::int64_t{p.sliceW} * p.sliceH);
                d.rowAt[r] = AsCount(rowsTotal);
                d.sliceAt[r] = AsCount(slicesTotal);
                rowsTotal += rowCounts[r];
                slicesTotal += sliceCounts[r];
            }
            d.rows.resize(static_cast<std::size_t>(rowsTotal));
            d.slices.resize(static_cast<std::size_t>(slicesTotal));
        }
        MPI_Gatherv(rows.data(), AsCount(static_cast<std::int64_t>(rows.size())), MPI_DOUBLE,
                    d.rows.data(), rowCounts.data(), d.rowAt.data(), MPI_DOUBLE, 0, comm_);
        if (preview_) {
            const int n = AsCount(std::int64_t{record.sliceW} * record.sliceH);
            MPI_Gatherv(slice.data(), n, MPI_DOUBLE, d.slices.data(), sliceCounts.data(),
                        d.sliceAt.data(), MPI_DOUBLE, 0, comm_);
        }
        return d;
    }

    // Every rank sends each owner its slab of its point's tortuosity map.
    void Trade(std::int32_t k0, bool inside) {
        const std::size_t R = static_cast<std::size_t>(size_);
        std::vector<int> sendCounts(R), sendAt(R), receiveCounts(R), receiveAt(R);
        const std::int64_t mine = MyPhase();
        for (int r = 0; r < size_; ++r) {
            const auto i = static_cast<std::size_t>(r);
            sendCounts[i] = inside ? AsCount(slabs_.phase[i]) : 0;
            sendAt[i] = AsCount(slabs_.phaseBefore[i]);
            receiveCounts[i] = PointInside(k0 + r) ? AsCount(mine) : 0;
            receiveAt[i] = AsCount(mine * r);
        }
        const double* send = inside ? measurer_->ReferenceScratch().data() : received_.get();
        MPI_Alltoallv(send, sendCounts.data(), sendAt.data(), MPI_DOUBLE, received_.get(),
                      receiveCounts.data(), receiveAt.data(), MPI_DOUBLE, comm_);
    }

    // The round's points added to this rank's slab in point order: per voxel the same
    // additions, in the same order, as the loop of one process makes.
    void Accumulate(std::int32_t k0) {
        const std::int64_t begin = slabs_.Begin(rank_);
        const std::int64_t n = slabs_.Rows(rank_) * slabs_.W;
        const unsigned char* phase = in_.input.phase.data() + begin;
        double* sum = sum_.get();
        std::visit([&](auto& counts) { AddRound(k0, begin, n, phase, sum, counts.data()); },
                   count_);
    }

    template <class Count>
    void AddRound(std::int32_t k0, std::int64_t begin, std::int64_t n, const unsigned char* phase,
                  double* sum, Count* count) {
        for (int r = 0; r < size_; ++r) {
            const std::int32_t k = k0 + r;
            if (!PointInside(k)) continue;
            const double* t = received_.get() + MyPhase() * r;
            for (std::int64_t w = 0; w < n; ++w) {
                if (phase[w] == 0) continue;
                const double v = *t++;
                const bool reached = v >= 0.0;
                count[w] = static_cast<Count>(count[w] + (reached ? 1 : 0));
                sum[w] = reached ? sum[w] + v : sum[w];
            }
            const std::int64_t u = in_.points.voxels[static_cast<std::size_t>(k) - 1];
            if (u >= begin && u < begin + n) {
                const double seed = 1.0;  // the seed's own tortuosity
                count[u - begin] = static_cast<Count>(count[u - begin] + 1);
                sum[u - begin] += seed;
            }
        }
    }

    MPI_Comm comm_;
    int rank_, size_;
    const HostInput& in_;
    const RunSettings& settings_;
    bool preview_;
    std::int32_t N_;
    Slabs slabs_;
    std::unique_ptr<double[]> sum_;
    CountMap count_;                      // this rank's slab, as wide as rank 0's whole map
    std::unique_ptr<double[]> received_;  // the round's slabs (their phase voxels), one per rank
    std::unique_ptr<SinglePointMeasurer> measurer_;
    MPI_Datatype rowOfDoubles_ = MPI_DATATYPE_NULL, rowOfCounts_ = MPI_DATATYPE_NULL;
};

// Rank 0's console, report and preview, fed with what the ranks made of each point.
class ReplayOutputs : public HostPointOutputs {
  public:
    using HostPointOutputs::HostPointOutputs;

    // The preview plane of the next round's points, as the parameter file names it now.
    std::pair<std::int32_t, std::int32_t> PlaneForRound() {
        HostPointOutputs::ReadPreviewPlane();
        roundPlane_ = plane_;
        roundAxis_ = axis_;
        return {plane_, axis_};
    }
    // What the point's rank made: its preview slice and whether its files failed.
    void Hand(const PointRecord& record, const double* slice) {
        record_ = record;
        slice_ = slice;
    }

  protected:
    void ReadPreviewPlane() override {
        plane_ = roundPlane_;
        axis_ = roundAxis_;
    }
    Image<double> PreviewOf(const PointMaps& /*maps*/) override {
        if (record_.sliceFailed) throw std::bad_alloc();
        Image<double> s(record_.sliceW, record_.sliceH);
        std::copy_n(slice_, s.size(), s.data());
        return s;
    }
    std::optional<std::string> PointFilesOf(const PointMaps& maps) override {
        if (!record_.fileFailed) return std::nullopt;
        return PointFileName(run_.settings, maps.k);
    }

  private:
    std::int32_t roundPlane_ = 0, roundAxis_ = 0;
    PointRecord record_;
    const double* slice_ = nullptr;
};

}  // namespace

LoopResult RunDistributedLoop(MPI_Comm comm, const HostRun& run, Reporter& out,
                              const HostInput& in) {
    const RunSettings& set = run.settings;
    for (const std::string& file :
         {set.OUTPREV, set.OUT, set.Export, PointFileName(set, 1),
          set.Results.empty() ? std::string() : set.Results + "/results.json"})
        WatchFolderOf(file);
    const int R = SizeOf(comm);
    const std::int32_t N = in.points.count;

    BcastCommand(comm, {kStart});
    Shared shared;
    shared.settings = set;
    shared.threads = run.threads;
    shared.preview = !set.OUTPREV.empty();
    ShareRun(comm, shared, in);

    LoopResult r;
    Allocating(Format("the pair tables of {0} x {0} distances", N), [&] {
        Resize(r.tables.geodesic, N, N);
        Resize(r.tables.reference, N, N);
    });
    r.points.reserve(static_cast<std::size_t>(N));
    RankLoop loop(comm, in, set, *run.executor, shared.preview);
    ReplayOutputs outputs(run, out, in);
    for (std::int32_t k0 = 1; k0 <= N; k0 += R) {
        const auto [plane, axis] = outputs.PlaneForRound();
        BcastCommand(comm, {kRound, plane, axis});
        const RoundData d = loop.Round(k0, plane, axis);
        for (int i = 0; i < R && k0 + i <= N; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const PointRecord& record = d.records[at];
            const std::int32_t k = k0 + i;
            PointResult result;
            result.k = k;
            result.u = in.points.voxels[static_cast<std::size_t>(k) - 1];
            result.inside = in.input.phase.Data[result.u] != 0;
            result.outBefore = r.outCount;
            result.geodesic = {record.geoPairs, record.geoChanging != 0, record.geoSeconds};
            result.reference = {record.refPairs, record.refChanging != 0, record.refSeconds};
            if (!result.inside) ++r.outCount;
            const double* row = d.rows.data() + d.rowAt[at];
            for (std::int32_t j = 0; j < N; ++j) {
                r.tables.geodesic(k - 1, j) = row[j];
                r.tables.reference(k - 1, j) = row[N + j];
            }
            r.points.push_back(result);

            PointMaps maps;
            maps.k = k;
            maps.u = result.u;
            outputs.Hand(record, d.slices.data() + d.sliceAt[at]);
            outputs.PointStarted(k);
            if (result.inside) {
                outputs.GeodesicStarted(k);
                outputs.ReferenceStarted(k);
            }
            outputs.PointMeasured(result, maps, r.tables);
        }
    }
    outputs.Done();
    BcastCommand(comm, {kFinish});
    loop.Release();
    Allocating("the sum and count maps", [&] {
        const CropBox& b = in.input.box;
        Resize(r.sum, b.Wnew, b.Hnew, b.Znew);
        r.count = CountMapFor(N);
        std::visit([&](auto& c) { Resize(c, b.Wnew, b.Hnew, b.Znew); }, r.count);
    });
    loop.Collect(&r.sum, &r.count);
    return r;
}

void ServeRuns(MPI_Comm comm) {
    for (;;) {
        const Command c = BcastCommand(comm);
        if (c.kind != kStart) return;
        Shared shared;
        ShareRun(comm, shared, shared.in);
        WatchFolderOf(PointFileName(shared.settings, 1));
        Executor executor(shared.threads);
        RankLoop loop(comm, shared.in, shared.settings, executor, shared.preview);
        for (std::int32_t k0 = 1;; k0 += SizeOf(comm)) {
            const Command round = BcastCommand(comm);
            if (round.kind != kRound) break;
            loop.Round(k0, round.plane, round.axis);
        }
        loop.Release();
        loop.Collect(nullptr, nullptr);
    }
}

void ReleaseRanks(MPI_Comm comm) {
    BcastCommand(comm, {kQuit});
}

}  // namespace tort::mpi
