"""Checks that python/media.py still makes the same media: the shipped sample is
remade byte for byte, and the benchmark's medium and points match the bytes it gave
when the benchmark figures were first taken. A change in the random draws or in the
painting of the spheres shows up here.

Run as: python3 test_media_py.py
"""

import hashlib
import os
import random
import subprocess
import sys
import tempfile

import numpy as np

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "python"))
import fda  # noqa: E402
import media  # noqa: E402

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    with tempfile.TemporaryDirectory() as tmp:
        sample = os.path.join(tmp, "sample")
        r = subprocess.run([sys.executable, os.path.join(ROOT, "examples", "make_sample.py"), sample],
                           capture_output=True, text=True)
        check(r.returncode == 0, f"make_sample.py runs: {r.stderr}")
        for name in ("porous64.fda", "points.txt"):
            with open(os.path.join(ROOT, "examples", "sample", name), "rb") as f:
                shipped = f.read()
            made = os.path.join(sample, name)
            check(os.path.exists(made) and open(made, "rb").read() == shipped,
                  f"examples/sample/{name} remade exactly")

        bench = os.path.join(tmp, "bench")
        r = subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_medium.py"), bench,
                            "--size", "48", "--porosity", "0.5", "--points", "6", "--seed", "5"],
                           capture_output=True, text=True)
        check(r.returncode == 0, f"make_medium.py runs: {r.stderr}")
        if r.returncode == 0:
            check(digest(os.path.join(bench, "medium.fda"))
                  == "5cb918d5464492ba980489778b3e32e531ad65acbeea2882379d241b5500f968",
                  "benchmark medium unchanged")
            check(digest(os.path.join(bench, "points.txt"))
                  == "a3379af1e54825b5d4b10d5ae9a87f64c0dafefae6dc1bbb81c5cf44cca438c9",
                  "benchmark points unchanged")
            phase = fda.read(os.path.join(bench, "medium.fda"))
            check(media.pore_fraction(phase) <= 0.5, "benchmark medium at most at its target porosity")

    # A voxel exactly on the sphere's surface is inside; an off-box centre paints only
    # what falls in the box.
    solid = np.zeros((9, 9, 9), dtype=bool)
    media.add_sphere(solid, (4, 4, 4), 3.0)
    check(solid[4, 4, 7] and solid[4, 1, 4] and solid[7, 4, 4] and not solid[4, 4, 8], "surface voxels")
    check(int(solid.sum()) == 123, f"sphere of radius 3 has 123 voxels, not {int(solid.sum())}")
    edge = np.zeros((4, 5, 6), dtype=bool)
    media.add_sphere(edge, (-1.0, 2.0, 2.0), 1.5)
    check(edge[:, :, 0].sum() == 5 and not edge[:, :, 1:].any(), "sphere cut by the box")

    phase = np.zeros((3, 4, 5), dtype=np.uint8)
    phase[1, 2, 3] = phase[2, 0, 0] = phase[0, 3, 1] = 255
    picks = media.points_by_choice(phase, 3, np.random.default_rng(0))
    check(picks == [(1, 3, 0), (3, 2, 1), (0, 0, 2)], f"points in file order, as (x, y, z): {picks}")
    check(all(phase[z, y, x] for x, y, z in media.points_by_rejection(phase, 10, random.Random(1))),
          "rejected draws never give a solid point")

    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
