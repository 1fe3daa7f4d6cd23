// How the sweeps scale with threads against the machine's own memory: for 1, 2, 4, 8
// and every core, the speed-up of a pass that streams the sweeps' pattern (each thread
// reads its share of a map of doubles and of a domain of bytes and writes the doubles
// back) and of one converged geodesic map of the hard medium, in 3x3x3 steps (bound by
// memory) and in 7x7x7 steps (bound by the processor), in wall time, the best of a few
// rounds alternating the thread counts.
//   tort_threads_bench [SIZE] [ROUNDS] [BUILD]   (default 256, 3, fastest)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/executor.hpp"
#include "distance/distance_transform.hpp"
#include "synthetic_volumes.hpp"

namespace tort::bench {
namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One pass over map and domain by a team of n: the threads' shares are consecutive.
double StreamPass(Executor& executor, int n, std::vector<double>& map,
                  const std::vector<unsigned char>& domain) {
    const auto count = static_cast<std::int64_t>(map.size());
    const auto start = std::chrono::steady_clock::now();
    executor.Team(n, [&](int member) {
        const std::int64_t from = count * member / n, to = count * (member + 1) / n;
        double* m = map.data();
        const unsigned char* d = domain.data();
        for (std::int64_t i = from; i < to; ++i)
            m[i] = d[i] != 0 ? m[i] * 0.5 + 0.25 : m[i] + 1.0;
    });
    return Seconds(start);
}

}  // namespace
}  // namespace tort::bench

int main(int argc, char** argv) {
    using namespace tort;
    using namespace tort::bench;
    const int size = argc > 1 ? std::atoi(argv[1]) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    SweepCode code = SweepCode::Fastest;
    for (const SweepCode c :
         {SweepCode::Fastest, SweepCode::Baseline, SweepCode::Avx2, SweepCode::Avx512})
        if (argc > 3 && std::string(argv[3]) == SweepCodeName(c)) code = c;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int> counts;
    for (const int n : {1, 2, 4, 8, cores})
        if (n <= cores && (counts.empty() || n > counts.back())) counts.push_back(n);

    const BenchVolume v = MakeVolume(Medium::Winding40, size);
    Volume<double> map(size, size, size);
    // The pass streams a map of the volume's size, at least 128 MiB so that no cache holds it.
    const std::size_t voxels =
        std::max<std::size_t>(static_cast<std::size_t>(v.domain.size()), std::size_t{1} << 24);
    std::vector<double> stream(voxels, 1.0);
    std::vector<unsigned char> streamDomain(voxels);
    for (std::size_t i = 0; i < voxels; ++i)
        streamDomain[i] = v.domain.data()[i % static_cast<std::size_t>(v.domain.size())];

    struct Row {
        int threads;
        double stream = 1e300, cubic = 1e300, seven = 1e300;
        std::int32_t pairs3 = 0, pairs7 = 0;
    };
    std::vector<Row> rows;
    std::vector<std::unique_ptr<Executor>> executors;
    for (const int n : counts) {
        rows.push_back({n});
        executors.push_back(std::make_unique<Executor>(n));
    }
    for (int r = 0; r < rounds; ++r)
        for (std::size_t k = 0; k < rows.size(); ++k) {
            Row& row = rows[k];
            Executor& executor = *executors[k];
            row.stream =
                std::min(row.stream, StreamPass(executor, row.threads, stream, streamDomain));
            for (const std::int32_t neighbourhood : {3, 7}) {
                TransformOptions<double> o{RealWeights::Euclidean, 1000};
                o.executor = row.threads > 1 ? &executor : nullptr;
                o.code = code;
                o.steps = {neighbourhood, 1.0, 1.0, 1.0};
                const auto start = std::chrono::steady_clock::now();
                const Checked<SweepOutcome> done =
                    DistanceTransform<double>(Seeds::Of(v.start), v.domain, map, o);
                const double took = Seconds(start);
                if (!done || done->stillChanging) {
                    std::fprintf(stderr, "the map did not settle\n");
                    return 1;
                }
                (neighbourhood == 3 ? row.cubic : row.seven) =
                    std::min(neighbourhood == 3 ? row.cubic : row.seven, took);
                (neighbourhood == 3 ? row.pairs3 : row.pairs7) = done->pairs;
            }
        }

    const Row& one = rows.front();
    std::printf(
        "Threads against memory: the %d^3 hard medium's converged map, %s build, best of %d "
        "(wall seconds; speed-up over 1 thread)\n",
        size, SweepCodeName(code), rounds);
    std::printf("%-8s %14s %10s %16s %10s %8s %16s %10s\n", "threads", "stream pass s", "memory x",
                "map 3x3x3 s", "map x", "/ memory", "map 7x7x7 s", "map x");
    for (const Row& row : rows) {
        const double memory = one.stream / row.stream;
        const double cubic = one.cubic / row.cubic;
        std::printf("%-8d %14.4f %10.2f %16.3f %10.2f %8.2f %16.3f %10.2f\n", row.threads,
                    row.stream, memory, row.cubic, cubic, cubic / memory, row.seven,
                    one.seven / row.seven);
    }
    std::printf("(sweep pairs: %d in 3x3x3 steps, %d in 7x7x7)\n", one.pairs3, one.pairs7);
    return 0;
}
