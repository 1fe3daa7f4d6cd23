"""Figures of a measurement, with matplotlib's Agg backend (no display).

    summary(result, plane=None, directional=None, percentiles=(1, 99)) -> Figure
        result: tortuosity.measure's Result, or read_results' RunResults
    along_axes(directional) -> Figure

Colour ranges and histograms span the 1st to 99th percentile of the values by default
(said on the figure), so that a few outliers do not flatten the rest; percentiles=None
spans the whole range. Legends sit outside the data they explain.

From the command line, for the result files of a program run:

    python3 -m tortuosity.plot RUN_FOLDER OUT.png
"""

import sys

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402  (after the backend)
import numpy as np  # noqa: E402

from ._results import RunResults, read_results  # noqa: E402

__all__ = ["summary", "along_axes", "main"]

_COLOURS = {"x": "tab:blue", "y": "tab:orange", "z": "tab:green"}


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


def _pairs(result):
    """(geodesic distance, pair tortuosity) of every pair i < j."""
    if isinstance(result, RunResults):
        if result.pairs is None:
            return np.zeros(0), np.zeros(0)
        return result.pairs["geodesic"], result.pairs["ratio"]  # NaN: no path
    ratio, geodesic = result.pair_tortuosity
    return geodesic, ratio


def _legend_below(ax, ncol=1):
    """The legend under the panel, clear of the points it explains."""
    ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.16), ncol=ncol, fontsize="small",
              frameon=False)


def _profiles(ax, directional):
    """Tortuosity against plane along every axis: the mean geodesic distance from the
    inlet over the planes crossed, plane by plane, both directions; 1 is a straight path.
    Its value at the outlet is the face-to-face tortuosity, which depends on the sample's
    length; the profile's slope does not."""
    for name, a in directional.axes.items():
        colour = _COLOURS[name]
        for d, style, reverse in ((a.forward, "-", False), (a.reverse, "--", True)):
            t = np.arange(d.mean.size, dtype=float)
            with np.errstate(invalid="ignore", divide="ignore"):
                local = np.where(t > 0, d.mean / t, np.nan)
            planes = (d.mean.size - 1 - t) if reverse else t
            ax.plot(planes[1:], local[1:], style, color=colour, lw=1.3)
        value = "not defined" if a.tortuosity is None else f"{a.tortuosity:.4f}"
        slope = a.forward.slope
        slope_text = "" if slope is None else f", slope {slope:.4f}"
        ax.plot([], [], "-", color=colour, label=f"{name}: face to face {value}{slope_text}")
    ax.axhline(1.0, ls=":", color="0.4", label="straight path (1)")
    ax.plot([], [], "--", color="0.3", label="dashed: from the last plane")
    ax.set_title("Tortuosity against plane along the axes")
    ax.set_xlabel("plane")
    ax.set_ylabel("mean geodesic distance / planes crossed")
    _legend_below(ax)


def _parts(ax, directional):
    """The phase of every axis split into through, blind and isolated parts."""
    names = list(directional.axes)
    left = np.zeros(len(names))
    for label, key, colour in (
        ("through", "through", "tab:green"),
        ("blind from plane 0", "blind_from_first_plane", "tab:orange"),
        ("blind from the last plane", "blind_from_last_plane", "tab:purple"),
        ("isolated", "isolated", "tab:red"),
    ):
        share = np.array([100.0 * getattr(directional.axes[n], key) for n in names])
        ax.barh(names, share, left=left, color=colour, label=label)
        left += share
    ax.set_xlim(0, 100)
    ax.invert_yaxis()
    ax.set_title("Parts of the phase along each axis")
    ax.set_xlabel("% of the phase voxels")
    _legend_below(ax, ncol=2)


def along_axes(directional):
    """Two panels: tortuosity against plane along every axis, and the parts of the phase
    along each."""
    fig, (left, right) = plt.subplots(1, 2, figsize=(12, 5), constrained_layout=True)
    _profiles(left, directional)
    _parts(right, directional)
    return fig


def _mean_plane(fig, ax, mean, z, percentiles, regions):
    """A z plane of the mean map over the percentile range of the whole map's values,
    solid and unreached voxels (0) in grey; the largest clusters whose centre lies within
    two planes of it ringed and numbered."""
    phase = mean[mean != 0.0]
    lo, hi, words = _span(phase, percentiles)
    cmap = matplotlib.colormaps["viridis"].copy()
    cmap.set_bad("0.6")
    image = ax.imshow(np.ma.masked_equal(mean[z], 0.0), cmap=cmap, origin="upper", vmin=lo,
                      vmax=hi)
    fig.colorbar(image, ax=ax, label=f"mean tortuosity (colours: {words})")
    if regions:
        for k, c in enumerate(regions["clusters"], start=1):
            cz, cy, cx = c["centre"]
            if mean.shape[0] == 1 or abs(cz - z) <= 2:
                ax.plot(cx, cy, "o", mfc="none", mec="white", ms=10, mew=1.5)
                ax.annotate(str(k), (cx, cy), color="white", fontsize=8, xytext=(5, 5),
                            textcoords="offset points")
    ax.set_title(f"Mean tortuosity, plane z = {z} (grey: solid or unreached;\n"
                 "rings: the largest clusters above the percentile)", fontsize="medium")
    ax.set_xlabel("x")
    ax.set_ylabel("y")


def _histogram(ax, mean, percentiles):
    phase = mean[mean != 0.0]
    lo, hi, words = _span(phase, percentiles)
    shown = phase[(phase >= lo) & (phase <= hi)]
    ax.hist(shown, bins=60, range=(lo, hi) if hi > lo else None, color="tab:blue")
    beyond = phase.size - shown.size
    ax.set_title(f"Voxel tortuosity over the phase ({phase.size} voxels; {words},\n"
                 f"{beyond} voxels beyond it)", fontsize="medium")
    ax.set_xlabel("mean tortuosity")
    ax.set_ylabel("voxels")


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
    _legend_below(ax)


def _regions_panel(ax, regions):
    """The mean map's mean, plane by plane, along every axis, with a band of one standard
    deviation: where the medium winds most."""
    for name, p in regions["planes"].items():
        planes = np.arange(p["mean"].size)
        colour = _COLOURS[name]
        ax.plot(planes, p["mean"], color=colour, lw=1.3, label=f"along {name}")
        ax.fill_between(planes, p["mean"] - p["sd"], p["mean"] + p["sd"], color=colour,
                        alpha=0.12)
    ax.set_title("Mean tortuosity by plane (band: one standard deviation)")
    ax.set_xlabel("plane")
    ax.set_ylabel("mean tortuosity of the plane")
    lines = [f"{k}: {c['voxels']} voxels at (z, y, x) ("
             + ", ".join(f"{v:.0f}" for v in c["centre"]) + f"), mean {c['mean']:.3f}"
             for k, c in enumerate(regions["clusters"][:5], start=1)]
    title = (f"largest clusters above the {_ordinal(regions['percentile'])} percentile "
             f"({regions['threshold']:.3f}; {regions['clusters_above']} clusters):")
    ax.plot([], [], " ", label="\n".join([title] + lines))
    _legend_below(ax)


def summary(result, plane=None, directional=None, percentiles=(1, 99)):
    """Panels of a measurement: a z plane of the mean map (`plane`, default the middle
    one) with its colour bar and the largest clusters ringed; the histogram of the voxel
    tortuosity over the phase; pair tortuosity against geodesic distance; the
    M-coefficients with the M-scalar of the points with pairs and its interval; with the
    regions of the mean map, its mean by plane along each axis; with the tortuosity along
    the axes (`directional`, or a run's own), tortuosity against plane and the parts of the
    phase along each axis. percentiles: the range of the colours and the histogram (None:
    the whole range)."""
    if directional is None and isinstance(result, RunResults):
        directional = result.directional
    regions = getattr(result, "regions", None)
    mean = np.asarray(result.mean_map)
    if mean.ndim == 2:
        mean = mean[np.newaxis]
    z = mean.shape[0] // 2 if plane is None else int(plane)
    rows = 2 + (regions is not None) + (directional is not None)
    fig, axes = plt.subplots(rows, 2, figsize=(12, 5.2 * rows), constrained_layout=True)
    _mean_plane(fig, axes[0, 0], mean, z, percentiles, regions)
    _histogram(axes[0, 1], mean, percentiles)

    ax = axes[1, 0]
    geodesic, ratio = _pairs(result)
    keep = np.isfinite(ratio) & (ratio != 0.0)
    ax.scatter(geodesic[keep], ratio[keep], s=8, alpha=0.6)
    ax.set_title(f"Pairs of points ({np.count_nonzero(keep)} with a path of {ratio.size})")
    ax.set_xlabel("geodesic distance (voxels)")
    ax.set_ylabel("pair tortuosity")
    _coefficients(axes[1, 1], result)

    row = 2
    if regions is not None:
        _regions_panel(axes[row, 0], regions)
        axes[row, 1].axis("off")
        complete = getattr(result, "complete", True)
        axes[row, 1].text(0.0, 1.0, _numbers(result, complete), va="top", family="monospace",
                          fontsize="small", transform=axes[row, 1].transAxes)
        row += 1
    if directional is not None:
        _profiles(axes[row, 0], directional)
        _parts(axes[row, 1], directional)
    return fig


def _numbers(result, complete=True):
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
    if not complete:
        lines += ["", "INCOMPLETE: a stop cut the run short;", "these are its points done"]
    return "\n".join(lines)


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if len(argv) != 2:
        print("usage: python3 -m tortuosity.plot RUN_FOLDER OUT.png", file=sys.stderr)
        return 2
    try:
        run = read_results(argv[0])
        # A run of the axes alone measured no point.
        fig = summary(run) if run.m_scalar is not None else along_axes(run.directional)
        fig.savefig(argv[1], dpi=100)
    except (OSError, ValueError, KeyError) as e:
        print(f"tortuosity.plot: {e}", file=sys.stderr)
        return 1
    plt.close(fig)
    return 0


if __name__ == "__main__":
    sys.exit(main())
