"""Distances as a ruler measures them, against an independent shortest-path code: the
graph of the steps is built here from the rule alone (every offset within the
neighbourhood whose components share no divisor, of length sqrt((sz dz)^2 + (sy dy)^2 +
(sx dx)^2), taken only where every voxel the segment between the centres crosses lies in
the domain), and scipy's Dijkstra on it must give the converged maps of the package.
And a medium sampled in voxels three times deeper measures as the same medium in cubes.
"""

import csv
import itertools
import math
import subprocess
from fractions import Fraction

import numpy as np
import pytest
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import dijkstra

import tortuosity
from tortuosity import fda


def offsets(neighbourhood):
    r = (neighbourhood - 1) // 2
    for dz, dy, dx in itertools.product(range(-r, r + 1), repeat=3):
        if (dz, dy, dx) != (0, 0, 0) and math.gcd(math.gcd(abs(dz), abs(dy)), abs(dx)) == 1:
            yield dz, dy, dx


def crossed(offset):
    """The voxels other than its ends whose interior the segment from 0 to offset
    crosses: the segment is cut where a coordinate passes a half-integer; the middle of
    each piece lies inside one voxel."""
    cuts = {Fraction(0), Fraction(1)}
    for d in offset:
        for k in range(-abs(d), abs(d) + 1):
            if d != 0:
                t = Fraction(2 * k + 1, 2 * d)
                if 0 < t < 1:
                    cuts.add(t)
    cuts = sorted(cuts)
    voxels = set()
    for a, b in zip(cuts, cuts[1:]):
        mid = (a + b) / 2
        voxels.add(tuple(math.floor(mid * d + Fraction(1, 2)) for d in offset))
    voxels.discard((0, 0, 0))
    voxels.discard(tuple(offset))
    return voxels


def step_graph(domain, neighbourhood, spacing, steps=None):
    """Edges q -> p of length |offset| for p in the domain, every voxel the step crosses
    in the domain too; the offsets of the neighbourhood, or the given ones."""
    shape = domain.shape
    inside = domain
    rows, cols, weights = [], [], []
    index = np.arange(inside.size).reshape(shape)
    sz, sy, sx = spacing
    for off in offsets(neighbourhood) if steps is None else steps:
        length = math.sqrt((sz * off[0]) ** 2 + (sy * off[1]) ** 2 + (sx * off[2]) ** 2)
        mids = crossed(off)
        for p in zip(*np.nonzero(inside)):
            q = tuple(a - b for a, b in zip(p, off))
            if not all(0 <= c < n for c, n in zip(q, shape)):
                continue
            if all(0 <= p[i] - off[i] + m[i] < shape[i] for m in mids for i in range(3)) and all(
                inside[tuple(q[i] + m[i] for i in range(3))] for m in mids
            ):
                rows.append(index[q])
                cols.append(index[p])
                weights.append(length)
    return csr_matrix((weights, (rows, cols)), shape=(inside.size, inside.size))


def oracle(domain, seed, neighbourhood, spacing, steps=None):
    graph = step_graph(domain, neighbourhood, spacing, steps)
    d = dijkstra(graph, indices=np.ravel_multi_index(seed, domain.shape)).reshape(domain.shape)
    return np.where(np.isinf(d), 0.0, d)


def spheres(shape, count, rng):
    z, y, x = np.indices(shape)
    solid = np.zeros(shape, bool)
    for _ in range(count):
        c = rng.uniform(0, shape)
        solid |= (z - c[0]) ** 2 + (y - c[1]) ** 2 + (x - c[2]) ** 2 <= rng.uniform(1.5, 3.0) ** 2
    return ~solid


MEDIA = [
    ("random 3D", lambda rng: rng.random((7, 8, 9)) < 0.7),
    ("spheres 3D", lambda rng: spheres((8, 9, 10), 6, rng)),
    ("random 2D", lambda rng: (rng.random((1, 13, 15)) < 0.65)),
]
STEPS = [(n, s) for n in (3, 5, 7) for s in ((1.0, 1.0, 1.0), (3.0, 1.0, 1.0), (1.3, 0.7, 2.1))]


@pytest.mark.parametrize("name,make", MEDIA, ids=[m[0] for m in MEDIA])
@pytest.mark.parametrize("neighbourhood,spacing", STEPS, ids=[f"{n} {s}" for n, s in STEPS])
def test_converged_maps_are_the_shortest_paths_of_the_step_graph(name, make, neighbourhood, spacing):
    rng = np.random.default_rng(abs(hash((name, neighbourhood, spacing))) % 2**32)
    domain = make(rng)
    seed = tuple(int(c) for c in np.argwhere(domain)[len(np.argwhere(domain)) // 2])
    planar = domain.shape[0] == 1
    image = domain[0] if planar else domain
    at = seed[1:] if planar else seed
    size = spacing[1:] if planar else spacing
    kwargs = dict(neighbourhood=neighbourhood, spacing=size, max_pairs=1000, threads=2)
    geodesic, _, converged = tortuosity.geodesic_distance(image.astype(np.uint8), [at], **kwargs)
    assert converged
    want = oracle(domain, seed, neighbourhood, (1.0, *size) if planar else size)
    np.testing.assert_allclose(geodesic.reshape(domain.shape), want, rtol=1e-9, atol=0)
    # The reference: unobstructed, and inside a sample mask.
    free, _, _ = tortuosity.reference_distance(image.shape, [at], **kwargs)
    np.testing.assert_allclose(free.reshape(domain.shape),
                               oracle(np.ones_like(domain), seed, neighbourhood,
                                      (1.0, *size) if planar else size), rtol=1e-9, atol=0)
    mask = np.ones_like(domain)
    mask[..., : domain.shape[2] // 3] = False
    mask[seed] = True
    inside, _, _ = tortuosity.reference_distance(mask[0] if planar else mask, [at], **kwargs)
    np.testing.assert_allclose(inside.reshape(domain.shape),
                               oracle(mask, seed, neighbourhood, (1.0, *size) if planar else size),
                               rtol=1e-9, atol=0)


def sampled(depth):
    """One medium of spheres in space, sampled at voxel centres 1 x 1 x depth (z deepest)."""
    rng = np.random.default_rng(11)
    centres = rng.uniform(0, 60, (40, 3))
    radii = rng.uniform(5, 8, 40)
    z = (np.arange(60 // depth) + 0.5) * depth
    y = x = np.arange(60) + 0.5
    Z, Y, X = np.meshgrid(z, y, x, indexing="ij")
    solid = np.zeros(Z.shape, bool)
    for c, r in zip(centres, radii):
        solid |= (Z - c[0]) ** 2 + (Y - c[1]) ** 2 + (X - c[2]) ** 2 <= r * r
    return np.where(solid, 0, 255).astype(np.uint8)


def test_deeper_voxels_measure_as_cubes_within_the_steps_error():
    cubes = tortuosity.directional(sampled(1), neighbourhood=7, threads=2)
    deep = tortuosity.directional(sampled(3), neighbourhood=7, spacing=(3, 1, 1), threads=2)
    for axis in "xyz":
        a, b = cubes[axis].tortuosity, deep[axis].tortuosity
        assert a is not None and b is not None
        # Sampling the same spheres three times coarser along z moves the paths a little;
        # the steps themselves overstate an oblique line by 2.5 % at most.
        assert abs(a - b) < 0.03 * a, (axis, a, b)
    # In cubes the steps alone: the deeper sampling read as cubes would be far off along z.
    flat = tortuosity.directional(sampled(3), neighbourhood=7, threads=2)
    assert abs(flat["z"].tortuosity - cubes["z"].tortuosity) > abs(
        deep["z"].tortuosity - cubes["z"].tortuosity)


def test_spacing_is_given_in_array_order_and_kept_with_the_result():
    image = np.full((4, 5, 6), 255, np.uint8)
    image[3, 0, 0] = 0  # two levels
    g, _, _ = tortuosity.geodesic_distance(image, [(0, 0, 0)], spacing=(3, 1, 2))
    assert (g[1, 0, 0], g[0, 1, 0], g[0, 0, 1]) == (3.0, 1.0, 2.0)
    r = tortuosity.measure(image, [(0, 0, 0), (3, 4, 5)], spacing=(3, 1, 2), neighbourhood=5,
                           threads=1)
    assert r.spacing == (3.0, 1.0, 2.0) and r.neighbourhood == 5
    assert r.settings["voxel_size"] == "2.0,1.0,3.0" and r.settings["neighbourhood"] == 5
    with pytest.raises(ValueError, match="neighbourhood: 4 is not 3, 5 or 7"):
        tortuosity.measure(image, neighbourhood=4)
    with pytest.raises(ValueError, match="voxel_size: '0.0,1.0,1.0' is no voxel size"):
        tortuosity.measure(image, spacing=(1, 1, 0))
    with pytest.raises(ValueError, match="spacing: one size, or one per axis"):
        tortuosity.measure(image, spacing=(1, 1))


def test_the_program_writes_the_packages_numbers_in_other_steps(exe, tmp_path):
    image = sampled(3)[:, :30, :30]
    fda.write(str(tmp_path / "in.fda"), image)
    done = subprocess.run([exe, "-i", str(tmp_path / "in.fda"), "--directional", "--neighbourhood", "5",
                           "--voxel-size", "1,1,3", "-o", str(tmp_path / "out"), "-q"],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    # The steps and the voxel size in every row, under a header a plain csv reader reads.
    with open(tmp_path / "out" / "directional.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    assert {(r["steps"], r["voxel_size_xyz"]) for r in rows} == {("5x5x5", "1x1x3")}
    read = tortuosity.read_results(str(tmp_path / "out"))
    mine = tortuosity.directional(image, neighbourhood=5, spacing=(3, 1, 1), threads=2)
    for axis in "xyz":
        assert read.directional[axis].tortuosity == mine[axis].tortuosity
    assert read.results["settings"]["voxel_size"]["value"] == "1,1,3"


def ball_offsets(radius, spacing):
    """The offsets of a ball of `radius` edges of a cube of a voxel's volume."""
    sz, sy, sx = spacing
    edge = (sz * sy * sx) ** (1.0 / 3.0)
    r = int(2 * radius)
    for dz, dy, dx in itertools.product(range(-r, r + 1), repeat=3):
        if (dz, dy, dx) == (0, 0, 0) or math.gcd(math.gcd(abs(dz), abs(dy)), abs(dx)) != 1:
            continue
        # Away from the boundary by far more than any rounding: the cube root is safe here.
        if math.sqrt((sz * dz) ** 2 + (sy * dy) ** 2 + (sx * dx) ** 2) <= radius * edge * (1 + 1e-12):
            yield dz, dy, dx


BALLS = [(3, (1.0, 1.0, 1.0)), (5, (1.0, 1.0, 1.0)), (4, (3.0, 1.0, 1.0))]


@pytest.mark.parametrize("name,make", MEDIA[:2], ids=[m[0] for m in MEDIA[:2]])
@pytest.mark.parametrize("radius,spacing", BALLS, ids=[f"ball {r} {s}" for r, s in BALLS])
def test_ball_maps_are_the_shortest_paths_of_the_ball(name, make, radius, spacing):
    rng = np.random.default_rng(abs(hash((name, radius, spacing))) % 2**32)
    domain = make(rng)
    seed = tuple(int(c) for c in np.argwhere(domain)[len(np.argwhere(domain)) // 2])
    want = oracle(domain, seed, None, spacing, list(ball_offsets(radius, spacing)))
    got, pairs, converged = tortuosity.geodesic_distance(
        domain.astype(np.uint8), [seed], ball_radius=radius, spacing=spacing, threads=2)
    assert converged and pairs == 1
    np.testing.assert_allclose(got, want, rtol=1e-12, atol=0)
    # Unobstructed: the straight line.
    free, _, _ = tortuosity.reference_distance(domain.shape, [seed], ball_radius=radius,
                                               spacing=spacing)
    z, y, x = np.indices(domain.shape)
    line = np.sqrt(((spacing[2] * (x - seed[2])) ** 2 + (spacing[1] * (y - seed[1])) ** 2)
                   + (spacing[0] * (z - seed[0])) ** 2)
    np.testing.assert_allclose(free, line, rtol=1e-12, atol=0)


def test_the_program_and_the_package_measure_a_ball_alike(exe, tmp_path):
    image = sampled(3)[:, :30, :30]
    fda.write(str(tmp_path / "in.fda"), image)
    done = subprocess.run([exe, "-i", str(tmp_path / "in.fda"), "--directional", "--ball-radius", "6",
                           "--voxel-size", "1,1,3", "-o", str(tmp_path / "out"), "-q"],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    with open(tmp_path / "out" / "directional.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    assert {(r["steps"], r["voxel_size_xyz"]) for r in rows} == {("ball-6", "1x1x3")}
    read = tortuosity.read_results(str(tmp_path / "out"))
    mine = tortuosity.directional(image, ball_radius=6, spacing=(3, 1, 1), threads=2)
    for axis in "xyz":
        assert read.directional[axis].tortuosity == mine[axis].tortuosity
    r = tortuosity.measure(image, n_points=6, seed=2, ball_radius=6, spacing=(3, 1, 1), threads=1)
    assert r.ball_radius == 6 and r.settings["ball_radius"] == 6
    with pytest.raises(ValueError, match="ball_radius: 1 is not in the range 2 to 16"):
        tortuosity.measure(image, ball_radius=1)
    with pytest.raises(ValueError, match="ball_radius and neighbourhood: one or the other"):
        tortuosity.measure(image, ball_radius=8, neighbourhood=5)
