// A volume split into 1 to 4 slabs, each slab a thread: a whole measurement of starting
// points against Measure() of the whole volume held in memory with three threads (each
// point's own file drawn over the whole volume here): points, tables, results, mean map,
// regions, each point's map and preview, to the bit; and the particles' refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "analysis/map_regions.hpp"
#include "analysis/phase_parts.hpp"
#include "measure/detail/particles.hpp"
#include "measure/map_sinks.hpp"
#include "measure/measure.hpp"
#include "support/grid.hpp"
#include "support/grid_boxes.hpp"
#include "support/on_slabs.hpp"
#include "support/regions_oracle.hpp"
#include "support/thread_slabs.hpp"
#include "tortuosity/path_map.hpp"

namespace tort::testing {
namespace {

// Each point's tortuosity map, its preview and its row of the tables, as the whole run's
// observer sees them; the preview planes move from point to point.
// A map's bytes, for comparisons of maps of any element.
template <class T>
std::vector<std::uint8_t> BytesOf(const T* v, std::int64_t n) {
    std::vector<std::uint8_t> b(static_cast<std::size_t>(n) * sizeof(T));
    std::memcpy(b.data(), v, b.size());
    return b;
}

// A point's own file over the whole volume, drawn here from its maps: its tortuosity map,
// its paths (255 on the paths walked down its geodesic map from every other reached
// point), or the map with the paths marked at ten times its largest value.
std::vector<std::uint8_t> WholePointFile(const RunSettings& set, const SlabPointMaps& m) {
    const Volume<double>& t = *m.tortuosity;
    if (PointFileName(set, m.number).empty() || !m.inPhase || !set.pointPaths)
        return BytesOf(t.data(), t.size());
    const auto drawPaths = [&](auto&& mark) {
        for (std::int32_t j = 1; j <= m.points->count; ++j) {
            const std::int64_t v = m.points->voxels[static_cast<std::size_t>(j) - 1];
            if (j != m.number && m.geodesic->Data[v] != 0.0)
                WalkDown(*m.geodesic, m.input->phase, v, mark);
        }
    };
    if (!set.pointMaps) {
        std::vector<std::uint8_t> paths(static_cast<std::size_t>(t.size()), 0);
        drawPaths([&](std::int64_t w) { paths[static_cast<std::size_t>(w)] = 255; });
        return paths;
    }
    std::vector<double> map(t.data(), t.data() + t.size());
    const double marker = *std::max_element(map.begin(), map.end()) * 10.0;
    drawPaths([&](std::int64_t w) { map[static_cast<std::size_t>(w)] = marker; });
    return BytesOf(map.data(), static_cast<std::int64_t>(map.size()));
}

// The preview of each point as the reporting process's observer sees it; the preview
// plane moves from point to point.
class PointKeeper final : public MeasureObserver {
  public:
    // moving: the preview plane moves from point to point (else it stays where it is).
    explicit PointKeeper(bool moving = true) : moving_(moving) {}
    std::optional<PreviewPlane> PreviewWanted() override {
        const std::int32_t k = moving_ ? asked_++ : 1;
        return PreviewPlane{k % 4 == 3 ? 99 : k % 3, k % 3};
    }
    void PointMeasured(const PointReport& report, const PairTables&) override {
        if (report.preview)
            previews_[report.result.number].assign(report.preview->data(),
                                                   report.preview->data() + report.preview->size());
    }
    std::map<std::int32_t, std::vector<double>> previews_;

  private:
    bool moving_;
    std::int32_t asked_ = 0;
};

struct PointCase {
    std::string label;
    Grid image;
    RunSettings settings;  // the points and the steps
    std::shared_ptr<const Image<std::int32_t>> coordinates;
    std::optional<Grid> particles = std::nullopt;  // the particle image, for its points
};

std::shared_ptr<const Image<std::int32_t>> Coordinates(
    const std::vector<std::array<std::int32_t, 3>>& xyz) {
    auto c = std::make_shared<Image<std::int32_t>>(3, static_cast<std::int32_t>(xyz.size()));
    for (std::size_t k = 0; k < xyz.size(); ++k)
        for (int i = 0; i < 3; ++i)
            (*c)(static_cast<std::int32_t>(k), i) = xyz[k][static_cast<std::size_t>(i)];
    return c;
}

std::vector<PointCase> PointCases() {
    std::mt19937 rng(17);
    const auto porous = [&](int W, int H, int Z, double p, bool rim) {
        Grid g(W, H, Z, 0);
        std::bernoulli_distribution pore(p);
        for (int z = rim; z < Z - rim; ++z)
            for (int y = rim; y < H - rim; ++y)
                for (int x = rim; x < W - rim; ++x)
                    g.at(x, y, z) = pore(rng) ? 255 : 0;
        return g;
    };
    std::vector<PointCase> cases;
    {
        // With each point's paths, walked across the seams.
        PointCase c{"random points in a solid rim, their paths",
                    porous(15, 19, 8, 0.62, true),
                    {},
                    nullptr};
        c.settings.randomPoints = 7;
        c.settings.seed = 3;
        c.settings.pointFiles = c.settings.pointPaths = true;
        cases.push_back(std::move(c));
    }
    {
        PointCase c{"random points anywhere, 5x5x5 steps in deeper voxels",
                    porous(13, 14, 7, 0.55, false),
                    {},
                    nullptr};
        c.settings.randomPoints = 6;
        c.settings.pointsAnywhere = true;
        c.settings.neighbourhood = 5;
        c.settings.voxelSize = "1,1,2.5";
        cases.push_back(std::move(c));
    }
    {
        // Rounds of 4 random points until the interval is narrower than the width or 12
        // points are measured; pairs across rounds from the later map.
        PointCase c{"rounds toward a target width", porous(14, 15, 6, 0.66, false), {}, nullptr};
        c.settings.randomPoints = 4;
        c.settings.targetWidth = 1e-6;
        c.settings.maxPoints = 12;
        cases.push_back(std::move(c));
    }
    {
        PointCase c{"grid points", porous(14, 16, 6, 0.7, false), {}, nullptr};
        c.settings.gridPoints = 9;
        cases.push_back(std::move(c));
    }
    {
        // Given points: some in the solid, one in an enclosed pore, two in one voxel.
        Grid g = porous(12, 15, 6, 0.6, false);
        g.Box(4, 8, 5, 9, 2, 4, 0);
        g.at(6, 7, 3) = 255;
        g.at(1, 1, 1) = 255;
        g.at(10, 12, 4) = 0;
        PointCase c{
            "given points, their maps with their paths",
            g,
            {},
            Coordinates({{1, 1, 1}, {6, 7, 3}, {10, 12, 4}, {1, 1, 1}, {11, 0, 0}, {3, 13, 5}})};
        c.settings.pointFiles = c.settings.pointMaps = c.settings.pointPaths = true;
        cases.push_back(std::move(c));
    }
    {
        Grid g(15, 18, 6, 0);
        std::bernoulli_distribution pore(0.6);
        for (int z = 0; z < 6; ++z)
            for (int y = 0; y < 18; ++y)
                for (int x = 0; x < 15; ++x)
                    if ((x - 7) * (x - 7) + (y - 9) * (y - 9) < 49)
                        g.at(x, y, z) = pore(rng) ? 128 : 255;
        PointCase c{"a sample mask", g, {}, nullptr};
        c.settings.randomPoints = 5;
        c.settings.neighbourhood = 7;
        cases.push_back(std::move(c));
    }
    {
        PointCase c{"2D", porous(21, 17, 1, 0.65, false), {}, nullptr};
        c.settings.randomPoints = 6;
        cases.push_back(std::move(c));
    }
    {
        // Particles of one voxel, and blobs reduced to their centres, some of which lie in
        // the solid and are moved onto the phase (one so far out in a solid block that the
        // nearest phase voxel across the seams is another slab's).
        Grid g = porous(13, 16, 6, 0.6, false);
        g.Box(0, 12, 5, 10, 0, 5, 0);
        g.at(6, 4, 2) = 255;
        Grid dots(13, 16, 6, 0);
        for (const auto& [x, y, z] : {std::array{1, 1, 1}, {6, 4, 2}, {11, 14, 5}, {3, 12, 0}})
            dots.at(x, y, z) = 200;
        PointCase single{"particles of one voxel", g, {}, nullptr, dots};
        single.settings.fromParticles = true;
        cases.push_back(single);
        Grid blobs(13, 16, 6, 0);
        blobs.Box(1, 2, 1, 3, 0, 1, 255);  // centre (1.5, 2, 0.5): x, z to even
        blobs.Box(5, 7, 6, 9, 2, 3, 255);  // in the solid block
        blobs.Box(9, 11, 12, 14, 4, 5, 255);
        blobs.at(12, 0, 0) = 255;
        PointCase centres{"particles reduced to their centres", g, {}, nullptr, blobs};
        centres.settings.fromParticles = true;
        centres.settings.centres = true;
        cases.push_back(centres);
        PointCase projected{"centres projected onto the phase", g, {}, nullptr, blobs};
        projected.settings.fromParticles = true;
        projected.settings.centres = true;
        projected.settings.project = true;
        cases.push_back(projected);
    }
    return cases;
}

MeasureOptions PointOptions(const RunSettings& s) {
    MeasureOptions options = OptionsOf(s, RunPolicy::Python());
    options.maxPairs = kMostSweepPairs;
    options.regionsPercentile = 90;
    return options;
}

// A slab's own rows of each point's map, or of the mean map, put into the whole volume.
template <class T>
void PutRows(T* whole, const T* rows, const RowBox& box, std::int64_t W, std::int64_t H,
             std::int64_t first, std::int64_t localRows) {
    for (std::int64_t z = 0; z < box.Planes(); ++z)
        for (std::int64_t r = 0; r < box.Rows(); ++r)
            std::memcpy(whole + (z * H + box.y0 + r) * W, rows + (z * localRows + first + r) * W,
                        static_cast<std::size_t>(W) * sizeof(T));
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// A case measured over the whole volume, in memory, by three threads: what the observer
// saw, each point's own file and the measurement.
struct WholeRun {
    PointKeeper keeper;
    std::map<std::int32_t, std::vector<std::uint8_t>> pointFiles;
    Checked<Measurement> m;
};

// moving: the preview plane moves from point to point.
WholeRun MeasureWhole(PointCase& c, MeasureOptions options, bool moving = true) {
    WholeRun run{PointKeeper(moving), {}, Refusal{Refusal::Kind::Stopped, {}}};
    ImageInMemory reader({c.image.v.data(), c.image.W, c.image.H, c.image.Z}, c.image.Z == 1);
    MeasureRequest request;
    request.image = &reader;
    GivenPoints given;
    given.coordinates = c.coordinates;
    if (c.particles)
        given.particles = [&c]() -> Checked<std::unique_ptr<VolumeReader>> {
            return std::unique_ptr<VolumeReader>(std::make_unique<ImageInMemory>(
                VolumeView<const unsigned char>{c.particles->v.data(), c.particles->W,
                                                c.particles->H, c.particles->Z},
                false));
        };
    request.points = PointSourceOf(c.settings, given);
    request.pointMaps = [&](const SlabPointMaps& m) {
        run.pointFiles[m.number] = WholePointFile(c.settings, m);
        return true;
    };
    Executor executor(3);
    options.executor = &executor;
    run.m = Measure(request, options, run.keeper);
    return run;
}

// A case measured over `groups` groups of `slabs` slabs, each process a thread: every
// process's measurement, what the reporting process's observer saw, each point's file
// and the mean map put together from the processes' rows.
struct SplitRun {
    std::vector<Checked<Measurement>> processes;
    PointKeeper reporting;
    std::map<std::int32_t, std::vector<std::uint8_t>> pointFiles;
    std::vector<double> mean;
};

SplitRun MeasureSplit(PointCase& c, const MeasureOptions& options, const Measurement& whole,
                      int groups, int slabs, bool moving = true) {
    const CropBox& b = whole.input.box;
    SplitRun run{{}, PointKeeper(moving), {}, {}};
    run.mean.assign(static_cast<std::size_t>(b.voxels), -1.0);
    for (int r = 0; r < groups * slabs; ++r)
        run.processes.emplace_back(Refusal{Refusal::Kind::Stopped, {}});
    std::mutex mutex;
    const auto process = [&](int r, ProcessGroups& processes, Comm& comm) {
        GridBoxes reader(c.image);
        MeasureObserver silent;
        MeasureRequest request;
        request.image = &reader;
        GivenPoints given{c.coordinates, {}, {}};
        if (c.particles)
            given.particles = [&c]() -> Checked<std::unique_ptr<VolumeReader>> {
                return std::unique_ptr<VolumeReader>(std::make_unique<GridBoxes>(*c.particles));
            };
        request.points = PointSourceOf(c.settings, std::move(given));
        request.pointMaps = [&](const SlabPointMaps& m) {
            // The file as the group's slabs make it together, then this slab's rows of it.
            const std::optional<SlabPointFileRows> file = SlabPointFile(c.settings, m, comm);
            const auto put = [&](const auto* rows, std::int64_t first, std::int64_t localRows) {
                using T = std::remove_cv_t<std::remove_pointer_t<decltype(rows)>>;
                std::lock_guard lock(mutex);
                std::vector<std::uint8_t>& bytes = run.pointFiles[m.number];
                bytes.resize(static_cast<std::size_t>(b.voxels) * sizeof(T), 0xEE);
                PutRows(reinterpret_cast<T*>(bytes.data()), rows, m.box, b.W, b.H, first,
                        localRows);
            };
            if (!file || file->tortuosity)
                put(m.tortuosity->data(), m.first, m.tortuosity->H);
            else
                std::visit([&](const auto& own) { put(own.data(), 0, own.H); }, file->own);
            return true;
        };
        MeasureObserver& observer = r == 0 ? static_cast<MeasureObserver&>(run.reporting) : silent;
        Checked<Measurement> m = Measure(request, options, processes, observer);
        std::lock_guard lock(mutex);
        if (m)
            PutRows(run.mean.data(), m->meanMap.data(), m->meanRows, b.W, b.H, 0,
                    m->meanRows.Rows());
        run.processes[static_cast<std::size_t>(r)] = std::move(m);
    };
    if (groups == 1) {
        OnSlabs(slabs, [&](int k, Comm& comm) {
            OneGroup one(comm);
            process(k, one, comm);
        });
        return run;
    }
    ThreadGroups all(groups, slabs);
    std::vector<std::thread> threads;
    for (int r = 0; r < all.Size(); ++r)
        threads.emplace_back([&, r] { process(r, all.Of(r), all.Of(r).InGroup()); });
    for (std::thread& t : threads)
        t.join();
    return run;
}

void ExpectSameRun(const SplitRun& split, const WholeRun& whole) {
    const Measurement& w = *whole.m;
    for (const Checked<Measurement>& m : split.processes) {
        ASSERT_TRUE(m);
        EXPECT_EQ(m->points.voxels, w.points.voxels);
        EXPECT_EQ(m->points.inPhase, w.points.inPhase);
        EXPECT_EQ(m->points.lookTurnedRound, w.points.lookTurnedRound);
        EXPECT_EQ(m->rounds, w.rounds);
        ASSERT_TRUE(m->regions && w.regions);
        ExpectSameRegions(*m->regions, *w.regions);
    }
    // What the reporting process holds.
    const Measurement& m0 = *split.processes[0];
    EXPECT_EQ(m0.isolatedPoints, w.isolatedPoints);
    EXPECT_EQ(m0.outCount, w.outCount);
    ASSERT_EQ(m0.perPoint.size(), w.perPoint.size());
    for (std::size_t p = 0; p < m0.perPoint.size(); ++p) {
        const PointResult &x = m0.perPoint[p], &y = w.perPoint[p];
        EXPECT_EQ(std::vector<std::int64_t>({x.number, x.voxel, x.inside, x.outsideBefore,
                                             x.geodesic.pairs, x.geodesic.stillChanging,
                                             x.reference.pairs, x.reference.stillChanging}),
                  std::vector<std::int64_t>({y.number, y.voxel, y.inside, y.outsideBefore,
                                             y.geodesic.pairs, y.geodesic.stillChanging,
                                             y.reference.pairs, y.reference.stillChanging}));
    }
    const auto table = [](const Image<double>& t) {
        return std::vector<double>(t.data(), t.data() + t.size());
    };
    EXPECT_TRUE(SameBits(table(m0.tables.geodesic), table(w.tables.geodesic)));
    EXPECT_TRUE(SameBits(table(m0.tables.reference), table(w.tables.reference)));
    EXPECT_EQ(m0.statistics.mScalar, w.statistics.mScalar);
    EXPECT_EQ(m0.statistics.halfLength, w.statistics.halfLength);
    EXPECT_EQ(m0.statistics.interval.has_value(), w.statistics.interval.has_value());
    if (m0.statistics.interval && w.statistics.interval) {
        EXPECT_EQ(m0.statistics.interval->lower, w.statistics.interval->lower);
        EXPECT_EQ(m0.statistics.interval->upper, w.statistics.interval->upper);
    }
    EXPECT_TRUE(SameBits(
        split.mean, std::vector<double>(w.meanMap.data(), w.meanMap.data() + w.meanMap.size())));
    EXPECT_EQ(split.pointFiles.size(), whole.pointFiles.size());
    for (const auto& [k, map] : whole.pointFiles)
        EXPECT_EQ(split.pointFiles.at(k), map) << "point " << k;
    EXPECT_EQ(split.reporting.previews_.size(), whole.keeper.previews_.size());
    for (const auto& [k, preview] : whole.keeper.previews_)
        EXPECT_TRUE(SameBits(split.reporting.previews_.at(k), preview)) << "preview " << k;
}

TEST(SlabPoints, EverySplitGivesTheWholeVolumesMeasurement) {
    for (PointCase& c : PointCases()) {
        const MeasureOptions options = PointOptions(c.settings);
        const WholeRun whole = MeasureWhole(c, options);
        ASSERT_TRUE(whole.m) << c.label;
        ASSERT_EQ(whole.pointFiles.size(), static_cast<std::size_t>(whole.m->points.count));
        if (c.settings.targetWidth) {
            EXPECT_EQ(whole.m->rounds, 3);
        }
        if (c.coordinates) {  // the case holds points outside and in an enclosed pore
            EXPECT_GT(whole.m->outCount, 0);
            EXPECT_FALSE(whole.m->isolatedPoints->empty());
        }
        for (int n = 1; n <= 4; ++n) {
            SCOPED_TRACE(c.label + ", " + std::to_string(n) + " slabs");
            ExpectSameRun(MeasureSplit(c, options, *whole.m, 1, n), whole);
        }
    }
}

// Groups of slabs, each measuring every G-th point, their sums traded over bands: the
// whole volume's bytes for every grouping, the last round short of points included. (The
// preview plane is asked for once a round: here it stays.)
TEST(SlabPoints, EveryGroupingOfSlabsGivesTheWholeVolumesMeasurement) {
    std::vector<PointCase> cases = PointCases();
    for (PointCase& c : cases) {
        if (c.label.find("paths") == std::string::npos &&
            c.label.find("rounds") == std::string::npos &&
            c.label.find("mask") == std::string::npos)
            continue;
        const MeasureOptions options = PointOptions(c.settings);
        const WholeRun whole = MeasureWhole(c, options, false);
        ASSERT_TRUE(whole.m) << c.label;
        for (const auto& [groups, slabs] : {std::pair{2, 1}, {2, 2}, {3, 1}, {3, 2}}) {
            SCOPED_TRACE(c.label + ", " + std::to_string(groups) + " groups of " +
                         std::to_string(slabs) + " slabs");
            ExpectSameRun(MeasureSplit(c, options, *whole.m, groups, slabs, false), whole);
        }
    }
}

// The closed form the projection of particles in slabs takes against the integer transform
// of one seed that the whole image's projection runs, in volumes of one, a few and many
// planes.
TEST(SlabParticles, TheProjectionDistanceIsTheIntegerTransformsOfOneSeed) {
    for (const auto& [W, H, Z] : {std::array<std::int64_t, 3>{17, 13, 9}, {23, 11, 1}}) {
        Volume<std::int32_t> map;
        Resize(map, W, H, Z);
        for (const std::int64_t seed : {std::int64_t{0}, W * H * Z / 2 + 3, W * H * Z - 1}) {
            const TransformOptions<std::int32_t> weights{IntegerWeights::W294150, 10};
            ASSERT_TRUE(
                DistanceTransform<std::int32_t>(Seeds::Single(W, H, Z, seed), {}, map, weights));
            const std::int64_t sx = seed % W, sy = seed / W % H, sz = seed / (W * H);
            for (std::int64_t u = 0; u < map.size(); ++u)
                ASSERT_EQ(map.Data[u],
                          ProjectionDistance(u % W - sx, u / W % H - sy, u / (W * H) - sz))
                    << "seed " << seed << ", voxel " << u;
        }
    }
}

// The refusals of the particles, the same at every slab and in one process.
TEST(SlabParticles, TheWholeImagesRefusalsAtEverySlab) {
    Grid phase(9, 12, 4, 255);
    phase.Box(3, 5, 4, 7, 1, 2, 0);
    const auto refusalOf = [&](const Grid& particles, bool centres, bool project,
                               Refusal::Kind kind, const std::string& subject) {
        RunSettings s;
        s.fromParticles = true;
        s.centres = centres;
        s.project = project;
        const PointSource points = PointSourceOf(
            s, {nullptr,
                [&particles]() -> Checked<std::unique_ptr<VolumeReader>> {
                    return std::unique_ptr<VolumeReader>(std::make_unique<GridBoxes>(particles));
                },
                {}});
        for (int n = 1; n <= 3; ++n)
            OnSlabs(n, [&](int, Comm& comm) {
                GridBoxes reader(phase);
                MeasureRequest request;
                request.image = &reader;
                request.points = points;
                OneGroup one(comm);
                MeasureObserver quiet;
                const Checked<Measurement> m = Measure(request, {}, one, quiet);
                ASSERT_FALSE(m.ok());
                EXPECT_EQ(m.refusal().kind, kind) << n << " slabs";
                EXPECT_EQ(m.refusal().subject, subject) << n << " slabs";
            });
    };
    Grid blob(9, 12, 4, 0);
    blob.Box(1, 2, 1, 2, 0, 0, 255);
    // More voxels than particles.
    refusalOf(blob, false, false, Refusal::Kind::PointsNotParticles, "1/1");
    // A particle of more than one voxel to project.
    refusalOf(blob, false, true, Refusal::Kind::MoreThanOnePointPerLabel, "");
    // Two rings about (4, 5, 1), two voxels apart: two particles, one centre.
    Grid rings(9, 12, 4, 0);
    rings.Box(1, 7, 2, 8, 1, 1, 255);
    rings.Box(2, 6, 3, 7, 1, 1, 0);
    rings.Box(3, 5, 4, 6, 1, 1, 255);
    rings.at(4, 5, 1) = 0;
    refusalOf(rings, true, false, Refusal::Kind::PointsNotParticles, "1/2");
    // A label on no voxel left to project.
    refusalOf(rings, true, true, Refusal::Kind::MoreThanOnePointPerLabel, "");
    Grid grey(9, 12, 4, 0);
    grey.at(1, 1, 1) = 100;
    grey.at(2, 2, 2) = 200;
    refusalOf(grey, false, false, Refusal::Kind::NotBinary, "");  // three levels
    Grid wide(10, 12, 4, 0);
    wide.at(1, 1, 1) = 255;
    refusalOf(wide, false, false, Refusal::Kind::ParticlesNotSameSize, "");  // another size
}

}  // namespace
}  // namespace tort::testing
