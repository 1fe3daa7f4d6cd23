// The hard medium's converged geodesic map (its one seed at the centre) in 3x3x3, 5x5x5
// and 7x7x7 steps, in cubic voxels and in voxels three times as deep, by one thread and
// by two: the best of a few rounds of each, the rounds alternating the settings so that
// a slow spell of the shared machine hits them all. Prints the time of each map (the
// processor time of the process, and the wall time) and its ratios to the 3x3x3 map
// and to cubic voxels, in processor time with one thread and in wall time with two.
//   tort_steps_bench [SIZE] [ROUNDS] [NEIGHBOURHOOD] [DEPTH] [BUILD]
// (default 256, 3, all, 3, fastest). DEPTH: the deeper voxels' size along z; BUILD: the
// build of the sweep code, "fastest", "baseline", "avx2" or "avx512".
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/executor.hpp"
#include "distance/distance_transform.hpp"
#include "synthetic_volumes.hpp"

namespace tort::bench {
namespace {

struct Setting {
    std::int32_t neighbourhood;
    bool deep;  // voxels of size (1, 1, DEPTH)
    int threads;
    double wall = 1e300, processor = 1e300;
    std::int32_t pairs = 0;

    // What the ratios compare: processor time alone, wall time shared.
    double Seconds() const { return threads == 1 ? processor : wall; }
};

double ProcessorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

const Setting* Find(const std::vector<Setting>& all, std::int32_t n, bool deep, int threads) {
    for (const Setting& s : all)
        if (s.neighbourhood == n && s.deep == deep && s.threads == threads) return &s;
    return nullptr;
}

}  // namespace
}  // namespace tort::bench

int main(int argc, char** argv) {
    using namespace tort;
    using namespace tort::bench;
    const int n = argc > 1 ? std::atoi(argv[1]) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const int only = argc > 3 ? std::atoi(argv[3]) : 0;
    const double depth = argc > 4 ? std::atof(argv[4]) : 3.0;
    SweepCode code = SweepCode::Fastest;
    for (const SweepCode c :
         {SweepCode::Fastest, SweepCode::Baseline, SweepCode::Avx2, SweepCode::Avx512})
        if (argc > 5 && std::string(argv[5]) == SweepCodeName(c)) code = c;
    const BenchVolume v = MakeVolume(Medium::Winding40, n);
    Volume<double> map(n, n, n);
    Executor two(2);
    std::vector<Setting> settings;
    for (const int threads : {1, 2})
        for (const bool deep : {false, true})
            for (const std::int32_t neighbourhood : {3, 5, 7})
                if (only == 0 || neighbourhood == only || neighbourhood == 3)
                    settings.push_back({neighbourhood, deep, threads});

    for (int r = 0; r < rounds; ++r)
        for (Setting& s : settings) {
            TransformOptions<double> o{RealWeights::Euclidean, 1000};
            o.executor = s.threads == 2 ? &two : nullptr;
            o.code = code;
            o.steps = {s.neighbourhood, 1.0, 1.0, s.deep ? depth : 1.0};
            const auto start = std::chrono::steady_clock::now();
            const double processorStart = ProcessorSeconds();
            const Checked<SweepOutcome> done =
                DistanceTransform<double>(Seeds::Of(v.start), v.domain, map, o);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (!done || done->stillChanging) {
                std::fprintf(stderr, "the map did not settle\n");
                return 1;
            }
            s.wall = std::min(s.wall, took.count());
            s.processor = std::min(s.processor, ProcessorSeconds() - processorStart);
            s.pairs = done->pairs;
        }

    std::printf(
        "Converged geodesic map of the %d^3 hard medium (porosity %.2f), %s build, best of %d\n", n,
        v.porosity, SweepCodeName(code), rounds);
    std::printf("%-8s %-12s %8s %6s %10s %10s %14s %13s\n", "threads", "steps", "voxels", "pairs",
                "processor", "wall", "/ 3x3x3 same", "deep / cubic");
    for (const Setting& s : settings) {
        const Setting* base = Find(settings, 3, s.deep, s.threads);
        const Setting* cubic = Find(settings, s.neighbourhood, false, s.threads);
        std::printf("%-8d %dx%dx%-8d %8s %6d %10.3f %10.3f %14.2f", s.threads, s.neighbourhood,
                    s.neighbourhood, s.neighbourhood, s.deep ? "deep" : "cubic", s.pairs,
                    s.processor, s.wall, s.Seconds() / base->Seconds());
        if (s.deep) std::printf(" %13.3f", s.Seconds() / cubic->Seconds());
        std::printf("\n");
    }
    return 0;
}
