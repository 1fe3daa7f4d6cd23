"""Morphological tortuosity of binary 2D and 3D images, on numpy arrays.

Arrays are indexed (z, y, x), or (y, x) for a 2D image; every number is the very double
the command-line program writes for the same input.

    measure(image, points=None, *, particles=None, ...)  -> Result
    directional(image, axes=None, *, phase=None, ...)    -> Directional: along x, y, z
    geodesic_distance(domain, seeds, ...)                -> (map, sweep_pairs, converged)
    reference_distance(shape_or_mask, seeds, ...)        -> (map, sweep_pairs, converged)
    read_results(folder)                                 -> RunResults of a program run
    read_image(path), file_voxel_size(path)              any image file the program reads
    read_fda(path), write_fda(path, array)               .fda rasters
    tortuosity.plot.summary(result)                      -> a matplotlib figure
    tortuosity.media                                     synthetic porous media
"""

from . import fda, media
from ._api import CropBox, Result, geodesic_distance, measure, reference_distance
from ._directional import AxisTortuosity, Direction, Directional, directional
from ._images import FileVoxelSize, file_voxel_size, read_image
from ._results import RunResults, read_results

read_fda = fda.read
write_fda = fda.write

__all__ = [
    "AxisTortuosity",
    "CropBox",
    "Direction",
    "Directional",
    "FileVoxelSize",
    "Result",
    "RunResults",
    "directional",
    "file_voxel_size",
    "geodesic_distance",
    "measure",
    "media",
    "read_fda",
    "read_image",
    "read_results",
    "reference_distance",
    "write_fda",
]
