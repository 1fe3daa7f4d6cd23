"""The MPI build against the ordinary program: mpirun with 1 to 4 processes gives every
output file byte for byte (the report's seconds aside) and the same console lines in
the same order; a process that dies ends the run with an ERROR line, no temporary file
and the earlier outputs as they were.

Run as: python3 test_mpi.py PATH_TO_ORDINARY_TORTUOSITY PATH_TO_MPI_TORTUOSITY
"""

import glob
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import h5py
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "python"))
import fda  # noqa: E402
import media  # noqa: E402

MPI_PROGRAM = os.path.abspath(sys.argv.pop(2)) if len(sys.argv) > 2 else None
PROGRAM = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
SAMPLE = os.path.join(ROOT, "examples", "sample")
RANKS = (1, 2, 3, 4)

ENV = {**os.environ, "LC_ALL": "C", "TORTUOSITY_THREADS": "1",
       # OpenMPI in a container: no cross-memory attach between the processes.
       "OMPI_MCA_btl_vader_single_copy_mechanism": "none"}
if os.geteuid() == 0:
    ENV.update(OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")


def mpirun(ranks):
    return ["mpirun", "--oversubscribe", "-np", str(ranks)]


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


SECONDS = re.compile(r"(time = )[0-9.,]+( sec)")


def without_seconds(text):
    return SECONDS.sub(r"\1_\2", text)


def drop_seconds(value):
    if isinstance(value, dict):
        return {k: drop_seconds(v) for k, v in value.items() if k not in ("seconds", "run_seconds")}
    if isinstance(value, list):
        return [drop_seconds(v) for v in value]
    return value


def comparable(path):
    """A file as the comparison reads it: the report and results.json without their seconds."""
    name = os.path.basename(path)
    if name.endswith(".txt") and "report" in name:
        with open(path, encoding="utf-8", newline="") as f:
            return without_seconds(f.read())
    if name == "results.json":
        with open(path, encoding="utf-8") as f:
            return drop_seconds(json.load(f))
    return digest(path)


def doc(keys):
    body = "".join(f'<{k} Value="{v}"/>' for k, v in keys.items())
    return f'<?xml version="1.0"?><Parameters>{body}</Parameters>'


def sample_points(phase, count, seed):
    """count voxels of the phase, as x;y;z lines."""
    rng = np.random.default_rng(seed)
    where = np.argwhere(phase != 0)
    picks = where[rng.choice(len(where), count, replace=False)]
    return "".join(f"{x};{y};{z}\n" for z, y, x in picks)


def serpentine():
    """A corridor that turns back 30 times: its maps need more than 10 sweep pairs."""
    v = np.zeros((3, 61, 40), np.uint8)
    for y in range(0, 61, 2):
        v[1, y, 1:39] = 255
    for y in range(1, 61, 2):
        v[1, y, 38 if (y // 2) % 2 == 0 else 1] = 255
    return v


# Each case writes its inputs into the folder and gives its parameter file's keys (host
# mode) or its options (a list); out is the output folder.
def case_text_points(d, out):
    shutil.copy(os.path.join(SAMPLE, "porous64.fda"), os.path.join(d, "in.fda"))
    shutil.copy(os.path.join(SAMPLE, "points.txt"), os.path.join(d, "points.txt"))
    return {"IN": f"{d}/in.fda", "FileName": "s", "IN2": f"{d}/points.txt", "Plan3D": 20, "Axe3D": 1,
            "distTorPair": "true", "savePerPts": "true", "Tor3DMapS": "true", "path": "true",
            "FileDirSave": f"{out}/", "OUTPREV": f"{out}/preview.fda", "Export": f"{out}/report.txt",
            "OUT": f"{out}/mean.fda", "Results": out}


def case_particles(d, out):
    phase = fda.read(os.path.join(SAMPLE, "porous64.fda"))
    fda.write(os.path.join(d, "in.fda"), phase)
    rng = np.random.default_rng(5)
    parts = np.zeros_like(phase)
    where = np.argwhere(phase != 0)
    for z, y, x in where[rng.choice(len(where), 7, replace=False)]:
        parts[z, y, x] = 255
    fda.write(os.path.join(d, "parts.fda"), parts)
    return ["-i", f"{d}/in.fda", "--particles", f"{d}/parts.fda", "-o", out, "--pairs", "--point-paths"]


def case_sample_mask(d, out):
    solid = fda.read(os.path.join(SAMPLE, "porous64.fda")) == 0
    z, y, x = np.indices(solid.shape)
    inside = (x - 32) ** 2 + (y - 32) ** 2 < 28 ** 2
    # 0 outside the sample, 128 the phase, 255 the solid inside it.
    image = np.where(inside, np.where(solid, 255, 128), 0).astype(np.uint8)
    fda.write(os.path.join(d, "in.fda"), image)
    with open(os.path.join(d, "points.txt"), "w") as f:
        f.write(sample_points(image == 128, 9, 7))
    return ["-i", f"{d}/in.fda", "-p", f"{d}/points.txt", "-o", out, "--pairs", "--point-maps",
            "--preview-plane", "10", "--preview-axis", "2"]


def case_points_outside(d, out):
    phase = fda.read(os.path.join(SAMPLE, "porous64.fda"))
    fda.write(os.path.join(d, "in.fda"), phase)
    inside = sample_points(phase, 6, 11).splitlines()
    solid = sample_points(phase == 0, 3, 12).splitlines()
    with open(os.path.join(d, "points.txt"), "w") as f:
        f.write("\n".join([inside[0], solid[0], inside[1], inside[2], solid[1], solid[2], inside[3]]) + "\n")
    return ["-i", f"{d}/in.fda", "-p", f"{d}/points.txt", "-o", out, "--pairs", "--point-maps"]


def case_more_ranks_than_points(d, out):
    shutil.copy(os.path.join(SAMPLE, "porous64.fda"), os.path.join(d, "in.fda"))
    with open(os.path.join(d, "points.txt"), "w") as f:
        f.write("42;58;25\n47;16;6\n")
    return {"IN": f"{d}/in.fda", "FileName": "two", "IN2": f"{d}/points.txt", "distTorPair": "true",
            "OUTPREV": f"{out}/preview.fda", "Export": f"{out}/report.txt", "OUT": f"{out}/mean.fda"}


def case_capped(d, out):
    fda.write(os.path.join(d, "in.fda"), serpentine())
    with open(os.path.join(d, "points.txt"), "w") as f:
        f.write("1;0;1\n1;60;1\n20;30;1\n38;1;1\n")
    return ["-i", f"{d}/in.fda", "-p", f"{d}/points.txt", "-o", out, "--pairs", "--point-maps",
            "--sweep-pairs", "10"]


def case_image_2d(d, out):
    phase = fda.read(os.path.join(SAMPLE, "porous64.fda"))[30]
    fda.write(os.path.join(d, "in.fda"), phase)
    with open(os.path.join(d, "points.txt"), "w") as f:
        f.write("".join(f"{x};{y};0\n" for y, x in np.argwhere(phase != 0)[::97][:6]))
    return ["-i", f"{d}/in.fda", "-p", f"{d}/points.txt", "-o", out, "--pairs", "--point-maps"]


def case_counts_past_a_byte(d, out):
    """300 points: each rank's slab of the count map and rank 0's whole map hold 16 bits."""
    phase = fda.read(os.path.join(SAMPLE, "porous64.fda"))[30]
    fda.write(os.path.join(d, "in.fda"), phase)
    with open(os.path.join(d, "points.txt"), "w") as f:
        f.write("".join(f"{x};{y};0\n" for y, x in np.argwhere(phase != 0)[::4][:300]))
    return ["-i", f"{d}/in.fda", "-p", f"{d}/points.txt", "-o", out]


def case_longer_steps_deep_voxels(d, out):
    """5x5x5 steps in voxels three times deeper: the settings reach every process."""
    shutil.copy(os.path.join(SAMPLE, "porous64.fda"), os.path.join(d, "in.fda"))
    shutil.copy(os.path.join(SAMPLE, "points.txt"), os.path.join(d, "points.txt"))
    return ["-i", f"{d}/in.fda", "-p", f"{d}/points.txt", "-o", out, "--pairs", "--point-maps",
            "--neighbourhood", "5", "--voxel-size", "1,1,3"]


CASES = [
    ("text points, host mode, per-point maps with paths", case_text_points),
    ("particles", case_particles),
    ("sample mask", case_sample_mask),
    ("points outside the phase", case_points_outside),
    ("more ranks than points", case_more_ranks_than_points),
    ("capped at 10 sweep pairs", case_capped),
    ("2D image", case_image_2d),
    ("counts past a byte", case_counts_past_a_byte),
    ("longer steps, deeper voxels", case_longer_steps_deep_voxels),
]


# Runs split into slabs (--slabs): each case gives the options of the ordinary run of the
# axes, which every split run must give byte for byte.
def slab_porous_all_axes(d, out):
    shutil.copy(os.path.join(SAMPLE, "porous64.fda"), os.path.join(d, "in.fda"))
    return ["-i", f"{d}/in.fda", "-o", out, "--directional", "--directional-maps"]


def slab_sample_mask(d, out):
    """A phase inside a sample: the maps inside the mask have a reference map of their own."""
    case_sample_mask(d, out)
    return ["-i", f"{d}/in.fda", "-o", out, "--directional", "--directional-maps"]


def slab_long_steps(d, out):
    """5x5x5 steps in deeper voxels: halos of two rows."""
    shutil.copy(os.path.join(SAMPLE, "porous64.fda"), os.path.join(d, "in.fda"))
    return ["-i", f"{d}/in.fda", "-o", out, "--directional", "xy", "--directional-maps",
            "--neighbourhood", "5", "--voxel-size", "1,1,3"]


def slab_2d_seven(d, out):
    phase = fda.read(os.path.join(SAMPLE, "porous64.fda"))[30]
    fda.write(os.path.join(d, "in.fda"), phase)
    return ["-i", f"{d}/in.fda", "-o", out, "--directional", "--directional-maps",
            "--neighbourhood", "7"]


def slab_longer_than_1000(d, out):
    """1100 voxels along x, as .npy read by offset; its x profile goes round the slabs once
    a plane. Pores as level 0, chosen with --phase."""
    rng = np.random.default_rng(9)
    v = np.where(rng.random((6, 24, 1100)) < 0.7, 0, 200).astype(np.uint8)
    np.save(os.path.join(d, "in.npy"), v)
    return ["-i", f"{d}/in.npy", "-o", out, "--directional", "--directional-maps",
            "--phase", "0"]


def slab_tiff_labels(d, out):
    """A 16-bit label image as a multi-page TIFF, read by page: its own levels."""
    from PIL import Image
    rng = np.random.default_rng(4)
    labels = (rng.integers(0, 3, (12, 40, 30)) * 1000).astype(np.uint16)
    pages = [Image.fromarray(p) for p in labels]
    pages[0].save(os.path.join(d, "in.tif"), save_all=True, append_images=pages[1:])
    return ["-i", f"{d}/in.tif", "-o", out, "--directional", "--phase", "1000"]


def slab_serpentine(d, out):
    """A corridor that turns back 30 times across the slabs: many sweep pairs."""
    fda.write(os.path.join(d, "in.fda"), serpentine())
    return ["-i", f"{d}/in.fda", "-o", out, "--directional", "--directional-maps"]


def slab_faces_only(d, out):
    """The parts along the axes joined by 6 neighbours: labelled across the seams."""
    shutil.copy(os.path.join(SAMPLE, "porous64.fda"), os.path.join(d, "in.fda"))
    return ["-i", f"{d}/in.fda", "-o", out, "--directional", "--directional-maps",
            "--connectivity", "6"]


def slab_ball(d, out):
    """Every step within a ball: halos of the ball's reach, its maps by rounds of searches."""
    shutil.copy(os.path.join(SAMPLE, "porous64.fda"), os.path.join(d, "in.fda"))
    return ["-i", f"{d}/in.fda", "-o", out, "--directional", "--directional-maps",
            "--ball-radius", "5", "--voxel-size", "1,1,2"]


SLAB_CASES = [
    ("porous, every axis, maps", slab_porous_all_axes),
    ("a ball of steps, deeper voxels", slab_ball),
    ("parts by 6 neighbours", slab_faces_only),
    ("sample mask", slab_sample_mask),
    ("5x5x5 steps, deeper voxels", slab_long_steps),
    ("2D image, 7x7x7 steps", slab_2d_seven),
    ("longer than 1000 along x, .npy", slab_longer_than_1000),
    ("16-bit labels, TIFF stack", slab_tiff_labels),
    ("serpentine", slab_serpentine),
]


# Runs of starting points split into slabs: the ordinary run of the same options is the
# reference.
def slab_points_file(d, out):
    return case_points_outside(d, out)


def slab_random_points(d, out):
    """Random points in the parts that touch a face (a labelling across the seams), the
    regions of the mean map, a preview plane across the slabs."""
    shutil.copy(os.path.join(SAMPLE, "porous64.fda"), os.path.join(d, "in.fda"))
    return ["-i", f"{d}/in.fda", "-o", out, "--random-points", "14", "--seed", "5", "--pairs",
            "--preview-plane", "30", "--preview-axis", "2"]


def slab_grid_points_and_axes(d, out):
    shutil.copy(os.path.join(SAMPLE, "porous64.fda"), os.path.join(d, "in.fda"))
    return ["-i", f"{d}/in.fda", "-o", out, "--grid-points", "10", "--directional", "xz",
            "--point-maps"]


def slab_points_sample_mask(d, out):
    return case_sample_mask(d, out)


def slab_points_long_steps(d, out):
    return case_longer_steps_deep_voxels(d, out)


def slab_points_ball(d, out):
    """A ball's steps: the reference of a point is the straight line from a seed one slab holds."""
    shutil.copy(os.path.join(SAMPLE, "porous64.fda"), os.path.join(d, "in.fda"))
    shutil.copy(os.path.join(SAMPLE, "points.txt"), os.path.join(d, "points.txt"))
    return ["-i", f"{d}/in.fda", "-p", f"{d}/points.txt", "-o", out, "--pairs", "--point-maps",
            "--ball-radius", "5"]


def slab_points_2d(d, out):
    return case_image_2d(d, out)


def slab_points_longer_than_1000(d, out):
    """1100 voxels along x, .npy, pores as level 0: every pair's row from the slab of its
    voxel."""
    slab_longer_than_1000(d, out)
    return ["-i", f"{d}/in.npy", "-o", out, "--phase", "0", "--random-points", "8",
            "--pairs", "--points-anywhere"]


def slab_rounds(d, out):
    """Rounds of random points toward a target width: rank 0's interval decides each round."""
    shutil.copy(os.path.join(SAMPLE, "porous64.fda"), os.path.join(d, "in.fda"))
    return ["-i", f"{d}/in.fda", "-o", out, "--target-width", "0.001", "--random-points", "5",
            "--max-points", "15", "--pairs"]


def slab_particles(d, out):
    """The particles of an image, reduced to their centres and moved onto the phase: the
    particles labelled across the seams, each projection from every slab's nearest voxel."""
    phase = fda.read(os.path.join(SAMPLE, "porous64.fda"))
    fda.write(os.path.join(d, "in.fda"), phase)
    rng = np.random.default_rng(8)
    parts = np.zeros_like(phase)
    for z, y, x in rng.integers(2, 60, (9, 3)):
        parts[z - 2:z + 2, y - 3:y + 3, x - 1:x + 2] = 255
    fda.write(os.path.join(d, "parts.fda"), parts)
    return ["-i", f"{d}/in.fda", "--particles", f"{d}/parts.fda", "--centres", "--project",
            "-o", out, "--pairs"]


def slab_paths_capped(d, out):
    """Each point's map with its paths, the maps cut off at 10 sweep pairs in a corridor
    that turns back 30 times: the walks cross the seams many times."""
    return case_capped(d, out) + ["--point-paths"]


def slab_paths_alone(d, out):
    shutil.copy(os.path.join(SAMPLE, "porous64.fda"), os.path.join(d, "in.fda"))
    shutil.copy(os.path.join(SAMPLE, "points.txt"), os.path.join(d, "points.txt"))
    return ["-i", f"{d}/in.fda", "-p", f"{d}/points.txt", "-o", out, "--point-paths"]


SLAB_POINT_CASES = [
    ("rounds toward a target width", slab_rounds),
    ("paths, maps cut off at 10 sweep pairs", slab_paths_capped),
    ("paths alone", slab_paths_alone),
    ("particles, centres, projected", slab_particles),
    ("a points file, some outside the phase", slab_points_file),
    ("random points, regions, a preview across the slabs", slab_random_points),
    ("grid points with the axes", slab_grid_points_and_axes),
    ("a sample mask", slab_points_sample_mask),
    ("5x5x5 steps, deeper voxels", slab_points_long_steps),
    ("a ball of steps", slab_points_ball),
    ("2D image", slab_points_2d),
    ("longer than 1000 along x, .npy", slab_points_longer_than_1000),
]


def without_slabs_setting(files):
    """results.json names --slabs (and --slab-groups) among its settings; nothing else may
    differ."""
    if "results.json" in files:
        files = dict(files)
        settings = dict(files["results.json"]["settings"])
        settings.pop("slabs", None)
        settings.pop("slab_groups", None)
        files["results.json"] = {**files["results.json"], "settings": settings}
    return files


class Run:
    """One case's folder: its inputs, and an output folder that every run uses in turn,
    so that the paths the outputs name are the same."""

    def __init__(self, root, build):
        self.dir = os.path.join(root, "case")
        self.out = os.path.join(self.dir, "out")
        os.makedirs(self.out)
        self.how = build(self.dir, self.out)

    def command(self, program, prefix):
        if isinstance(self.how, list):
            # mpirun hands its processes a terminal: --verbose keeps each point's stage
            # lines there as in the ordinary run's pipe.
            return prefix + [program, *self.how, "--verbose"]
        # Host mode: the parameter file beside the program, run through a link.
        link = os.path.join(self.dir, "tort")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(program, link)
        with open(os.path.join(self.dir, "tortPAR.xml"), "w") as f:
            f.write(doc(self.how))
        return prefix + [link]

    def run(self, program, prefix=(), timeout=600):
        """Runs into an empty output folder; the exit code, the console, the outputs."""
        shutil.rmtree(self.out)
        os.makedirs(self.out)
        r = subprocess.run(self.command(program, list(prefix)), capture_output=True, text=True,
                           env=ENV, timeout=timeout)
        files = {name: comparable(os.path.join(self.out, name)) for name in sorted(os.listdir(self.out))}
        return r, files


# Where the processes run, said at the start of an MPI run of several processes.
PLACEMENT = re.compile(r"^(Node .*: ranks |Nodes: )")


def console(text):
    """The program's own lines, without seconds and the lines of the processes' placement."""
    return [without_seconds(line) for line in text.splitlines() if not PLACEMENT.match(line)]


def assert_same_run(test, got, want):
    """A run completed with the reference run's files, byte for byte, and its console."""
    (r, files), (ref, ref_files) = got, want
    test.assertEqual(r.returncode, 0, r.stdout + r.stderr)
    test.assertEqual(sorted(files), sorted(ref_files))
    for file, value in ref_files.items():
        test.assertEqual(files[file], value, f"{file} differs")
    test.assertEqual(console(r.stdout), console(ref.stdout))


@unittest.skipUnless(PROGRAM and MPI_PROGRAM, "needs both programs")
class SameBytes(unittest.TestCase):
    def test_every_output_is_the_ordinary_runs_for_any_number_of_processes(self):
        for name, build in CASES:
            tmp = tempfile.mkdtemp()
            try:
                case = Run(tmp, build)
                ref, ref_files = case.run(PROGRAM)
                self.assertEqual(ref.returncode, 0, f"{name}: {ref.stdout}{ref.stderr}")
                self.assertIn("mean.fda" if "mean.fda" in ref_files else "mean_tortuosity.fda", ref_files)
                if name.startswith("capped"):
                    self.assertIn("(max=10)", ref_files["report.txt"])
                    self.assertIn("WARNING", ref.stdout)
                if "per-point" in name or "points outside" in name:
                    self.assertTrue(any("_Pt" in f for f in ref_files), ref_files)
                for ranks in RANKS:
                    with self.subTest(case=name, ranks=ranks):
                        r, files = case.run(MPI_PROGRAM, mpirun(ranks))
                        assert_same_run(self, (r, files), (ref, ref_files))
            finally:
                shutil.rmtree(tmp)

    def test_without_mpirun_it_is_the_ordinary_program(self):
        tmp = tempfile.mkdtemp()
        try:
            case = Run(tmp, case_points_outside)
            ref, ref_files = case.run(PROGRAM)
            r, files = case.run(MPI_PROGRAM)
            self.assertEqual((r.returncode, files), (ref.returncode, ref_files))
            self.assertEqual(console(r.stdout), console(ref.stdout))
        finally:
            shutil.rmtree(tmp)


@unittest.skipUnless(PROGRAM and MPI_PROGRAM, "needs both programs")
class SlabsSameBytes(unittest.TestCase):
    def same_bytes_in_slabs(self, cases, expected, runs=None):
        """Each case's ordinary run, then the same split into slabs: by default with --slabs
        in the plain program and in 1 to 4 processes; runs: (processes, options) under
        mpirun instead. Every file and console line alike."""
        runs = runs or [(0, ["--slabs"])] + [(r, ["--slabs"]) for r in RANKS]
        for name, build in cases:
            tmp = tempfile.mkdtemp()
            try:
                case = Run(tmp, build)
                ref, ref_files = case.run(PROGRAM)
                self.assertEqual(ref.returncode, 0, f"{name}: {ref.stdout}{ref.stderr}")
                self.assertIn(expected, ref_files)
                ref_files = without_slabs_setting(ref_files)
                how = case.how
                for ranks, options in runs:
                    with self.subTest(case=name, ranks=ranks, options=options):
                        case.how = how + options
                        program, prefix = (MPI_PROGRAM, mpirun(ranks)) if ranks else (PROGRAM, ())
                        r, files = case.run(program, prefix)
                        assert_same_run(self, (r, without_slabs_setting(files)), (ref, ref_files))
            finally:
                shutil.rmtree(tmp)

    def test_the_volume_split_into_slabs_gives_the_whole_volumes_bytes(self):
        self.same_bytes_in_slabs(SLAB_CASES, "directional.csv")

    def test_points_in_a_volume_split_into_slabs_give_the_whole_volumes_bytes(self):
        self.same_bytes_in_slabs(SLAB_POINT_CASES, "mean_tortuosity.fda")

    def test_groups_of_slabs_give_the_whole_volumes_bytes(self):
        """Groups of processes, each holding the volume in slabs and measuring every N-th
        point: 2 groups of 1 and of 2 slabs, 3 groups of 1."""
        cases = [case for case in SLAB_POINT_CASES
                 if case[0].startswith(("a points file", "random points", "rounds", "paths, maps"))]
        self.same_bytes_in_slabs(cases, "mean_tortuosity.fda",
                                 [(ranks, ["--slabs", "--slab-groups", str(groups)])
                                  for ranks, groups in [(2, 2), (4, 2), (3, 3)]])

    def test_an_empty_points_file_stops_every_process_of_a_split_run(self):
        # Its coordinates reach the other processes as no row, not as one.
        tmp = tempfile.mkdtemp()
        try:
            with open(os.path.join(tmp, "points.txt"), "w"):
                pass
            out = os.path.join(tmp, "out")
            r = subprocess.run(mpirun(2) + [MPI_PROGRAM, "-i", os.path.join(SAMPLE, "porous64.fda"),
                                            "-p", f"{tmp}/points.txt", "-o", out, "--slabs"],
                               capture_output=True, text=True, env=ENV, timeout=120)
            self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
            self.assertIn("ERROR POINTS: NO STARTING POINT", r.stdout)
            self.assertFalse(os.path.exists(out))
        finally:
            shutil.rmtree(tmp)

    def test_slabs_too_thin_for_the_steps_stop_every_process(self):
        tmp = tempfile.mkdtemp()
        try:
            image = np.full((4, 5, 6), 255, np.uint8)
            image[1:3, 1:4, 1:5] = 0  # solid inside: the crop keeps every row
            fda.write(os.path.join(tmp, "in.fda"), image)
            out = os.path.join(tmp, "out")
            r = subprocess.run(mpirun(3) + [MPI_PROGRAM, "-i", f"{tmp}/in.fda", "-o", out,
                                            "--directional", "--slabs", "--neighbourhood", "5"],
                               capture_output=True, text=True, env=ENV, timeout=120)
            self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
            self.assertIn("ERROR SLABS: 3 PROCESSES SPLIT 5 ROWS OF THE CROPPED VOLUME: EACH NEEDS "
                          "AT LEAST 2; START FEWER PROCESSES", r.stdout)
            self.assertFalse(os.path.exists(os.path.join(out, "results.json")))
        finally:
            shutil.rmtree(tmp)


@unittest.skipUnless(MPI_PROGRAM, "needs the MPI program")
class Placement(unittest.TestCase):
    def run_with_threads(self, threads):
        tmp = tempfile.mkdtemp()
        try:
            r = subprocess.run(mpirun(2) + [MPI_PROGRAM, "-i", os.path.join(SAMPLE, "porous64.fda"),
                                            "-o", f"{tmp}/out", "--directional", "x", "--slabs",
                                            "--threads", str(threads)],
                               capture_output=True, text=True, env=ENV, timeout=120)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            return r.stdout
        finally:
            shutil.rmtree(tmp)

    def test_each_process_runs_its_threads_on_cores_of_its_own_or_is_warned(self):
        # OpenMPI binds each of two processes to one core; each takes a block of its own.
        cores = len(os.sched_getaffinity(0))
        out = self.run_with_threads(2)
        if cores >= 4:
            self.assertRegex(out, rf"Node \S+: ranks 0-1: 2 processes x 2 threads on 4 of the "
                                  rf"{cores} cores the job may use there \(\d+-\d+\)")
            self.assertNotIn("WARNING", out)
        # More threads than the machine has cores: one warning for the node.
        out = self.run_with_threads(cores + 1)
        self.assertEqual(len(re.findall(rf"^WARNING: NODE \S+ RUNS {2 * (cores + 1)} THREADS ON {cores} "
                                        r"CORES \(NODES WITH FEWER CORES THAN THREADS: 1 OF 1\)", out, re.M)), 1, out)


def can_hide_a_folder():
    """Whether a process may mount over a folder in a mount namespace of its own."""
    if shutil.which("unshare") is None:
        return False
    probe = subprocess.run(["unshare", "-m", "sh", "-c", "mount -t tmpfs none /mnt"],
                           capture_output=True)
    return probe.returncode == 0


def rank_pid(launcher, rank):
    """The process of the job that has the given rank, once it has started."""
    for _ in range(200):
        out = subprocess.run(["ps", "-o", "pid=", "--ppid", str(launcher)], capture_output=True, text=True)
        for pid in out.stdout.split():
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if f"OMPI_COMM_WORLD_RANK={rank}".encode() in f.read().split(b"\0"):
                        return int(pid)
            except OSError:
                pass
        time.sleep(0.05)
    return None


def kill_rank_at(test, cmd, prefix, rank, before_kill=None):
    """Runs the job, kills the process of the rank when a console line starts with the
    prefix (before_kill(pid) first, when given); the exit code and the console's rest."""
    with subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                          env=ENV) as job:
        for line in job.stdout:
            if line.startswith(prefix):
                pid = rank_pid(job.pid, rank)
                test.assertIsNotNone(pid)
                if before_kill:
                    before_kill(pid)
                os.kill(pid, signal.SIGKILL)
                break
        rest = job.stdout.read()
        return job.wait(timeout=120), rest


@unittest.skipUnless(MPI_PROGRAM, "needs the MPI program")
class Faults(unittest.TestCase):
    def test_a_killed_process_ends_the_run_with_an_error_and_leaves_earlier_outputs(self):
        tmp = tempfile.mkdtemp()
        try:
            d = tmp
            phase = fda.read(os.path.join(SAMPLE, "porous64.fda"))
            fda.write(os.path.join(d, "in.fda"), phase)
            with open(os.path.join(d, "points.txt"), "w") as f:
                f.write(sample_points(phase, 400, 3))
            # Outputs of an earlier run, which the failed run may not touch.
            earlier = {}
            for name in ("mean.fda", "s_TorMap_Pt1.fda", "s_TorMap_Pt2.fda"):
                with open(os.path.join(d, name), "wb") as f:
                    f.write(b"earlier " + name.encode())
                earlier[name] = digest(os.path.join(d, name))
            with open(os.path.join(d, "params.xml"), "w") as f:
                f.write(doc({"IN": f"{d}/in.fda", "FileName": "s", "IN2": f"{d}/points.txt",
                             "savePerPts": "true", "Tor3DMapS": "true", "FileDirSave": f"{d}/",
                             "OUTPREV": f"{d}/preview.fda", "Export": f"{d}/report.txt",
                             "OUT": f"{d}/mean.fda"}))
            # Another program's temporary, which the run must leave alone.
            stranger = os.path.join(d, "other.fda.tmp1-1")
            with open(stranger, "wb") as f:
                f.write(b"not ours")
            for killed in (1, 2):
                with self.subTest(killed_rank=killed):
                    # OpenMPI kills the survivors a second after asking them to stop (each grace is waited
                    # out in full); a loaded machine may need longer for the last line and the clean-up.
                    cmd = mpirun(3) + ["--mca", "odls_base_sigkill_timeout", "3", MPI_PROGRAM,
                                       os.path.join(d, "params.xml")]
                    def leave_half(pid):
                        # What it would leave if killed while writing a point file.
                        with open(os.path.join(d, f"s_TorMap_Pt9.fda.tmp{pid}-1"), "wb") as f:
                            f.write(b"half")
                    code, rest = kill_rank_at(self, cmd, "Point 6/", killed, leave_half)
                    self.assertNotEqual(code, 0)
                    self.assertTrue(any(line.startswith("ERROR") for line in rest.splitlines()), rest)
                    self.assertEqual(glob.glob(os.path.join(d, "*.tmp*")), [stranger])
                    for name, value in earlier.items():
                        self.assertEqual(digest(os.path.join(d, name)), value, f"{name} changed")
        finally:
            shutil.rmtree(tmp)

    @unittest.skipUnless(can_hide_a_folder(), "needs a mount namespace of its own")
    def test_a_process_that_cannot_see_the_image_stops_the_split_run(self):
        tmp = tempfile.mkdtemp()
        try:
            shutil.copy(os.path.join(SAMPLE, "porous64.fda"), os.path.join(tmp, "in.fda"))
            out = os.path.join(tmp, "out")
            # Rank 1 runs where the folder is an empty file system: another machine's view.
            hide = ["unshare", "-m", "sh", "-c", f'mount -t tmpfs none {tmp} && exec "$0" "$@"']
            args = ["-i", f"{tmp}/in.fda", "-o", out, "--directional", "--slabs"]
            cmd = ["mpirun", "--oversubscribe", "-np", "1", MPI_PROGRAM, *args, ":",
                   "-np", "1", *hide, MPI_PROGRAM, *args]
            r = subprocess.run(cmd, capture_output=True, text=True, env=ENV, timeout=120)
            self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
            self.assertIn(f"ERROR SLABS: ANOTHER PROCESS OF THE RUN CANNOT READ '{tmp}/in.fda'", r.stdout)
            self.assertFalse(os.path.exists(out))
        finally:
            shutil.rmtree(tmp)

    def test_a_killed_slab_process_ends_the_split_run_with_an_error_and_no_temporary_file(self):
        # The axes with their maps, killed at the second axis; points with their own maps,
        # killed at the third point: each leaves an earlier output of its own as it was.
        runs = [(["--directional", "--directional-maps"], "Axis y", "local_tortuosity_z.fda"),
                (["--random-points", "6", "--point-maps", "--verbose"], "Point 3/",
                 "mean_tortuosity.fda")]
        for args, at, earlier_name in runs:
            with self.subTest(at=at):
                tmp = tempfile.mkdtemp()
                try:
                    rng = np.random.default_rng(21)
                    image = np.where(rng.random((48, 96, 96)) < 0.6, 255, 0).astype(np.uint8)
                    fda.write(os.path.join(tmp, "in.fda"), image)
                    out = os.path.join(tmp, "out")
                    os.makedirs(out)
                    earlier = os.path.join(out, earlier_name)
                    with open(earlier, "wb") as f:
                        f.write(b"earlier")
                    cmd = mpirun(3) + ["--mca", "odls_base_sigkill_timeout", "3", MPI_PROGRAM, "-i",
                                       f"{tmp}/in.fda", "-o", out, *args, "--slabs", "--force"]
                    code, rest = kill_rank_at(self, cmd, at, 1)
                    self.assertNotEqual(code, 0)
                    self.assertTrue(any(line.startswith("ERROR") for line in rest.splitlines()), rest)
                    self.assertEqual(glob.glob(os.path.join(out, "*.tmp*")), [])
                    self.assertFalse(os.path.exists(os.path.join(out, "results.json")))
                    with open(earlier, "rb") as f:
                        self.assertEqual(f.read(), b"earlier")  # never reached
                finally:
                    shutil.rmtree(tmp)


# Counts what the program it starts reads (Linux's rchar), written to OUT.<rank>: the
# process waits for its child without reaping it, reads its count, then lets it go.
IO_COUNT = """
import os, sys
out, program = sys.argv[1], sys.argv[2:]
pid = os.posix_spawn(program[0], program, os.environ)
os.waitid(os.P_PID, pid, os.WEXITED | os.WNOWAIT)
with open(f"/proc/{pid}/io") as f:
    count = dict(line.split(": ") for line in f.read().splitlines())["rchar"]
_, status = os.waitpid(pid, 0)
with open(out + "." + os.environ.get("OMPI_COMM_WORLD_RANK", "0"), "w") as f:
    f.write(count)
sys.exit(os.waitstatus_to_exitcode(status))
"""


def greyscale_scan(shape, seed):
    """16-bit grains (near 1800) around pores (near 300), with noise."""
    rng = np.random.default_rng(seed)
    pores = media.spheres_to_porosity(max(shape), 0.45, rng)[:shape[0], :shape[1], :shape[2]] != 0
    values = np.where(pores, 300.0, 1800.0) + rng.normal(0.0, 60.0, pores.shape)
    return np.clip(values, 0, 4095).astype(np.uint16)


def data_exchange(path, volume, **storage):
    with h5py.File(path, "w") as f:
        f.create_dataset("/exchange/data", data=volume, **storage)
        resolution = "/measurement/instrument/detection_system/objective/resolution"
        f[resolution] = np.float32(0.65)
        f[resolution].attrs["units"] = "microns"


def nexus(path, volume, **storage):
    """The volume's frames between dark and flat ones, told apart by image_key."""
    with h5py.File(path, "w") as f:
        entry = f.create_group("entry")
        entry.attrs["NX_class"] = "NXentry"
        frames = np.concatenate([volume[:1] // 9, volume[:2] + 7, volume, volume[-1:] + 7])
        entry.create_dataset("data/data", data=frames, **storage)
        entry["data/image_key"] = np.array([2, 1, 1] + [0] * len(volume) + [1], np.int8)
        detector = entry.create_group("instrument/detector")
        detector.attrs["NX_class"] = "NXdetector"
        for axis in "xy":
            detector[f"{axis}_pixel_size"] = 0.65e-6
            detector[f"{axis}_pixel_size"].attrs["units"] = "m"


BLOSC = dict(compression=32001, compression_opts=(0, 0, 0, 0, 5, 1, 1))


def outputs_but_the_input(folder):
    """A run's files, results.json without what names the input (and the slabs)."""
    files = without_slabs_setting({name: comparable(os.path.join(folder, name))
                                   for name in sorted(os.listdir(folder))})
    results = dict(files["results.json"])
    results["input"] = {k: v for k, v in results["input"].items() if k not in ("path", "stored_type")}
    results["settings"] = {k: v for k, v in results["settings"].items() if k != "input"}
    files["results.json"] = results
    return files


@unittest.skipUnless(PROGRAM and MPI_PROGRAM, "needs both programs")
class Hdf5InSlabs(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_into(self, command, out):
        shutil.rmtree(out, ignore_errors=True)
        return subprocess.run(command, capture_output=True, text=True, env=ENV, timeout=600)

    def test_data_exchange_and_nexus_files_in_slabs_give_the_npy_volumes_bytes(self):
        volume = greyscale_scan((36, 40, 44), 8)
        npy, out = os.path.join(self.dir, "scan.npy"), os.path.join(self.dir, "out")
        np.save(npy, volume)
        data_exchange(os.path.join(self.dir, "dx.h5"), volume, chunks=(4, 8, 44), **BLOSC)
        nexus(os.path.join(self.dir, "nx.h5"), volume, chunks=(1, 40, 44), compression=32004)
        options = ["-o", out, "--name", "scan", "--phase-range", "0..1000", "--random-points", "8",
                   "--directional"]
        r = self.run_into([PROGRAM, "-i", npy, "--voxel-size", "0.65um", *options], out)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        want = outputs_but_the_input(out)
        for name in ("dx.h5", "nx.h5"):
            with self.subTest(name):
                r = self.run_into(mpirun(3) + [MPI_PROGRAM, "-i", os.path.join(self.dir, name),
                                               *options, "--slabs"], out)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertIn("Voxel size from the file: 0.65 um", r.stdout)
                got = outputs_but_the_input(out)
                self.assertEqual(sorted(got), sorted(want))
                for file, value in want.items():
                    self.assertEqual(got[file], value, f"{file} differs")

    def test_each_process_of_a_split_run_reads_only_its_slab(self):
        # 4.6 MB of samples; each process reads its share of the rows for the levels and
        # the crop, then its slab: a third of what one process reads, and the seams' chunks.
        volume = greyscale_scan((48, 240, 200), 9)
        counter = os.path.join(self.dir, "io_count.py")
        with open(counter, "w") as f:
            f.write(IO_COUNT)
        files = {"contiguous": os.path.join(self.dir, "plain.h5"),
                 "chunks of 16 rows, Blosc": os.path.join(self.dir, "blosc.h5")}
        data_exchange(files["contiguous"], volume)
        data_exchange(files["chunks of 16 rows, Blosc"], volume, chunks=(8, 16, 200), **BLOSC)
        np.save(os.path.join(self.dir, "scan.npy"), volume)
        files[".npy"] = os.path.join(self.dir, "scan.npy")
        out, counts = os.path.join(self.dir, "out"), os.path.join(self.dir, "read")

        def bytes_read(ranks, path):
            for old in glob.glob(counts + ".*"):
                os.remove(old)
            r = self.run_into(mpirun(ranks) + ["/usr/bin/python3", counter, counts, MPI_PROGRAM,
                                               "-i", path, "-o", out, "--phase-range", "0..1000",
                                               "--random-points", "2", "--slabs", "-q",
                                               # the maps' TIFF copies read the maps back
                                               "--no-tiff-maps"], out)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            found = []
            for k in range(ranks):
                with open(f"{counts}.{k}") as f:
                    found.append(int(f.read()))
            return found

        npy = bytes_read(3, files[".npy"])
        for name, path in files.items():
            with self.subTest(name):
                alone = bytes_read(1, path)[0]
                split = bytes_read(3, path)
                self.assertGreater(alone, 2.5 * os.path.getsize(path))  # the count sees the reads
                for rank, count in enumerate(split):
                    self.assertLess(count, 1.3 * alone / 3 + 512 * 1024, f"rank {rank}: {split}")
                if name == "contiguous":
                    # Byte for byte what the .npy of the same samples reads, and HDF5's metadata.
                    for rank, (h5, plain) in enumerate(zip(split, npy)):
                        self.assertLess(abs(h5 - plain), 64 * 1024, f"rank {rank}: {split} {npy}")

    def test_a_damaged_chunk_in_another_process_rows_stops_the_split_run_in_its_line(self):
        volume = greyscale_scan((24, 60, 40), 10)
        path, out = os.path.join(self.dir, "scan.h5"), os.path.join(self.dir, "out")
        data_exchange(path, volume, chunks=(4, 10, 40), **BLOSC)
        with h5py.File(path, "r") as f:
            chunk = f["/exchange/data"].id.get_chunk_info_by_coord((12, 50, 0))  # rank 2's rows
        with open(path, "r+b") as f:
            f.seek(chunk.byte_offset)
            f.write(b"\x5a" * chunk.size)
        r = self.run_into(mpirun(3) + [MPI_PROGRAM, "-i", path, "-o", out, "--phase-range",
                                       "0..1000", "--slabs"], out)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        lines = r.stdout.splitlines()
        self.assertEqual(lines[-2], f"ERROR FILE: {path}: dataset /exchange/data: rows 40 to 60 of "
                                    "plane 12 cannot be read (a damaged chunk, or one its filter "
                                    "cannot decode) (Blosc decompression error)")
        self.assertEqual(lines[-1], f"ERROR FILE: PROBLEM TO READ '{path}'")
        self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
