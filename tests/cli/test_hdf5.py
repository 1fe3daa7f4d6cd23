"""Synchrotron volumes as they come, through the command line and fda: Data Exchange and
NeXus files (written here with h5py, chunked and compressed with Debian's filter plugins)
give the bytes of the same volume read from .npy; their voxel size is the default and is
said; a file that lies stops the run in one line naming the file, the dataset and the
fault, exit 1, nothing written.

Run as: python3 test_hdf5.py PATH_TO_TORTUOSITY PATH_TO_FDA
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import h5py
import numpy as np

PROGRAM = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
FDA = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "python"))
import media  # noqa: E402

ENV = {**os.environ, "LC_ALL": "C", "TORTUOSITY_THREADS": "2"}

BLOSC = dict(compression=32001, compression_opts=(0, 0, 0, 0, 5, 1, 1))  # LZ4 in Blosc, shuffled
LZ4 = dict(compression=32004)
BZIP2 = dict(compression=307)
RESOLUTION = "/measurement/instrument/detection_system/objective/resolution"


def run(exe, *args, env=ENV):
    return subprocess.run([exe, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          env=env)


def scan(size=40, seed=3):
    """A greyscale scan of a sphere packing: pores near 300, grains near 1800, with noise
    (16-bit, a few hundred levels), and the same as reals of a reconstruction."""
    rng = np.random.default_rng(seed)
    pores = media.spheres_to_porosity(size, 0.45, rng) != 0
    values = np.where(pores, 300.0, 1800.0) + rng.normal(0.0, 60.0, pores.shape)
    u16 = np.clip(values, 0, 4095).astype(np.uint16)
    f32 = (u16 / 16.0).astype(np.float32)  # 0..255 with fractions: read as .fda reals are
    return u16, f32


def data_exchange(path, volume, resolution=0.65, **storage):
    with h5py.File(path, "w") as f:
        f["implements"] = "exchange:measurement"
        f.create_dataset("/exchange/data", data=volume, chunks=(4, 16, volume.shape[2]), **storage)
        f.create_dataset("/exchange/data_white", data=volume[:2] + 7, **storage)
        f.create_dataset("/exchange/data_dark", data=volume[:2] // 9, **storage)
        f["/exchange/theta"] = np.linspace(0, 180, 3)
        if resolution is not None:
            f[RESOLUTION] = np.float32(resolution)
            f[RESOLUTION].attrs["units"] = "microns"


def nexus(path, volume, pixel=1.3e-6, **storage):
    """An NXtomo-like entry: dark and flat frames around the volume's, told apart by
    image_key; /entry/data links the detector's data."""
    frames = np.concatenate([volume[:1] // 9, volume[:2] + 7, volume, volume[-1:] + 7])
    key = np.array([2, 1, 1] + [0] * len(volume) + [1], np.int8)
    with h5py.File(path, "w") as f:
        entry = f.create_group("entry")
        entry.attrs["NX_class"] = "NXentry"
        detector = entry.create_group("instrument/detector")
        entry["instrument"].attrs["NX_class"] = "NXinstrument"
        detector.attrs["NX_class"] = "NXdetector"
        detector.create_dataset("data", data=frames, chunks=(1,) + volume.shape[1:], **storage)
        detector["image_key"] = key
        for axis in "xy":
            detector[f"{axis}_pixel_size"] = pixel
            detector[f"{axis}_pixel_size"].attrs["units"] = "m"
        data = entry.create_group("data")
        data.attrs["NX_class"] = "NXdata"
        data["data"] = h5py.SoftLink("/entry/instrument/detector/data")
        data["image_key"] = h5py.SoftLink("/entry/instrument/detector/image_key")


def write_text(path, text):
    with open(path, "w") as f:
        f.write(text)


def drop_seconds(value):
    if isinstance(value, dict):
        return {k: drop_seconds(v) for k, v in value.items() if k not in ("seconds", "run_seconds")}
    if isinstance(value, list):
        return [drop_seconds(v) for v in value]
    return value


def outputs(folder):
    """Every file of a run's folder, results.json without what names the input and the
    seconds."""
    found = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name == "results.json":
            with open(path) as f:
                r = drop_seconds(json.load(f))
            r["input"].pop("path")
            r["input"].pop("stored_type")
            r["settings"].pop("input")
            found[name] = r
        elif name == "report.txt":
            with open(path) as f:
                found[name] = [line for line in f if "time =" not in line]
        else:
            with open(path, "rb") as f:
                found[name] = f.read()
    return found


@unittest.skipUnless(PROGRAM and FDA, "needs the program and fda")
class Hdf5AsItComes(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.u16, self.f32 = scan()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def measure(self, image, *options):
        """A run into the one output folder (its paths alike in every run): the outputs."""
        out = self.path("out")
        shutil.rmtree(out, ignore_errors=True)
        r = run(PROGRAM, "-i", image, "-o", out, "--name", "scan", "--random-points", "12",
                "--directional", *options)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return r.stdout, outputs(out)

    def test_data_exchange_and_nexus_files_give_the_bytes_of_the_npy_volume(self):
        np.save(self.path("u16.npy"), self.u16)
        np.save(self.path("f32.npy"), self.f32)
        cases = [
            ("Data Exchange, Blosc", "dx.h5", lambda p: data_exchange(p, self.u16, **BLOSC),
             "u16.npy", ["--phase-range", "0..1000"], "0.65"),
            ("Data Exchange of reals, BZip2", "dxf.h5",
             lambda p: data_exchange(p, self.f32, **BZIP2), "f32.npy",
             ["--phase-range", "0..60"], "0.65"),
            ("NeXus, LZ4, its frames of image_key 0", "nx.nxs", lambda p: nexus(p, self.u16, **LZ4),
             "u16.npy", ["--phase-range", "0..1000"], "1.3"),
            ("a named dataset, deflate", "named.h5:/exchange/data",
             lambda p: data_exchange(p, self.u16, compression="gzip", shuffle=True), "u16.npy",
             ["--phase-range", "0..1000"], "0.65"),
        ]
        for name, file, write, npy, options, size in cases:
            with self.subTest(name):
                write(self.path(file.split(":")[0]))
                said, got = self.measure(self.path(file), *options)
                self.assertIn(f"Voxel size from the file: {size} um (", said)
                _, want = self.measure(self.path(npy), *options, "--voxel-size", size + "um")
                self.assertEqual(sorted(got), sorted(want))
                for f in want:
                    self.assertEqual(got[f], want[f], f"{f} differs")
                self.assertIn("phase: 0..1000" if "u16" in npy else "phase: 0..60", said)

    def host_run(self, image, *keys):
        """The host mode: the parameter file beside the program, three points of the phase;
        the console and the files it leaves."""
        folder = self.path("host")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(os.path.join(folder, "out"))
        program = os.path.join(folder, "tort")
        os.symlink(PROGRAM, program)
        write_text(os.path.join(folder, "points.txt"), "4;5;6\n20;21;22\n33;30;31\n")
        out = os.path.join(folder, "out")
        entries = [("IN", image), ("FileName", "scan"), ("IN2", os.path.join(folder, "points.txt")),
                   ("Plan3D", "0"), ("Axe3D", "0"), ("img", "false"), ("center", "false"),
                   ("proj", "false"), ("distTorPair", "true"), ("savePerPts", "false"),
                   ("Tor3DMapS", "true"), ("FileDirSave", out + "/"), ("path", "false"),
                   ("OUTPREV", os.path.join(out, "preview.fda")),
                   ("Export", os.path.join(out, "report.txt")),
                   ("OUT", os.path.join(out, "mean.fda")), ("procExecute", "false"), *keys]
        write_text(os.path.join(folder, "tortPAR.xml"),
                   '<?xml version="1.0" encoding="utf-8"?>\n<Parameters>\n' +
                   "".join(f'  <{k} Value="{v}" />\n' for k, v in entries) + "</Parameters>\n")
        r = subprocess.run([program], capture_output=True, text=True, cwd=folder, env=ENV)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return r.stdout, outputs(out)

    def test_the_host_mode_reads_the_file_and_its_voxel_size(self):
        grains = np.where(self.u16 > 1000, 255, 0).astype(np.uint8)
        grains[6, 5, 4] = grains[22, 21, 20] = grains[31, 30, 33] = 255  # the points' voxels
        data_exchange(self.path("dx.h5"), grains, **BLOSC)
        np.save(self.path("grains.npy"), grains)
        said, got = self.host_run(self.path("dx.h5"))
        self.assertIn("Voxel size from the file: 0.65 um (0.65 microns at " + RESOLUTION +
                      "); lengths are in um (VoxelSize gives another)", said)
        _, want = self.host_run(self.path("grains.npy"), ("VoxelSize", "0.65um"))
        self.assertEqual(sorted(got), ["mean.fda", "preview.fda", "report.txt"])
        self.assertEqual(got, want)

    def test_the_voxel_size_given_replaces_the_files_and_a_size_without_units_is_not_taken(self):
        data_exchange(self.path("dx.h5"), self.u16, **LZ4)
        said, files = self.measure(self.path("dx.h5"), "--phase-range", "0..1000", "--voxel-size",
                                   "2")
        self.assertNotIn("Voxel size from the file", said)
        self.assertEqual(files["results.json"]["settings"]["voxel_size"]["value"], "2")
        with h5py.File(self.path("dx.h5"), "a") as f:
            del f[RESOLUTION].attrs["units"]
        said, files = self.measure(self.path("dx.h5"), "--phase-range", "0..1000")
        self.assertIn("WARNING VOXEL SIZE: THE FILE'S PIXEL SIZE IS NOT TAKEN: " + RESOLUTION +
                      " gives no units; LENGTHS ARE IN VOXELS (--voxel-size GIVES THE SIZE)", said)
        self.assertEqual(files["results.json"]["settings"]["voxel_size"]["value"], "")
        with h5py.File(self.path("dx.h5"), "a") as f:
            del f[RESOLUTION]
            f[RESOLUTION] = 1e40
            f[RESOLUTION].attrs["units"] = "microns"
        said, files = self.measure(self.path("dx.h5"), "--phase-range", "0..1000", "--unit", "nm")
        self.assertIn("WARNING VOXEL SIZE: THE FILE'S PIXEL SIZE IS NOT TAKEN: 1e+40 microns at " +
                      RESOLUTION + " makes it 1e+43 nm, beyond the sizes 1e-30 to 1e+30; LENGTHS "
                      "ARE IN VOXELS (--voxel-size GIVES THE SIZE)", said)
        self.assertEqual(files["results.json"]["settings"]["voxel_size"]["value"], "")

    def test_compressed_files_read_whatever_hdf5_plugin_path_says(self):
        nexus(self.path("nx.h5"), self.u16, **LZ4)
        r = run(FDA, "info", self.path("nx.h5"), env={**ENV, "HDF5_PLUGIN_PATH": self.dir})
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertIn("filters lz4 (32004)", r.stdout)
        self.assertIn("image_key 0 chooses 40 of its 44 frames", r.stdout)

    def test_fda_info_and_convert_read_hdf5(self):
        data_exchange(self.path("dx.h5"), self.u16, **BLOSC)
        r = run(FDA, "info", self.path("dx.h5"))
        self.assertEqual(r.returncode, 0, r.stdout)
        lines = r.stdout.splitlines()
        self.assertEqual(lines[0], f"{self.path('dx.h5')}: HDF5, u16, volume (3D), 40 x 40 x 40")
        self.assertEqual(lines[1], "  dataset /exchange/data (40 x 40 x 40), chunks 4 x 16 x 40, "
                                   "filters blosc (32001)")
        self.assertEqual(lines[2], "  voxel size 0.65 um (0.65 microns at " + RESOLUTION + ")")
        nexus(self.path("nx.h5"), self.u16, **LZ4)
        for source in (self.path("dx.h5"), self.path("nx.h5") + ":/entry/data/data"):
            with self.subTest(source):
                out = self.path("out.npy")
                r = run(FDA, "convert", source, out, "--force")
                self.assertEqual(r.returncode, 0, r.stdout)
                # 16-bit samples become the .npy's i32, values kept.
                np.testing.assert_array_equal(np.load(out), self.u16.astype(np.int32))

    def test_files_that_lie_stop_in_one_line_naming_the_file_the_dataset_and_the_fault(self):
        u16 = self.u16

        def cut_short(p):
            data_exchange(p, u16, **BLOSC)
            with open(p, "r+b") as f:
                f.truncate(os.path.getsize(p) // 2)

        def four_d(p):
            with h5py.File(p, "w") as f:
                f["/exchange/data"] = u16.reshape(2, 20, 40, 40)

        def past_the_end(p):
            # A superblock that says the file ends there, its values cut off: a shape past
            # the file's size.
            with h5py.File(p, "w", libver="earliest") as f:
                f["/exchange/title"] = 1
                f.create_dataset("/exchange/data", data=u16)
            end = os.path.getsize(p) - u16.nbytes // 2
            with open(p, "r+b") as f:
                f.truncate(end)
                f.seek(40)
                f.write(end.to_bytes(8, "little"))

        def unknown_filter(p):
            # LZ4's filter, renumbered to one no plugin provides.
            data_exchange(p, u16, **LZ4)
            with open(p, "rb") as f:
                data = bytearray(f.read())
            at = data.find(b"HDF5 lz4 filter") - 8
            self.assertEqual(data[at:at + 2], (32004).to_bytes(2, "little"))
            while at >= 8:
                data[at:at + 2] = (32099).to_bytes(2, "little")
                at = data.find(b"HDF5 lz4 filter", at + 16) - 8
            with open(p, "wb") as f:
                f.write(data)

        def damaged_chunk(p):
            data_exchange(p, u16, **BLOSC)
            with h5py.File(p, "r") as f:
                chunk = f["/exchange/data"].id.get_chunk_info_by_coord((20, 16, 0))
            with open(p, "r+b") as f:
                f.seek(chunk.byte_offset)
                f.write(b"\x5a" * chunk.size)

        def never_written(p):
            with h5py.File(p, "w") as f:
                f.create_dataset("/exchange/data", shape=u16.shape, dtype=np.uint16)

        def no_key_zero(p):
            nexus(p, u16, **LZ4)
            with h5py.File(p, "a") as f:
                f["/entry/instrument/detector/image_key"][...] = 1

        cases = [
            ("not HDF5", lambda p: write_text(p, "not a scan\n"), "scan.h5",
             ["scan.h5: not an HDF5 file"]),
            ("cut short", cut_short, "scan.h5", ["scan.h5: an HDF5 file that cannot be opened"]),
            ("a 4D dataset", four_d, "scan.h5",
             ["dataset /exchange/data: a 4-dimensional dataset (2 x 20 x 40 x 40)"]),
            ("values past the file's end", past_the_end, "scan.h5",
             ["dataset /exchange/data: its 40 x 40 x 40 values take 128000 bytes",
              "past the file's end"]),
            ("a filter without a plugin", unknown_filter, "scan.h5",
             ["dataset /exchange/data: compressed with filter 32099", "finds no plugin"]),
            ("a damaged chunk", damaged_chunk, "scan.h5",
             ["dataset /exchange/data: ", "cannot be read (a damaged chunk"]),
            ("values never written", never_written, "scan.h5",
             ["dataset /exchange/data: its 40 x 40 x 40 values were never written"]),
            ("no frame to measure", no_key_zero, "scan.h5",
             ["dataset /entry/data/data: no frame has image_key 0"]),
            ("a dataset that is not there", lambda p: data_exchange(p, u16), "scan.h5:/exchange/dat",
             ["scan.h5: no object /exchange/dat in it"]),
        ]
        for name, write, file, words in cases:
            for slabs in ([], ["--slabs"]):
                with self.subTest(name, slabs=slabs):
                    path = self.path(file)
                    write(path.split(":")[0])
                    out = self.path("out")
                    r = run(PROGRAM, "-i", path, "-o", out, "--phase-range", "0..1000", *slabs)
                    self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                    # The reader's line, then the program's stop naming the input.
                    said = [line for line in r.stdout.splitlines() if all(w in line for w in words)]
                    self.assertEqual(len(said), 1, r.stdout)
                    self.assertTrue(said[0].startswith("ERROR FILE: " + self.dir), said[0])
                    self.assertEqual(r.stdout.splitlines()[-1],
                                     f"ERROR FILE: PROBLEM TO READ '{path}'")
                    self.assertFalse(os.path.exists(out))
                    # fda says the same line.
                    info = run(FDA, "info", path)
                    self.assertEqual(info.returncode, 1)
                    self.assertTrue(all(w in info.stdout for w in words), info.stdout)


if __name__ == "__main__":
    unittest.main()
