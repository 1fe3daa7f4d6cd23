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
    files give None), and the mean tortuosity map (z, y, x)."""

    results: dict
    pairs: dict
    points: dict
    mean_map: np.ndarray

    @property
    def m_scalar(self):
        return self.results["m_scalar"]

    @property
    def m_scalar_inside(self):
        """The M-scalar over the points with pairs (inside the phase) only."""
        return self.results["m_scalar_inside_points_only"]

    @property
    def half_length(self):
        return self.results["half_length"]

    @property
    def m_coefficients(self):
        return np.array([p["m_coefficient"] for p in self.results["points"]], dtype=np.float64)

    @property
    def inverse(self):
        return np.array([p["inverse"] for p in self.results["points"]], dtype=np.float64)


def _number(text):
    """An empty field (a pair without a path has no geodesic distance) reads as NaN."""
    return float(text) if text != "" else float("nan")


def _columns(path):
    """A CSV of numbers as {column: array}: integers where a column holds only integers,
    NaN for an empty field."""
    if not os.path.exists(path):
        return None
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    header, body = rows[0], rows[1:]
    columns = {}
    for k, name in enumerate(header):
        text = [row[k] for row in body]
        # The shortest exact text of a double reads back as that double with float().
        try:
            columns[name] = np.array([int(t) for t in text], dtype=np.int64)
        except ValueError:
            columns[name] = np.array([_number(t) for t in text], dtype=np.float64)
    return columns


def read_results(folder):
    """Reads results.json, pairs.csv, points.csv and mean_tortuosity.fda of a run's
    output folder."""
    with open(os.path.join(folder, "results.json"), encoding="utf-8") as f:
        results = json.load(f)
    mean_path = os.path.join(folder, "mean_tortuosity.fda")
    mean_map = fda.read(mean_path) if os.path.exists(mean_path) else None
    return RunResults(
        results=results,
        pairs=_columns(os.path.join(folder, "pairs.csv")),
        points=_columns(os.path.join(folder, "points.csv")),
        mean_map=mean_map,
    )
