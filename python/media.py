"""Synthetic porous media: overlapping solid spheres in a box, and starting points in
their pore space.

A medium is a (Z, H, W) uint8 array, 255 in the pore space (the phase whose
tortuosity is measured) and 0 in the solid. Points are (x, y, z) tuples.

    spheres_by_count(size, count, radius_range, rng)
        -> medium of `count` spheres; rng is a random.Random. Each sphere draws
           its centre x, y, z, each uniform in [0, size - 1], then its radius,
           uniform in radius_range.
    spheres_to_porosity(size, porosity, rng, radius_range=None, batch=32)
        -> medium grown `batch` spheres at a time until its porosity is at most
           `porosity`; rng is a numpy Generator. Each sphere draws its centre as
           one uniform(0, size - 1, 3) call, then its radius; radii default to
           size/32 .. size/12.
    add_sphere(solid, centre, radius)
        marks the voxels of a bool (Z, H, W) array within `radius` of centre.
    pores(solid) -> medium of a bool solid array.
    pore_fraction(medium) -> the fraction of voxels in the pores.
    points_by_rejection(medium, count, rng)
        -> `count` pore points, drawn x, y, z with rng.randrange (random.Random)
           until one falls in the pores, in the order drawn (repeats possible).
    points_by_choice(medium, count, rng)
        -> `count` distinct pore points chosen at once by a numpy Generator, in
           file order (z, then y, then x).
    write_points(path, points)  one "x;y;z" line each, LF line ends.

The draws are part of the contract: a generator called with the same seed gives the
same bytes, so the shipped sample and the benchmark medium can be remade exactly. Do
not reorder or merge them.
"""

import math

import numpy as np

__all__ = ["add_sphere", "points_by_choice", "points_by_rejection", "pore_fraction", "pores",
           "spheres_by_count", "spheres_to_porosity", "write_points"]

PORE = 255


def add_sphere(solid, centre, radius):
    """Marks solid every voxel whose distance to centre (x, y, z) is at most radius."""
    box = []
    for c, n in zip(reversed(tuple(centre)), solid.shape):  # z, y, x
        lo = max(math.floor(c - radius), 0)
        hi = min(math.ceil(c + radius) + 1, n)
        box.append((lo, max(hi, lo)))
    (z0, z1), (y0, y1), (x0, x1) = box
    cx, cy, cz = centre
    z = np.arange(z0, z1)[:, None, None]
    y = np.arange(y0, y1)[None, :, None]
    x = np.arange(x0, x1)[None, None, :]
    # The terms are summed in this order on purpose: another order can round a voxel
    # on the surface the other way and change the medium.
    inside = (z - cz) ** 2 + (y - cy) ** 2 + (x - cx) ** 2 <= radius * radius
    solid[z0:z1, y0:y1, x0:x1] |= inside


def pores(solid):
    """The medium of a solid mask: 255 where there is no solid, 0 elsewhere."""
    return np.where(solid, 0, PORE).astype(np.uint8)


def pore_fraction(medium):
    return np.count_nonzero(medium) / medium.size


def spheres_by_count(size, count, radius_range, rng):
    """A size^3 medium of `count` spheres drawn with a random.Random."""
    solid = np.zeros((size, size, size), dtype=bool)
    for _ in range(count):
        centre = tuple(rng.uniform(0, size - 1) for _ in range(3))
        add_sphere(solid, centre, rng.uniform(*radius_range))
    return pores(solid)


def spheres_to_porosity(size, porosity, rng, radius_range=None, batch=32):
    """A size^3 medium grown until its pore fraction is at most `porosity`; rng is a
    numpy Generator. The fraction is checked every `batch` spheres only, so it ends a
    little below the target."""
    r_min, r_max = radius_range or (size / 32.0, size / 12.0)
    solid = np.zeros((size, size, size), dtype=bool)
    while 1.0 - solid.mean() > porosity:
        for _ in range(batch):
            c = rng.uniform(0, size - 1, 3)
            add_sphere(solid, c, rng.uniform(r_min, r_max))
    return pores(solid)


def _in_phase(medium, phase):
    """The voxels of the phase: the non-zero ones, or those of the level `phase` (as the
    program's --phase, for pores stored as 0)."""
    medium = np.asarray(medium)
    return medium != 0 if phase is None else medium == phase


def points_by_rejection(medium, count, rng, phase=None):
    """`count` voxels of the phase drawn with a random.Random, in draw order (repeats
    possible), as (x, y, z)."""
    inside = _in_phase(medium, phase)
    if not inside.any():
        raise ValueError("the image has no voxel of the phase")
    depth, height, width = inside.shape
    points = []
    while len(points) < count:
        x, y, z = rng.randrange(width), rng.randrange(height), rng.randrange(depth)
        if inside[z, y, x]:
            points.append((x, y, z))
    return points


def points_by_choice(medium, count, rng, phase=None):
    """`count` distinct voxels of the phase drawn with a numpy Generator, in file order,
    as (x, y, z): the order of a points file; reverse them for measure()'s (z, y, x)."""
    inside = _in_phase(medium, phase)
    depth, height, width = inside.shape
    picks = np.sort(rng.choice(np.flatnonzero(inside), size=count, replace=False))
    points = []
    for u in picks:
        z, rem = divmod(int(u), height * width)
        y, x = divmod(rem, width)
        points.append((x, y, z))
    return points


def write_points(path, points):
    with open(path, "w", newline="\n") as f:
        for x, y, z in points:
            f.write(f"{x};{y};{z}\n")
