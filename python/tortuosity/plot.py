"""A one-figure summary of a measurement, with matplotlib's Agg backend (no display).

    summary(result, directional=None) -> Figure   result: tortuosity.measure's Result,
                                                  or read_results'
X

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


def _pairs(result):
    """(geodesic distance, pair tortuosity) of every pair i < j."""
    if isinstance(result, RunResults):
        if result.pairs is None:
            return np.zeros(0), np.zeros(0)
        return result.pairs["geodesic"], result.pairs["ratio"]  # NaN: no path
    ratio, geodesic = result.pair_tortuosity
    return geodesic, ratio


def _profiles(ax, directional):
    """The mean geodesic distance from the inlet plane, plane by plane, of every axis
    (both directions), with a band of one standard deviation and the face-to-face
    tortuosity in the legend; the line of slope 1 is a straight path."""
    longest = 1
    for name, a in directional.axes.items():
        colour = _COLOURS[name]
        for d, style in ((a.forward, "-"), (a.reverse, "--")):
            t = np.arange(d.mean.size)
            ax.plot(t, d.mean, style, color=colour, lw=1.5)
            ax.fill_between(t, d.mean - d.sd, d.mean + d.sd, color=colour, alpha=0.12)
            longest = max(longest, d.mean.size - 1)
        value = "not defined" if a.tortuosity is None else f"{a.tortuosity:.4f}"
        ax.plot([], [], "-", color=colour, label=f"{name}: tortuosity {value}")
    ax.plot([0, longest], [0, longest], ":", color="0.4", label="straight path")
    ax.set_title("Profiles along the axes (dashed: from the last plane)")
    ax.set_xlabel("planes from the inlet")
    ax.set_ylabel("mean geodesic distance (voxels)")
    ax.legend(loc="upper left")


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
    ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.18), ncol=2, fontsize="small")


def along_axes(directional):
    """Two panels: the profiles of every axis, and the parts of the phase along each."""
    fig, (left, right) = plt.subplots(1, 2, figsize=(12, 4.5), constrained_layout=True)
    _profiles(left, directional)
    _parts(right, directional)
    return fig


def summary(result, plane=None, directional=None):
    """Four panels: a z plane of the mean map (`plane`, default the middle one) with its
    colour bar, solid and unreached voxels (0) in grey; the histogram of the voxel
    tortuosity over the phase; pair tortuosity against geodesic distance; the
    M-coefficient of every point and its inverse, with the M-scalar, its half length and
    its resampled interval. With the tortuosity along the axes (`directional`, or a run's
    own), two more: the profiles and the parts of the phase along each axis."""
    if directional is None and isinstance(result, RunResults):
        directional = result.directional
    mean = np.asarray(result.mean_map)
    if mean.ndim == 2:
        mean = mean[np.newaxis]
    z = mean.shape[0] // 2 if plane is None else int(plane)
    if directional is None:
        fig, axes = plt.subplots(2, 2, figsize=(11, 9), constrained_layout=True)
    else:
        fig, axes = plt.subplots(3, 2, figsize=(11, 13), constrained_layout=True)
        _profiles(axes[2, 0], directional)
        _parts(axes[2, 1], directional)

    ax = axes[0, 0]
    cmap = matplotlib.colormaps["viridis"].copy()
    cmap.set_bad("0.6")
    image = ax.imshow(np.ma.masked_equal(mean[z], 0.0), cmap=cmap, origin="upper")
    fig.colorbar(image, ax=ax, label="mean tortuosity")
    ax.set_title(f"Mean tortuosity, plane z = {z} (grey: solid or unreached)")
    ax.set_xlabel("x")
    ax.set_ylabel("y")

    ax = axes[0, 1]
    phase = mean[mean != 0.0]
    ax.hist(phase, bins=60, color="tab:blue")
    ax.set_title(f"Voxel tortuosity over the phase ({phase.size} voxels)")
    ax.set_xlabel("mean tortuosity")
    ax.set_ylabel("voxels")

    ax = axes[1, 0]
    geodesic, ratio = _pairs(result)
    keep = np.isfinite(ratio) & (ratio != 0.0)
    ax.scatter(geodesic[keep], ratio[keep], s=8, alpha=0.6)
    ax.set_title(f"Pairs of points ({np.count_nonzero(keep)} with a path of {ratio.size})")
    ax.set_xlabel("geodesic distance (voxels)")
    ax.set_ylabel("pair tortuosity")

    ax = axes[1, 1]
    m = np.asarray(result.m_coefficients)
    inverse = np.asarray(result.inverse)
    k = np.arange(1, m.size + 1)
    # The M-scalar and its interval are on the scale of the inverted coefficients (the
    # report's per-point values); the coefficients themselves are drawn beside them.
    ax.plot(k, m, "o", mfc="none", color="tab:gray", label="M-coefficient")
    ax.plot(k, inverse, "o", color="tab:blue", label="inverse M-coefficient (the report's)")
    ms, h = result.m_scalar, result.half_length
    inside = result.m_scalar_inside
    # Points without pairs count with 0 and raise the M-scalar: the figure of the points
    # with pairs is drawn beside it whenever the two differ.
    if inside != ms and inside != 0:
        ax.axhline(inside, color="tab:green",
                   label=f"M-scalar of the points with pairs {inside:.4f}")
        ax.axhline(ms, color="tab:red", ls="--",
                   label=f"M-scalar, points without pairs counted as 0: {ms:.4f} ± {h:.4f}")
    else:
        ax.axhline(ms, color="tab:red", label=f"M-scalar {ms:.4f} ± {h:.4f}")
    ax.axhspan(ms - h, ms + h, color="tab:red", alpha=0.15)
    interval = result.m_scalar_interval
    if interval is not None:
        for bound in interval:
            ax.axhline(bound, color="tab:red", ls="--", lw=1)
        ax.plot([], [], "--", color="tab:red", lw=1,
                label=f"resampled interval {interval[0]:.4f} to {interval[1]:.4f}")
    ax.set_title("M-coefficients (0: a point without pairs)")
    ax.set_xlabel("point")
    ax.legend(loc="best")
    return fig


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if len(argv) != 2:
        print("usage: python3 -m tortuosity.plot RUN_FOLDER OUT.png", file=sys.stderr)
        return 2
    run = read_results(argv[0])
    # A run of the axes alone measured no point.
    fig = summary(run) if run.m_scalar is not None else along_axes(run.directional)
    fig.savefig(argv[1], dpi=100)
    plt.close(fig)
    return 0


if __name__ == "__main__":
    sys.exit(main())
