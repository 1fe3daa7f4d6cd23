"""The tortuosity of a generated porous medium, from Python.

Needs the package (see the README's Python quick start):

    python3 examples/python_quick_start.py [OUT.png]
"""

import sys

import numpy as np

import tortuosity
from tortuosity import media, plot

# A 64^3 box of overlapping solid spheres, pores (255) about 40 % of the volume.
medium = media.spheres_to_porosity(64, 0.40, np.random.default_rng(7))

# 16 starting points drawn in the pores (the same seed, the same points).
result = tortuosity.measure(medium, n_points=16, seed=1, progress=True)
print(result)
print(f"M-scalar {result.m_scalar:.6f} ± {result.half_length:.6f} "
      f"({result.inside.sum()} points in the phase, mean map {result.mean_map.shape})")

out = sys.argv[1] if len(sys.argv) > 1 else "quick_start.png"
plot.summary(result).savefig(out, dpi=100)
print("summary:", out)
