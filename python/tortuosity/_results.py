"""The result files of a program run, read back as the very doubles it computed."""

import csv
import json
import os
from dataclasses import dataclass

import numpy as np

from . import fda


@dataclass
class RunResults:
    """results.json as parsed, pairs.csv and points.csv as arrays per column (absent
    files give None), the mean tortuosity map (z, y, x), and with the tortuosity along the
    axes directional.csv and the profile_<axis>.csv files."""

    results: dict
    pairs: dict
    points: dict
    mean_map: np.ndarray
    directional_csv: dict = None  # directional.csv's columns, when the run wrote it
    profiles: dict = None  # {axis: profile_<axis>.csv's columns}

    @property
    def m_scalar(self):
        return self.results["m_scalar"]

    @property
    def lengths(self):
        """How the lengths were measured: "steps", "voxel_size" (x, y, z) and "unit" (None:
        the voxel size's own units), from results.json (a folder of an earlier version:
        from its settings)."""
        block = self.results.get("lengths")
        if block is not None:
            return block
        s = self.results.get("settings", {})
        n = (s.get("neighbourhood") or {}).get("value") or 3
        text = (s.get("voxel_size") or {}).get("value") or "1"
        sizes = [float(v) for v in text.split(",")]
        return {"steps": f"{n}x{n}x{n}", "voxel_size": sizes * 3 if len(sizes) == 1 else sizes,
                "order": "x, y, z", "unit": None}

    @property
    def m_scalar_inside(self):
        """The M-scalar over the points with pairs (inside the phase) only: the figure to
        quote; None when no point has pairs."""
        return self.results["m_scalar_inside_points_only"]

    @property
    def points_with_pairs(self):
        return self.results.get("points_with_pairs") or 0

    @property
    def complete(self):
        """False for a run a stop cut short: its figures are those of the points done."""
        return self.results.get("complete", True)

    @property
    def regions(self):
        """Where the mean map is high, as measure()'s Result.regions (None when the run has
        none): per axis the planes' voxels, mean and sd, and the largest clusters with
        their centres (z, y, x) in the input."""
        block = self.results.get("regions")
        if block is None:
            return None

        def nan(values):
            return np.array([np.nan if v is None else v for v in values], np.float64)

        planes = {a: {"voxels": np.array(p["voxels"], np.int64), "mean": nan(p["mean"]), "sd": nan(p["sd"])}
                  for a, p in block["planes"].items()}
        clusters = [{"voxels": c["voxels"], "centre": tuple(c["centre"][::-1]), "mean": c["mean"],
                     "max": c["max"]} for c in block["clusters"]]
        return {"percentile": block["percentile"], "threshold": block["threshold"],
                "valued_voxels": block["valued_voxels"], "clusters_above": block["clusters_above"],
                "planes": planes, "clusters": clusters}

    @property
    def subvolumes(self):
        """The sub-volumes of a run of --subvolumes, one dict per sub-volume (its size index,
        edge in the unit, place as loaded, porosity, M-scalar and tortuosity per axis, or why
        it was not measured); None when the run has none."""
        block = self.results.get("subvolumes")
        return None if block is None else block["rows"]

    @property
    def half_length(self):
        return self.results["half_length"]

    @property
    def m_coefficients(self):
        return np.array([p["m_coefficient"] for p in self.results["points"]], dtype=np.float64)

    @property
    def inverse(self):
        return np.array([p["inverse"] for p in self.results["points"]], dtype=np.float64)

    @property
    def m_scalar_interval(self):
        """(lower, upper) of the resampled interval, None without one."""
        i = self.results.get("m_scalar_interval")
        return (i["lower"], i["upper"]) if i else None

    @property
    def directional(self):
        """The tortuosity along the axes (a Directional, without maps), None when the run
        did not measure it."""
        block = self.results.get("directional")
        if block is None:
            return None
        from ._api import CropBox
        from ._directional import AxisTortuosity, Direction, Directional

        def nan(values):
            return np.array([np.nan if v is None else v for v in values], np.float64)

        def direction(d):
            p = d["profile"]
            return Direction(inlet_plane=d["inlet_plane"], tortuosity=d["tortuosity"], slope=d["slope"],
                             phase_voxels=np.array(p["phase_voxels"], np.int64),
                             reached=np.array(p["reached"], np.int64), mean=nan(p["mean"]), sd=nan(p["sd"]),
                             sweep_pairs=d["sweep_pairs"], converged=d["converged"], seconds=d["seconds"])

        axes = {}
        for a in block["axes"]:
            parts = a["parts"]
            axes[a["axis"]] = AxisTortuosity(
                axis=a["axis"], planes=a["planes"], tortuosity=a["tortuosity"],
                forward=direction(a["forward"]), reverse=direction(a["reverse"]),
                through=parts["through"], blind_from_first_plane=parts["blind_from_first_plane"],
                blind_from_last_plane=parts["blind_from_last_plane"], isolated=parts["isolated"],
                voxels=dict(parts["voxels"]))
        box = self.results["crop_box"]
        ndim = self.results["input"]["dimensions"]
        return Directional(axes=axes, crop_box=CropBox(tuple(box["min"][::-1]), tuple(box["max"][::-1]), ndim),
                           levels=self.results["levels"])


def _number(text):
    """An empty field (a pair without a path has no geodesic distance) reads as NaN."""
    return float(text) if text != "" else float("nan")


def _columns(path):
    """A CSV of numbers as {column: array}: integers where a column holds only integers,
    NaN for an empty field."""
    if not os.path.exists(path):
        return None
    with open(path, newline="", encoding="utf-8") as f:
        # A first line of comment (steps other than the host's, in earlier versions) is not
        # a row.
        rows = list(csv.reader(line for line in f if not line.startswith("#")))
    header, body = rows[0], rows[1:]
    columns = {}
    for k, name in enumerate(header):
        text = [row[k] for row in body]
        # The shortest exact text of a double reads back as that double with float(); an
        # empty cell (no value, e.g. a plane no path reaches) reads as NaN.
        try:
            columns[name] = np.array([int(t) for t in text], dtype=np.int64)
        except ValueError:
            try:
                columns[name] = np.array([_number(t) for t in text], dtype=np.float64)
            except ValueError:
                columns[name] = np.array(text)  # a column of words (axis, direction)
    return columns


def read_results(folder):
    """Reads results.json, pairs.csv, points.csv, mean_tortuosity.fda, directional.csv
    and profile_<axis>.csv of a run's output folder (those that are there). A folder
    without a run's results.json raises FileNotFoundError naming it."""
    path = os.path.join(folder, "results.json")
    if not os.path.isfile(path):
        raise FileNotFoundError(f"{folder}: no results.json: not the output folder of a run")
    with open(path, encoding="utf-8") as f:
        results = json.load(f)
    mean_path = os.path.join(folder, "mean_tortuosity.fda")
    mean_map = fda.read(mean_path) if os.path.exists(mean_path) else None
    profiles = {}
    for axis in "xyz":
        columns = _columns(os.path.join(folder, f"profile_{axis}.csv"))
        if columns is not None:
            profiles[axis] = columns
    # A column of lengths is named with its unit (geodesic_um): read under its plain name,
    # the unit being the run's (lengths).
    unit = (results.get("lengths") or {}).get("unit")

    def plain(columns):
        if columns is None or not unit:
            return columns
        suffix = "_" + unit
        return {k[: -len(suffix)] if k.endswith(suffix) else k: v for k, v in columns.items()}

    return RunResults(
        results=results,
        pairs=plain(_columns(os.path.join(folder, "pairs.csv"))),
        points=plain(_columns(os.path.join(folder, "points.csv"))),
        mean_map=mean_map,
        directional_csv=plain(_columns(os.path.join(folder, "directional.csv"))),
        profiles={a: plain(p) for a, p in profiles.items()} or None,
    )
