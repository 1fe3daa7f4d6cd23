"""Figures of a measurement, with matplotlib's Agg backend (no display).

    summary(result, plane=None, directional=None, percentiles=(1, 99)) -> Figure
        result: tortuosity.measure's Result, or read_results' RunResults
    panels(result, prefix, ...) -> [paths]: each panel of the summary as its own PNG and
        PDF file, sized for one column of a journal page
    along_axes(directional) -> Figure
    subvolumes(run) -> Figure: tortuosity against sub-volume size (a run of --subvolumes)

Every figure says what was measured: the sample's name, the phase and its share of the
voxels, the steps and the voxel size with its unit. Lengths are drawn in the unit (the
voxel size's own units without one) over physical distances, planes to the voxel size's
aspect; coordinates are written x, y, z everywhere. Solid and unreached voxels take a
pale blue-grey that no colour table gives. Colour ranges and histograms span the 1st to
99th percentile of the values by default (said on the figure), so that a few outliers do
not flatten the rest; percentiles=None spans the whole range. Legends sit outside the
data they explain.

From the command line, for the result files of a program run:

    python3 -m tortuosity.plot RUN_FOLDER OUT.png

writes OUT.png and OUT.pdf (the summary) and OUT_<panel>.png and .pdf for each panel.
"""

import os
import sys

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402  (after the backend)
import numpy as np  # noqa: E402
from matplotlib.patches import Patch  # noqa: E402

from ._results import RunResults, read_results  # noqa: E402

__all__ = ["summary", "panels", "along_axes", "subvolumes", "main", "SOLID_COLOUR"]

_COLOURS = {"x": "tab:blue", "y": "tab:orange", "z": "tab:green"}
_AXIS_INDEX = {"x": 0, "y": 1, "z": 2}
# The colour of the solid and of unreached voxels: a pale blue-grey, which neither viridis
# nor magma nor a grey table gives.
SOLID_COLOUR = "#bccde2"
# Font sizes that stay readable when a panel is printed one journal column wide (3.5 in).
_PANEL_STYLE = {"font.size": 8, "axes.titlesize": 8, "axes.labelsize": 8, "xtick.labelsize": 7,
                "ytick.labelsize": 7, "legend.fontsize": 7}
_SUMMARY_STYLE = {"font.size": 10, "axes.titlesize": 10, "axes.labelsize": 10,
                  "legend.fontsize": 9}


def _ordinal(p):
    p = int(p) if float(p).is_integer() else p
    suffix = "th" if 10 <= p % 100 <= 20 else {1: "st", 2: "nd", 3: "rd"}.get(p % 10, "th")
    return f"{p}{suffix}"


def _span(values, percentiles):
    """(lo, hi, words): the colour or histogram range of the values and how it was
    chosen."""
    if percentiles is None or values.size == 0:
        lo, hi = (float(values.min()), float(values.max())) if values.size else (0.0, 1.0)
        return lo, hi, "full range"
    p, q = percentiles
    lo, hi = np.percentile(values, [p, q])
    return float(lo), float(hi), f"{_ordinal(p)} to {_ordinal(q)} percentile"


def _number(v):
    return f"{v:g}"


class _About:
    """What was measured, as every figure says it: name, phase, porosity, steps, voxel
    size (x, y, z) and unit, and where the cropped volume lies in the input."""

    def __init__(self, result):
        if isinstance(result, RunResults):
            j = result.results
            self.name = j.get("settings", {}).get("name", {}).get("value") or ""
            box = j["crop_box"]["min"]  # x, y, z
            self.crop_min = {"x": box[0], "y": box[1], "z": box[2]}
            levels = j["levels"]
            self.complete = j.get("complete", True)
        else:
            self.name = (result.settings or {}).get("name") or ""
            zyx = result.crop_box.min
            zyx = (0,) * (3 - len(zyx)) + tuple(zyx)
            self.crop_min = {"z": zyx[0], "y": zyx[1], "x": zyx[2]}
            levels = result.levels
            self.complete = True
        lengths = result.lengths or {"steps": "3x3x3", "voxel_size": (1.0, 1.0, 1.0), "unit": None}
        self.steps = lengths["steps"]
        self.size = dict(zip("xyz", (float(v) for v in lengths["voxel_size"])))
        self.unit = lengths.get("unit")
        rng = levels.get("phase_range")
        self.phase = f"{rng[0]}..{rng[1]}" if rng else " ".join(str(v) for v in levels["phase"])
        self.porosity = levels["phase_fraction"]

    @property
    def symbol(self):
        """The unit as a reader reads it ("µm"), or "voxel size units"."""
        if not self.unit:
            return "voxel size units"
        return "\u00b5m" if self.unit == "um" else self.unit

    def length(self, what):
        return f"{what} ({self.symbol})"

    def voxel_size(self):
        s = self.size
        unit = "" if not self.unit else " " + self.symbol
        return f"{_number(s['x'])} \u00d7 {_number(s['y'])} \u00d7 {_number(s['z'])}{unit} (x, y, z)"

    def line(self, split=False):
        """What was measured, above every figure: one line, or two for a narrow one."""
        name = f"{self.name}: " if self.name else ""
        text = (f"{name}phase {self.phase} ({100 * self.porosity:.1f} % of the voxels);"
                f"{chr(10) if split else ' '}{self.steps} steps; voxel size {self.voxel_size()}")
        return text if self.complete else text + "; INCOMPLETE: the points done before a stop"


def _legend_below(ax, ncol=1):
    """The legend under the panel, clear of the points it explains."""
    ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.18), ncol=ncol, fontsize="small",
              frameon=False)


def _pairs(result):
    """(geodesic distance, pair tortuosity) of every pair i < j."""
    if isinstance(result, RunResults):
        if result.pairs is None:
            return np.zeros(0), np.zeros(0)
        return result.pairs["geodesic"], result.pairs["ratio"]  # NaN: no path
    ratio, geodesic = result.pair_tortuosity
    return geodesic, ratio


def _profiles(ax, directional, about):
    """Tortuosity against distance along every axis: the mean geodesic distance from the
    inlet plane over the distance from it, plane by plane, both directions, drawn over
    the position along the axis; 1 is a straight path. It starts high next to the inlet
    (a few voxels reached round the solid over a short distance) and settles; its value at
    the outlet is the face-to-face tortuosity, which depends on the sample's length, and
    the slope of the mean path length against distance does not."""
    for name, a in directional.axes.items():
        colour = _COLOURS[name]
        size = about.size[name]
        for d, style, reverse in ((a.forward, "-", False), (a.reverse, "--", True)):
            t = np.arange(d.mean.size, dtype=float)
            distance = t * size
            with np.errstate(invalid="ignore", divide="ignore"):
                local = np.where(t > 0, d.mean / distance, np.nan)
            position = (d.mean.size - 1 - t) * size if reverse else distance
            ax.plot(position[1:], local[1:], style, color=colour, lw=1.3)
        value = "not defined" if a.tortuosity is None else f"{a.tortuosity:.4f}"
        slopes = (a.forward.slope, a.reverse.slope)
        slope_text = "" if None in slopes else f", slopes {slopes[0]:.4f} and {slopes[1]:.4f}"
        ax.plot([], [], "-", color=colour, label=f"{name}: face to face {value}{slope_text}")
    ax.axhline(1.0, ls=":", color="0.4", label="straight path (1)")
    ax.plot([], [], "--", color="0.3",
            label="dashed: from the last plane (slopes: from plane 0, from the last)")
    ax.set_title("Tortuosity against distance along the axes")
    ax.set_xlabel(about.length("position along the axis from plane 0"))
    ax.set_ylabel("mean path length / distance from the inlet")
    _legend_below(ax)


def _parts(ax, directional):
    """The phase of every axis split into through, blind and isolated parts, each share
    written on its bar (the small ones beside it)."""
    names = list(directional.axes)
    left = np.zeros(len(names))
    small = [[] for _ in names]
    for label, short, key, colour in (
        ("through", "through", "through", "tab:green"),
        ("blind from plane 0", "blind 0", "blind_from_first_plane", "tab:orange"),
        ("blind from the last plane", "blind last", "blind_from_last_plane", "tab:purple"),
        ("isolated", "isolated", "isolated", "tab:red"),
    ):
        share = np.array([100.0 * getattr(directional.axes[n], key) for n in names])
        ax.barh(names, share, left=left, color=colour, label=label)
        for i, s in enumerate(share):
            if s >= 12:
                ax.text(left[i] + s / 2, i - 0.1, _share(s), ha="center", va="center",
                        color="white", fontsize="small")
            elif s > 0:
                small[i].append(f"{short} {_share(s)}")
        left += share
    # The shares too small to hold their number: written under the bar's own.
    for i, words in enumerate(small):
        if words:
            ax.text(50, i + 0.25, "; ".join(words), ha="center", va="center", color="white",
                    fontsize="x-small")
    ax.set_xlim(0, 100)
    ax.invert_yaxis()
    ax.set_title("Parts of the phase along each axis")
    ax.set_xlabel("% of the phase voxels")
    _legend_below(ax, ncol=2)


def _share(percent):
    """A share of the phase, never rounded to 100 % or 0 % when it is not."""
    if 99.9 < percent < 100.0:
        return f"{min(percent, 99.999):.3f} %"
    return f"{percent:.3g} %" if percent < 10 else f"{percent:.1f} %"


def along_axes(directional, about=None):
    """Two panels: tortuosity against distance along every axis, and the parts of the
    phase along each."""
    about = about or _About(_Bare(directional))
    fig, (left, right) = plt.subplots(1, 2, figsize=(12, 5), constrained_layout=True)
    _profiles(left, directional, about)
    _parts(right, directional)
    fig.suptitle(about.line(), fontsize="medium")
    return fig


class _Bare:
    """The lengths and levels of the axes alone, as _About reads a result."""

    def __init__(self, directional):
        self.settings = {}
        self.crop_box = directional.crop_box
        self.levels = directional.levels
        self.lengths = getattr(directional, "lengths", None)


def _default_plane(mean, regions, about):
    """The plane of the largest cluster (cropped z), or the middle one."""
    if regions and regions["clusters"]:
        cz = regions["clusters"][0]["centre"][0] - about.crop_min["z"]
        return int(np.clip(round(cz), 0, mean.shape[0] - 1))
    return mean.shape[0] // 2


def _mean_plane(fig, ax, mean, z, percentiles, regions, about):
    """A z plane of the mean map over the percentile range of the whole map's values, to
    the voxel size's aspect and in its unit; the largest clusters whose centre lies on the
    plane ringed and numbered."""
    phase = mean[mean != 0.0]
    lo, hi, words = _span(phase, percentiles)
    cmap = matplotlib.colormaps["viridis"].copy()
    cmap.set_bad(SOLID_COLOUR)
    sx, sy = about.size["x"], about.size["y"]
    H, W = mean.shape[1:]
    image = ax.imshow(np.ma.masked_equal(mean[z], 0.0), cmap=cmap, origin="upper", vmin=lo, vmax=hi,
                      extent=(-0.5 * sx, (W - 0.5) * sx, (H - 0.5) * sy, -0.5 * sy),
                      interpolation="nearest")
    fig.colorbar(image, ax=ax, label=f"mean tortuosity (colours: {words})")
    ringed, others = 0, 0
    if regions:
        for k, c in enumerate(regions["clusters"], start=1):
            cz, cy, cx = c["centre"]  # in the input
            cz, cy, cx = cz - about.crop_min["z"], cy - about.crop_min["y"], cx - about.crop_min["x"]
            if mean.shape[0] == 1 or round(cz) == z:
                ax.plot(cx * sx, cy * sy, "o", mfc="none", mec="white", ms=10, mew=1.5)
                ax.annotate(str(k), (cx * sx, cy * sy), color="white", fontsize="small",
                            xytext=(5, 5), textcoords="offset points")
                ringed += 1
            else:
                others += 1
    ax.legend(handles=[Patch(color=SOLID_COLOUR, label="solid or never reached")],
              loc="upper center", bbox_to_anchor=(0.5, -0.16), frameon=False, fontsize="small")
    where = f"z = {z} (cropped; {z + about.crop_min['z']} in the input)"
    rings = "" if not regions else (
        f"\nringed: {ringed} of the {ringed + others} largest clusters (those on it)")
    ax.set_title(f"Mean tortuosity, plane {where}{rings}", fontsize="small")
    ax.set_xlabel(about.length("x"))
    ax.set_ylabel(about.length("y"))


def _histogram(ax, mean, percentiles):
    phase = mean[mean != 0.0]
    lo, hi, words = _span(phase, percentiles)
    shown = phase[(phase >= lo) & (phase <= hi)]
    ax.hist(shown, bins=60, range=(lo, hi) if hi > lo else None, color="tab:blue")
    beyond = phase.size - shown.size
    ax.set_title(f"Voxel tortuosity over the phase ({phase.size} voxels)\n"
                 f"shown: {words}; {beyond} beyond it")
    ax.set_xlabel("mean tortuosity of a voxel")
    ax.set_ylabel("voxels")


def _pair_panel(ax, result, about):
    geodesic, ratio = _pairs(result)
    keep = np.isfinite(ratio) & (ratio != 0.0)
    ax.scatter(geodesic[keep], ratio[keep], s=8, alpha=0.6)
    ax.set_title(f"Pairs of points ({np.count_nonzero(keep)} with a path of {ratio.size})")
    ax.set_xlabel(about.length("geodesic distance"))
    ax.set_ylabel("pair tortuosity (geodesic / straight)")


def _coefficients(ax, result):
    """The M-coefficient of every point and its inverse, with the M-scalar of the points
    with pairs and its resampled interval, and the report's M-scalar (points without pairs
    counted as 0) when it differs. The legend sits below: a point without pairs (0) stays
    in sight."""
    m = np.asarray(result.m_coefficients)
    inverse = np.asarray(result.inverse)
    k = np.arange(1, m.size + 1)
    ax.plot(k, m, "o", mfc="none", color="tab:gray", label="M-coefficient (0: no pairs)")
    ax.plot(k, inverse, "o", color="tab:blue", label="inverse M-coefficient (the report's)")
    headline = result.m_scalar_inside
    interval = result.m_scalar_interval
    if headline is not None:
        ax.axhline(headline, color="tab:green",
                   label=f"M-scalar of the {result.points_with_pairs} points with pairs "
                   f"{headline:.4f}")
        if interval is not None:
            ax.axhspan(interval[0], interval[1], color="tab:green", alpha=0.15,
                       label=f"its 95 % interval (points resampled) {interval[0]:.4f} to "
                       f"{interval[1]:.4f}")
        else:
            ax.plot([], [], " ", label="no interval below 10 points with pairs")
    else:
        ax.plot([], [], " ", label="M-scalar not defined: no point has pairs")
    ms, h = result.m_scalar, result.half_length
    if headline is None or ms != headline:
        ax.axhline(ms, color="tab:red", ls="--",
                   label=f"the report's M-scalar, points without pairs as 0: {ms:.4f} ± {h:.4f}")
    ax.set_title("M-coefficients of the points")
    ax.set_xlabel("point")
    ax.set_ylabel("M-coefficient, and its inverse (a tortuosity)")
    _legend_below(ax)


def _regions_panel(ax, regions, about):
    """The mean map's mean, plane by plane, along every axis, with a band of one standard
    deviation, over the position along the axis: where the medium winds most."""
    for name, p in regions["planes"].items():
        position = np.arange(p["mean"].size) * about.size[name]
        colour = _COLOURS[name]
        ax.plot(position, p["mean"], color=colour, lw=1.3, label=f"along {name}")
        ax.fill_between(position, p["mean"] - p["sd"], p["mean"] + p["sd"], color=colour,
                        alpha=0.12)
    ax.set_title("Mean tortuosity by plane (band: one standard deviation)")
    ax.set_xlabel(about.length("position along the axis from plane 0"))
    ax.set_ylabel("mean tortuosity of the plane")
    lines = [f"{k}: {c['voxels']} voxels at (x, y, z) = ("
             + ", ".join(f"{v:.0f}" for v in c["centre"][::-1]) + f") in the input, mean {c['mean']:.3f}"
             for k, c in enumerate(regions["clusters"][:5], start=1)]
    title = (f"largest clusters above the {_ordinal(regions['percentile'])} percentile "
             f"({regions['threshold']:.3f}; {regions['clusters_above']} clusters):")
    ax.plot([], [], " ", label="\n".join([title] + lines))
    _legend_below(ax)


def _numbers(result, about):
    """The figures to quote, as text beside the panels."""
    n = len(result.m_coefficients)
    lines = ["The figures of the run:", ""]
    if result.m_scalar_inside is None:
        lines.append("M-scalar: not defined (no point has pairs)")
    else:
        lines.append(f"M-scalar {result.m_scalar_inside:.4f}")
        lines.append(f"  over the {result.points_with_pairs} of {n} points with pairs")
        if result.m_scalar_interval is not None:
            lo, hi = result.m_scalar_interval
            lines.append(f"  95 % interval {lo:.4f} to {hi:.4f}")
        else:
            lines.append("  no interval below 10 points with pairs")
    lines.append(f"the report's M-scalar {result.m_scalar:.4f} ± {result.half_length:.4f}")
    lines += ["", f"phase {about.phase}, {100 * about.porosity:.1f} % of the voxels",
              f"{about.steps} steps", f"voxel size {about.voxel_size()}"]
    if not about.complete:
        lines += ["", "INCOMPLETE: a stop cut the run short;", "these are its points done"]
    return "\n".join(lines)


def _panel_list(result, plane, directional, percentiles):
    """The panels of a measurement, in order: (key, drawing function of (fig, ax))."""
    if directional is None and isinstance(result, RunResults):
        directional = result.directional
    about = _About(result)
    regions = getattr(result, "regions", None)
    mean = np.asarray(result.mean_map)
    if mean.ndim == 2:
        mean = mean[np.newaxis]
    z = _default_plane(mean, regions, about) if plane is None else int(plane)
    drawn = [
        ("mean_map", lambda fig, ax: _mean_plane(fig, ax, mean, z, percentiles, regions, about)),
        ("histogram", lambda fig, ax: _histogram(ax, mean, percentiles)),
        ("pairs", lambda fig, ax: _pair_panel(ax, result, about)),
        ("m_coefficients", lambda fig, ax: _coefficients(ax, result)),
    ]
    if regions is not None:
        drawn.append(("by_plane", lambda fig, ax: _regions_panel(ax, regions, about)))
    if directional is not None:
        drawn.append(("profiles", lambda fig, ax: _profiles(ax, directional, about)))
        drawn.append(("parts", lambda fig, ax: _parts(ax, directional)))
    subvolume_rows = getattr(result, "subvolumes", None)
    if subvolume_rows:
        drawn.append(("subvolumes", lambda fig, ax: _subvolume_panel(ax, subvolume_rows, about)))
    return about, drawn


def summary(result, plane=None, directional=None, percentiles=(1, 99)):
    """Panels of a measurement, under a line that says what was measured: a z plane of the
    mean map (`plane`, default that of the largest cluster, else the middle one) with its
    colour bar and the largest clusters on it ringed; the histogram of the voxel
    tortuosity over the phase; pair tortuosity against geodesic distance; the
    M-coefficients with the M-scalar of the points with pairs and its interval, and the
    figures to quote; with the regions of the mean map, its mean by plane along each axis;
    with the tortuosity along the axes (`directional`, or a run's own), tortuosity against
    distance and the parts of the phase along each axis; with a run's sub-volumes, the
    tortuosity against their size. percentiles: the range of the colours and the histogram
    (None: the whole range)."""
    about, drawn = _panel_list(result, plane, directional, percentiles)
    with plt.rc_context(_SUMMARY_STYLE):
        # The figures to quote sit beside the means by plane, or under the coefficients.
        keys = [k for k, _ in drawn]
        after = "by_plane" if "by_plane" in keys else "m_coefficients"
        cells = [(k, d) for k, d in drawn]
        cells.insert(keys.index(after) + 1, ("numbers", None))
        rows = (len(cells) + 1) // 2
        fig, axes = plt.subplots(rows, 2, figsize=(12, 5.4 * rows), constrained_layout=True)
        axes = axes.reshape(-1)
        for ax, (key, draw) in zip(axes, cells):
            if draw is None:
                _text_panel(ax, _numbers(result, about))
            else:
                draw(fig, ax)
        for ax in axes[len(cells):]:
            ax.axis("off")
        fig.suptitle(about.line(), fontsize="large")
    return fig


def _text_panel(ax, text):
    ax.axis("off")
    ax.text(0.0, 1.0, text, va="top", family="monospace", fontsize="small", transform=ax.transAxes)


def panels(result, prefix, plane=None, directional=None, percentiles=(1, 99), dpi=300):
    """Each panel of summary() as its own figure, one journal column wide, with the line
    of what was measured above it: prefix + "_<panel>.png" and ".pdf" (mean_map,
    histogram, pairs, m_coefficients, by_plane, profiles, parts, subvolumes, as the run
    has them). Returns the paths written."""
    about, drawn = _panel_list(result, plane, directional, percentiles)
    paths = []
    with plt.rc_context(_PANEL_STYLE):
        for key, draw in drawn:
            height = {"by_plane": 4.6, "profiles": 4.0, "m_coefficients": 3.8, "mean_map": 3.4,
                      "parts": 3.2}.get(key, 2.8)
            fig, ax = plt.subplots(figsize=(3.5, height), constrained_layout=True)
            draw(fig, ax)
            fig.suptitle(about.line(split=True), fontsize=6)
            for ext in ("png", "pdf"):
                path = f"{prefix}_{key}.{ext}"
                fig.savefig(path, dpi=dpi)
                paths.append(path)
            plt.close(fig)
    return paths


def _subvolume_panel(ax, rows, about):
    """Tortuosity against sub-volume size: each axis's tortuosity and the M-scalar of
    every sub-volume (dots) and their mean with one standard deviation (bars), against
    the sub-volume's edge; the values settling as the size grows is the REV check."""
    size = np.array([r["edge"] for r in rows], float)
    edges = np.unique(size)
    series = [(f"tortuosity along {a}", f"tortuosity_{a}", _COLOURS[a]) for a in "xyz"]
    series.append(("M-scalar", "m_scalar", "tab:red"))
    for label, key, colour in series:
        values = np.array([np.nan if r.get(key) is None else r[key] for r in rows], float)
        if np.isnan(values).all():
            continue
        ax.plot(size, values, ".", color=colour, alpha=0.35, ms=4)
        means = [np.nanmean(values[size == e]) if np.isfinite(values[size == e]).any() else np.nan
                 for e in edges]
        sds = [np.nanstd(values[size == e]) if np.isfinite(values[size == e]).any() else np.nan
               for e in edges]
        ax.errorbar(edges, means, yerr=sds, color=colour, lw=1.3, capsize=3, label=label)
    ax.set_title("Tortuosity against sub-volume size (REV check)")
    ax.set_xlabel(about.length("edge of the sub-volume"))
    ax.set_ylabel("tortuosity")
    _legend_below(ax, ncol=2)


def subvolumes(run):
    """Tortuosity along each axis and the M-scalar against the edge of the sub-volumes of
    a run of --subvolumes (a run folder's RunResults, or its folder)."""
    if isinstance(run, str):
        run = read_results(run)
    rows = run.subvolumes
    if not rows:
        raise ValueError("the run has no sub-volumes (--subvolumes)")
    about = _About(run)
    fig, ax = plt.subplots(figsize=(6, 4.5), constrained_layout=True)
    _subvolume_panel(ax, rows, about)
    fig.suptitle(about.line(), fontsize="small", wrap=True)
    return fig


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if len(argv) != 2:
        print("usage: python3 -m tortuosity.plot RUN_FOLDER OUT.png", file=sys.stderr)
        return 2
    try:
        run = read_results(argv[0])
        # A run of the axes alone measured no point.
        fig = summary(run) if run.m_scalar is not None else along_axes(run.directional, _About(run))
        stem = os.path.splitext(argv[1])[0]
        fig.savefig(argv[1], dpi=100)
        fig.savefig(stem + ".pdf")
        plt.close(fig)
        written = [argv[1], stem + ".pdf"]
        if run.m_scalar is not None:
            written += panels(run, stem)
    except (OSError, ValueError, KeyError) as e:
        print(f"tortuosity.plot: {e}", file=sys.stderr)
        return 1
    print("tortuosity.plot: " + ", ".join(written))
    return 0


if __name__ == "__main__":
    sys.exit(main())
