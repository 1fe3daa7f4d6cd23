"""The tortuosity along the axes of an image, from face to face, on numpy arrays."""

from dataclasses import dataclass

import numpy as np

from . import _core, _images
from ._api import CropBox, _image_levels, _lengths_of, _voxel_size

_LETTERS = "xyz"


@dataclass
class Direction:
    """One direction along an axis: from the phase voxels of its inlet plane to those of
    the opposite (outlet) plane. Profile arrays run by distance from the inlet plane."""

    inlet_plane: int
    tortuosity: float  # mean over the reached outlet voxels of G / (L - 1); None: no path
    slope: float  # of the least-squares line of the profile's mean; None: under 2 planes
    phase_voxels: np.ndarray  # per plane
    reached: np.ndarray  # per plane: phase voxels a path from the inlet reaches
    mean: np.ndarray  # per plane: mean geodesic distance G over the reached voxels (NaN: none)
    sd: np.ndarray  # per plane: its population standard deviation
    sweep_pairs: int
    converged: bool
    seconds: float


@dataclass
class AxisTortuosity:
    """The tortuosity along one axis of the cropped volume, and which parts of the phase
    take part (fractions of the phase voxels, classes seen from plane 0)."""

    axis: str
    planes: int
    tortuosity: float  # mean of both directions' face-to-face tortuosity; None: no path
    forward: Direction  # from plane 0
    reverse: Direction  # from the last plane
    through: float  # parts that touch both faces
    blind_from_first_plane: float  # parts that touch plane 0 only
    blind_from_last_plane: float  # parts that touch the last plane only
    isolated: float  # parts that touch neither
    voxels: dict  # the same as voxel counts
    local_map: np.ndarray = None  # with maps=True: G / reference per voxel, (z, y, x) cropped
    parts_map: np.ndarray = None  # with maps=True: 0 solid, 1 through, 2 blind from plane 0,
    # 3 blind from the last plane, 4 isolated


@dataclass
class Directional:
    """The axes measured (`axes["x"]`, or `result["x"]`), the crop box and the levels."""

    axes: dict
    crop_box: CropBox
    levels: dict
    lengths: dict = None  # the steps, the voxel size (x, y, z) and its unit, as Result's

    def __getitem__(self, axis):
        return self.axes[axis]


def _direction(d, inlet):
    return Direction(inlet_plane=inlet, **d)


def directional(image, axes=None, *, phase=None, outside=None, threads=None, maps=False,
                neighbourhood=None, spacing=None, unit=None, connectivity=None,
                ball_radius=None):
    """The tortuosity of the phase of `image` along its axes, from face to face.

    For axis a of the cropped volume (L planes): G is the geodesic distance through the
    phase from the phase voxels of plane 0, swept until no distance changes. The
    face-to-face tortuosity is the mean over the reached voxels of the last plane of
    G / (L - 1); the same from the last plane back, and their mean. The profile gives
    per plane the mean and standard deviation of G over its reached voxels, with the
    slope of its least-squares line. Every phase voxel is classed by its connected part
    (`connectivity` 6, 18 or 26 neighbours, default 26; in 2D 4, 8 or 8): through
    (touches both faces), blind from one face, or isolated (touches neither).

    image: as for measure(); phase (a level, or (lo, hi)) and outside name its levels
    likewise.
    axes: a string of the letters x, y, z (arrays are (z, y, x)), default every axis
    along which the cropped volume has more than one plane.
    maps: also the local tortuosity (G over the distance from plane 0, or over the
    geodesic distance in the sample when there is a sample mask; 1 on plane 0, 0 where
    no path reaches) and the class of every voxel, per axis.
    neighbourhood, spacing, unit, ball_radius: the steps (a cube, or a ball of that
    radius), the voxel size and its unit, as for measure(); G is then in the voxel size's
    units and the distance between the faces is (L - 1) times the size along the axis.
    A tortuosity without a path through the phase is None. Refusals raise ValueError
    with the program's text.
    """
    image, spacing, unit = _images.opened(image, spacing, unit)
    levels, u8, own = _image_levels(image, phase, outside)
    if axes is None:
        letters = "all"
    else:
        letters = str(axes)
        if not letters or any(c not in _LETTERS for c in letters) or len(set(letters)) != len(letters):
            raise ValueError(f"axes: letters of x, y, z, each at most once, not {axes!r}")
        letters = "".join(c for c in _LETTERS if c in letters)
    settings = {"directional": letters, "directional_maps": bool(maps), "threads": threads,
                "neighbourhood": neighbourhood, "voxel_size": _voxel_size(spacing, u8.ndim),
                "unit": unit, "connectivity": connectivity, "ball_radius": ball_radius}
    settings.update(levels)
    r = _core.directional(u8, settings, own)
    found = {}
    for a in r["axes"]:
        v = a["voxels"]
        phase_voxels = sum(v.values())

        def fraction(name):
            return v[name] / phase_voxels if phase_voxels else 0.0

        found[a["axis"]] = AxisTortuosity(
            axis=a["axis"],
            planes=a["planes"],
            tortuosity=a["tortuosity"],
            forward=_direction(a["forward"], 0),
            reverse=_direction(a["reverse"], a["planes"] - 1),
            through=fraction("through"),
            blind_from_first_plane=fraction("blind_from_first_plane"),
            blind_from_last_plane=fraction("blind_from_last_plane"),
            isolated=fraction("isolated"),
            voxels=dict(v),
            local_map=a.get("local_map"),
            parts_map=a.get("parts_map"),
        )
    return Directional(axes=found, crop_box=CropBox(r["crop_min"], r["crop_max"], u8.ndim),
                       levels=r["levels"], lengths=_lengths_of(r))
