/*
 * Measures the subvolumes the settings ask for and prints one line for each size, with the mean
 * and standard deviation of the figures. The results stay in the run, and values that are not
 * defined are left out of the spread but not out of the count of subvolumes.
 */
#include "app/subvolume_run.hpp"

#include <cmath>
#include <string>

#include "app/console_text.hpp"
#include "app/interruption.hpp"
#include "measure/lengths.hpp"
#include "measure/subvolumes.hpp"

namespace tort {

// The deviation divides by the number of defined values, not by one less: 1, 3 and an empty value
// give mean 2 and deviation 1, and a single value gives 0.
std::optional<Spread> SpreadOf(const std::vector<std::optional<double>>& values) {
    Spread s;
    double sum = 0.0;
    for (const auto& v : values)
        if (v) {
            sum += *v;
            ++s.of;
        }
    if (s.of == 0) return std::nullopt;
    s.mean = sum / s.of;
    double squares = 0.0;
    for (const auto& v : values)
        if (v) squares += (*v - s.mean) * (*v - s.mean);
    s.sd = std::sqrt(squares / s.of);
    return s;
}

namespace {

// Both figures are rounded to four decimals: 1.23456 becomes 12346 / 10000 = 1.2346.
std::string SpreadText(const Reporter& out, const std::optional<Spread>& s) {
    if (!s) return text::kNotDefined;
    return out.Text("{0} \xc2\xb1 {1}", std::round(s->mean * 1e4) / 1e4,
                    std::round(s->sd * 1e4) / 1e4);
}

}  // namespace

void RunSubvolumes(HostRun& run, Reporter& out, const Measurement& m) {
    const RunSettings& s = run.settings;
    if (s.subvolumes.empty()) return;
    out.Console(text::kSubvolumes, s.subvolumes);
    run.subvolumes = MeasureSubvolumes(m.input, s, run.executor.get(), &InterruptionRequest());
    const Subvolumes& r = *run.subvolumes;
    const Lengths lengths = LengthsOf(s);
    for (std::size_t k = 0; k < r.edges.size(); ++k) {
        std::vector<const Subvolume*> of;
        // The pointers refer into r.cut, which must not change while they are used.
        for (const Subvolume& v : r.cut)
            if (v.size == static_cast<std::int32_t>(k)) of.push_back(&v);
        if (of.empty()) continue;
        std::int32_t measured = 0;
        std::vector<std::optional<double>> mScalar;
        for (const Subvolume* v : of) {
            // A refused subvolume is missing from this count but still in of.size(), so the line
            // can read as 6 measured of 8.
            measured += v->refused ? 0 : 1;
            mScalar.push_back(v->mScalar);
        }
        std::string figures;
        for (const char axis : {'x', 'y', 'z'}) {
            std::vector<std::optional<double>> t;
            for (const Subvolume* v : of)
                for (const SubvolumeAxis& a : v->axes)
                    if (a.axis == axis) t.push_back(a.tortuosity);
            // No subvolume has this axis, so it is not mentioned; an axis present without a
            // defined value is still printed, as not defined.
            if (t.empty()) continue;
            figures += Format("{0}tortuosity along {1} {2}", figures.empty() ? "" : ", ",
                              std::string(1, axis), SpreadText(out, SpreadOf(t)));
        }
        if (m.pointsMeasured)
            figures += (figures.empty() ? "" : ", ") + std::string("M-scalar ") +
                       SpreadText(out, SpreadOf(mScalar));
        // The first subvolume gives the dimensions printed for its whole size group. When it is
        // cut along an axis, the edge is a fraction shown in percent, 0.25 as 25, beside its
        // extent along that axis; otherwise the edge is a length in the settings' unit.
        const Subvolume& first = *of.front();
        const std::string size =
            first.alongAxis != 0
                ? out.Text(text::kSlabSize, std::string(1, first.alongAxis),
                           std::round(100.0 * r.edges[k]),
                           first.alongAxis == 'x'   ? first.W
                           : first.alongAxis == 'y' ? first.H
                                                    : first.Z)
                : out.Text(text::kCubeSize,
                           out.Text("{0}", r.edges[k]) +
                               (lengths.unit.empty() ? "" : " " + UnitSymbol(lengths.unit)),
                           first.W, first.H, first.Z);
        out.Console(text::kSubvolumeSize, size, measured, of.size(), figures);
    }
    // After an interruption the lines above cover only what r.cut holds, and this one says how
    // many that is.
    if (InterruptionSignal() != 0) out.Console(text::kSubvolumesStopped, r.cut.size());
}

}  // namespace tort
