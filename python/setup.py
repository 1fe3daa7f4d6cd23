"""Builds the tortuosity package with its compiled engine, offline:

    pip install --no-build-isolation ./python                # a venv, or
    pip install --no-build-isolation --target DIR ./python   # any folder
    pip install --no-build-isolation --break-system-packages ./python

The extension is built by CMake from the library targets the program is built from
(preset-free: a build folder of its own beside the program's, kept between installs so
that a second install only rebuilds what changed), with the flags of the program's
build that keep every double exact.
"""

import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class BuildWithCMake(build_ext):
    """Configures the project with the Python extension and without the program, and
    builds the extension's target into the place setuptools expects it."""

    def build_extension(self, ext):
        target = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        build = os.path.join(ROOT, "build", "python-" + sys.implementation.cache_tag)
        if not os.access(ROOT, os.W_OK):
            build = os.path.join(os.path.abspath(self.build_temp), "cmake")
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.check_call(
            ["cmake", "-S", ROOT, "-B", build, *generator,
             "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG",
             "-DTORTUOSITY_PROGRAM=OFF", "-DTORTUOSITY_PYTHON=ON",
             "-DTORTUOSITY_BUILD_TESTS=OFF", "-DTORTUOSITY_BUILD_TOOLS=OFF",
             "-DCMAKE_COMPILE_WARNING_AS_ERROR=ON",
             f"-DTORTUOSITY_PYTHON_OUTPUT={target}",
             f"-DPYTHON_EXECUTABLE={sys.executable}", f"-DPython_EXECUTABLE={sys.executable}"],
            stdout=subprocess.DEVNULL)
        subprocess.check_call(["cmake", "--build", build, "--target", "_core"])


class BuildWithModules(build_py):
    """Ships the stand-alone fda.py and media.py inside the package."""

    def run(self):
        super().run()
        target = os.path.join(self.build_lib, "tortuosity")
        for name in ("fda.py", "media.py"):
            shutil.copyfile(os.path.join(HERE, name), os.path.join(target, name))


setup(
    name="tortuosity",
    version="0.1.0",
    description="Morphological tortuosity of binary 2D and 3D images, on numpy arrays",
    packages=["tortuosity"],
    ext_modules=[CMakeExtension("tortuosity._core")],
    cmdclass={"build_ext": BuildWithCMake, "build_py": BuildWithModules},
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"plot": ["matplotlib"], "progress": ["tqdm"]},
)
