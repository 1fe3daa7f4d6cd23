"""The Python package against the program: the same doubles on the same inputs, the
program's refusals as exceptions, the caller's array read in place, Ctrl-C, and the
summary figure.

Run as: PYTHONPATH=PACKAGE_DIR python3 -m pytest test_package.py --tortuosity-exe EXE
"""

import json
import os
import signal
import subprocess
import sys
import threading

import numpy as np
import pytest

import tortuosity
from tortuosity import fda, media

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SAMPLE = os.path.join(ROOT, "examples", "sample")


def sample_image():
    return fda.read(os.path.join(SAMPLE, "porous64.fda"))


def sample_points():
    """points.txt as (z, y, x) rows."""
    xyz = np.loadtxt(os.path.join(SAMPLE, "points.txt"), delimiter=";", dtype=np.int64)
    return xyz[:, ::-1]


def blobs(shape, corners, size=3):
    """A particle image: a size^3 cube of 255 at each (z, y, x) corner."""
    p = np.zeros(shape, np.uint8)
    for z, y, x in corners:
        p[z : z + size, y : y + size, x : x + size] = 255
    return p


def sample_in_cylinder():
    """Three levels: 0 outside a cylinder along z, inside it 255 for the solid and 100
    for the pores of the sample medium."""
    pores = sample_image()
    z, y, x = np.indices(pores.shape)
    inside = (y - 30) ** 2 + (x - 34) ** 2 < 24**2
    image = np.where(inside, np.where(pores != 0, 100, 255), 0).astype(np.uint8)
    return image


def run_program(exe, tmp_path, image, args):
    fda.write(str(tmp_path / "image.fda"), image)
    out = tmp_path / "run"
    subprocess.run([exe, "-i", str(tmp_path / "image.fda"), "-o", str(out), "--pairs", "-q"] + args,
                   check=True, cwd=tmp_path)
    return out


def write_points(path, zyx):
    with open(path, "w") as f:
        for z, y, x in zyx:
            f.write(f"{x};{y};{z}\n")


def assert_same(result, run):
    """Every number of the program's result files equals the package's, bit for bit."""
    files = tortuosity.read_results(str(run))
    j = files.results
    mean = files.mean_map
    assert result.mean_map.dtype == np.float64
    assert result.mean_map.shape == mean.shape
    assert result.mean_map.tobytes() == mean.astype("<f8").tobytes()

    box = j["crop_box"]
    assert list(result.crop_box.min) == box["min"][::-1]
    assert list(result.crop_box.max) == box["max"][::-1]
    assert list(result.centre_of_mass) == j["centre_of_mass"][::-1]
    assert result.levels == j["levels"]
    assert result.m_scalar == j["m_scalar"]
    assert result.half_length == j["half_length"]
    assert result.points_outside == j["points_outside"]
    assert j["confidence"]["level"] == result.confidence_level

    points = j["points"]
    assert result.points.tolist() == [p["input"][::-1] for p in points]
    assert result.inside.tolist() == [p["inside"] for p in points]
    assert result.m_coefficients.tolist() == [p["m_coefficient"] for p in points]
    assert result.inverse.tolist() == [p["inverse"] for p in points]
    assert result.distance_to_centre.tolist() == [p["distance_to_centre"] for p in points]
    csv = files.points
    for name in ("geodesic_pairs", "geodesic_converged", "reference_pairs", "reference_converged"):
        assert getattr(result, name).astype(np.int64).tolist() == csv[name].tolist(), name

    pairs = files.pairs
    i, k = pairs["point_i"] - 1, pairs["point_j"] - 1
    # A pair without a path has no geodesic distance nor ratio: empty in the file, NaN here.
    connected = pairs["connected"] == 1
    assert connected.tolist() == (result.geodesic[i, k] != 0).tolist()
    assert result.geodesic[i, k][connected].tolist() == pairs["geodesic"][connected].tolist()
    assert np.isnan(pairs["geodesic"][~connected]).all()
    measured = result.inside[i]
    assert result.reference[i, k][measured].tolist() == pairs["reference"][measured].tolist()
    ratio, _ = result.pair_tortuosity
    assert np.array_equal(ratio, pairs["ratio"], equal_nan=True)


# name, image, (z, y, x) points or None, particle corners or None, program options,
# measure() keywords
CASES = [
    ("sample", sample_image, "sample", None, [], {}),
    ("particles at their centres", sample_image, None,
     [(5, 5, 5), (20, 40, 10), (50, 12, 44), (30, 30, 30), (60, 60, 1)],
     ["--centres", "--project"], {"centres": True, "project": True}),
    ("sample mask", sample_in_cylinder, "sample in image", None, [], {}),
    ("chosen levels", lambda: 255 - sample_image(), "sample", None,
     ["--phase", "0"], {"phase": 0}),
    ("chosen levels with outside", lambda: np.where(sample_in_cylinder() == 0, 7, sample_in_cylinder()),
     "sample in image", None, ["--phase", "100", "--outside", "7"], {"phase": 100, "outside": 7}),
    ("four levels", lambda: np.where((sample_in_cylinder() == 100) & (np.indices((64, 64, 64))[0] < 32),
                                     200, sample_in_cylinder()).astype(np.uint8),
     "sample in image", None, [], {}),
    ("2D image", lambda: sample_image()[20], "spread in image", None, [], {}),
]


@pytest.mark.parametrize("name,make,points,corners,options,kwargs", CASES, ids=[c[0] for c in CASES])
def test_same_numbers_as_the_program(exe, tmp_path, name, make, points, corners, options, kwargs):
    image = make()
    if corners is not None:
        particles = blobs(image.shape, corners)
        fda.write(str(tmp_path / "particles.fda"), particles)
        run = run_program(exe, tmp_path, image, ["--particles", "particles.fda"] + options)
        result = tortuosity.measure(image, particles=particles, threads=2, **kwargs)
    else:
        if points == "sample in image":  # those inside the crop box of a sample mask
            zyx = np.array([p for p in sample_points() if image[tuple(p)] not in (0, 7)])
        elif points == "spread in image":  # four in the phase, one in the solid
            phase, solid = np.argwhere(image != 0), np.argwhere(image == 0)
            yx = np.concatenate([phase[:: len(phase) // 4][:4], solid[:1]])
            zyx = np.column_stack([np.zeros(len(yx), np.int64), yx])
        else:
            zyx = sample_points()
        write_points(tmp_path / "points.txt", zyx)
        run = run_program(exe, tmp_path, image, ["-p", "points.txt"] + options)
        if image.ndim == 2:
            zyx = zyx[:, 1:]  # (y, x) for an image
        result = tortuosity.measure(image, zyx, threads=1, **kwargs)
    assert_same(result, run)


def test_uint8_and_bool_arrays_are_read_in_place_and_left_unchanged():
    pores = sample_image() != 0
    for image in (pores, pores.astype(np.uint8)):  # 0 and 1: the engine's 255 must not leak
        before = image.copy()
        r = tortuosity.measure(image, sample_points()[:3], threads=1)
        assert r.input_address == image.ctypes.data
        assert np.array_equal(image, before)


def test_converted_inputs_give_the_same_numbers():
    image = sample_image()
    points = sample_points()[:4]
    direct = tortuosity.measure(image, points, threads=1)
    # int32 levels 0 and 76500 are read by their own levels; a strided view is copied.
    wide = (image != 0).astype(np.int32) * 76500
    flipped = np.ascontiguousarray(image[:, :, ::-1])[:, :, ::-1]
    for other in (wide, flipped):
        r = tortuosity.measure(other, points, threads=2)
        assert r.input_address != other.ctypes.data
        assert r.mean_map.tobytes() == direct.mean_map.tobytes()
        assert r.m_scalar == direct.m_scalar


# Levels beyond 0..255 read as the program reads the same .npy file: by the image's own
# levels (two, 0 and the phase; or the phase named in them), never modulo 256.
OWN_LEVELS = [
    ("labels 0 and 256", lambda i: np.where(i != 0, 256, 0).astype(np.uint16), [], {}, [0, 256]),
    ("a phase among three", lambda i: np.where(i != 0, 1000, np.where(np.indices(i.shape)[0] < 20,
                                                                       2000, 0)).astype(np.int32),
     ["--phase", "1000"], {"phase": 1000}, [0, 1000, 2000]),
]


@pytest.mark.parametrize("name,make,options,kwargs,found", OWN_LEVELS, ids=[c[0] for c in OWN_LEVELS])
def test_levels_beyond_a_byte_read_as_the_program_reads_them(exe, tmp_path, name, make, options,
                                                             kwargs, found):
    image = make(sample_image())
    np.save(tmp_path / "image.npy", image)
    write_points(tmp_path / "points.txt", sample_points())
    out = tmp_path / "run"
    subprocess.run([exe, "-i", "image.npy", "-p", "points.txt", "-o", str(out), "--pairs", "-q"]
                   + options, check=True, cwd=tmp_path)
    result = tortuosity.measure(image, sample_points(), threads=2, **kwargs)
    assert_same(result, out)
    assert result.levels["found"] == found
    assert tortuosity.read_results(str(out)).results["levels"]["found"] == found


TWO_LEVELS = np.arange(64, dtype=np.uint8).reshape(4, 4, 4) % 2
THREE_WIDE = (np.arange(64, dtype=np.uint16).reshape(4, 4, 4) % 3) * 1000
REFUSALS = [
    ("one level", np.full((4, 4, 4), 255, np.uint8), {}, ValueError, "ONLY ONE INTENSITY"),
    ("a chosen phase that is absent", TWO_LEVELS, {"phase": 9}, ValueError,
     "THE IMAGE HOLDS NO VOXEL OF THE LEVEL 9: ITS LEVELS ARE 0 1"),
    ("an outside that leaves the phase alone", TWO_LEVELS, {"phase": 0, "outside": 1}, ValueError,
     "WITH LEVEL 1 OUTSIDE THE SAMPLE, THE SAMPLE HOLDS THE PHASE"),
    ("five levels", np.arange(64, dtype=np.uint8).reshape(4, 4, 4) % 5, {}, ValueError,
     r"the image holds 5 levels \(0 to 4\): it is not segmented; name the phase's levels "
     r"with phase=\(lo, hi\)"),
    ("outside without phase", TWO_LEVELS, {"outside": 0}, ValueError, "only with phase"),
    ("no thread", TWO_LEVELS, {"threads": 0}, ValueError, "threads: .* 1 to 1024"),
    ("more threads than the cap", TWO_LEVELS, {"threads": 1025}, ValueError, "threads: .* 1 to 1024"),
    ("three levels beyond a byte", THREE_WIDE, {}, ValueError,
     r"THE IMAGE HOLDS 3 LEVELS \(0 1000 2000\), BEYOND 0 TO 255"),
    ("a wide phase it lacks", THREE_WIDE, {"phase": 5}, ValueError,
     "THE IMAGE HOLDS NO VOXEL OF THE LEVEL 5: ITS LEVELS ARE 0 1000 2000"),
    ("a level beyond a byte in 8 bits", TWO_LEVELS, {"phase": 300}, ValueError,
     "THE IMAGE HOLDS NO VOXEL OF THE LEVEL 300: ITS LEVELS ARE 0 1"),
    ("a phase range that is no range", TWO_LEVELS, {"phase_range": "a"}, ValueError,
     r"phase_range: 'lo..hi' or \(lo, hi\), not 'a'"),
    ("a phase range of bytes", TWO_LEVELS, {"phase_range": b"ab"}, ValueError,
     r"phase_range: 'lo..hi' or \(lo, hi\), not b'ab'"),
    ("a phase range of words", TWO_LEVELS, {"phase_range": "x..y"}, ValueError, "phase_range"),
    ("a voxel size past 1e30", TWO_LEVELS, {"spacing": 1e300}, ValueError,
     "is no voxel size: three sizes from 1e-30 to 1e30"),
    ("a voxel size below 1e-30", TWO_LEVELS, {"spacing": 1e-300}, ValueError,
     "is no voxel size: three sizes from 1e-30 to 1e30"),
    ("the phase and the outside one level", TWO_LEVELS, {"phase": 1, "outside": 1}, ValueError,
     "cannot be both the phase and the outside"),
    ("float image", np.ones((4, 4, 4)), {}, TypeError, "float64"),
    ("object image", np.array([[1, 0], [0, None]], dtype=object), {}, TypeError, "object"),
]


@pytest.mark.parametrize("name,image,kwargs,error,text", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refusals(name, image, kwargs, error, text):
    with pytest.raises(error, match=text):
        tortuosity.measure(image, [(0, 0, 0)], **kwargs)


def test_a_run_the_memory_cannot_hold_is_refused_before_it_starts():
    image = np.zeros((1001, 1000, 1000), np.uint8)  # untouched pages: no real memory
    image[0, 0, 0] = 255
    # Past the host's 1000^3 is no refusal of its own: the memory decides.
    with pytest.raises(ValueError, match=r"ERROR MEMORY: THE RUN NEEDS ABOUT 24\.2 GiB "
                       r"\(26 BYTES A VOXEL OF 1001000000 VOXELS\) AND 8\.0 GiB ARE ALLOWED: "
                       r"4 PROCESSES, EACH ON A MACHINE OF THIS SIZE, WOULD HOLD IT"):
        tortuosity.measure(image, [(0, 0, 0)], max_memory="8G")
    with pytest.raises(ValueError, match="max_memory: '8 GB' is no size of memory"):
        tortuosity.measure(image, [(0, 0, 0)], max_memory="8 GB")


@pytest.mark.parametrize("points", [[(0, 0, 64)], [(-1, 0, 0)], [(0, 2**40, 0)]])
def test_points_outside_the_image_are_refused(points):
    with pytest.raises(ValueError, match=r"point 0 \(z, y, x\) = .* lies outside the measured box"):
        tortuosity.measure(sample_image(), points)


def test_bad_points_and_particles_are_refused():
    with pytest.raises(ValueError, match="NO STARTING POINT"):
        tortuosity.measure(sample_image(), np.zeros((0, 3), np.int64))
    with pytest.raises(ValueError, match="NOT SAME SIZE"):
        tortuosity.measure(sample_image(), particles=np.zeros((8, 8, 8), bool))
    with pytest.raises(TypeError):
        tortuosity.measure(sample_image(), [(1.5, 2.0, 3.0)])


def test_progress_sees_every_point_and_can_stop_the_measurement():
    seen = []
    points = sample_points()[:5]
    tortuosity.measure(sample_image(), points, progress=lambda done, total: seen.append((done, total)))
    assert seen == [(k, 5) for k in range(0, 6)]

    def stop(done, total):
        if done == 2:
            raise RuntimeError("enough")

    with pytest.raises(RuntimeError, match="enough"):
        tortuosity.measure(sample_image(), points, progress=stop)


def test_ctrl_c_interrupts_a_long_measurement():
    rng = np.random.default_rng(5)
    medium = media.spheres_to_porosity(96, 0.45, rng)
    points = np.array(media.points_by_choice(medium, 400, rng))[:, ::-1]
    started = threading.Event()

    def first_point(done, total):
        started.set()

    def interrupt():
        started.wait(60)
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Thread(target=interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            tortuosity.measure(medium, points, threads=2, progress=first_point)
    finally:
        timer.join()
    # The engine is usable again afterwards.
    assert tortuosity.measure(medium, points[:2], threads=2).m_scalar > 0


def test_two_threads_measuring_at_once_get_the_bytes_of_one():
    medium = media.spheres_to_porosity(40, 0.45, np.random.default_rng(8))
    alone = tortuosity.measure(medium, n_points=6, seed=4, threads=2)
    results, failures = [None, None], []

    def run(i):
        try:
            results[i] = tortuosity.measure(medium, n_points=6, seed=4, threads=2)
        except Exception as e:  # noqa: BLE001 - reported below
            failures.append(e)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures
    for r in results:
        assert r.mean_map.tobytes() == alone.mean_map.tobytes()
        assert r.geodesic.tobytes() == alone.geodesic.tobytes() and r.m_scalar == alone.m_scalar


def test_keywords_come_from_the_programs_table():
    """Every keyword of the table is measure()'s, with its help; an unknown one is a
    TypeError, as for any Python function; the settings taken, defaults included, are
    kept with the result."""
    import inspect

    params = inspect.signature(tortuosity.measure).parameters
    for s in tortuosity._core.SETTINGS:
        if s["python"]:
            assert s["name"] in params and s["help"] in tortuosity.measure.__doc__
    with pytest.raises(TypeError, match="unexpected keyword argument 'n_pionts'"):
        tortuosity.measure(sample_image(), n_pionts=3)
    r = tortuosity.measure(sample_image(), threads=1)
    assert r.settings["n_points"] == 50 and r.settings["threads"] == 1


def test_distances_from_coordinates_or_a_seed_image():
    domain = np.ones((5, 6, 7), np.uint8)
    seeds = np.zeros_like(domain)
    seeds[2, 3, 1] = 1
    by_image = tortuosity.geodesic_distance(domain, seeds != 0)
    by_index = tortuosity.geodesic_distance(domain, [(2, 3, 1)])
    free = tortuosity.reference_distance(domain.shape, [(2, 3, 1)])
    for map_, pairs, converged in (by_image, by_index, free):
        assert converged and pairs >= 1
        assert map_.shape == domain.shape
        assert map_.tobytes() == by_image[0].tobytes()  # a full domain obstructs nothing
    assert by_image[0][2, 3, 6] == 5.0 and by_image[0][3, 4, 2] == np.sqrt(3.0)

    wall = domain.copy()
    wall[:, :, 3] = 0
    wall[:, 0, 3] = 1  # one gap, at y = 0
    around, _, _ = tortuosity.reference_distance(wall, [(2, 3, 1)])
    assert around[2, 3, 5] > free[0][2, 3, 5]
    with pytest.raises(ValueError, match="does not correspond to any weights"):
        tortuosity.geodesic_distance(domain, seeds, weights="Manhattan")
    with pytest.raises(ValueError, match="DO NOT MATCH IMAGE"):
        tortuosity.geodesic_distance(domain, [(5, 0, 0)])


def test_summary_draws_a_figure(exe, tmp_path):
    import matplotlib.image

    from tortuosity import plot

    result = tortuosity.measure(sample_image(), sample_points(), threads=2)
    plot.summary(result).savefig(tmp_path / "measure.png", dpi=50)

    fda.write(str(tmp_path / "image.fda"), sample_image())
    write_points(tmp_path / "points.txt", sample_points())
    run = run_program(exe, tmp_path, sample_image(), ["-p", "points.txt"])
    subprocess.run([sys.executable, "-m", "tortuosity.plot", str(run), str(tmp_path / "run.png")],
                   check=True)
    for name in ("measure.png", "run.png"):
        pixels = matplotlib.image.imread(tmp_path / name)[:, :, :3]
        not_white = (pixels < 0.95).any(axis=2).mean()
        assert 0.05 < not_white < 0.95, name
        assert len(np.unique(pixels.reshape(-1, 3), axis=0)) > 50, name


def test_the_readme_gives_the_signatures_the_package_has():
    """The README's lines for measure() and directional() are the package's signatures,
    and the keywords it lists are those of the program's table."""
    import inspect
    import re

    from tortuosity import _core

    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    measure = inspect.signature(tortuosity.measure)
    fixed = [p for p in measure.parameters.values() if p.name not in
             {s["name"] for s in _core.SETTINGS if s["python"]}]
    line = "measure(" + str(inspect.Signature(fixed))[1:-1] + ", **settings)"
    assert f"`{line}`" in readme, line
    listed = re.search(r"the settings being the keywords of the program's table \(([^;]*);",
                       readme).group(1)
    assert re.findall(r"`(\w+)`", listed) == [s["name"] for s in _core.SETTINGS if s["python"]]
    line = "directional" + str(inspect.signature(tortuosity.directional))
    assert f"`{line}`" in readme, line
