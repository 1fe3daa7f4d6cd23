/*
 * Turns the accumulated state of a run into its closing figures and its final map.
 * RunFinalStatistics averages the map in place, derives the coefficients from the two distance
 * tables, then reports their inverses, the M-scalar and the half length. It uses up the RunState
 * as it goes: sums become means, and the counts and tables are emptied, so it can't be run twice
 * on one state.
 */
#include "app/final_stats.hpp"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/output_files.hpp"
#include "common/halves.hpp"
#include "image/containers.hpp"
#include "tortuosity/m_coefficients.hpp"

namespace tort {

namespace {

void MakeMeanMap(RunState& s) {
    double* sum = s.sum.data();
    const std::int32_t* count = s.count.data();
    ForHalves(s.threads, s.sum.size(), [&](std::int64_t begin, std::int64_t end, int) {
        // A voxel with a zero count keeps its sum, which avoids a division by zero.
        for (std::int64_t w = begin; w < end; ++w)
            if (sum[w] != 0.0 && count[w] != 0) sum[w] /= count[w];
    });
    s.count = F3DTModel<std::int32_t>();
}

FDTModel<double> DistancesFromCentre(const RunState& s) {
    const std::int32_t N = s.nbStartPts;
    FDTModel<double> d(N);
    for (std::int32_t i = 0; i < N; ++i) {
        std::int32_t x = 0, y = 0, z = 0;
        XYZfromU(x, y, z, s.Wnew, s.Hnew, s.Znew, s.Index[i]);
        const double dy = y - s.cy, dx = x - s.cx, dz = z - s.cz;
        d[i] = std::sqrt(dy * dy + dx * dx + dz * dz);
    }
    return d;
}

}  // namespace

double HalfLength(const FDTModel<double>& MCoefVector, const FDTModel<double>& inverted) {
    const std::int32_t N = MCoefVector.W;
    if (N == 0) return 0.0;
    double s = 0.0;
    for (std::int32_t i = 0; i < N; ++i)
        if (MCoefVector[i] != 0.0) s += inverted[i];
    // Zeros count in N but add no squared deviation: inverses 2, 4, 0 give m = 2, d = 4, sd =
    // sqrt(4 / 2) = 1.41 and a result of 1.63.
    const double m = s / N;
    double d = 0.0;
    for (std::int32_t i = 0; i < N; ++i)
        if (inverted[i] != 0.0) d += (inverted[i] - m) * (inverted[i] - m);
    const double sd = std::sqrt(d / static_cast<double>(N - 1));
    return 2.0 * sd / std::sqrt(static_cast<double>(N));
}

bool RunFinalStatistics(RunState& s, Reporter& out) {
    const std::int32_t N = s.nbStartPts;
    MakeMeanMap(s);

    out.Console("M-coefficients");
    FDTModel<double> MCoefVector(N);
    MCoefficicents(s.GeoDistTable, s.EuclDistTable, MCoefVector);
    s.GeoDistTable = F2DTModel<double>();
    s.EuclDistTable = F2DTModel<double>();

    FDTModel<double> inverted(N);
    // 0 stays 0 as the mark of a point without a coefficient; 0.5 becomes 2.
    for (std::int32_t i = 0; i < N; ++i)
        inverted[i] = MCoefVector[i] != 0.0 ? 1.0 / MCoefVector[i] : 0.0;
    out.Report("M-coefficients:");
    for (std::int32_t i = 0; i < N; ++i)
        out.Report("{0}", inverted[i]);

    out.Console("M-scalar");
    const FDTModel<double> DistFromC = DistancesFromCentre(s);
    double mScalar = 0.0;
    if (N > 0) MScalar(MCoefVector, DistFromC, mScalar);
    out.Report("M-scalar = {0}", mScalar);
    out.Report("Half length confidence interval = {0}", HalfLength(MCoefVector, inverted));

    const double seconds = (s.clock.ElapsedMs() - s.startMs) / 1000.0;
    out.Both("Completed computation (time = {0} sec)", seconds);
    // The report is closed before the map is written, so a failed write is told on the console
    // alone.
    out.CloseReport();

    const std::string& OUT = s.settings.OUT;
    if (OUT.empty()) return true;  // no final map wanted
    // An earlier map goes first, so a failed write leaves none; a folder is never removed.
    std::error_code ec;
    // symlink_status doesn't follow links, so a link at OUT is not removed here. With ec, neither
    // call throws on a file system error.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(OUT, ec)))
        std::filesystem::remove(OUT, ec);
    // s.sum holds the means by now.
    if (!SaveMap(s.sum, OUT, s.img2D, true)) {
        out.Console("ERROR FILE: CANNOT WRITE '{0}'", OUT);
        return false;
    }
    return true;
}

}  // namespace tort
