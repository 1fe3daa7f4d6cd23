"""The tortuosity along the axes, the parts of the phase, the interval of the M-scalar
and the sweep pairs on demand, against independent references: scikit-image's
minimum-cost paths for the distances, scipy's labelling for the parts, the spread of
independent point sets for the interval; and the program's files against the package.

Run as: PYTHONPATH=PACKAGE_DIR python3 -m pytest test_directional.py --tortuosity-exe EXE
"""

import json
import os
import subprocess
import warnings

import numpy as np
import pytest

import tortuosity
from tortuosity import fda, media

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCHEMA = os.path.join(ROOT, "docs", "results.schema.json")
AXIS = {"x": -1, "y": -2, "z": -3}


def random_medium(shape, porosity, seed):
    """Pores (255) where a uniform draw falls under the porosity."""
    return np.where(np.random.default_rng(seed).random(shape) < porosity, 255, 0).astype(np.uint8)


def plane(a, axis, k):
    return np.take(a, k, axis=AXIS[axis])


def minimum_costs(phase, axis, first):
    """Path lengths through the phase from its voxels on the first (or last) plane of the
    axis, fully connected, every step costing its length: scikit-image's MCP_Geometric."""
    from skimage.graph import MCP_Geometric

    inlet = np.zeros(phase.shape, bool)
    k = 0 if first else phase.shape[AXIS[axis]] - 1
    index = [slice(None)] * phase.ndim
    index[AXIS[axis]] = k
    inlet[tuple(index)] = True
    starts = [tuple(i) for i in np.argwhere(inlet & phase)]
    costs, _ = MCP_Geometric(np.where(phase, 1.0, np.inf), fully_connected=True).find_costs(starts)
    return costs  # infinite where no path reaches


def oracle_direction(phase, axis, first):
    """Face-to-face tortuosity and the profile (reached voxels, mean, population sd) by
    distance from the inlet plane, from the minimum costs."""
    g = minimum_costs(phase, axis, first)
    L = phase.shape[AXIS[axis]]
    order = range(L) if first else range(L - 1, -1, -1)
    reached, mean, sd = [], [], []
    for k in order:
        values = plane(g, axis, k)[plane(phase, axis, k) & np.isfinite(plane(g, axis, k))]
        reached.append(values.size)
        mean.append(values.mean() if values.size else np.nan)
        sd.append(values.std() if values.size else np.nan)
    outlet = plane(g, axis, L - 1 if first else 0)
    outlet = outlet[plane(phase, axis, L - 1 if first else 0) & np.isfinite(outlet)]
    ends = np.mean(outlet / (L - 1)) if outlet.size else None
    return ends, np.array(reached), np.array(mean), np.array(sd)


def assert_close(got, want, what):
    got, want = np.asarray(got, np.float64), np.asarray(want, np.float64)
    assert np.array_equal(np.isnan(got), np.isnan(want)), what
    ok = ~np.isnan(want)
    scale = np.maximum(np.abs(want[ok]), 1e-300)
    assert np.all(np.abs(got[ok] - want[ok]) <= 1e-12 * scale), (what, got, want)


MEDIA = [
    ("2D", lambda: random_medium((70, 90), 0.62, 1)),
    ("3D", lambda: random_medium((22, 26, 30), 0.3, 2)),
    ("3D spheres", lambda: media.spheres_to_porosity(32, 0.35, np.random.default_rng(3))),
]


@pytest.mark.parametrize("name,make", MEDIA, ids=[m[0] for m in MEDIA])
def test_face_to_face_and_profiles_equal_minimum_cost_paths(name, make):
    image = make()
    result = tortuosity.directional(image, threads=2)
    phase = image[result.crop_box.slices] != 0
    assert set(result.axes) == set("xyz"[: image.ndim])
    for axis, a in result.axes.items():
        for d, first in ((a.forward, True), (a.reverse, False)):
            ends, reached, mean, sd = oracle_direction(phase, axis, first)
            what = f"{name} {axis} {'forward' if first else 'reverse'}"
            assert d.converged, what
            assert d.reached.tolist() == reached.tolist(), what
            assert_close(d.mean, mean, what + " mean")
            assert_close(d.sd, sd, what + " sd")
            if ends is None:
                assert d.tortuosity is None, what
            else:
                assert_close(d.tortuosity, ends, what + " face to face")
        if a.forward.tortuosity is not None:
            assert a.tortuosity == (a.forward.tortuosity + a.reverse.tortuosity) / 2


@pytest.mark.parametrize("name,make", MEDIA, ids=[m[0] for m in MEDIA])
def test_parts_of_the_phase_equal_a_full_neighbourhood_labelling(name, make):
    from scipy import ndimage

    image = make()
    result = tortuosity.directional(image, maps=True, threads=2)
    phase = image[result.crop_box.slices] != 0
    labels, n = ndimage.label(phase, structure=np.ones((3,) * phase.ndim))
    size = np.bincount(labels.ravel(), minlength=n + 1)
    for axis, a in result.axes.items():
        L = phase.shape[AXIS[axis]]
        first = np.zeros(n + 1, bool)
        last = np.zeros(n + 1, bool)
        first[np.unique(plane(labels, axis, 0))] = True
        last[np.unique(plane(labels, axis, L - 1))] = True
        first[0] = last[0] = False
        kinds = {"through": first & last, "blind_from_first_plane": first & ~last,
                 "blind_from_last_plane": ~first & last, "isolated": ~first & ~last}
        for kind, chosen in kinds.items():
            chosen[0] = False
            assert a.voxels[kind] == size[chosen].sum(), (name, axis, kind)
            assert getattr(a, kind) == a.voxels[kind] / phase.sum()
        # The map of classes, voxel by voxel.
        code = np.zeros(n + 1, np.uint8)
        for value, kind in enumerate(kinds, start=1):
            code[kinds[kind]] = value
        code[0] = 0
        assert np.array_equal(a.parts_map, code[labels]), (name, axis)


def test_straight_channels_as_the_package_gives_them():
    """What the package adds to the engine's answer (tested at the engine): the fields of
    both directions, the maps as arrays, and 16-bit labels read by their own levels."""
    image = np.zeros((7, 6, 20), np.uint8)
    image[::3, ::5, :] = 255  # channels along x at z in {0, 3, 6}, y in {0, 5}
    result = tortuosity.directional(image, maps=True)
    x = result["x"]
    assert x.tortuosity == 1.0 and x.forward.tortuosity == 1.0 and x.reverse.tortuosity == 1.0
    assert x.forward.slope == 1.0 and x.through == 1.0
    assert np.array_equal(x.local_map, np.where(image != 0, 1.0, 0.0))
    assert result["y"].tortuosity is None and result["y"].through == 0.0
    labels = tortuosity.directional((image != 0).astype(np.uint16) * 1792, "x")
    assert labels["x"].tortuosity == 1.0 and labels.levels["phase"] == [1792]


# name, image, axis, path length from face to face
ZIGZAGS = [
    # One voxel per column, rising and falling by one row per column: every step diagonal.
    ("2D diagonal zig-zag", lambda: _zigzag2d(41, 5), "x", 40 * np.sqrt(2.0)),
    # Along z, x and y both zig-zag: every step through a vertex.
    ("3D vertex zig-zag", lambda: _zigzag3d(33, 4), "z", 32 * np.sqrt(3.0)),
    # Legs of 6 along x joined by legs of 4 along y, 2 voxels thick: each turn cuts its
    # corner by one diagonal step.
    ("2D square zig-zag", lambda: _square_zigzag(), "x", None),
]


def _triangle(n, period):
    k = np.arange(n) % (2 * (period - 1))
    return np.where(k < period, k, 2 * (period - 1) - k)


def _zigzag2d(W, H):
    image = np.zeros((H, W), np.uint8)
    image[_triangle(W, H), np.arange(W)] = 255
    return image


def _zigzag3d(Z, n):
    image = np.zeros((Z, n, n), np.uint8)
    t = _triangle(Z, n)
    image[np.arange(Z), t, t] = 255
    return image


def _square_zigzag():
    image = np.zeros((12, 33), np.uint8)
    for leg in range(4):  # along x: rows 0-1 or 10-11, columns 8 leg .. 8 leg + 8
        rows = slice(0, 2) if leg % 2 == 0 else slice(10, 12)
        image[rows, 8 * leg : 8 * leg + 9] = 255
    for turn in range(1, 4):  # along y at columns 8 turn .. 8 turn + 1
        image[:, 8 * turn : 8 * turn + 2] = 255
    image[0:2, 32:] = 255
    return image


@pytest.mark.parametrize("name,make,axis,length", ZIGZAGS, ids=[z[0] for z in ZIGZAGS])
def test_a_zigzag_channel_gives_its_path_length(name, make, axis, length):
    image = make()
    a = tortuosity.directional(image, axis)[axis]
    phase = image != 0
    L = phase.shape[AXIS[axis]]
    if length is None:  # its shortest path by the minimum costs
        length = oracle_direction(phase, axis, True)[0] * (L - 1)
    assert a.forward.reached[-1] >= 1
    assert abs(a.forward.tortuosity * (L - 1) - length) <= 1e-12 * length
    assert abs(a.reverse.tortuosity * (L - 1) - length) <= 1e-12 * length
    assert a.tortuosity > 1.0


def test_axes_that_cannot_be_measured_are_refused():
    flat = random_medium((1, 9, 9), 0.6, 4)
    with pytest.raises(ValueError, match="SINGLE PLANE ACROSS AXIS z"):
        tortuosity.directional(flat, "xz")
    with pytest.raises(ValueError, match="SINGLE PLANE ACROSS AXIS z"):
        tortuosity.directional(flat[0], "z")
    assert set(tortuosity.directional(flat).axes) == {"x", "y"}
    for bad in ("w", "xx", ""):
        with pytest.raises(ValueError, match="axes"):
            tortuosity.directional(flat, bad)


def test_the_interval_spans_the_spread_of_independent_point_sets():
    """The M-scalars of 24 independent sets of 30 random points on one medium spread
    like a 95 % interval of width 3.92 sd; each run's resampled interval must be as
    wide within a factor 1.5 (the median over the runs), where the half length of the
    inverted coefficients, which treats the coefficients as independent, is not."""
    rng = np.random.default_rng(2024)
    medium = media.spheres_to_porosity(48, 0.4, rng)
    runs = []
    for _ in range(24):
        points = np.array(media.points_by_choice(medium, 30, rng))[:, ::-1]
        runs.append(tortuosity.measure(medium, points, threads=2))
    m = np.array([r.m_scalar for r in runs])
    spread = 2 * 1.959964 * m.std(ddof=1)
    widths = np.array([r.m_scalar_interval[1] - r.m_scalar_interval[0] for r in runs])
    ratio = np.median(widths) / spread
    assert 1 / 1.5 <= ratio <= 1.5, (ratio, spread, np.median(widths))
    assert np.median([2 * r.half_length for r in runs]) / spread < 1 / 1.5
    assert all(r.interval_level == 0.95 and "bootstrap" in r.interval_method for r in runs)
    assert all(lo <= ms <= hi for ms, (lo, hi) in zip(m, (r.m_scalar_interval for r in runs)))


def winding_medium():
    """A serpentine corridor of 40 legs, every other one running against the sweeps: its
    maps need about a sweep pair per two legs."""
    image = np.zeros((81, 41), np.uint8)
    image[::2, 1:40] = 255
    for k in range(0, 80, 2):
        image[k : k + 3, 39 if (k // 2) % 2 == 0 else 1] = 255
    return image


def test_sweep_pairs_on_demand():
    image = winding_medium()
    points = np.array([[0, 1], [80, 1], [40, 20]])
    # By default the maps are swept until they settle, as converge=True asks.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        full = tortuosity.measure(image, points, threads=1)
    assert full.geodesic_converged.all() and full.reference_converged.all()
    assert full.geodesic_pairs.max() > 10
    assert tortuosity.measure(image, points, converge=True, threads=2).mean_map.tobytes() == \
        full.mean_map.tobytes()
    # Cut off when asked: one warning for the measurement, the host's 10 pairs as before.
    with pytest.warns(UserWarning, match="distance maps still changed in their last sweep pair, "
                                         "cut off by max_pairs=10") as said:
        ten = tortuosity.measure(image, points, max_pairs=10, threads=2)
    assert len(said) == 1 and ten.geodesic_pairs.max() == 10 and not ten.geodesic_converged.all()
    with pytest.warns(UserWarning, match="cut off by max_pairs=2"):
        few = tortuosity.measure(image, points, max_pairs=2, threads=1)
    assert few.geodesic_pairs.max() == 2
    # Converged maps are the minimum costs between the points.
    for i, (y, x) in enumerate(points):
        costs = minimum_costs_from(image != 0, (y, x))
        for j, (v, u) in enumerate(points):
            if i != j:
                assert abs(full.geodesic[i, j] - costs[v, u]) <= 1e-12 * costs[v, u]
    with pytest.raises(ValueError, match="max_pairs"):
        tortuosity.measure(image, points, max_pairs=0)
    with pytest.raises(ValueError, match="one or the other"):
        tortuosity.measure(image, points, max_pairs=20, converge=True)


def minimum_costs_from(phase, start):
    from skimage.graph import MCP_Geometric

    costs, _ = MCP_Geometric(np.where(phase, 1.0, np.inf), fully_connected=True).find_costs([start])
    return costs


def test_points_in_isolated_parts_are_named():
    image = np.zeros((9, 9, 9), np.uint8)
    image[:, :4, :] = 255
    image[4:6, 5:7, 4:7] = 255  # enclosed
    image[:, 8, :] = 255
    with pytest.warns(UserWarning, match=r"points 1 \(4, 5, 5\) lie in parts"):
        r = tortuosity.measure(image, [(1, 1, 1), (4, 5, 5), (2, 2, 8)], threads=1)
    assert r.isolated_points.tolist() == [1]


def run(exe, tmp_path, image, args, name="run"):
    fda.write(str(tmp_path / "image.fda"), image)
    out = tmp_path / name
    done = subprocess.run([exe, "-i", str(tmp_path / "image.fda"), "-o", str(out)] + args,
                          cwd=tmp_path, capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    return out, done.stdout


def test_the_program_writes_the_packages_numbers(exe, tmp_path):
    image = media.spheres_to_porosity(40, 0.4, np.random.default_rng(9))
    out, console = run(exe, tmp_path, image, ["--directional", "--directional-maps", "-q"])
    assert sorted(os.listdir(out)) == sorted(
        ["report.txt", "results.json", "points.csv", "pairs.csv", "directional.csv"]
        + [f"profile_{a}.csv" for a in "xyz"]
        + [f"local_tortuosity_{a}.{e}" for a in "xyz" for e in ("fda", "tif")]
        + [f"parts_{a}.{e}" for a in "xyz" for e in ("fda", "tif")])
    files = tortuosity.read_results(str(out))
    with open(SCHEMA) as f:
        import jsonschema

        jsonschema.validate(files.results, json.load(f), cls=jsonschema.Draft202012Validator)
    assert files.results["m_scalar"] is None and files.results["points"] == []
    mine = tortuosity.directional(image, maps=True, threads=1)
    theirs = files.directional
    csv = files.directional_csv
    for axis, a in mine.axes.items():
        b = theirs[axis]
        assert (a.tortuosity, a.through, a.isolated) == (b.tortuosity, b.through, b.isolated)
        for d, e in ((a.forward, b.forward), (a.reverse, b.reverse)):
            assert d.mean.tobytes() == e.mean.tobytes() and d.sd.tobytes() == e.sd.tobytes()
            assert (d.tortuosity, d.slope, d.sweep_pairs) == (e.tortuosity, e.slope, e.sweep_pairs)
        rows = {str(k): i for i, k in enumerate(csv["direction"]) if csv["axis"][i] == axis}
        assert csv["tortuosity"][rows["both"]] == a.tortuosity
        assert csv["tortuosity"][rows["forward"]] == a.forward.tortuosity
        assert csv["blind_from_inlet"][rows["reverse"]] == a.blind_from_last_plane
        profile = files.profiles[axis]
        assert profile["mean"].tobytes() == a.forward.mean.tobytes()
        assert profile["mean_reverse"][::-1].tobytes() == a.reverse.mean.tobytes()
        local = fda.read(str(out / f"local_tortuosity_{axis}.fda"))
        assert local.tobytes() == a.local_map.tobytes()
        assert fda.read(str(out / f"parts_{axis}.fda")).tobytes() == a.parts_map.tobytes()


def test_the_program_measures_points_and_axes_in_one_run(exe, tmp_path):
    image = media.spheres_to_porosity(40, 0.4, np.random.default_rng(10))
    zyx = np.array(media.points_by_choice(image, 12, np.random.default_rng(11)))[:, ::-1]
    with open(tmp_path / "points.txt", "w") as f:
        for z, y, x in zyx:
            f.write(f"{x};{y};{z}\n")
    out, console = run(exe, tmp_path, image, ["-p", "points.txt", "--directional", "xz",
                                              "--sweep-pairs", "3"])
    assert "Tortuosity along the axes: x " in console and ", z " in console
    assert "over the 12 points with pairs (95 % interval " in console
    files = tortuosity.read_results(str(out))
    assert sorted(files.directional.axes) == ["x", "z"]
    with pytest.warns(UserWarning, match="cut off by max_pairs=3"):
        r = tortuosity.measure(image, zyx, max_pairs=3, threads=2)
    assert files.results["m_scalar"] == r.m_scalar
    assert tuple(files.m_scalar_interval) == r.m_scalar_interval
    assert files.results["settings"]["max_pairs"]["value"] == 3
    assert files.points["geodesic_pairs"].max() <= 3
    from tortuosity import plot

    plot.summary(files).savefig(tmp_path / "summary.png", dpi=40)
    plot.along_axes(tortuosity.directional(image)).savefig(tmp_path / "axes.png", dpi=40)
