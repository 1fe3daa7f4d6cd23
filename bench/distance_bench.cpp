// Cost of the chamfer sweeps in ns per voxel per sweep pair, against the literal
// transcription and against the machine's read-modify-write memory bandwidth.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/executor.hpp"
#include "distance/distance_transform.hpp"
#include "distance/reference_transform.hpp"  // the literal transcription the tests match against
#include "synthetic_volumes.hpp"

namespace tort::bench {
namespace {

constexpr std::int32_t kNbIt = 10;  // what the run uses
constexpr int kHardSize = 256;      // the winding medium's side

// Volumes are built once per process and shared by the benchmarks that use them.
class VolumeCache {
  public:
    const BenchVolume& Get(Medium medium, int n) {
        auto& slot = volumes_[{static_cast<int>(medium), n}];
        if (!slot) slot = std::make_unique<BenchVolume>(MakeVolume(medium, n));
        return *slot;
    }

  private:
    std::map<std::pair<int, int>, std::unique_ptr<BenchVolume>> volumes_;
};

enum class Engine {
    Geodesic,
    Unobstructed,
    PlainGeodesic,
    GeodesicTwoThreads,
    UnobstructedTwoThreads
};

const char* EngineName(Engine e) {
    switch (e) {
        case Engine::Geodesic:
            return "geodesic";
        case Engine::Unobstructed:
            return "unobstructed";
        case Engine::PlainGeodesic:
            return "plain_geodesic";
        case Engine::GeodesicTwoThreads:
            return "geodesic_2threads";
        case Engine::UnobstructedTwoThreads:
            return "unobstructed_2threads";
    }
    return "?";
}

void RunTransform(benchmark::State& state, VolumeCache& cache, Engine engine, Medium medium,
                  int n) {
    const BenchVolume& v = cache.Get(medium, n);
    Volume<double> dist(n, n, n);
    std::int32_t pairs = 0;
    // The threads are started once, as a run starts them.
    Executor two(2);
    const TransformOptions<double> alone{RealWeights::Euclidean, kNbIt};
    const TransformOptions<double> shared{RealWeights::Euclidean, kNbIt, &two};
    const Seeds seeds = Seeds::Of(v.start);
    for (auto _ : state) {
        switch (engine) {
            case Engine::Geodesic:
                pairs = DistanceTransform<double>(seeds, v.domain, dist, alone)->pairs;
                break;
            case Engine::Unobstructed:
                pairs = DistanceTransform<double>(seeds, {}, dist, alone)->pairs;
                break;
            case Engine::PlainGeodesic:
                pairs = testing::ReferenceTransform<double>(&v.domain, v.start, dist, kNbIt, 1.0,
                                                            std::sqrt(2.0), std::sqrt(3.0),
                                                            kRealInfinity);
                break;
            case Engine::GeodesicTwoThreads:
                pairs = DistanceTransform<double>(seeds, v.domain, dist, shared)->pairs;
                break;
            case Engine::UnobstructedTwoThreads:
                pairs = DistanceTransform<double>(seeds, {}, dist, shared)->pairs;
                break;
        }
        benchmark::DoNotOptimize(dist.data());
        benchmark::ClobberMemory();
    }
    state.counters["pairs"] = pairs;
    state.counters["voxels"] = static_cast<double>(v.domain.size());
    state.counters["porosity"] = v.porosity;
}

// The geodesic transform by one named build of the sweep code, on the winding medium
// whose front moves in every pair: the steady cost of full sweeps. The first transform
// (which also pays for the map's first touch) is not timed.
void RunBuild(benchmark::State& state, VolumeCache& cache, SweepCode code, int n) {
    const BenchVolume& v = cache.Get(Medium::Winding40, n);
    Volume<double> dist(n, n, n);
    const TransformOptions<double> build{RealWeights::Euclidean, kNbIt, nullptr, nullptr, code};
    const Seeds seeds = Seeds::Of(v.start);
    SweepOutcome outcome = *DistanceTransform<double>(seeds, v.domain, dist, build);
    for (auto _ : state) {
        outcome = *DistanceTransform<double>(seeds, v.domain, dist, build);
        benchmark::DoNotOptimize(dist.data());
        benchmark::ClobberMemory();
    }
    state.counters["pairs"] = outcome.pairs;
    state.counters["still_changing"] = outcome.stillChanging ? 1 : 0;
    state.counters["voxels"] = static_cast<double>(v.domain.size());
    state.counters["porosity"] = v.porosity;
}

std::string BuildBenchmarkName(SweepCode code, int n) {
    return std::string("geodesic_") + SweepCodeName(code) + "/" + MediumName(Medium::Winding40) +
           "/" + std::to_string(n);
}

// Reads and writes back every double of a map-sized array once: the floor for a
// sweep that must at least load and store each voxel.
void ReadModifyWrite(benchmark::State& state) {
    const std::int64_t count = std::int64_t{1} << 24;  // 128 MiB of doubles
    std::vector<double> a(static_cast<std::size_t>(count), 1.0);
    for (auto _ : state) {
        double* p = a.data();
        for (std::int64_t i = 0; i < count; ++i)
            p[i] = p[i] * 0.5 + 0.25;
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * count * 16);
    state.counters["voxels"] = static_cast<double>(count);
    state.counters["pairs"] = 1;
}

// Adds ns per voxel per pair to every line, and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> annotated = runs;
        for (Run& run : annotated) {
            const double voxelPairs = run.counters["voxels"].value * run.counters["pairs"].value;
            if (run.error_occurred || run.iterations == 0 || voxelPairs <= 0) continue;
            // Processor time rather than wall time: the machine is shared.
            const double ns =
                1e9 * run.cpu_accumulated_time / static_cast<double>(run.iterations) / voxelPairs;
            run.counters["ns/vox/pair"] = ns;
            if (run.run_type == Run::RT_Iteration) {
                // The best repetition: the machine is shared, and interference only adds.
                const auto [it, fresh] = nsPerVoxelPair_.emplace(run.run_name.function_name, ns);
                if (!fresh) it->second = std::min(it->second, ns);
            }
        }
        ConsoleReporter::ReportRuns(annotated);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto find = [&](const std::string& name) {
            const auto it = nsPerVoxelPair_.find(name);
            return it == nsPerVoxelPair_.end() ? -1.0 : it->second;
        };
        const double rmw = find("read_modify_write");
        std::printf("\nRatios (best repetition; processor ns per voxel per sweep pair)\n");
        if (rmw > 0)
            std::printf(
                "  read-modify-write pass: %.3f ns/voxel, %.2f GB/s; a sweep pair at that rate: "
                "%.3f ns\n",
                rmw, 16.0 / rmw, 2.0 * rmw);
        for (const Medium m : {Medium::Spheres40, Medium::Spheres70, Medium::OpenBox})
            for (const int n : {128, 256}) {
                std::string suffix = "/";
                suffix.append(MediumName(m)).append("/").append(std::to_string(n));
                const double geo = find(std::string("geodesic").append(suffix));
                const double uno = find(std::string("unobstructed").append(suffix));
                const double plain = find(std::string("plain_geodesic").append(suffix));
                std::printf("  %-16s geodesic %7.3f  unobstructed %7.3f", suffix.c_str(), geo, uno);
                if (plain > 0 && geo > 0) std::printf("  plain/geodesic %6.1fx", plain / geo);
                if (rmw > 0 && geo > 0)
                    std::printf("  geodesic/bandwidth %5.2f", geo / (2.0 * rmw));
                if (rmw > 0 && uno > 0)
                    std::printf("  unobstructed/bandwidth %5.2f", uno / (2.0 * rmw));
                std::printf("\n");
            }
        // The hard case, by every build this processor can execute, against the bound.
        for (const SweepCode code : RunnableSweepCodes()) {
            const std::string name = BuildBenchmarkName(code, kHardSize);
            const double ns = find(name);
            if (ns <= 0) continue;
            std::printf("  hard medium %s: %.3f ns/voxel/pair", name.c_str(), ns);
            if (rmw > 0) std::printf(", %.2fx the read-modify-write bound", ns / (2.0 * rmw));
            std::printf("\n");
        }
        std::fflush(stdout);
    }

  private:
    std::map<std::string, double> nsPerVoxelPair_;
};

}  // namespace
}  // namespace tort::bench

int main(int argc, char** argv) {
    using namespace tort::bench;
    using tort::RunnableSweepCodes;
    using tort::SweepCode;
    VolumeCache cache;
    for (const Engine e : {Engine::Geodesic, Engine::Unobstructed, Engine::PlainGeodesic,
                           Engine::GeodesicTwoThreads, Engine::UnobstructedTwoThreads})
        for (const Medium m : {Medium::Spheres40, Medium::Spheres70, Medium::OpenBox})
            for (const int n : {128, 256}) {
                const std::string name =
                    std::string(EngineName(e)) + "/" + MediumName(m) + "/" + std::to_string(n);
                auto* b = benchmark::RegisterBenchmark(
                    name.c_str(),
                    [&cache, e, m, n](benchmark::State& s) { RunTransform(s, cache, e, m, n); });
                b->Unit(benchmark::kMillisecond);
                // The transcription is slow: one call. A 256^3 call of the fast engine takes
                // long enough to be timed alone, and its repetitions show the spread.
                if (e == Engine::GeodesicTwoThreads || e == Engine::UnobstructedTwoThreads) {
                    // Two threads: wall time is what they save; processor time only adds up.
                    b->UseRealTime();
                }
                if (e == Engine::PlainGeodesic) {
                    b->Iterations(1);
                } else {
                    b->Repetitions(3);
                    if (n == 256) b->Iterations(1);
                }
            }
    for (const SweepCode code : RunnableSweepCodes())
        benchmark::RegisterBenchmark(
            BuildBenchmarkName(code, kHardSize).c_str(),
            [&cache, code](benchmark::State& s) { RunBuild(s, cache, code, kHardSize); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3);
    benchmark::RegisterBenchmark("read_modify_write", ReadModifyWrite)
        ->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
