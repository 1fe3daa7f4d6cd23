"""Image files as the program reads them: the program's own readers (.fda, TIFF files,
folders and patterns of slices, PNG, .npy, HDF5 as FILE or FILE:/path/to/dataset), so that
a file gives Python the voxels and the voxel size the command line takes from it."""

import os
import warnings
from dataclasses import dataclass

from . import _core


@dataclass(frozen=True)
class FileVoxelSize:
    """The size of a voxel as the file's metadata gives it: `spacing` (sz, sy, sx), or
    (sy, sx) for an image, in `unit` ("um" unless another was asked for), and `source`,
    where the file says so."""

    spacing: tuple
    source: str
    unit: str = "um"


def _path_of(image):
    """The path the program would read for image: a path itself, or an h5py dataset of a
    file on disk (FILE:/path/to/dataset); None for anything else (an array)."""
    if isinstance(image, (str, os.PathLike)):
        return os.fspath(image)
    file, name = getattr(image, "file", None), getattr(image, "name", None)
    filename = getattr(file, "filename", None)
    if isinstance(name, str) and isinstance(filename, str) and os.path.isfile(filename):
        return f"{filename}:{name}"
    return None


def _file_path(path):
    found = _path_of(path)
    if found is None:
        raise TypeError(f"a path or an h5py dataset of a file is needed, not {type(path).__name__}")
    return found


def read_image(path, *, planes=None, rows=None):
    """The image at path, its values as stored (no conversion): a numpy array (z, y, x),
    or (y, x) for a 2D image. path: anything the program reads, an HDF5 file's volume
    found as the program finds it (Data Exchange /exchange/data, a NeXus entry's
    data/data with its image_key 0 frames, or the one 3D dataset) or named as
    FILE:/path/to/dataset; an h5py dataset of a file on disk. planes=(z0, z1) and
    rows=(y0, y1) read only those planes and rows (every column), as a process of a split
    run reads its slab: only their bytes, or their chunks, from the file. A file the
    readers refuse, or a part outside the image, raises ValueError with their line (the
    file, the dataset and what is wrong)."""
    return _core.read_image(_file_path(path), _span(planes, "planes"), _span(rows, "rows"))


def _span(span, name):
    if span is None:
        return None
    try:
        first, last = (int(v) for v in span)
    except (TypeError, ValueError):
        raise ValueError(f"{name}: (first, end) with first <= end, not {span!r}") from None
    if first > last:
        raise ValueError(f"{name}: (first, end) with first <= end, not {span!r}")
    return first, last


def file_voxel_size(path, unit="um"):
    """The voxel size the file's metadata gives (a FileVoxelSize, in unit: "nm", "um",
    "mm", "cm" or "m"), or None when it says none; a size it gives that is not taken (no
    unit, pixels that are not square) is named in a warning."""
    meta = _core.image_metadata(_file_path(path), unit)
    if meta["voxel_size"] is None:
        if meta["note"]:
            warnings.warn(f"the file's pixel size is not taken: {meta['note']}; lengths are "
                          "in voxels (spacing= gives the size)", stacklevel=3)
        return None
    spacing = tuple(meta["voxel_size"])
    return FileVoxelSize(spacing[1:] if meta["is2D"] else spacing, meta["source"], unit)


class FileImage:
    """An image file given to measure() or directional(): loaded by the program's loader,
    with the phase the keywords choose, as the command line loads it."""

    def __init__(self, path):
        self.path = path

    def load(self, phase, outside, phase_range):
        return _core.load_image(self.path, phase, outside, phase_range)


def opened(image, spacing, unit):
    """A file (a path, an h5py dataset) as the image to load, with the spacing and its
    unit: the ones given, else the file's voxel size where it says so, in the unit given
    or in micrometres. An array passes unchanged."""
    path = _path_of(image)
    if path is None:
        return image, spacing, unit
    if spacing is None:
        size = file_voxel_size(path, unit or "um")
        if size is not None:
            spacing, unit = size.spacing, size.unit
    return FileImage(path), spacing, unit
