#!/usr/bin/env python3
"""Writes a deterministic porous medium of overlapping solid spheres as an .fda volume
(255 in the pore space), and a file of starting points drawn in the pores.

    make_medium.py OUT_DIR --size 256 --porosity 0.4 --points 8 --seed 1
"""
import argparse
import struct
from pathlib import Path

import numpy as np


def medium(size, porosity, seed):
    rng = np.random.default_rng(seed)
    solid = np.zeros((size, size, size), dtype=bool)
    zz, yy, xx = np.ogrid[:size, :size, :size]
    r_min, r_max = size / 32.0, size / 12.0
    # Add spheres until the pore fraction reaches the target.
    while 1.0 - solid.mean() > porosity:
        for _ in range(32):
            c = rng.uniform(0, size - 1, 3)
            r = rng.uniform(r_min, r_max)
            lo = np.maximum(np.floor(c - r).astype(int), 0)
            hi = np.minimum(np.ceil(c + r).astype(int) + 1, size)
            sub = ((zz[lo[2]:hi[2]] - c[2]) ** 2 + (yy[:, lo[1]:hi[1]] - c[1]) ** 2
                   + (xx[:, :, lo[0]:hi[0]] - c[0]) ** 2) <= r * r
            solid[lo[2]:hi[2], lo[1]:hi[1], lo[0]:hi[0]] |= sub
    return np.where(solid, 0, 255).astype(np.uint8), rng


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
    phase, rng = medium(a.size, a.porosity, a.seed)
    with open(out / "medium.fda", "wb") as f:
        f.write(struct.pack("<4i", 300, a.size, a.size, a.size))
        f.write(phase.tobytes())
    pores = np.flatnonzero(phase)
    picks = np.sort(rng.choice(pores, size=a.points, replace=False))
    with open(out / "points.txt", "w", newline="\n") as f:
        for u in picks:
            z, rem = divmod(int(u), a.size * a.size)
            y, x = divmod(rem, a.size)
            f.write(f"{x};{y};{z}\n")
    print(f"porosity {phase.astype(bool).mean():.3f}")


if __name__ == "__main__":
    main()
