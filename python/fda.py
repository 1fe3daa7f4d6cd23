"""Read and write .fda rasters with numpy.

An .fda file is a little-endian header of 32-bit integers followed by the raw
elements, x fastest:

    code, W, H        for an image  (codes 200..203, and 210 for colour)
    code, W, H, Z     for a volume  (codes 300..303)

The last digit of the code is the element type: 0 uint8, 1 int32, 2 float32,
3 float64.

    read(path)          -> numpy array: (H, W) for an image, (Z, H, W) for a
                           volume; a colour image (code 210) gives (3, H, W)
                           uint8, the red, green and blue planes.
    write(path, array)  2D arrays become images, 3D arrays volumes; the dtype
                           must be uint8, int32, float32 or float64 (convert
                           with array.astype first). An existing file is
                           replaced.
    encode(array)       -> bytes: what write stores for the array.

Errors are raised as FdaError (a ValueError).
"""

import os

import numpy as np

__all__ = ["FdaError", "encode", "read", "write"]

_DTYPES = {0: np.dtype("u1"), 1: np.dtype("<i4"), 2: np.dtype("<f4"), 3: np.dtype("<f8")}
_DIGITS = {dt: digit for digit, dt in _DTYPES.items()}
_RGB = 210


class FdaError(ValueError):
    """A file that is not a valid .fda raster, or an array that cannot be written."""


def _header(path, data):
    if len(data) < 4:
        raise FdaError(f"{path}: not an .fda file (shorter than its 4-byte code)")
    code = int(np.frombuffer(data, "<i4", 1)[0])
    if code in (200, 201, 202, 203, _RGB):
        ndims = 2
    elif code in (300, 301, 302, 303):
        ndims = 3
    else:
        raise FdaError(f"{path}: not an .fda file (unknown code {code})")
    size = 4 + 4 * ndims
    if len(data) < size:
        raise FdaError(f"{path}: header cut short ({len(data)} bytes, {size} needed)")
    dims = [int(v) for v in np.frombuffer(data, "<i4", ndims, 4)]
    if min(dims) < 0:
        raise FdaError(f"{path}: negative dimension in the header {dims}")
    return code, dims, size


def read(path):
    """The raster of an .fda file as a numpy array (see the module's text)."""
    with open(path, "rb") as f:
        data = f.read()
    code, dims, offset = _header(path, data)
    if code == _RGB:
        w, h = dims
        shape, dtype = (3, h, w), np.dtype("u1")
    else:
        dtype = _DTYPES[code % 100]
        shape = (dims[1], dims[0]) if code < 300 else (dims[2], dims[1], dims[0])
    count = int(np.prod(shape, dtype=np.int64))
    needed = count * dtype.itemsize
    if len(data) - offset < needed:
        raise FdaError(f"{path}: payload cut short ({len(data) - offset} bytes, {needed} announced)")
    values = np.frombuffer(data, dtype, count, offset)
    return values.reshape(shape).astype(dtype.newbyteorder("="), copy=True)


def _parts(array, where):
    array = np.asarray(array)
    if array.ndim not in (2, 3):
        raise FdaError(f"{where}: a {array.ndim}-dimensional array; expected (H, W) or (Z, H, W)")
    dtype = array.dtype.newbyteorder("<") if array.dtype.itemsize > 1 else array.dtype
    if dtype not in _DIGITS:
        raise FdaError(
            f"{where}: dtype {array.dtype} is not stored in .fda files "
            "(use uint8, int32, float32 or float64)")
    if any(d > 2**31 - 1 for d in array.shape):
        raise FdaError(f"{where}: dimensions {array.shape} do not fit 32-bit integers")
    kind = 200 if array.ndim == 2 else 300
    header = np.array([kind + _DIGITS[dtype]] + list(reversed(array.shape)), dtype="<i4")
    return header.tobytes(), np.ascontiguousarray(array, dtype=dtype)


def encode(array):
    """The bytes of an .fda file holding the array, as write would store them."""
    header, payload = _parts(array, "array")
    return header + payload.tobytes()


def write(path, array):
    """Writes a 2D array as an image and a 3D array as a volume."""
    # Header and payload go out one after the other, not joined: joining would copy a
    # large volume once more.
    header, payload = _parts(array, path)
    # Written beside the target and renamed, so a reader never sees half a file.
    tmp = f"{path}.tmp{os.getpid()}"
    with open(tmp, "wb") as f:
        f.write(header)
        f.write(payload.tobytes())
    os.replace(tmp, path)
