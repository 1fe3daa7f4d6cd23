#!/usr/bin/env python3
"""Writes a deterministic porous medium of overlapping solid spheres as an .fda volume
(255 in the pore space), and a file of starting points drawn in the pores.

    make_medium.py OUT_DIR --size 256 --porosity 0.4 --points 8 --seed 1
"""
import argparse
import os
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
import fda  # noqa: E402
import media  # noqa: E402


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--size", type=int, default=256)
    p.add_argument("--porosity", type=float, default=0.4)
    p.add_argument("--points", type=int, default=8)
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()
    out = Path(a.out)
    out.mkdir(parents=True, exist_ok=True)
    # One generator for the spheres and then the points.
    rng = np.random.default_rng(a.seed)
    phase = media.spheres_to_porosity(a.size, a.porosity, rng)
    fda.write(out / "medium.fda", phase)
    media.write_points(out / "points.txt", media.points_by_choice(phase, a.points, rng))
    print(f"porosity {media.pore_fraction(phase):.3f}")


if __name__ == "__main__":
    main()
