"""Checks python/fda.py: round trips, agreement with the fda tool, and its errors.

Run as: python3 test_fda_py.py PATH_TO_FDA_TOOL
"""

import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python"))
import fda  # noqa: E402

TOOL = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def same(a, b):
    return a.dtype == b.dtype and a.shape == b.shape and np.array_equal(a, b, equal_nan=a.dtype.kind == "f")


def run_tool(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True)


def sample(dtype, shape):
    n = int(np.prod(shape))
    if dtype == np.uint8:
        return (np.arange(n) * 37 % 256).astype(np.uint8).reshape(shape)
    if dtype == np.int32:
        base = np.array([-(2**31), -1, 0, 1, 2**31 - 1, 65536], dtype=np.int64)
        return np.resize(base, n).astype(np.int32).reshape(shape)
    base = np.array([-0.0, 0.1, np.nan, np.inf, -np.inf, 0.98, 0.99, 1.25])
    return np.resize(base, n).astype(dtype).reshape(shape)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = lambda name: os.path.join(tmp, name)  # noqa: E731

        for dtype in (np.uint8, np.int32, np.float32, np.float64):
            for shape in ((4, 5), (3, 4, 5), (1, 2, 3)):
                a = sample(dtype, shape)
                name = f"{np.dtype(dtype).name}_{len(shape)}d"
                fda.write(path(name + ".fda"), a)
                check(same(fda.read(path(name + ".fda")), a), f"round trip {name} {shape}")

                # The tool writes the same bytes from the same array saved as .npy ...
                np.save(path(name + ".npy"), a)
                r = run_tool("convert", path(name + ".npy"), path(name + "_tool.fda"), "--force")
                check(r.returncode == 0, f"tool converts {name}: {r.stdout}")
                with open(path(name + ".fda"), "rb") as f1, open(path(name + "_tool.fda"), "rb") as f2:
                    check(f1.read() == f2.read(), f"tool and module agree on {name} {shape}")
                # ... and reads the module's file back into the same array.
                r = run_tool("convert", path(name + ".fda"), path(name + "_back.npy"), "--force")
                check(r.returncode == 0 and same(np.load(path(name + "_back.npy")), a),
                      f"tool reads the module's {name}")

        # Source dtypes the tool accepts from .npy and the .fda type they become.
        sources = [
            (np.array([[True, False], [False, True]]), np.uint8),
            (np.array([[-128, 127]], dtype=np.int8), np.int32),
            (np.array([[0, 65535]], dtype=np.uint16), np.int32),
            (np.array([[-32768, 32767]], dtype=np.int16), np.int32),
            (np.array([[0, 2**31 - 1]], dtype=np.uint32), np.int32),
            (np.array([[-(2**31), 5]], dtype=np.int64), np.int32),
        ]
        for a, expected in sources:
            name = "src_" + a.dtype.name
            np.save(path(name + ".npy"), a)
            r = run_tool("convert", path(name + ".npy"), path(name + ".fda"))
            check(r.returncode == 0, f"tool converts {a.dtype}: {r.stdout}")
            if r.returncode == 0:
                b = fda.read(path(name + ".fda"))
                check(b.dtype == expected and np.array_equal(b, a.astype(expected)), f"values of {a.dtype} kept")

        np.save(path("big.npy"), np.array([[1, 2**40]], dtype=np.int64))
        r = run_tool("convert", path("big.npy"), path("big.fda"))
        check(r.returncode != 0 and "x=1, y=0, z=0" in r.stdout, f"int64 beyond int32 refused: {r.stdout}")

        # Colour images come back as three planes.
        header = np.array([210, 2, 1], dtype="<i4").tobytes()
        with open(path("rgb.fda"), "wb") as f:
            f.write(header + bytes([10, 11, 20, 21, 30, 31]))
        rgb = fda.read(path("rgb.fda"))
        check(rgb.shape == (3, 1, 2) and rgb[:, 0, 1].tolist() == [11, 21, 31], "colour planes")

        # Errors.
        bad = {
            "code": np.array([199, 1, 1], dtype="<i4").tobytes() + b"\0",
            "short": np.array([201, 4, 4], dtype="<i4").tobytes() + bytes(40),
            "negative": np.array([300, 2, -1, 2], dtype="<i4").tobytes(),
            "tiny": b"\xc8\x00",
        }
        for name, data in bad.items():
            with open(path(name + ".fda"), "wb") as f:
                f.write(data)
            try:
                fda.read(path(name + ".fda"))
                check(False, f"{name} file refused")
            except fda.FdaError:
                pass
        for what, array in (("int64", np.zeros((2, 2), dtype=np.int64)), ("1-D", np.zeros(3, dtype=np.uint8)),
                            ("4-D", np.zeros((1, 1, 1, 1), dtype=np.uint8))):
            try:
                fda.write(path("x.fda"), array)
                check(False, f"{what} array refused")
            except fda.FdaError:
                pass

    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
