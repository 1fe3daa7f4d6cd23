"""Builds the tortuosity package with its compiled engine, offline:

    pip install --no-build-isolation ./python                # a venv, or
    pip install --no-build-isolation --target DIR ./python   # any folder
    pip install --no-build-isolation --break-system-packages ./python

The extension is compiled from the library's sources in this repository (not the
command line's own sources, nor any image-file library), with the flags of the CMake
build that keep every double exact.
"""

import glob
import os
import shutil

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
LAYERS = ["common", "image", "analysis", "distance", "tortuosity", "measure"]


def sources():
    files = []
    for layer in LAYERS:
        files += sorted(glob.glob(os.path.join(ROOT, layer, "*.cpp")))
    # The one table of the program's refusal texts, so that Python raises the same words.
    files.append(os.path.join(ROOT, "app", "refusal_text.cpp"))
    files += sorted(glob.glob(os.path.join(HERE, "src", "*.cpp")))
    return files


def headers():
    found = []
    for layer in LAYERS + ["app"]:
        found += glob.glob(os.path.join(ROOT, layer, "*.hpp"))
    # setup.py itself: a change of flags rebuilds the extension.
    return found + glob.glob(os.path.join(HERE, "src", "*.hpp")) + [os.path.abspath(__file__)]


class BuildWithModules(build_py):
    """Ships the stand-alone fda.py and media.py inside the package."""

    def run(self):
        super().run()
        target = os.path.join(self.build_lib, "tortuosity")
        for name in ("fda.py", "media.py"):
            shutil.copyfile(os.path.join(HERE, name), os.path.join(target, name))


core = Pybind11Extension(
    "tortuosity._core",
    sources(),
    include_dirs=[ROOT],
    depends=headers(),
    cxx_std=20,
    # -O3 and no contraction or reassociation, as the CMake build; -g0 drops the
    # interpreter's default debug information, which only slows the link. -Wno-psabi:
    # the AVX-512 build's vectors never cross a call (see distance/CMakeLists.txt).
    extra_compile_args=[
        "-O3", "-g0", "-ffp-contract=off", "-fno-fast-math", "-DNDEBUG",
        "-Wall", "-Wextra", "-Wpedantic", "-Wno-psabi",
    ],
    extra_link_args=["-pthread"],
)

setup(
    name="tortuosity",
    version="0.1.0",
    description="Morphological tortuosity of binary 2D and 3D images, on numpy arrays",
    packages=["tortuosity"],
    ext_modules=[core],
    cmdclass={"build_py": BuildWithModules},
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"plot": ["matplotlib"], "progress": ["tqdm"]},
)
