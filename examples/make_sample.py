#!/usr/bin/env python3
"""Makes the shipped sample: a 64^3 porous medium of overlapping solid spheres and a
file of starting points in its pore space. Deterministic: the same files every time.

    python3 examples/make_sample.py examples/sample
"""
import random
import struct
import sys
from pathlib import Path

SIZE = 64
SPHERES = 210
RADIUS_RANGE = (4.0, 9.0)
POINTS = 12


def make_volume(rng):
    solid = bytearray(SIZE ** 3)
    for _ in range(SPHERES):
        cx, cy, cz = (rng.uniform(0, SIZE - 1) for _ in range(3))
        r = rng.uniform(*RADIUS_RANGE)
        r2 = r * r
        for z in range(max(0, int(cz - r)), min(SIZE, int(cz + r) + 1)):
            for y in range(max(0, int(cy - r)), min(SIZE, int(cy + r) + 1)):
                dyz = (y - cy) ** 2 + (z - cz) ** 2
                if dyz > r2:
                    continue
                row = (z * SIZE + y) * SIZE
                for x in range(max(0, int(cx - r)), min(SIZE, int(cx + r) + 1)):
                    if (x - cx) ** 2 + dyz <= r2:
                        solid[row + x] = 1
    # The phase of interest is the pore space: 255 where there is no sphere.
    return bytes(0 if s else 255 for s in solid)


def pick_points(rng, phase):
    points = []
    while len(points) < POINTS:
        x, y, z = (rng.randrange(SIZE) for _ in range(3))
        if phase[(z * SIZE + y) * SIZE + x]:
            points.append((x, y, z))
    return points


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "examples/sample")
    out.mkdir(parents=True, exist_ok=True)
    rng = random.Random(20261213)
    phase = make_volume(rng)
    with open(out / "porous64.fda", "wb") as f:
        f.write(struct.pack("<4i", 300, SIZE, SIZE, SIZE))
        f.write(phase)
    with open(out / "points.txt", "w", newline="\n") as f:
        for x, y, z in pick_points(rng, phase):
            f.write(f"{x};{y};{z}\n")
    porosity = sum(1 for v in phase if v) / len(phase)
    print(f"porosity {porosity:.3f}")


if __name__ == "__main__":
    main()
