"""HDF5 files through the package: read as the program reads them (the same readers), a
path or an h5py dataset measured to the program's bytes, the file's voxel size the
default spacing, a file that lies refused in the reader's one line."""

import os
import subprocess

import h5py
import numpy as np
import pytest

import tortuosity

RESOLUTION = "/measurement/instrument/detection_system/objective/resolution"


def scan(seed=4):
    """A 16-bit greyscale scan of grains (near 1800) and pores (near 300)."""
    rng = np.random.default_rng(seed)
    pores = tortuosity.media.spheres_to_porosity(32, 0.45, rng) != 0
    values = np.where(pores, 300.0, 1800.0) + rng.normal(0.0, 60.0, pores.shape)
    return np.clip(values, 0, 4095).astype(np.uint16)


@pytest.fixture
def files(tmp_path):
    """A Data Exchange file (Blosc) and a NeXus file (LZ4, dark and flat frames told apart
    by image_key) of the same scan."""
    volume = scan()
    dx, nx = tmp_path / "dx.h5", tmp_path / "nx.nxs"
    with h5py.File(dx, "w") as f:
        f.create_dataset("/exchange/data", data=volume, chunks=(4, 16, 32), compression=32001,
                         compression_opts=(0, 0, 0, 0, 5, 1, 1))
        f[RESOLUTION] = np.float32(0.65)
        f[RESOLUTION].attrs["units"] = "microns"
    with h5py.File(nx, "w") as f:
        entry = f.create_group("entry")
        entry.attrs["NX_class"] = "NXentry"
        frames = np.concatenate([volume[:2] + 9, volume, volume[:1] // 2])
        entry.create_dataset("data/data", data=frames, chunks=(1, 32, 32), compression=32004)
        entry["data/image_key"] = np.array([1, 1] + [0] * len(volume) + [2])
    return volume, str(dx), str(nx)


def test_a_file_reads_as_the_program_reads_it(files):
    volume, dx, nx = files
    for path in (dx, nx, nx + ":/entry/data/data"):
        image = tortuosity.read_image(path)
        assert image.dtype == np.uint16 and np.array_equal(image, volume), path
    with h5py.File(nx) as f:
        assert np.array_equal(tortuosity.read_image(f["/entry/data/data"]), volume)
    size = tortuosity.file_voxel_size(dx)
    assert size.spacing == (0.65, 0.65, 0.65) and RESOLUTION in size.source
    assert tortuosity.file_voxel_size(nx) is None


def test_a_path_and_an_h5py_dataset_measure_to_the_programs_bytes(files, exe, tmp_path):
    volume, dx, nx = files
    settings = dict(phase=(0, 1000), n_points=10, seed=3, threads=2)
    by_array = tortuosity.measure(volume, spacing=0.65, **settings)
    by_path = tortuosity.measure(dx, **settings)
    with h5py.File(nx) as f:
        by_dataset = tortuosity.measure(f["/entry/data/data"], spacing=0.65, **settings)
    for r in (by_path, by_dataset):
        assert r.spacing == (0.65, 0.65, 0.65)
        assert r.mean_map.tobytes() == by_array.mean_map.tobytes()
        assert r.m_scalar == by_array.m_scalar and np.array_equal(r.geodesic, by_array.geodesic)
    out = tmp_path / "run"
    done = subprocess.run([exe, "-i", dx, "--phase-range", "0..1000", "--random-points", "10",
                           "--seed", "3", "-o", str(out), "-q"], capture_output=True, text=True,
                          env={**os.environ, "TORTUOSITY_THREADS": "2"})
    assert done.returncode == 0, done.stdout + done.stderr
    assert tortuosity.read_fda(out / "mean_tortuosity.fda").tobytes() == by_path.mean_map.tobytes()
    along = tortuosity.directional(nx, "z", phase=(0, 1000), threads=2)
    assert along["z"].tortuosity == tortuosity.directional(volume, "z", phase=(0, 1000),
                                                           threads=2)["z"].tortuosity


def test_a_file_that_lies_is_refused_in_the_readers_line(files, tmp_path):
    _, dx, _ = files
    with pytest.raises(ValueError, match=r"dx.h5: /exchange is a group, not a dataset"):
        tortuosity.measure(dx + ":/exchange", n_points=4)
    with h5py.File(dx, "a") as f:
        f["/exchange/data"].attrs["note"] = "kept"
        f.create_dataset("/exchange/data_4d", data=np.zeros((2, 2, 2, 2), np.uint8))
    with pytest.raises(ValueError, match=r"dataset /exchange/data_4d: a 4-dimensional dataset"):
        tortuosity.read_image(dx + ":/exchange/data_4d")
    with pytest.raises(FileNotFoundError, match="no such image file"):
        tortuosity.read_image(str(tmp_path / "missing.h5"))


def test_a_file_voxel_size_beyond_the_sizes_a_person_may_give_is_not_taken(files):
    volume, dx, _ = files
    with h5py.File(dx, "a") as f:
        del f[RESOLUTION]
        f[RESOLUTION] = 1e-40
        f[RESOLUTION].attrs["units"] = "microns"
    beyond = r"1e-40 um, beyond the sizes 1e-30 to 1e\+30; lengths are in voxels"
    with pytest.warns(UserWarning, match=beyond):
        assert tortuosity.file_voxel_size(dx) is None
    with pytest.warns(UserWarning, match=beyond):
        r = tortuosity.measure(dx, phase=(0, 1000), n_points=4, seed=1, threads=2)
    assert r.spacing == (1.0, 1.0, 1.0)
    assert r.m_scalar == tortuosity.measure(volume, phase=(0, 1000), n_points=4, seed=1,
                                            threads=2).m_scalar


def bytes_read():
    with open("/proc/self/io") as f:
        return int(dict(line.split(": ") for line in f.read().splitlines())["rchar"])


def test_planes_and_rows_of_a_file_read_only_their_part(files, tmp_path):
    volume, dx, nx = files
    npy = tmp_path / "scan.npy"
    np.save(npy, volume)
    for path in (dx, nx, str(npy)):
        part = tortuosity.read_image(path, planes=(3, 9), rows=(5, 30))
        assert np.array_equal(part, volume[3:9, 5:30]), path
        assert np.array_equal(tortuosity.read_image(path, rows=(31, 32)), volume[:, 31:32])
        assert tortuosity.read_image(path, planes=(4, 4)).shape == (0, 32, 32)
    with pytest.raises(ValueError, match=r"nx.nxs: planes \[30, 33\) and rows \[0, 32\) are not "
                                         r"all in the image of 32 planes of 32 rows"):
        tortuosity.read_image(nx, planes=(30, 33))
    with pytest.raises(ValueError, match="rows: "):
        tortuosity.read_image(nx, rows=(5, 2))
    # A contiguous file: a tenth of its planes is about a tenth of its bytes.
    plain = tmp_path / "plain.h5"
    with h5py.File(plain, "w") as f:
        f["/exchange/data"] = np.resize(volume, (320, 32, 32))
    before = bytes_read()
    tortuosity.read_image(str(plain))
    whole = bytes_read() - before
    before = bytes_read()
    assert np.array_equal(tortuosity.read_image(str(plain), planes=(100, 132)),
                          np.resize(volume, (320, 32, 32))[100:132])
    assert bytes_read() - before < whole / 5, (bytes_read() - before, whole)
