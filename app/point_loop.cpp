#include "app/point_loop.hpp"

#include <algorithm>
#include <string>

#include "app/point_outputs.hpp"
#include "common/halves.hpp"
#include "distance/point_maps.hpp"
#include "image/points_file.hpp"

namespace tort {

namespace {

// The per-point volumes, made once and reused for every point.
struct PointWorkspace {
    F3DTModel<unsigned char> Start;
    F3DTModel<double> geo;
    F3DTModel<double> ref;

    explicit PointWorkspace(const RunState& s) {
        Resize(Start, s.Wnew, s.Hnew, s.Znew);
        std::fill_n(Start.data(), Start.size(), static_cast<unsigned char>(0));
    }
};

struct Coordinates {
    std::int32_t x = 0, y = 0, z = 0;
};

Coordinates CoordinatesOf(const RunState& s, std::int32_t u) {
    Coordinates c;
    XYZfromU(c.x, c.y, c.z, s.Wnew, s.Hnew, s.Znew, u);
    return c;
}

// The timing line, and a warning when the map was cut off before it settled: its
// distances may then be too long, or 0 beyond the front.
void ReportTiming(Reporter& out, const TimedSweeps& r) {
    out.Report("Geodesic Distance Transform: computation time = {0} sec, iterations = {1} (max={2})", r.seconds,
               r.pairs, kSweepPairs);
    if (r.stillChanging) out.Console("WARNING: DISTANCE MAP NOT CONVERGED AFTER {0} SWEEP PAIRS", r.pairs);
}

// The geodesic map in the phase and the reference map of point k, side by side when
// there are two threads; the reference line is printed as its transform starts.
void ComputeMaps(RunState& s, Reporter& out, PointWorkspace& ws, std::int32_t k, std::int32_t u) {
    const std::int32_t N = s.nbStartPts;
    const char* referenceLine =
        s.tomo ? "Geodesic Distance Transform in Mask ({0}/{1})" : "Euclidean Distance Transform ({0}/{1})";

    ws.Start.Data[u] = 255;
    out.Console("Geodesic Distance Transform ({0}/{1})", k, N);
    const std::string weights = kWeights;
    const PointMapInputs in{s.phase, s.tomo ? &s.mask : nullptr, ws.Start, kSweepPairs, weights, s.threads};
    // The weights are a known set and the run's volumes share one size: no refusal.
    const PointMapTimings timings =
        ComputePointMaps(in, ws.geo, ws.ref, s.clock, [&] { out.Console(referenceLine, k, N); }).value();
    ReportTiming(out, timings.geodesic);
    ReportTiming(out, timings.reference);
    ws.Start.Data[u] = 0;
}

void FillPairRow(RunState& s, Reporter& out, const PointWorkspace& ws, std::int32_t k, std::int32_t u) {
    const std::int32_t N = s.nbStartPts;
    const Coordinates pk = CoordinatesOf(s, u);
    for (std::int32_t j = 1; j <= N; ++j) {
        if (j == k) {
            s.GeoDistTable(k - 1, k - 1) = 0.0;
            s.EuclDistTable(k - 1, k - 1) = 0.0;
            continue;
        }
        const std::int32_t v = s.Index[j - 1];
        const double g = ws.geo.Data[v];
        const double e = ws.ref.Data[v];
        s.GeoDistTable(k - 1, j - 1) = g;
        s.EuclDistTable(k - 1, j - 1) = e;
        if (s.settings.distTorPair && j > k) {
            const Coordinates pj = CoordinatesOf(s, v);
            const double tortuosity = (g != 0.0 && e != 0.0) ? g / e : 0.0;
            out.Report("{0};{1};{2};{3};{4};{5};{6};{7};{8}", pk.x, pk.y, pk.z, pj.x, pj.y, pj.z, g, e, tortuosity);
        }
    }
}

// Adds the point's tortuosity map into the sum and count maps, in one pass; returns
// its largest value. Every voxel is on its own, so two threads can share the pass; the
// larger of the halves' maxima is the maximum of the whole. The loop is written with
// selects instead of branches, so that the random pattern of a porous medium costs no
// mispredictions: a voxel the geodesic map does not reach keeps its bits (its old sum
// is selected, nothing is added to it). The point's
// own voxel, at geodesic distance 0, is the one reached voxel the loop leaves out; it
// adds its tortuosity 1 afterwards.
double Accumulate(RunState& s, const PointMaps& maps) {
    const double* G = maps.geo->data();
    const double* E = maps.ref->data();
    double* sum = s.sum.data();
    std::int32_t* count = s.count.data();
    const std::int64_t u = maps.u;
    double halfMax[2] = {0.0, 0.0};
    ForHalves(s.threads, s.sum.size(), [&](std::int64_t begin, std::int64_t end, int part) {
        double maxTortuosity = 0.0;
        for (std::int64_t w = begin; w < end; ++w) {
            const double g = G[w];
            const double e = E[w];
            const bool reached = g != 0.0;
            const double t = e != 0.0 ? g / e : 0.0;
            count[w] += reached ? 1 : 0;
            sum[w] = reached ? sum[w] + t : sum[w];
            maxTortuosity = reached && t > maxTortuosity ? t : maxTortuosity;
        }
        if (u >= begin && u < end) {
            const double t = maps.Tortuosity(u);
            count[u] += 1;
            sum[u] += t;
            if (t > maxTortuosity) maxTortuosity = t;
        }
        halfMax[part] = maxTortuosity;
    });
    return halfMax[1] > halfMax[0] ? halfMax[1] : halfMax[0];
}

void VisitPointInPhase(RunState& s, Reporter& out, PointWorkspace& ws, std::int32_t k, std::int32_t u) {
    ComputeMaps(s, out, ws, k, u);
    FillPairRow(s, out, ws, k, u);
    out.Console("3D current map of tortuosities ({0}/{1})", k, s.nbStartPts);
    PointMaps maps;
    maps.k = k;
    maps.u = u;
    maps.geo = &ws.geo;
    maps.ref = &ws.ref;
    maps.maxTortuosity = Accumulate(s, maps);
    WritePointFiles(s, out, maps);
    WritePreview(s, out, maps);
}

void VisitPointOutside(RunState& s, Reporter& out, std::int32_t k, std::int32_t u) {
    const std::int32_t N = s.nbStartPts;
    out.Console("{0}/{1} points out ({2}/{3})", s.outCount, N, k, N);
    ++s.outCount;
    const Coordinates pk = CoordinatesOf(s, u);
    for (std::int32_t j = 1; j <= N; ++j) {
        s.GeoDistTable(k - 1, j - 1) = 0.0;
        s.EuclDistTable(k - 1, j - 1) = 0.0;
        if (s.settings.distTorPair && j > k) {
            const Coordinates pj = CoordinatesOf(s, s.Index[j - 1]);
            out.Report("{0};{1};{2};{3};{4};{5};0;0;0", pk.x, pk.y, pk.z, pj.x, pj.y, pj.z);
        }
    }
    out.Console("3D maps of morphological tortuosities ({0}/{1})", k, N);
    PointMaps maps;
    maps.k = k;
    maps.u = u;
    WritePointFiles(s, out, maps);
    WritePreview(s, out, maps);
}

}  // namespace

void RunPointLoop(RunState& s, Reporter& out) {
    const std::int32_t N = s.nbStartPts;
    PointWorkspace ws(s);
    for (std::int32_t k = 1; k <= N; ++k) {
        const std::int32_t u = s.Index[k - 1];
        out.Both("Point {0}/{1}", k, N);
        if (s.phase.Data[u] != 0)
            VisitPointInPhase(s, out, ws, k, u);
        else
            VisitPointOutside(s, out, k, u);
    }
    out.Both("{0}/{1} points out", s.outCount, N);
}

}  // namespace tort
