// The hard medium's converged geodesic map (its one seed at the centre) in 3x3x3, 5x5x5
// and 7x7x7 steps by every build of the sweep code the processor runs, and in the steps
// of a ball of radius 8, in cubic voxels and in voxels three times as deep, by one thread:
// the best of a few rounds of each, the rounds alternating the settings so that a slow
// spell of the shared machine hits them all. Prints, side by side for the builds, the
// processor time of each map and its ratio to the 3x3x3 map of the same build and voxels,
// and the deep voxels' time over the cubic ones'. The ball's search is one code for every
// build (it only compares and adds, one voxel at a time): it is timed once and set against
// each build's 3x3x3 map.
//   tort_steps_bench [SIZE] [ROUNDS] [DEPTH] [BUILD]
// (default 256, 3, 3, all). DEPTH: the deeper voxels' size along z; BUILD: "all" or one
// of "baseline", "avx2", "avx512".
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "distance/distance_transform.hpp"
#include "synthetic_volumes.hpp"

namespace tort::bench {
namespace {

constexpr std::int32_t kBall = 8;

struct Setting {
    std::int32_t neighbourhood;  // 3, 5, 7, or 0 for the ball
    bool deep;                   // voxels of size (1, 1, DEPTH)
    SweepCode code;              // the build (the ball's search has one)
    double processor = 1e300;
    std::int32_t pairs = 0;
};

double ProcessorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

const Setting* Find(const std::vector<Setting>& all, std::int32_t n, bool deep, SweepCode code) {
    for (const Setting& s : all)
        if (s.neighbourhood == n && s.deep == deep && (n == 0 || s.code == code)) return &s;
    return nullptr;
}

std::string StepsName(std::int32_t n) {
    if (n == 0) return "ball " + std::to_string(kBall);
    const std::string s = std::to_string(n);
    return s + "x" + s + "x" + s;
}

}  // namespace
}  // namespace tort::bench

int main(int argc, char** argv) {
    using namespace tort;
    using namespace tort::bench;
    const int n = argc > 1 ? std::atoi(argv[1]) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const double depth = argc > 3 ? std::atof(argv[3]) : 3.0;
    std::vector<SweepCode> codes = RunnableSweepCodes();
    if (argc > 4 && std::string(argv[4]) != "all") {
        codes.clear();
        for (const SweepCode c : RunnableSweepCodes())
            if (std::string(argv[4]) == SweepCodeName(c)) codes.push_back(c);
        if (codes.empty()) {
            std::fprintf(stderr, "this processor does not run the build %s\n", argv[4]);
            return 1;
        }
    }
    const BenchVolume v = MakeVolume(Medium::Winding40, n);
    Volume<double> map(n, n, n);
    std::vector<Setting> settings;
    for (const bool deep : {false, true}) {
        for (const SweepCode code : codes)
            for (const std::int32_t neighbourhood : {3, 5, 7})
                settings.push_back({neighbourhood, deep, code});
        settings.push_back({0, deep, SweepCode::Baseline});
    }

    for (int r = 0; r < rounds; ++r)
        for (Setting& s : settings) {
            // The ball's search takes many times a sweep's time and varies little: one round.
            if (s.neighbourhood == 0 && r > 0) continue;
            TransformOptions<double> o{RealWeights::Euclidean, 1000};
            o.code = s.code;
            o.steps = {s.neighbourhood == 0 ? 3 : s.neighbourhood, 1.0, 1.0, s.deep ? depth : 1.0,
                       s.neighbourhood == 0 ? kBall : 0};
            const double start = ProcessorSeconds();
            const Checked<SweepOutcome> done =
                DistanceTransform<double>(Seeds::Of(v.start), v.domain, map, o);
            if (!done || done->stillChanging) {
                std::fprintf(stderr, "the map did not settle\n");
                return 1;
            }
            s.processor = std::min(s.processor, ProcessorSeconds() - start);
            s.pairs = done->pairs;
        }

    std::printf(
        "Converged geodesic map of the %d^3 hard medium (porosity %.2f), one thread, processor "
        "seconds (best of %d; the ball's one run) and the ratio to the same build's 3x3x3 map\n",
        n, v.porosity, rounds);
    std::printf("%-8s %-10s", "voxels", "steps");
    for (const SweepCode code : codes)
        std::printf(" %9s %8s", SweepCodeName(code), "/ 3x3x3");
    std::printf(" %s\n", "deep / cubic");
    for (const bool deep : {false, true})
        for (const std::int32_t neighbourhood : {3, 5, 7, 0}) {
            std::printf("%-8s %-10s", deep ? "deep" : "cubic", StepsName(neighbourhood).c_str());
            for (const SweepCode code : codes) {
                const Setting* s = Find(settings, neighbourhood, deep, code);
                const Setting* base = Find(settings, 3, deep, code);
                std::printf(" %9.3f %8.2f", s->processor, s->processor / base->processor);
            }
            if (deep) {
                const Setting* s = Find(settings, neighbourhood, true, codes.back());
                const Setting* cubic = Find(settings, neighbourhood, false, codes.back());
                std::printf(" %8.2f", s->processor / cubic->processor);
            }
            std::printf("\n");
        }
    return 0;
}
