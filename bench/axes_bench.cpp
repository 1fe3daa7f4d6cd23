// The tortuosity along x, y and z of the hard medium against one point's two maps of an
// ordinary run (geodesic and reference, 10 sweep pairs at most, side by side), both
// with every thread of the machine: the best of a few rounds of each, in wall time.
//   tort_axes_bench [SIZE] [ROUNDS]   (default 256, 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "distance/point_maps.hpp"
#include "measure/detail/axes.hpp"
#include "measure/detail/point_steps.hpp"
#include "measure/directional.hpp"
#include "measure/measure.hpp"
#include "measure/observer.hpp"
#include "synthetic_volumes.hpp"

namespace tort::bench {
namespace {

// Runs the work the given number of times and keeps the shortest wall time, since interference can
// only lengthen a round. With zero rounds the work never runs and the 1e300 start value comes
// back.
template <class Work>
double BestSeconds(int rounds, Work&& work) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace
}  // namespace tort::bench

int main(int argc, char** argv) {
    using namespace tort;
    const int n = argc > 1 ? std::atoi(argv[1]) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    // The library may report 0 when it cannot tell the number of cores; the floor keeps one
    // thread.
    const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    Executor executor(threads);
    bench::BenchVolume v = bench::MakeVolume(bench::Medium::Winding40, n);

    MeasureInput input;
    // The domain is moved out, so from here on only the porosity of v is read.
    input.phase = std::move(v.domain);
    input.box.W = input.box.H = input.box.Z = n;
    // The box's upper bounds are inclusive: 255 for a side of 256.
    input.box.maxX = input.box.maxY = input.box.maxZ = n - 1;
    input.rows = n;

    Volume<double> geodesic(n, n, n), reference(n, n, n);
    // Raster index of the middle voxel, 8421504 for n = 256. The cast comes before the products,
    // which would overflow an int above a side of about 1625.
    const std::int64_t centre = (static_cast<std::int64_t>(n / 2) * n + n / 2) * n + n / 2;
    PointMapTimings point;
    // Both maps are allocated before the clock starts and reused by every round; the sweep counts
    // kept are the last round's.
    const double pointSeconds = bench::BestSeconds(rounds, [&] {
        const PointMapInputs in{
            input.phase, {}, Seeds::Single(n, n, n, centre), kSweepPairs, kWeights};
        point = *ComputePointMaps(in, geodesic, reference, executor, MsClock());
    });
    // Lets go of the two maps, 256 MiB at the default size, before the axes are timed.
    geodesic = Volume<double>();
    reference = Volume<double>();

    std::vector<AxisResult> axes;
    MeasureObserver silent;
    OneProcess alone;
    const double axesSeconds = bench::BestSeconds(rounds, [&] {
        axes = *MeasureAlongAxes(input, {Axis::X, Axis::Y, Axis::Z}, false, {}, alone, executor,
                                 nullptr, silent, 26, {});
    });

    std::printf("hard medium %d^3 (porosity %.3f), %d threads, best of %d\n", n, v.porosity,
                threads, rounds);
    std::printf("  one point's two maps: %.2f s (sweep pairs %d and %d)\n", pointSeconds,
                point.geodesic.pairs, point.reference.pairs);
    std::printf("  tortuosity along x, y and z: %.2f s (sweep pairs", axesSeconds);
    for (const AxisResult& a : axes)
        std::printf(" %c %d+%d", AxisLetter(a.axis), a.forward.sweeps.pairs,
                    a.reverse.sweeps.pairs);
    // Axes time over point time: 30 s against 5 s prints 6.00. The bound is only printed, and the
    // exit code stays 0 whatever the ratio.
    std::printf(")\n  ratio: %.2f (at most 10 asked for)\n", axesSeconds / pointSeconds);
    return 0;
}
