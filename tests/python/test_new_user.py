"""A new user's first hour, through the real program, the fda tool and the package: the
sample medium with its pores stored as 0, as a TIFF stack, and what used to mislead or
block on it. Each case names what the user did and checks what they now get: the exit
code, the line said, the files left and the values."""

import json
import os
import subprocess
import sys
import warnings

import numpy as np
import pytest

import tortuosity
from tortuosity import media, plot

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SAMPLE = os.path.join(ROOT, "examples", "sample")


@pytest.fixture(scope="module")
def user(exe, tmp_path_factory):
    """A user's folder: the sample's pores stored as 0, as a TIFF stack and as an array,
    and a points file with 9 points in the pores and 3 in the solid."""
    d = tmp_path_factory.mktemp("user")
    pores = tortuosity.read_fda(os.path.join(SAMPLE, "porous64.fda")) != 0
    image = np.where(pores, 0, 255).astype(np.uint8)  # pores 0, solid 255
    tortuosity.write_fda(str(d / "pores0.fda"), image)
    fda_tool = os.path.join(os.path.dirname(exe), "fda")
    subprocess.run([fda_tool, "convert", "pores0.fda", "pores0.tif"], check=True, cwd=d,
                   capture_output=True)
    rng = np.random.default_rng(5)
    zyx = np.concatenate([np.argwhere(pores)[rng.choice(pores.sum(), 9, replace=False)],
                          np.argwhere(~pores)[rng.choice((~pores).sum(), 3, replace=False)]])
    with open(d / "points.txt", "w") as f:
        f.writelines(f"{x};{y};{z}\n" for z, y, x in zyx)
    u = {"dir": d, "exe": exe, "fda": fda_tool, "image": image, "zyx": zyx}
    # The run most cases read: the TIFF stack, the pores named, the user's points.
    u["headline"] = run(u, "-i", "pores0.tif", "--phase", "0", "-p", "points.txt", "-o", "headline")
    return u


def run(u, *args, tool=None):
    return subprocess.run([tool or u["exe"], *map(str, args)], capture_output=True, text=True,
                          cwd=u["dir"])


def results(folder):
    with open(os.path.join(folder, "results.json")) as f:
        return json.load(f)


# --- The headline number -------------------------------------------------------------

def headline_beside_the_raised_figure(u):
    r = u["headline"]
    assert r.returncode == 0, r.stdout + r.stderr
    j = results(u["dir"] / "headline")
    assert j["m_scalar_inside_points_only"] < j["m_scalar"]  # the solid points raise it
    # The console leads with it (rounded as the report rounds, to 15 digits), the
    # report's M-scalar after it, named as such.
    lines = [l for l in r.stdout.splitlines() if l.startswith("M-scalar ")]
    assert lines[0] == (f"M-scalar = {j['m_scalar_inside_points_only']:.15g} over the 9 points "
                        "with pairs (no interval below 10 points with pairs); 3x3x3 steps, voxel size "
                        "1 \u00d7 1 \u00d7 1 (x, y, z)"), lines
    assert lines[1].startswith(f"M-scalar of the report = {j['m_scalar']:.15g}"), lines
    # Python gives both, each named, and the figure draws both.
    with pytest.warns(UserWarning, match="3 of 12 points lie outside the phase"):
        result = tortuosity.measure(u["image"], u["zyx"], phase=0)
    assert (result.m_scalar, result.m_scalar_inside) == (j["m_scalar"], j["m_scalar_inside_points_only"])
    assert "9 with pairs" in repr(result) and "the report's" in repr(result)
    legends = [ax.get_legend() for ax in plot.summary(result).axes if ax.get_legend()]
    labels = [t.get_text() for legend in legends for t in legend.get_texts()]
    assert any("points with pairs" in t for t in labels), labels


def the_inverse_is_labelled_and_explained(u):
    points = np.genfromtxt(u["dir"] / "headline" / "points.csv", delimiter=",", names=True)
    inside = points["inside"] == 1
    assert np.allclose(points["m_coefficient"][inside] * points["inverse"][inside], 1.0)
    assert (points["m_coefficient"][inside] <= 1).all() and (points["inverse"][inside] >= 1).all()
    help_text = run(u, "--help").stdout
    for words in ("Reading the results", "M-coefficient", "inverse", "M-scalar", "half"):
        assert words in help_text


# --- Choosing points -----------------------------------------------------------------

def fda_points_takes_the_phase(u):
    r = run(u, "points", "pores0.tif", "grid.txt", "--grid", "30", "--phase", "0", tool=u["fda"])
    assert r.returncode == 0, r.stderr
    xyz = np.loadtxt(u["dir"] / "grid.txt", delimiter=";", dtype=int, ndmin=2)
    assert len(xyz) > 10 and (u["image"][xyz[:, 2], xyz[:, 1], xyz[:, 0]] == 0).all()
    # The package's helpers too.
    chosen = media.points_by_choice(u["image"], 10, np.random.default_rng(1), phase=0)
    assert all(u["image"][z, y, x] == 0 for x, y, z in chosen)


def points_chosen_by_the_program(u):
    r = run(u, "-i", "pores0.tif", "--phase", "0", "--random-points", "20", "--seed", "3",
            "-o", "chosen", "-q")
    assert r.returncode == 0, r.stdout + r.stderr
    j = results(u["dir"] / "chosen")
    assert len(j["points"]) == 20 and all(p["inside"] for p in j["points"])
    assert j["m_scalar"] == j["m_scalar_inside_points_only"]
    assert len(open(u["dir"] / "chosen" / "points.txt").read().splitlines()) == 20
    # Python: no points given means points chosen in the phase, not an exception.
    result = tortuosity.measure(u["image"], phase=0)
    assert len(result.points) == 50 and result.inside.all()


def points_given_as_xyz_are_questioned(u):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        tortuosity.measure(u["image"], u["zyx"][:9, ::-1], phase=0)  # (x, y, z) by mistake
    text = " ".join(str(w.message) for w in caught)
    assert "lie outside the phase" in text and "(z, y, x)" in text, text


# --- Mistakes found late ---------------------------------------------------------------

MISTAKES = [
    # what the user typed, exit code, what is said, said before the image is read
    (["--phse", "0"], 2, "unknown option '--phse' (did you mean --phase?)", True),
    (["--thread", "2"], 2, "unknown option '--thread' (did you mean --threads?)", True),
    (["-phase", "0"], 2, "unknown option '-phase' (did you mean --phase?)", True),
    (["--phase", "0", "-p", "commas.txt"], 1, "LINE 2 OF", True),
    (["--phase", "0", "-p", "missing.txt"], 1, "missing.txt", True),
    (["--phase", "0", "-p", "beyond.txt"], 1, "POINT 1 (500;2;3) LIES OUTSIDE THE MEASURED BOX",
     False),
]


def mistakes_are_named_before_any_output(u):
    with open(u["dir"] / "commas.txt", "w") as f:
        f.write("1;2;3\n4,5,6\n")
    with open(u["dir"] / "beyond.txt", "w") as f:
        f.write("500;2;3\n")
    for args, code, said, early in MISTAKES:
        r = run(u, "-i", "pores0.tif", *args, "-o", "mistake")
        console = r.stdout + r.stderr
        assert r.returncode == code, (args, console)
        assert console.count(said) == 1, (args, console)
        assert not os.path.exists(u["dir"] / "mistake"), args
        if early:  # the command line and the points file come before the image
            assert "Trying to open file" not in console, (args, console)


def a_failed_run_does_not_block_its_retry(u):
    r = run(u, "-i", "missing.tif", "--phase", "0", "--random-points", "4", "-o", "retry")
    assert r.returncode == 1 and not os.path.exists(u["dir"] / "retry")
    r = run(u, "-i", "pores0.tif", "--phase", "0", "--random-points", "4", "-o", "retry", "-q")
    assert r.returncode == 0, r.stdout + r.stderr


def a_segmentation_is_not_taken_for_a_sample(u):
    three = np.where(u["image"] == 0, 0, np.where(np.indices(u["image"].shape)[0] < 32, 100, 200))
    np.save(u["dir"] / "three.npy", three.astype(np.uint8))
    r = run(u, "-i", "three.npy", "--random-points", "4", "-o", "three")
    assert r.returncode == 1
    assert "A SAMPLE IMAGE HOLDS 0 (OUTSIDE), 255" in r.stdout and "--phase" in r.stdout
    assert "Point 1/" not in r.stdout and not os.path.exists(u["dir"] / "three")


# --- Values read wrongly -----------------------------------------------------------------

def sixteen_bit_labels_are_read_as_they_are(u):
    labels = np.where(u["image"] == 0, 256, 0).astype(np.uint16)  # pores 256: 0 modulo 256
    np.save(u["dir"] / "labels.npy", labels)
    r = run(u, "-i", "labels.npy", "--random-points", "6", "-o", "labels", "-q")
    assert r.returncode == 0, r.stdout + r.stderr
    j = results(u["dir"] / "labels")
    assert j["levels"]["found"] == [0, 256] and j["levels"]["phase"] == [256]
    # The same phase as the pores named by --phase 0: the same points and numbers.
    run(u, "-i", "pores0.tif", "--phase", "0", "--random-points", "6", "-o", "labels0", "-q")
    assert j["m_scalar"] == results(u["dir"] / "labels0")["m_scalar"]
    assert (open(u["dir"] / "labels" / "mean_tortuosity.fda", "rb").read()
            == open(u["dir"] / "labels0" / "mean_tortuosity.fda", "rb").read())
    r = run(u, "-i", "labels.npy", "--phase", "7", "--random-points", "6", "-o", "labels7")
    assert r.returncode == 1 and "NO VOXEL OF THE LEVEL 7" in r.stdout


def pairs_without_a_path_are_left_empty(u):
    with open(u["dir"] / "headline" / "pairs.csv") as f:
        header, *rows = [line.rstrip("\n").split(",") for line in f]
    assert header == ["point_i", "point_j", "geodesic", "reference", "ratio", "connected", "steps",
                      "voxel_size_xyz"]
    cut = [r for r in rows if r[5] == "0"]
    assert len(cut) >= 3 * 9 and all(r[2] == "" and r[4] == "" for r in cut)
    assert all(float(r[4]) >= 1 for r in rows if r[5] == "1")


# --- Smaller ----------------------------------------------------------------------------

def the_fda_tool_reads_what_the_program_reads(u):
    for command in (["info", "pores0.tif"], ["stats", "pores0.tif"],
                    ["render", "pores0.tif", "pores0.png", "--force"]):
        r = run(u, *command, tool=u["fda"])
        assert r.returncode == 0, (command, r.stdout + r.stderr)


def quiet_still_gives_the_result(u):
    out = run(u, "-i", "pores0.tif", "--phase", "0", "-p", "points.txt", "-o", "quiet", "-q").stdout
    assert "over the 9 points with pairs" in out and "M-scalar of the report = " in out


def too_many_threads_are_warned(u):
    r = run(u, "-i", "pores0.tif", "--phase", "0", "--random-points", "2", "--threads", "1024",
            "-o", "threads")
    assert r.returncode == 0 and "WARNING: 1024 THREADS ON" in r.stdout


def the_figure_reads_a_run_folder(u):
    r = subprocess.run([sys.executable, "-m", "tortuosity.plot", str(u["dir"] / "headline"),
                        str(u["dir"] / "summary.png")], capture_output=True, text=True,
                       env=dict(os.environ, MPLBACKEND="Agg"))
    assert r.returncode == 0, r.stderr
    assert os.path.getsize(u["dir"] / "summary.png") > 0


def a_result_prints_in_one_line(u):
    text = repr(tortuosity.measure(u["image"], phase=0, n_points=5))
    assert "\n" not in text and len(text) < 200 and text.startswith("Result(5 points")


def both_doors_say_the_engines_notices(u):
    """The same image through the program and the package: each says every notice the
    engine gives, in its own words (the engine's table test holds the judgements)."""
    small = np.zeros((4, 10, 10), np.uint8)
    small[1:3, 2:5, 2:4] = 255  # 3 % of the voxels
    grey = np.tile((np.arange(12, dtype=np.uint8) % 6) * 20, (3, 6, 1))  # six greys
    cases = [
        (small, [], {}, "WARNING: THE PHASE IS ONLY 3 %", "the phase is only 3.0 %"),
        (255 - small, [], {}, "THE PHASE, LEVEL 255, HOLDS 97 %",
         "the phase, level 255, holds 97.0 %"),
        (grey, ["--phase", "40"], {"phase": 40}, "THE IMAGE HOLDS 6 GREY LEVELS",
         "the image holds 6 grey levels"),
    ]
    for i, (image, flags, keywords, said, warned) in enumerate(cases):
        np.save(u["dir"] / f"notice{i}.npy", image)
        r = run(u, "-i", f"notice{i}.npy", *flags, "--random-points", "3", "-o", f"notice{i}")
        assert r.returncode == 0 and said in r.stdout, r.stdout + r.stderr
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            tortuosity.measure(image, n_points=3, **keywords)
        assert any(warned in str(w.message) for w in caught), [str(w.message) for w in caught]


CASES = [
    headline_beside_the_raised_figure,
    the_inverse_is_labelled_and_explained,
    fda_points_takes_the_phase,
    points_chosen_by_the_program,
    points_given_as_xyz_are_questioned,
    mistakes_are_named_before_any_output,
    a_failed_run_does_not_block_its_retry,
    a_segmentation_is_not_taken_for_a_sample,
    sixteen_bit_labels_are_read_as_they_are,
    pairs_without_a_path_are_left_empty,
    the_fda_tool_reads_what_the_program_reads,
    quiet_still_gives_the_result,
    too_many_threads_are_warned,
    the_figure_reads_a_run_folder,
    a_result_prints_in_one_line,
    both_doors_say_the_engines_notices,
]


@pytest.mark.parametrize("case", CASES, ids=[c.__name__ for c in CASES])
def test_new_user(user, case):
    case(user)
