"""A one-figure summary of a measurement, with matplotlib's Agg backend (no display).

    summary(result) -> Figure   result: tortuosity.measure's Result, or read_results'

From the command line, for the result files of a program run:

    python3 -m tortuosity.plot RUN_FOLDER OUT.png
"""

import sys

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402  (after the backend)
import numpy as np  # noqa: E402

from ._results import RunResults, read_results  # noqa: E402

__all__ = ["summary", "main"]


def _pairs(result):
    """(geodesic distance, pair tortuosity) of every pair i < j."""
    if isinstance(result, RunResults):
        if result.pairs is None:
            return np.zeros(0), np.zeros(0)
        return result.pairs["geodesic"], result.pairs["ratio"]  # NaN: no path
    ratio, geodesic = result.pair_tortuosity
    return geodesic, ratio


def summary(result, plane=None):
    """Four panels: a z plane of the mean map (`plane`, default the middle one) with its
    colour bar, solid and unreached voxels (0) in grey; the histogram of the voxel
    tortuosity over the phase; pair tortuosity against geodesic distance; the
    M-coefficient of every point and its inverse, with the M-scalar and its half length."""
    mean = np.asarray(result.mean_map)
    if mean.ndim == 2:
        mean = mean[np.newaxis]
    z = mean.shape[0] // 2 if plane is None else int(plane)
    fig, axes = plt.subplots(2, 2, figsize=(11, 9), constrained_layout=True)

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
    ax.set_title("M-coefficients (0: a point without pairs)")
    ax.set_xlabel("point")
    ax.legend(loc="best")
    return fig


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if len(argv) != 2:
        print("usage: python3 -m tortuosity.plot RUN_FOLDER OUT.png", file=sys.stderr)
        return 2
    fig = summary(read_results(argv[0]))
    fig.savefig(argv[1], dpi=100)
    plt.close(fig)
    return 0


if __name__ == "__main__":
    sys.exit(main())
