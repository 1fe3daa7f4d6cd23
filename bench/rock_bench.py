#!/usr/bin/env python3
"""The program against scikit-image's exact minimum-cost paths (MCP_Geometric, every
step costing its length) on low-porosity rock, one core each, load included: the
program's tortuosity along z (its two converged maps, from the first plane and from the
last) over two, against MCP's one map from the first plane. Then the same map from the
Python package, which must equal MCP's to 1e-9 where a path reaches.

    rock_bench.py PROGRAM IMAGE [--phase LEVEL] [--rounds N]

IMAGE: .fda or a TIFF; LEVEL: the pores' stored level (the program's --phase), else
every non-zero voxel is pore. The tortuosity package and python/fda.py must be
importable (PYTHONPATH).
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

# After PYTHONPATH: the built package, not its sources, is the one imported.
sys.path.append(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
import fda  # noqa: E402


def load(path, phase):
    image = fda.read(path) if path.endswith(".fda") else __import__("skimage.io").io.imread(path)
    return image == phase if phase is not None else image != 0


def mcp_seconds(path, phase):
    """Load and one map from the pores of the first plane along z; returns the time and
    the map (infinity where no path reaches)."""
    from skimage.graph import MCP_Geometric

    start = time.perf_counter()
    pores = load(path, phase)
    inlet = np.zeros(pores.shape, bool)
    inlet[0] = pores[0]
    costs, _ = MCP_Geometric(np.where(pores, 1.0, np.inf), fully_connected=True).find_costs(
        np.argwhere(inlet))
    return time.perf_counter() - start, costs, pores


def program_seconds(program, path, phase, rounds):
    """The best of `rounds` runs of the tortuosity along z by one thread, as a whole
    process (load, checks, both maps, profiles, files); and its sweep pairs."""
    best, pairs = None, None
    for _ in range(rounds):
        with tempfile.TemporaryDirectory() as out:
            args = [program, "-q", "-i", path, "--directional", "z", "--threads", "1", "-o",
                    os.path.join(out, "r")]
            if phase is not None:
                args += ["--phase", str(phase)]
            start = time.perf_counter()
            subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
            seconds = time.perf_counter() - start
            axis = json.load(open(os.path.join(out, "r", "results.json")))["directional"]["axes"][0]
            pairs = (axis["forward"]["sweep_pairs"], axis["reverse"]["sweep_pairs"])
        best = seconds if best is None else min(best, seconds)
    return best, pairs


def main():
    p = argparse.ArgumentParser()
    p.add_argument("program")
    p.add_argument("image")
    p.add_argument("--phase", type=int, default=None)
    p.add_argument("--rounds", type=int, default=3)
    a = p.parse_args()
    os.environ["OMP_NUM_THREADS"] = "1"
    seconds, pairs = program_seconds(a.program, a.image, a.phase, a.rounds)
    mcp, costs, pores = mcp_seconds(a.image, a.phase)
    import tortuosity

    seeds = np.zeros(pores.shape, np.uint8)
    seeds[0] = pores[0]
    geodesic, _, converged = tortuosity.geodesic_distance(
        pores.astype(np.uint8), seeds, max_pairs=1000, threads=1)
    reached = np.isfinite(costs) & pores
    # The transform leaves 0 where no path reaches, and at the seeds.
    same = converged and np.array_equal(reached & ~(seeds != 0), pores & (geodesic > 0))
    error = np.max(np.abs(geodesic[reached] - costs[reached]) / np.maximum(costs[reached], 1.0))
    name = os.path.basename(a.image)
    print(f"{name}: {pores.shape[2]}x{pores.shape[1]}x{pores.shape[0]}, porosity "
          f"{pores.mean():.3f}; along z, sweep pairs {pairs[0]} and {pairs[1]}")
    print(f"  program (two maps, a whole run of one thread) {seconds:.2f} s, "
          f"{seconds / 2:.2f} s a map; MCP (one map) {mcp:.2f} s; "
          f"MCP / program per map {mcp / (seconds / 2):.1f}x")
    print(f"  the same voxels reached: {'yes' if same else 'no'}; "
          f"largest relative difference {error:.2e} ({'within' if error <= 1e-9 else 'over'} 1e-9)")


if __name__ == "__main__":
    main()
