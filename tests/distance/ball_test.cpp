// The steps of a ball: their table against the rule, the maps against an independent
// search over the same steps (to the bit: the map is the one fixed point of its steps),
// and the lengths against the limit of ever larger balls and against shapes whose
// shortest paths are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "distance/detail/ball_steps.hpp"
#include "distance/distance_transform.hpp"
#include "limit_oracle.hpp"
#include "outcome.hpp"
#include "step_rule.hpp"
#include "transforms.hpp"
#include "volumes.hpp"

namespace tort::testing {
namespace {

Steps Ball(int radius, const VoxelSize& s = {}) {
    Steps steps;
    steps.ball = radius;
    steps.sizeX = s.x;
    steps.sizeY = s.y;
    steps.sizeZ = s.z;
    return steps;
}

// Solid spheres (discs in a plane) of radii 0.6 r to 1.4 r at random centres until the
// pores are down to the porosity.
Volume<unsigned char> SpherePack(int W, int H, int Z, double r, double porosity,
                                 std::mt19937& rng) {
    auto v = FilledVolume(W, H, Z, 255);
    std::int64_t pore = v.size();
    std::uniform_real_distribution<double> at(0.0, 1.0), radius(0.6 * r, 1.4 * r);
    while (static_cast<double>(pore) > porosity * static_cast<double>(v.size())) {
        const double cx = W * at(rng), cy = H * at(rng), cz = Z == 1 ? 0.0 : Z * at(rng);
        const double rr = radius(rng);
        for (int z = 0; z < Z; ++z)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const double dx = x - cx, dy = y - cy, dz = z - cz;
                    if (dx * dx + dy * dy + dz * dz <= rr * rr && v(z, y, x) != 0) {
                        v(z, y, x) = 0;
                        --pore;
                    }
                }
    }
    return v;
}

// Pores along the crossings of two smooth random surfaces: a connected network of
// winding tubes at low porosity, as in a limestone.
Volume<unsigned char> TubeNetwork(int W, int H, int Z, double porosity, std::mt19937& rng) {
    const auto field = [&] {
        std::normal_distribution<double> noise;
        std::vector<double> f(static_cast<std::size_t>(W) * H * Z);
        for (double& v : f)
            v = noise(rng);
        // Box blurs of radius 2 along each axis, twice (periodic).
        const int n[3] = {W, H, Z};
        const std::int64_t stride[3] = {1, W, static_cast<std::int64_t>(W) * H};
        for (int pass = 0; pass < 2; ++pass)
            for (int axis = 0; axis < (Z > 1 ? 3 : 2); ++axis) {
                std::vector<double> out(f.size());
                for (std::int64_t u = 0; u < static_cast<std::int64_t>(f.size()); ++u) {
                    const int c = static_cast<int>(u / stride[axis] % n[axis]);
                    double sum = 0.0;
                    for (int k = -2; k <= 2; ++k)
                        sum += f[static_cast<std::size_t>(
                            u + (((c + k) % n[axis] + n[axis]) % n[axis] - c) * stride[axis])];
                    out[static_cast<std::size_t>(u)] = sum;
                }
                f.swap(out);
            }
        return f;
    };
    const std::vector<double> a = field(), b = field();
    std::vector<double> q(a.size());
    for (std::size_t i = 0; i < q.size(); ++i)
        q[i] = a[i] * a[i] + b[i] * b[i];
    std::vector<double> sorted = q;
    const auto k = static_cast<std::size_t>(porosity * static_cast<double>(q.size()));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(k), sorted.end());
    Volume<unsigned char> v(W, H, Z);
    for (std::size_t i = 0; i < q.size(); ++i)
        v(static_cast<std::int64_t>(i)) = q[i] < sorted[k] ? 255 : 0;
    return v;
}

// Every third plane along z: the same medium in voxels three times as deep.
Volume<unsigned char> EveryThirdPlane(const Volume<unsigned char>& cubes) {
    const int W = cubes.GetW(), H = cubes.GetH(), Z = (cubes.GetZ() + 2) / 3;
    Volume<unsigned char> deep(W, H, Z);
    for (int z = 0; z < Z; ++z)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                deep(z, y, x) = cubes(3 * z, y, x);
    return deep;
}

std::vector<double> LibraryMap(const Volume<unsigned char>& domain,
                               const std::vector<std::int64_t>& seeds, const Steps& steps,
                               int threads = 1) {
    Volume<unsigned char> start = FilledVolume(domain.GetW(), domain.GetH(), domain.GetZ(), 0);
    for (const std::int64_t s : seeds)
        start(s) = 255;
    How how;
    how.steps = steps;
    how.threads = threads;
    Volume<double> map;
    const SweepOutcome o = Ran(Measured(&domain, Seeds::Of(start), map, 10, how));
    EXPECT_EQ(o, (SweepOutcome{1, false, false}));
    return {map.data(), map.data() + map.size()};
}

TEST(BallSteps, TheTableFollowsTheRule) {
    struct Case {
        int radius;
        VoxelSize size;
    };
    for (const Case& c : {Case{8, {}}, Case{16, {}}, Case{8, {1.0, 1.0, 3.0}},
                          Case{5, {0.7, 1.3, 2.1}}, Case{2, {}}}) {
        SCOPED_TRACE(::testing::Message() << "radius " << c.radius << " voxel " << c.size.x << ","
                                          << c.size.y << "," << c.size.z);
        const std::vector<Step> list = StepList(Ball(c.radius, c.size));
        const std::vector<RuleStep> rule = BallRuleSteps(c.radius, c.size, false);
        ASSERT_EQ(list.size(), rule.size());
        std::set<std::tuple<int, int, int>> seen;
        for (const Step& s : list)
            seen.insert({s.offset.dz, s.offset.dy, s.offset.dx});
        for (const RuleStep& r : rule) {
            ASSERT_EQ(seen.count({r.d.dz, r.d.dy, r.d.dx}), 1u);
            for (const Step& s : list)
                if (s.offset == VoxelOffset{r.d.dz, r.d.dy, r.d.dx}) {
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(s.length),
                              std::bit_cast<std::uint64_t>(r.length));
                    std::vector<VoxelOffset> walked;
                    for (const RuleOffset& v : r.crossed)
                        walked.push_back({v.dz, v.dy, v.dx});
                    EXPECT_EQ(s.crossed, walked) << r.d.dz << "," << r.d.dy << "," << r.d.dx;
                }
        }
    }
    EXPECT_EQ(StepList(Ball(8)).size(), 1754u);
    // A radius of 8 edges of a cube of the voxel's volume (3^(1/3) = 1.44 for 1 x 1 x 3):
    // 11 voxels along x and y, 3 along z, and about as many steps as in cubes.
    const Steps deep = Ball(8, {1.0, 1.0, 3.0});
    EXPECT_EQ(deep.ReachX(), 11);
    EXPECT_EQ(deep.ReachY(), 11);
    EXPECT_EQ(deep.ReachZ(), 3);
    EXPECT_NEAR(static_cast<double>(StepList(deep).size()), 1754.0, 100.0);
    EXPECT_EQ(Ball(8, {2.0, 2.0, 2.0}).ReachX(), 8);
    EXPECT_FALSE(Ball(1).Valid());
    EXPECT_FALSE(Ball(17).Valid());
    EXPECT_EQ(StepsRefused(Ball(-2)), (Refusal{Refusal::Kind::InvalidSteps, "ball -2"}));
}

// The library's maps equal an independent search over the same steps, to the bit, on
// porous media and sphere packs, in 3D and in a plane, in cubes and deep voxels, from one
// seed or many (inside the domain or not); and whatever the threads lent.
TEST(BallMaps, OnAnyThreadsEqualAnIndependentSearchToTheBit) {
    struct Medium {
        const char* name;
        int W, H, Z;
        bool spheres;
        double porosity;
    };
    const Medium media[] = {{"porous 3D", 19, 16, 13, false, 0.6},
                            {"spheres 3D", 22, 20, 18, true, 0.45},
                            {"porous plane", 45, 38, 1, false, 0.55},
                            {"discs plane", 60, 47, 1, true, 0.5}};
    const VoxelSize sizes[] = {{1.0, 1.0, 1.0}, {1.0, 1.0, 3.0}, {0.7, 1.3, 2.1}};
    std::mt19937 rng(2718);
    for (const Medium& m : media) {
        const Volume<unsigned char> domain = m.spheres
                                                 ? SpherePack(m.W, m.H, m.Z, 3.0, m.porosity, rng)
                                                 : RandomDomain(m.W, m.H, m.Z, m.porosity, rng);
        std::uniform_int_distribution<std::int64_t> voxel(0, domain.size() - 1);
        const std::vector<std::int64_t> seeds = {voxel(rng), voxel(rng), voxel(rng)};
        for (const VoxelSize& size : sizes)
            for (const int radius : {3, 8}) {
                SCOPED_TRACE(::testing::Message() << m.name << " radius " << radius << " voxel "
                                                  << size.x << "," << size.y << "," << size.z);
                const std::vector<double> want =
                    OracleDistances(domain, seeds, BallRuleSteps(radius, size, m.Z == 1));
                for (const int threads : {1, 3}) {
                    const std::vector<double> got =
                        LibraryMap(domain, seeds, Ball(radius, size), threads);
                    for (std::int64_t u = 0; u < domain.size(); ++u)
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(got[u]),
                                  std::bit_cast<std::uint64_t>(want[u] > 0.0 ? want[u] : 0.0))
                            << "voxel " << u;
                }
            }
    }
}

// Without a domain the map is the straight line to the nearest seed, in the voxel
// size's units.
TEST(BallMaps, UnobstructedIsTheStraightLine) {
    const int W = 23, H = 17, Z = 9;
    std::mt19937 rng(31);
    std::uniform_int_distribution<std::int64_t> voxel(0, static_cast<std::int64_t>(W) * H * Z - 1);
    for (const int seedCount : {1, 4})
        for (const VoxelSize& s : {VoxelSize{}, VoxelSize{0.5, 1.0, 3.0}}) {
            std::vector<std::int64_t> seeds;
            Volume<unsigned char> start = FilledVolume(W, H, Z, 0);
            for (int k = 0; k < seedCount; ++k) {
                seeds.push_back(voxel(rng));
                start(seeds.back()) = 255;
            }
            How how;
            how.steps = Ball(8, s);
            Volume<double> map, single;
            ASSERT_TRUE(Measured(nullptr, Seeds::Of(start), map, 10, how));
            if (seedCount == 1) {
                ASSERT_TRUE(Measured(nullptr, Seeds::Single(W, H, Z, seeds[0]), single, 10, how));
                ASSERT_TRUE(std::equal(map.data(), map.data() + map.size(), single.data()));
            }
            for (std::int64_t u = 0; u < map.size(); ++u) {
                double want = 1e300;
                for (const std::int64_t q : seeds) {
                    const double a = s.x * static_cast<double>(u % W - q % W);
                    const double b = s.y * static_cast<double>(u / W % H - q / W % H);
                    const double c = s.z * static_cast<double>(u / W / H - q / W / H);
                    want = std::min(want, std::sqrt((a * a + b * b) + c * c));
                }
                ASSERT_NEAR(map(u), want, 1e-12 * want) << "voxel " << u;
            }
        }
}

// A stop asked for ends the search, on one thread or on bands of several.
TEST(BallMaps, StopOnAnyThreadsEndsTheSearch) {
    std::mt19937 rng(77);
    const Volume<unsigned char> domain = RandomDomain(40, 40, 20, 0.7, rng);
    Volume<unsigned char> start = SingleSeed(40, 40, 20, 1, 1, 1);
    const StopFlag stop{2};
    for (const int threads : {1, 3}) {
        How how;
        how.steps = Ball(8);
        how.threads = threads;
        how.stop = &stop;
        Volume<double> map;
        const Checked<SweepOutcome> out = Measured(&domain, Seeds::Of(start), map, 10, how);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.refusal().kind, Refusal::Kind::Stopped);
    }
}

TEST(BallMaps, OtherWeightsAreRefused) {
    const Volume<unsigned char> domain = FilledVolume(8, 8, 8, 255);
    Volume<unsigned char> start = SingleSeed(8, 8, 8, 1, 1, 1);
    Volume<double> map(8, 8, 8);
    TransformOptions<double> o;
    o.steps = Ball(8);
    o.weights = RealWeights::EuclideanApprox;
    const Checked<SweepOutcome> approx =
        DistanceTransform<double>(Seeds::Of(start), domain, map, o);
    ASSERT_FALSE(approx);
    EXPECT_EQ(approx.refusal().kind, Refusal::Kind::StepsNeedEuclidean);
}

// The tortuosity from face to face of a ball of 8 against the limit (a ball of 12 in
// 3D, of 16 in a plane), along every axis, on sphere packs and winding tubes, in cubes
// and in voxels three times as deep: never below it (a ball's paths are paths of the
// limit's), and above it by at most 0.2 % in cubes and 0.5 % in deep voxels; where 7x7x7
// steps are more than 0.5 % above it.
TEST(BallLengths, FaceToFaceWithinTheLimit) {
    struct Medium {
        const char* name;
        const Volume<unsigned char>& domain;
        VoxelSize size;
        double within;
    };
    std::mt19937 rng(1618);
    const Volume<unsigned char> spheres = SpherePack(30, 30, 30, 3.5, 0.4, rng);
    const Volume<unsigned char> tubes = TubeNetwork(30, 30, 30, 0.2, rng);
    const Volume<unsigned char> deepSpheres = EveryThirdPlane(spheres);
    const Volume<unsigned char> deepTubes = EveryThirdPlane(tubes);
    const Volume<unsigned char> discs = SpherePack(120, 120, 1, 5.0, 0.45, rng);
    const Medium media[] = {
        {"spheres", spheres, {}, 0.002},
        {"tubes", tubes, {}, 0.002},
        {"spheres, every third plane", deepSpheres, {1.0, 1.0, 3.0}, 0.005},
        {"tubes, every third plane", deepTubes, {1.0, 1.0, 3.0}, 0.005},
        {"discs", discs, {}, 0.002},
    };
    for (const Medium& m : media) {
        const bool planar = m.domain.GetZ() == 1;
        const std::vector<RuleStep> limitSteps = BallRuleSteps(planar ? 16 : 12, m.size, planar);
        for (int axis = 0; axis < (planar ? 2 : 3); ++axis) {
            SCOPED_TRACE(::testing::Message() << m.name << ", axis "
                                              << "xyz"[axis]);
            const double limit = FaceToFace(m.domain, axis, m.size, [&](auto seeds) {
                return OracleDistances(m.domain, seeds, limitSteps);
            });
            const double ball = FaceToFace(m.domain, axis, m.size, [&](auto seeds) {
                return LibraryMap(m.domain, seeds, Ball(8, m.size));
            });
            ASSERT_GT(limit, 1.0);
            EXPECT_GE(ball, limit * (1.0 - 1e-12));
            EXPECT_LE(ball, limit * (1.0 + m.within));
            if (m.size.z == 1.0) {
                Steps cube;
                cube.neighbourhood = 7;
                const double sevens = FaceToFace(m.domain, axis, m.size, [&](auto seeds) {
                    Volume<unsigned char> start =
                        FilledVolume(m.domain.GetW(), m.domain.GetH(), m.domain.GetZ(), 0);
                    for (const std::int64_t v : seeds)
                        start(v) = 255;
                    How how;
                    how.steps = cube;
                    Volume<double> map;
                    (void)Ran(Measured(&m.domain, Seeds::Of(start), map, 1000, how));
                    return std::vector<double>(map.data(), map.data() + map.size());
                });
                EXPECT_GT(sevens, limit * 1.003);
            }
        }
    }
}

// Shapes with a known shortest path. A straight tube of radius 2.5 at an angle to x holds
// the segment between the centres of its end voxels, which is then the shortest path:
// the ball of 8 is within 0.2 % of it at every angle. Around a solid sphere between two
// points on a line through its centre, the shortest path in space is two tangents and an
// arc; the voxels' path lies between those of spheres half a voxel and a voxel smaller
// and larger, and the ball of 8 within 0.2 % of the limit.
TEST(BallLengths, TiltedTubesAndASphere) {
    for (const double degrees : {0.0, 10.0, 15.0, 26.6, 37.0, 45.0, 60.0}) {
        SCOPED_TRACE(::testing::Message() << "tube at " << degrees << " degrees");
        const double t = degrees * std::numbers::pi / 180.0;
        const int length = 48;
        const int bx = static_cast<int>(std::lround(length * std::cos(t)));
        const int bz = static_cast<int>(std::lround(length * std::sin(t)));
        const int W = bx + 7, H = 7, Z = bz + 7;
        Volume<unsigned char> tube = FilledVolume(W, H, Z, 0);
        const double ax = 3, az = 3, ux = bx, uz = bz, uu = ux * ux + uz * uz;
        for (int z = 0; z < Z; ++z)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const double px = x - ax, py = y - 3.0, pz = z - az;
                    const double s = std::clamp((px * ux + pz * uz) / uu, 0.0, 1.0);
                    const double qx = px - s * ux, qz = pz - s * uz;
                    if (qx * qx + py * py + qz * qz <= 2.5 * 2.5) tube(z, y, x) = 255;
                }
        const std::int64_t a = (3LL * H + 3) * W + 3;
        const std::int64_t b = ((3LL + bz) * H + 3) * W + 3 + bx;
        const double straight = std::sqrt(static_cast<double>(bx * bx + bz * bz));
        const double ball = LibraryMap(tube, {a}, Ball(8))[b];
        EXPECT_GE(ball, straight * (1.0 - 1e-12));
        EXPECT_LE(ball, straight * 1.002);
    }
    const int n = 41, c = 20;
    const double radius = 9.0, far = 18.0;
    Volume<unsigned char> open = FilledVolume(n, n, n, 255);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if ((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c) <= radius * radius)
                    open(z, y, x) = 0;
    const auto around = [&](double rho) {
        return 2.0 * std::sqrt(far * far - rho * rho) +
               rho * (std::numbers::pi - 2.0 * std::acos(rho / far));
    };
    const std::int64_t p = (static_cast<std::int64_t>(c - 18) * n + c) * n + c;
    const std::int64_t q = (static_cast<std::int64_t>(c + 18) * n + c) * n + c;
    const double limit = OracleDistances(open, {p}, BallRuleSteps(12, {}, false))[q];
    EXPECT_GT(limit, around(radius - 0.5));
    EXPECT_LT(limit, around(radius + 1.0));
    const double ball = LibraryMap(open, {p}, Ball(8))[q];
    EXPECT_GE(ball, limit * (1.0 - 1e-12));
    EXPECT_LE(ball, limit * 1.002);
}

}  // namespace
}  // namespace tort::testing
