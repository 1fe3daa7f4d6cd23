#!/usr/bin/env python3
"""Makes the shipped sample: a 64^3 porous medium of overlapping solid spheres and a
file of starting points in its pore space. Deterministic: the same files every time.

    python3 examples/make_sample.py examples/sample
"""
import os
import random
import sys
from pathlib import Path

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
import fda  # noqa: E402
import media  # noqa: E402

SIZE = 64
SPHERES = 210
RADIUS_RANGE = (4.0, 9.0)
POINTS = 12


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "examples/sample")
    out.mkdir(parents=True, exist_ok=True)
    rng = random.Random(20261213)
    # The phase of interest is the pore space: 255 where there is no sphere.
    phase = media.spheres_by_count(SIZE, SPHERES, RADIUS_RANGE, rng)
    fda.write(out / "porous64.fda", phase)
    media.write_points(out / "points.txt", media.points_by_rejection(phase, POINTS, rng))
    print(f"porosity {media.pore_fraction(phase):.3f}")


if __name__ == "__main__":
    main()
