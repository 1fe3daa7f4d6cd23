"""The measurement and the distance transforms: argument checks and conversions around
the compiled engine."""

import inspect
import warnings
from dataclasses import dataclass, field
from typing import Optional

import numpy as np

from . import _core, _images

_INT32_MAX = np.iinfo(np.int32).max


def _as_u8(array, what):
    """The array as the engine's 8 bits, without a copy when it already is C-ordered
    uint8 (or bool, whose bytes are 0 and 1).

    Integers beyond 0..255 are read by their own levels, as the program reads such an
    image (see _read_levels), never folded modulo 256; floating-point and other arrays
    are refused rather than guessed.
    """
    return _read_levels(array, what)[0]


def _read_levels(array, what, phase=None, outside=None, phase_range=None):
    """The array as the engine's 8 bits and, for an integer array with values beyond
    0..255, how its own levels were read (the program's rule: two levels, 0 and the
    phase; or `phase` (and `outside`), or the levels `phase_range` (lo, hi), named in its
    own values), else None."""
    a = np.asarray(array)
    if a.dtype.kind not in "biu":
        raise TypeError(f"{what}: an integer or boolean array is needed, not {a.dtype}")
    if a.ndim not in (2, 3):
        raise ValueError(f"{what}: a 2D (y, x) or 3D (z, y, x) array is needed, not {a.ndim}D")
    if a.dtype == np.bool_:
        a = a.view(np.uint8)
    own = None
    if a.dtype != np.uint8 and a.size and (a.min() < 0 or a.max() > 255):
        levels = np.unique(a)
        own = _core.read_levels(levels.tolist(), phase, outside, phase_range)
        code = np.asarray(own.pop("code"), np.uint8)
        u8 = np.empty(a.shape, np.uint8)
        for k in range(a.shape[0]):  # a plane at a time: the indices take 8 bytes a voxel
            u8[k] = code[np.searchsorted(levels, a[k])]
        a = u8
    elif a.dtype != np.uint8:
        a = a.astype(np.uint8)  # every value within 0..255
    return np.ascontiguousarray(a), own


def _xyz(points, ndim, what):
    """(N, 3) (z, y, x) voxel indices, or (N, 2) (y, x) for a 2D image, as the engine's
    int32 x, y, z rows."""
    p = np.asarray(points)
    if p.size == 0:
        p = p.reshape(0, 3)
    if p.dtype.kind not in "iu":
        raise TypeError(f"{what}: integer voxel indices are needed, not {p.dtype}")
    if p.ndim == 1 and p.shape[0] in (2, 3):
        p = p[np.newaxis, :]
    if p.ndim != 2 or p.shape[1] not in (3, ndim):
        raise ValueError(f"{what}: an (N, 3) array of (z, y, x) indices is needed")
    p = p.astype(np.int64)
    if p.shape[1] == 2:
        p = np.column_stack([np.zeros(len(p), np.int64), p])
    # Beyond 32 bits a coordinate is outside any image; -1 lets the engine say so.
    p = np.where((p < 0) | (p > _INT32_MAX), -1, p)
    return np.ascontiguousarray(p[:, ::-1], dtype=np.int32)


def _image_levels(image, phase, outside):
    """The settings that name the phase (and outside) as the program takes them, the
    image as the engine's 8 bits and how its own levels were read (None for an 8-bit
    image, whose levels the settings name). phase: a level, or (lo, hi), the levels
    from lo to hi: a greyscale image thresholded."""
    if outside is not None and phase is None:
        raise ValueError("outside: only with phase")
    phase_range = None
    if isinstance(phase, (tuple, list)):
        if len(phase) != 2:
            raise ValueError(f"phase: a level, or (lo, hi) for a range of levels, not {phase!r}")
        if outside is not None:
            raise ValueError("outside: only with a single phase level")
        phase_range = (_level(phase[0], "phase"), _level(phase[1], "phase"))
        if not 0 <= phase_range[0] <= phase_range[1]:
            raise ValueError(f"phase: (lo, hi) with 0 <= lo <= hi, not {phase!r}")
        phase = None
    phase, outside = _level(phase, "phase"), _level(outside, "outside")
    if isinstance(image, _images.FileImage):
        u8, own = image.load(phase, outside, phase_range)
    else:
        u8, own = _read_levels(image, "image", phase, outside, phase_range)
    levels = {}
    if own is None:
        # An image read by its own levels carries its choice already.
        levels = {"phase": phase, "outside": outside,
                  "phase_range": None if phase_range is None else "%d..%d" % phase_range}
    return levels, u8, own


def _level(value, what):
    """A level of the image: a whole number (0 to 255 for an 8-bit image; an image read
    by its own levels names its own values)."""
    if value is None:
        return None
    if isinstance(value, bool) or int(value) != value:
        raise ValueError(f"{what}: a whole number naming a level is needed, not {value!r}")
    return int(value)


class _Bar:
    """A tqdm bar driven by the engine's (done, total) calls, drawn from the first of them
    so that it shows the total from the start."""

    def __init__(self):
        from tqdm import tqdm

        self._make = tqdm
        self._bar = None

    def __call__(self, done, total):
        if self._bar is None:
            self._bar = self._make(total=total, unit="point")
        if self._bar.total != total:  # a round toward target_width added points
            self._bar.total = total
            self._bar.refresh()
        self._bar.update(done - self._bar.n)

    def round(self, points, width, target):
        """A round toward target_width is done: its interval's width beside the bar."""
        if self._bar is not None:
            shown = "no interval yet" if width is None else f"width {width:.3g}"
            self._bar.set_postfix_str(f"{points} points, {shown} (target {target:g})")

    def close(self):
        if self._bar is not None:
            self._bar.close()


@dataclass(frozen=True)
class CropBox:
    """The box the measurement worked in: inclusive min and max, (z, y, x) in the input."""

    min: tuple
    max: tuple
    ndim: int

    @property
    def size(self):
        return tuple(b - a + 1 for a, b in zip(self.min, self.max))

    @property
    def slices(self):
        """Indexes the input like the mean map: image[box.slices]."""
        s = tuple(slice(a, b + 1) for a, b in zip(self.min, self.max))
        return s[-self.ndim :]


@dataclass
class Result:
    """A measurement. Tables are N x N with row i from point i; per-point arrays follow
    the measuring order."""

    mean_map: np.ndarray  # float64, the cropped shape; 0 where no point reached
    crop_box: CropBox
    geodesic: np.ndarray
    reference: np.ndarray
    points: np.ndarray  # (N, 3) int64, (z, y, x) in the input
    inside: np.ndarray
    m_coefficients: np.ndarray
    inverse: np.ndarray  # 1 / M-coefficient, 0 where it is 0
    distance_to_centre: np.ndarray
    m_scalar: float  # the M-scalar of the report: points without pairs count with 0
    # The M-scalar to quote: that of the points with pairs only; None when none has pairs.
    m_scalar_inside: float
    half_length: float
    geodesic_pairs: np.ndarray
    geodesic_converged: np.ndarray
    reference_pairs: np.ndarray
    reference_converged: np.ndarray
    centre_of_mass: tuple  # of the phase, (z, y, x) in the cropped volume
    levels: dict  # what the grey levels were taken to mean
    points_outside: int
    input_address: int  # the buffer the engine read: the input's own when not converted
    confidence_level: float = 0.95
    # The interval of m_scalar_inside from the points with pairs resampled (lower, upper),
    # None with fewer than FEWEST_INTERVAL_POINTS of them; its method and level.
    m_scalar_interval: tuple = None
    points_with_pairs: int = 0
    # Where the mean map is high: per axis ("x", "y", "z") the voxels, mean and sd of each
    # plane, and the largest clusters above the regions_percentile (voxels, centre (z, y, x)
    # in the input, mean, max); see tortuosity.plot.summary's regions panel.
    regions: dict = None
    # With target_width: each round's points, points with pairs, m_scalar, interval and
    # its width, in order.
    rounds: list = field(default_factory=list)
    interval_method: str = _core.INTERVAL_METHOD
    interval_level: float = _core.INTERVAL_LEVEL
    # Indices (into points) of the points inside the phase whose connected part touches no
    # face of the cropped volume: their pairs stay inside that part.
    isolated_points: np.ndarray = field(default_factory=lambda: np.zeros(0, np.int64))
    # The settings of the measurement by their keywords, the defaults it took included.
    settings: dict = field(default_factory=dict)
    # How lengths were measured: the steps' neighbourhood (3, 5 or 7), or the radius of
    # their ball (None: the neighbourhood's cube), and the voxel size in array order (z, y, x).
    neighbourhood: int = 3
    spacing: tuple = (1.0, 1.0, 1.0)
    # How every length was measured, as the program's outputs say it: "steps" ("3x3x3"),
    # "voxel_size" (x, y, z), "unit" (None: the voxel size's own units) and "text".
    lengths: dict = None
    ball_radius: Optional[int] = None

    @property
    def pair_tortuosity(self):
        """Geodesic over reference distance of every pair i < j, with the pairs'
        geodesic distances: (ratio, geodesic). A pair without a path between its points
        has neither: NaN, so that a mean leaves it out (np.nanmean)."""
        i, j = np.triu_indices(len(self.points), 1)
        g, r = self.geodesic[i, j], self.reference[i, j]
        connected = g != 0
        ratio = np.full_like(g, np.nan)
        np.divide(g, r, out=ratio, where=connected & (r != 0))
        ratio[connected & (r == 0)] = 0.0
        return ratio, np.where(connected, g, np.nan)

    def __repr__(self):
        n, k = len(self.points), self.points_with_pairs
        if self.m_scalar_inside is None:
            text = f"Result({n} points, none with pairs; M-scalar not defined"
        else:
            text = f"Result({n} points, {k} with pairs; M-scalar {self.m_scalar_inside:.6g}"
            if self.m_scalar_interval is not None:
                lo, hi = self.m_scalar_interval
                text += f" (95 % interval {lo:.6g} to {hi:.6g})"
        if self.m_scalar != self.m_scalar_inside:
            text += f"; the report's, points without pairs as 0: {self.m_scalar:.6g}"
        shape = "x".join(str(k) for k in self.mean_map.shape)
        return text + f"; mean map {shape})"


def _keywords():
    """The keywords measure() takes from the program's table of settings, in its order."""
    return [s for s in _core.SETTINGS if s["python"]]


def _voxel_size(spacing, ndim):
    """The program's voxel size text "SX,SY,SZ" of a spacing given in array order: (sz, sy,
    sx), (sy, sx) for a 2D image, or one number for every axis; None for none. Each size
    is written as the shortest text that reads back as the same double."""
    if spacing is None:
        return None
    sizes = np.atleast_1d(np.asarray(spacing, dtype=object))
    if sizes.ndim != 1 or len(sizes) not in (1, ndim):
        raise ValueError(f"spacing: one size, or one per axis of the image in (z, y, x) order, not {spacing!r}")
    if len(sizes) == 2:
        sizes = np.array([1.0, *sizes], dtype=object)  # a 2D image has no z to measure along
    try:
        values = [float(v) for v in sizes]
    except (TypeError, ValueError):
        raise ValueError(f"spacing: numbers are needed, not {spacing!r}") from None
    return ",".join(repr(v) for v in values[::-1])


def measure(image, points=None, *, particles=None, progress=False, spacing=None, **settings):
    """Measures the tortuosity of the phase of `image` from the starting points.

    image: 2D (y, x) or 3D (z, y, x) integer or boolean array. Its levels are read as
    the program reads them: two levels, the non-zero one is the phase; three or four,
    0 lies outside the sample, 255 is the other phase and any other level the phase. Or
    `phase` (and `outside`) name the levels. Integers beyond 0..255 (16-bit labels, say)
    are read by their own levels: two levels, 0 and the phase, or `phase` (and `outside`)
    in the image's own values; never modulo 256. A C-ordered uint8 or bool array is read
    in place, never copied nor changed. Or a file (a path, or an h5py dataset): loaded as
    the program loads it (read_image), its voxel size the default spacing where the
    file's metadata gives one.
    points: (N, 3) integer (z, y, x) voxel indices, in measuring order; or `particles`:
    an image of the same shape with one point per particle (`centres`: its centre of
    mass; `project`: moved onto the phase); or points chosen in the phase being measured:
    `n_points` drawn at random (`seed`, default 0: the same points every time) or about
    `grid_points` on a regular grid. Without any of them, 50 random points. Given points
    that lie outside the phase are counted in a warning.
    progress: a callable receiving (points done, total), from (0, N) on, or True for a bar.
    spacing: the size of a voxel in array order, (sz, sy, sx) ((sy, sx) for an image), or
    one size for every axis [--voxel-size SX,SY,SZ]: lengths are then in its units.
    Keywords shared with the program (its command-line flag in brackets):
{settings}
    Ctrl-C stops the measurement after the point under way (KeyboardInterrupt).
    Points inside the phase whose connected part touches no face of the volume are named
    in a warning (and in `isolated_points`); so are maps that did not converge.

    The program's refusals raise ValueError with its text; non-integer arrays TypeError.
    """
    known = {s["name"] for s in _keywords()}
    for name in settings:
        if name not in known:
            raise TypeError(f"measure() got an unexpected keyword argument '{name}'")
    if settings.get("phase_range") is not None:
        settings["phase"] = _range_of(settings.pop("phase_range"), settings.get("phase"))
    image, spacing, unit = _images.opened(image, spacing, settings.get("unit"))
    if unit is not None:
        settings["unit"] = unit
    levels, u8, own = _image_levels(image, settings.pop("phase", None),
                                    settings.pop("outside", None))
    settings.update(levels)
    settings["voxel_size"] = _voxel_size(spacing, u8.ndim)
    xyz = _xyz(points, u8.ndim, "points") if points is not None else None
    grains = _as_u8(particles, "particles") if particles is not None else None
    bar = _Bar() if progress is True else None
    callback = bar if bar is not None else (progress if callable(progress) else None)
    try:
        r = _core.measure(u8, settings, xyz, grains, callback, own)
    finally:
        if bar is not None:
            bar.close()
    xyz_out = r["points_xyz"]
    result = Result(
        mean_map=r["mean_map"],
        crop_box=CropBox(r["crop_min"], r["crop_max"], u8.ndim),
        geodesic=r["geodesic"],
        reference=r["reference"],
        points=np.ascontiguousarray(xyz_out[:, ::-1]),
        inside=r["inside"],
        m_coefficients=r["m_coefficients"],
        inverse=r["inverse"],
        distance_to_centre=r["distance_to_centre"],
        m_scalar=r["m_scalar"],
        m_scalar_inside=r["m_scalar_with_pairs_only"],
        half_length=r["half_length"],
        geodesic_pairs=r["geodesic_pairs"],
        geodesic_converged=r["geodesic_converged"],
        reference_pairs=r["reference_pairs"],
        reference_converged=r["reference_converged"],
        centre_of_mass=r["centre_of_mass"],
        levels=r["levels"],
        points_outside=r["points_outside"],
        input_address=r["input_address"],
        m_scalar_interval=r["interval"],
        points_with_pairs=r["points_with_pairs"],
        regions=r.get("regions"),
        rounds=r["rounds"],
        isolated_points=np.asarray(r["isolated_points"], np.int64) - 1,
        settings=r["settings"],
        neighbourhood=r["neighbourhood"],
        spacing=r["spacing"],
        lengths=_lengths_of(r),
        ball_radius=r["ball_radius"],
    )
    _say_notices(r["notices"], result, r["levels"], xyz_out, r["settings"])
    return result


def _signature():
    """measure()'s signature with the table's keywords, for help() and editors."""
    P = inspect.Parameter
    params = [P("image", P.POSITIONAL_OR_KEYWORD), P("points", P.POSITIONAL_OR_KEYWORD, default=None),
              P("particles", P.KEYWORD_ONLY, default=None), P("progress", P.KEYWORD_ONLY, default=False),
              P("spacing", P.KEYWORD_ONLY, default=None)]
    params += [P(s["name"], P.KEYWORD_ONLY, default=None) for s in _keywords()]
    return inspect.Signature(params)


measure.__signature__ = _signature()


def _range_of(text, phase):
    """phase_range's "lo..hi" (or (lo, hi)) as the (lo, hi) that phase= takes."""
    if phase is not None:
        raise ValueError("phase_range and phase: one or the other")
    # The program's rule for --phase-range: two whole numbers, 0 <= lo <= hi; a text
    # that is no range, bytes or anything else is named, never dropped or read as codes.
    if isinstance(text, str):
        lo, sep, hi = text.partition("..")
        try:
            if sep and lo.strip().isdigit() and hi.strip().isdigit():
                return (int(lo), int(hi))
        except ValueError:
            pass
        raise ValueError(f"phase_range: 'lo..hi' or (lo, hi), not {text!r}")
    if isinstance(text, (bytes, bytearray)) or not hasattr(text, "__len__") or len(text) != 2:
        raise ValueError(f"phase_range: 'lo..hi' or (lo, hi), not {text!r}")
    return tuple(text)


def _lengths_of(r):
    """The engine's word on the lengths, with a warning when the voxel size looks given in
    another order than x, y, z for the image's shape (spacing is (z, y, x))."""
    lengths = dict(r["lengths"])
    better = lengths.pop("better_order")
    if better is not None:
        given = lengths["voxel_size"][::-1]
        warnings.warn(
            f"spacing {tuple(given)} (z, y, x) makes the image far more uneven than its shape: "
            f"was it {tuple(better[::-1])}? spacing is in array order (z, y, x)",
            stacklevel=3,
        )
    return lengths


def _percent(fraction):
    """A share of the voxels as the program says it: a percentage to one decimal."""
    return f"{100.0 * fraction:.1f}"


def _say_notices(notices, result, levels, xyz, settings):
    """The engine's notices of the measurement as Python warnings, in the order it found
    them (the command line says the same things in its words; points as (z, y, x))."""
    for n in notices:
        kind = n["kind"]
        if kind == "small_phase":
            text = (f"the phase is only {_percent(n['fraction'])} % of the voxels: if the pores "
                    "are another level, choose it with phase=")
        elif kind == "unsegmented_phase":
            more = " or more" if n["more_levels"] else ""
            text = (f"the image holds {n['levels']}{more} grey levels: it looks unsegmented; "
                    f"phase={levels['phase'][0]} takes the voxels of that level alone "
                    f"({_percent(n['fraction'])} % of the voxels); phase=(lo, hi) takes a range "
                    "of levels")
        elif kind == "mostly_phase":
            text = (f"the phase, level {levels['phase'][0]}, holds {_percent(n['fraction'])} % "
                    f"of the voxels: if the pores are level {n['level']}, measure them with "
                    f"phase={n['level']}")
        elif kind == "points_outside":
            inside = ("not defined" if result.m_scalar_inside is None
                      else f"{result.m_scalar_inside:.6g}")
            text = (f"{n['count']} of {n['of']} points lie outside the phase: they have no "
                    f"pairs and raise m_scalar ({result.m_scalar:.6g}; m_scalar_inside "
                    f"{inside} leaves them out)")
            if n["turned_round"]:
                text += "; points are (z, y, x) indices: were these given as (x, y, z)?"
        elif kind == "isolated_points":
            where = ", ".join(f"{k - 1} {tuple(int(c) for c in xyz[k - 1][::-1])}"
                              for k in n["points"])
            text = (f"points {where} lie in parts of the phase that touch no face of the volume: "
                    "their pairs stay inside those parts")
        elif kind == "maps_still_changing":
            if settings.get("max_pairs") is not None:
                text = (f"{n['count']} of {n['of']} distance maps still changed in their last "
                        f"sweep pair, cut off by max_pairs={settings['max_pairs']}: a pair's two "
                        f"geodesic distances (one from each point's map) differ by up to "
                        f"{100.0 * n['largest']:.2g} %, and {n['one_sided']} pairs are joined in "
                        "one of their two maps only; without max_pairs the maps are swept until "
                        "they settle")
            else:
                text = (f"{n['count']} distance maps still changed after "
                        f"{_core.MOST_SWEEP_PAIRS} sweep pairs, the most a map takes")
        else:
            continue
        warnings.warn(text, stacklevel=3)


def _settings_doc():
    """The keywords measure() shares with the program, from its table of settings."""
    lines = []
    for s in _keywords():
        limits = f" ({s['min']} to {s['max']})" if s["max"] > s["min"] else ""
        flag = f" [{s['flag']}]" if s["flag"] else ""
        lines.append(f"    {s['name']}: {s['help']}{limits}{flag}")
    return "\n".join(lines)


measure.__doc__ = measure.__doc__.replace("{settings}", _settings_doc())


def _seed_image(seeds, shape, what):
    """A seed volume of `shape`: a boolean or integer image of that shape as it is
    (non-zero voxels are seeds), or (K, 3) (z, y, x) indices."""
    s = np.asarray(seeds)
    if s.shape == tuple(shape):
        return _as_u8(s, what)
    xyz = _xyz(s, len(shape), what)
    dims = shape[::-1] + (1,) * (3 - len(shape))  # x, y, z
    if ((xyz < 0) | (xyz >= np.array(dims))).any():
        raise ValueError(_core.POINTS_OUTSIDE)
    image = np.zeros(shape, np.uint8)
    image.reshape(dims[2], dims[1], dims[0])[xyz[:, 2], xyz[:, 1], xyz[:, 0]] = 255
    return image


def _steps(neighbourhood, spacing, ndim, ball_radius=None):
    return {"neighbourhood": neighbourhood, "voxel_size": _voxel_size(spacing, ndim),
            "ball_radius": ball_radius}


def geodesic_distance(domain, seeds, *, weights="Euclidean", max_pairs=10, threads=None,
                      neighbourhood=None, spacing=None, ball_radius=None):
    """Path lengths from the seeds through the non-zero voxels of `domain`.

    seeds: (K, 3) (z, y, x) indices or a seed image of the domain's shape. weights:
    "Euclidean" (steps of their true length) or "EuclideanApprox" (3x3x3 steps of 29-41-50
    read in face steps). neighbourhood: the steps within a 3x3x3 (None: the default),
    5x5x5 or 7x7x7 cube,
    each taken where the voxels it crosses are in the domain; spacing: the voxel size as
    for measure(). ball_radius: every step within a ball of that many voxel sizes (2 to
    16) instead of the cube; 8 comes within about 0.2 % of the limit of ever longer steps,
    at tens of times the cost, and its map is always complete (one pass, converged). At
    most `max_pairs` pairs of sweeps run. Returns (map, sweep pairs done, converged);
    converged is False when the last pair still lowered a distance (the map was cut off).
    """
    d = _as_u8(domain, "domain")
    s = _seed_image(seeds, d.shape, "seeds")
    return _core.geodesic_distance(d, s, str(weights), int(max_pairs), threads,
                                   _steps(neighbourhood, spacing, d.ndim, ball_radius))


def reference_distance(shape_or_mask, seeds, *, weights="Euclidean", max_pairs=10, threads=None,
                       neighbourhood=None, spacing=None, ball_radius=None):
    """The reference distance of a measurement: unobstructed over a box of the given
    shape, or, given a sample mask, the path length inside its non-zero voxels.
    With ball_radius the unobstructed distance is the straight line to the nearest seed.
    Returns (map, sweep pairs done, converged) as geodesic_distance."""
    if isinstance(shape_or_mask, tuple) and all(isinstance(n, (int, np.integer)) for n in shape_or_mask):
        shape = tuple(int(n) for n in shape_or_mask)
        if len(shape) not in (2, 3):
            raise ValueError("shape: (y, x) or (z, y, x)")
        s = _seed_image(seeds, shape, "seeds")
        return _core.reference_distance(s, str(weights), int(max_pairs), threads,
                                        _steps(neighbourhood, spacing, len(shape), ball_radius))
    return geodesic_distance(
        shape_or_mask, seeds, weights=weights, max_pairs=max_pairs, threads=threads,
        neighbourhood=neighbourhood, spacing=spacing, ball_radius=ball_radius
    )
