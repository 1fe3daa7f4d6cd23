"""The command line as a person and a script use it: parameter files run from any
folder, options without XML, the phase chosen by its level, result files that read back
as the report's numbers, the progress line on terminals only, and the errors of the
command line itself.

Run as: python3 test_command_line.py PATH_TO_TORTUOSITY
"""

import csv
import hashlib
import json
import os
import pty
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "python"))
import fda  # noqa: E402

PROGRAM = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
SAMPLE = os.path.join(ROOT, "examples", "sample")
SCHEMA = os.path.join(ROOT, "docs", "results.schema.json")


def run(*args, cwd=None, stderr=subprocess.PIPE):
    return subprocess.run([PROGRAM, *args], cwd=cwd, stdout=subprocess.PIPE, stderr=stderr, text=True,
                          env={**os.environ, "LC_ALL": "C", "TORTUOSITY_THREADS": "2"})


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def report_lines(folder):
    with open(os.path.join(folder, "report.txt"), encoding="utf-8", newline="") as f:
        return f.read().split("\r\n")


def text15(value):
    """A double as the report writes it (general format, 15 significant digits)."""
    text = "%.15G" % value
    if "E" in text:
        mantissa, exponent = text.split("E")
        if "." in mantissa:
            mantissa = mantissa.rstrip("0").rstrip(".")
        sign = exponent[0]
        digits = exponent[1:].lstrip("0").rjust(2, "0")
        return f"{mantissa}E{sign}{digits}"
    return text


def results_of(folder):
    with open(os.path.join(folder, "results.json")) as f:
        return json.load(f)


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.image = os.path.join(SAMPLE, "porous64.fda")
        self.points = os.path.join(SAMPLE, "points.txt")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def measure(self, name, *extra, image=None):
        out = os.path.join(self.tmp, name)
        r = run("-i", image or self.image, "-p", self.points, "-o", out, "--pairs", *extra)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return out, r

    def test_parameter_file_runs_from_another_folder_with_relative_paths(self):
        folder = os.path.join(self.tmp, "study")
        os.makedirs(os.path.join(folder, "out"))
        shutil.copy(self.image, os.path.join(folder, "in.fda"))
        shutil.copy(self.points, os.path.join(folder, "pts.txt"))
        with open(os.path.join(folder, "params.xml"), "w") as f:
            f.write('<?xml version="1.0"?><Parameters><IN Value="in.fda"/><IN2 Value="pts.txt"/>'
                    '<FileName Value="s"/><Export Value="out/report.txt"/>'
                    '<OUT Value="out/mean_tortuosity.fda"/><Results Value="out"/></Parameters>')
        elsewhere = os.path.join(self.tmp, "elsewhere")
        os.makedirs(elsewhere)
        r = run(os.path.join("..", "study", "params.xml"), cwd=elsewhere)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(os.listdir(elsewhere), [])
        options, _ = self.measure("options")
        self.assertEqual(digest(os.path.join(folder, "out", "mean_tortuosity.fda")),
                         digest(os.path.join(options, "mean_tortuosity.fda")))

    def test_phase_zero_measures_the_pores_stored_as_zero(self):
        volume = fda.read(self.image)
        inverted = os.path.join(self.tmp, "inverted.fda")
        fda.write(inverted, np.where(volume == 0, 255, 0).astype(np.uint8))
        plain, _ = self.measure("plain")
        chosen, r = self.measure("chosen", "--phase", "0", image=inverted)
        self.assertIn("phase: 0 (chosen)", r.stdout)
        self.assertEqual(digest(os.path.join(plain, "mean_tortuosity.fda")),
                         digest(os.path.join(chosen, "mean_tortuosity.fda")))
        with open(os.path.join(plain, "pairs.csv")) as a, open(os.path.join(chosen, "pairs.csv")) as b:
            self.assertEqual(a.read(), b.read())

    def test_result_files_follow_the_schema_and_read_back_as_the_report(self):
        out, r = self.measure("results")
        with open(os.path.join(out, "results.json")) as f:
            results = json.load(f)
        try:
            import jsonschema
            with open(SCHEMA) as f:
                jsonschema.validate(results, json.load(f), cls=jsonschema.Draft202012Validator)
        except ImportError:
            self.skipTest("python3-jsonschema is missing")
        report = report_lines(out)
        self.assertIn("M-scalar = " + text15(results["m_scalar"]), report)
        self.assertIn("Half length confidence interval = " + text15(results["half_length"]), report)
        start = report.index("M-coefficients:")
        self.assertEqual(report[start + 1:start + 1 + len(results["points"])],
                         [text15(p["inverse"]) for p in results["points"]])
        self.assertIn("M-scalar = " + text15(results["m_scalar"]), r.stdout)

        with open(os.path.join(out, "points.csv"), newline="") as f:
            points = list(csv.DictReader(f))
        self.assertEqual([float(p["m_coefficient"]) for p in points],
                         [p["m_coefficient"] for p in results["points"]])
        with open(os.path.join(out, "pairs.csv"), newline="") as f:
            pairs = list(csv.DictReader(f))
        lines = [line.split(";") for line in report if line.count(";") == 8 and line[0].isdigit()]
        self.assertEqual(len(pairs), len(lines))
        for pair, line in zip(pairs, lines):
            # The report writes 0 where pairs.csv leaves a pair without a path empty.
            values = [text15(float(pair[k])) if pair[k] else "0"
                      for k in ("geodesic", "reference", "ratio")]
            self.assertEqual(values, line[6:9])
            self.assertEqual(pair["connected"], "1" if pair["geodesic"] else "0")

    def test_the_steps_the_voxel_size_and_its_unit_are_said_in_every_output(self):
        out, r = self.measure("lengths", "--voxel-size", "1.3,1.3,3.9um", "--directional", "z")
        said = "3x3x3 steps, voxel size 1.3 \u00d7 1.3 \u00d7 3.9 \u00b5m (x, y, z)"
        lines = r.stdout.splitlines()
        self.assertLess(lines.index("Lengths: " + said), lines.index("Point 1/12"))
        headline = next(line for line in lines if line.startswith("M-scalar = "))
        self.assertTrue(headline.endswith("; " + said), headline)
        with open(os.path.join(out, "results.json")) as f:
            results = json.load(f)
        self.assertEqual(results["lengths"], {"steps": "3x3x3", "voxel_size": [1.3, 1.3, 3.9],
                                              "order": "x, y, z", "unit": "um"})
        headers = {}
        for name in ("points.csv", "pairs.csv", "regions.csv", "directional.csv", "profile_z.csv"):
            with open(os.path.join(out, name), newline="") as f:
                rows = list(csv.reader(f))
            headers[name] = rows[0]
            self.assertEqual(rows[0][-2:], ["steps", "voxel_size_xyz"], name)
            self.assertEqual({tuple(row[-2:]) for row in rows[1:]}, {("3x3x3", "1.3x1.3x3.9 um")}, name)
        self.assertIn("geodesic_um", headers["pairs.csv"])
        self.assertIn("distance_to_centre_um", headers["points.csv"])
        self.assertEqual(headers["profile_z.csv"][:2], ["plane", "distance_um"])
        with open(os.path.join(out, "profile_z.csv"), newline="") as f:
            profile = list(csv.DictReader(f))
        self.assertEqual([float(p["distance_um"]) for p in profile[:3]], [0.0, 3.9, 7.8])

    def test_the_maps_as_tiff_open_to_scale_in_tifffile(self):
        import tifffile
        out, _ = self.measure("tiff", "--voxel-size", "1.3,1.3,3.9um", "--directional", "z",
                              "--directional-maps")
        for name in ("mean_tortuosity", "local_tortuosity_z", "parts_z"):
            with tifffile.TiffFile(os.path.join(out, name + ".tif")) as t:
                self.assertTrue(t.is_imagej, name)
                meta = t.imagej_metadata
                self.assertEqual((meta["unit"], meta["spacing"]), ("micron", 3.9), name)
                for tag in ("XResolution", "YResolution"):
                    num, den = t.pages[0].tags[tag].value
                    self.assertAlmostEqual(den / num, 1.3, 12, name)
                # The same values as the .fda map, to the bit.
                np.testing.assert_array_equal(t.asarray(), fda.read(os.path.join(out, name + ".fda")))
        # A 2D image gives one page; --no-tiff-maps none.
        image = os.path.join(self.tmp, "plane.fda")
        fda.write(image, fda.read(self.image)[20])
        out = os.path.join(self.tmp, "plane")
        self.assertEqual(run("-i", image, "--random-points", "8", "--voxel-size", "2nm", "-o", out).returncode, 0)
        with tifffile.TiffFile(os.path.join(out, "mean_tortuosity.tif")) as t:
            self.assertEqual((len(t.pages), t.imagej_metadata["unit"]), (1, "nm"))
        none = os.path.join(self.tmp, "none")
        self.assertEqual(run("-i", image, "--random-points", "8", "--no-tiff-maps", "-o", none).returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(none, "mean_tortuosity.tif")))

    def test_table_gathers_the_paper_rows_of_run_folders_into_one_csv(self):
        runs = [self.measure("a")[0], self.measure("b", "--directional")[0],
                self.measure("c", "--voxel-size", "2nm", "--neighbourhood", "5")[0]]
        table = os.path.join(self.tmp, "table.csv")
        r = run("table", *runs, "-o", table)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(table, newline="") as f:
            rows = list(csv.DictReader(f))
        self.assertEqual([row["run"] for row in rows], runs)
        for folder, row in zip(runs, rows):
            with open(os.path.join(folder, "results.json")) as f:
                results = json.load(f)
            self.assertEqual(float(row["m_scalar"]), results["m_scalar_inside_points_only"])
            self.assertEqual(float(row["porosity"]), results["levels"]["phase_fraction"])
            self.assertEqual(int(row["points_with_pairs"]), results["points_with_pairs"])
        self.assertEqual(rows[0]["tortuosity_x"], "")
        self.assertEqual(float(rows[1]["tortuosity_x"]), results_of(runs[1])["directional"]["axes"][0]["tortuosity"])
        self.assertEqual((rows[2]["steps"], rows[2]["voxel_size_z"], rows[2]["unit"]), ("5x5x5", "2", "nm"))
        # An existing table is kept without --force; a folder without a run is named.
        self.assertEqual(run("table", *runs, "-o", table).returncode, 2)
        r = run("table", runs[0], self.tmp, "-o", table, "--force")
        self.assertEqual(r.returncode, 1)
        self.assertIn("IS NO RUN FOLDER", r.stdout)

    def test_progress_line_on_a_terminal_only(self):
        _, piped = self.measure("piped")
        self.assertNotIn("\r", piped.stderr)
        controller, terminal = pty.openpty()
        out = os.path.join(self.tmp, "terminal")
        r = run("-i", self.image, "-p", self.points, "-o", out, stderr=terminal)
        os.close(terminal)
        shown = b""
        try:
            while True:
                chunk = os.read(controller, 4096)
                if not chunk:
                    break
                shown += chunk
        except OSError:
            pass  # the terminal closed
        os.close(controller)
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"point 12/12", shown)
        self.assertIn(b"left", shown)

    def test_mistakes_of_the_command_line_exit_2_and_touch_nothing(self):
        out, _ = self.measure("kept")
        before = {name: digest(os.path.join(out, name)) for name in os.listdir(out)}
        cases = [
            ("unknown option", ["--bogus"]),
            ("no input", ["-p", self.points, "-o", out]),
            ("no points", ["-i", self.image, "-o", out]),
            ("both kinds of points", ["-i", self.image, "-p", self.points, "--particles", self.image, "-o", out]),
            ("results already there", ["-i", self.image, "-p", self.points, "-o", out]),
            ("phase out of range", ["-i", self.image, "-p", self.points, "-o", out, "--phase", "256"]),
            ("outside without phase", ["-i", self.image, "-p", self.points, "-o", out + "2", "--outside", "0"]),
            ("no thread", ["-i", self.image, "-p", self.points, "-o", out + "3", "--threads", "0"]),
            ("more threads than the cap", ["-i", self.image, "-p", self.points, "-o", out + "3", "--threads", "1025"]),
            ("axes that are no axes", ["-i", self.image, "--directional", "xw", "-o", out + "4"]),
            ("an axis twice", ["-i", self.image, "--directional", "xx", "-o", out + "4"]),
            ("maps of no axis", ["-i", self.image, "-p", self.points, "-o", out + "4", "--directional-maps"]),
            ("no sweep pair", ["-i", self.image, "-p", self.points, "-o", out + "4", "--sweep-pairs", "0"]),
            ("pairs and converge", ["-i", self.image, "-p", self.points, "-o", out + "4", "--sweep-pairs", "20",
                                    "--converge"]),
            ("a neighbourhood of 4", ["-i", self.image, "-o", out + "5", "--neighbourhood", "4"]),
            ("a voxel of size 0", ["-i", self.image, "-o", out + "5", "--voxel-size", "1,0,1"]),
            ("a negative voxel", ["-i", self.image, "-o", out + "5", "--voxel-size", "-2"]),
            ("two sizes", ["-i", self.image, "-o", out + "5", "--voxel-size", "1,2"]),
            ("a size that is no number", ["-i", self.image, "-o", out + "5", "--voxel-size", "inf"]),
        ]
        for what, args in cases:
            with self.subTest(what):
                r = run(*args)
                self.assertEqual(r.returncode, 2, r.stdout)
                self.assertEqual(len(r.stderr.strip().splitlines()), 1, r.stderr)
                self.assertEqual(r.stdout, "")
                if "thread" in what:
                    self.assertIn("1 to 1024", r.stderr)
                if "neighbourhood" in what:
                    self.assertIn("'--neighbourhood: 4 is not 3, 5 or 7", "'" + r.stderr.split("tortuosity: ")[1])
                if "size" in what:
                    self.assertIn("is no voxel size: three sizes from 1e-30 to 1e30 (x, y, z) or one for all three", r.stderr)
        self.assertEqual(before, {name: digest(os.path.join(out, name)) for name in os.listdir(out)})
        forced = run("-i", self.image, "-p", self.points, "-o", out, "--force")
        self.assertEqual(forced.returncode, 0)

    def test_an_axis_that_cannot_be_measured_stops_before_any_output(self):
        flat = os.path.join(self.tmp, "flat.fda")
        fda.write(flat, np.where(np.random.default_rng(1).random((20, 30)) < 0.6, 255, 0).astype(np.uint8))
        out = os.path.join(self.tmp, "flat")
        r = run("-i", flat, "--directional", "xz", "-o", out)
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("SINGLE PLANE ACROSS AXIS z", r.stdout)
        self.assertFalse(os.path.exists(out))

    def test_a_volume_the_memory_cannot_hold_stops_before_it_is_read(self):
        # 2000^3 voxels of which only the header is on the disk (a sparse file): nothing is read.
        big = os.path.join(self.tmp, "big.npy")
        with open(big, "wb") as f:
            np.lib.format.write_array_header_1_0(
                f, {"descr": "|u1", "fortran_order": False, "shape": (2000, 2000, 2000)})
            f.truncate(f.tell() + 2000**3)
        out = os.path.join(self.tmp, "big")
        cases = [
            (("--random-points", "10", "--max-memory", "16G"),
             "ERROR MEMORY: THE RUN NEEDS ABOUT 193.7 GiB (26 BYTES A VOXEL OF 8000000000 VOXELS) "
             "AND 16.0 GiB ARE ALLOWED: 13 PROCESSES, EACH ON A MACHINE OF THIS SIZE, WOULD HOLD "
             "IT, THE VOLUME SPLIT AMONG THEM (mpirun -np 13 tortuosity --slabs ..., one process "
             "a machine)"),
            (("--directional", "z", "--max-memory", "16G"),
             "(11 BYTES A VOXEL OF 8000000000 VOXELS) AND 16.0 GiB ARE ALLOWED: 6 PROCESSES, "
             "EACH ON A MACHINE OF THIS SIZE, WOULD HOLD IT, THE VOLUME SPLIT AMONG THEM "
             "(mpirun -np 6 tortuosity --slabs ..., one process a machine)"),
            # Split over 8 processes, each holds an eighth of the rows.
            (("--directional", "z", "--slabs", "--max-memory", "8G"),
             "(11 BYTES A VOXEL OF 8000000000 VOXELS) AND 8.0 GiB ARE ALLOWED: 11 PROCESSES"),
            (("--directional", "z", "--max-memory", "16"),
             "AND 16 bytes ARE ALLOWED: NO SPLIT OF THE VOLUME WOULD HOLD IT"),
        ]
        for args, line in cases:
            r = run("-i", big, "-o", out, *args)
            self.assertEqual(r.returncode, 1, r.stdout)
            self.assertIn(line, r.stdout)
            self.assertNotIn("Image loading", r.stdout)
            self.assertFalse(os.path.exists(out))

    def test_no_starting_point_stops_a_command_line_run(self):
        empty = os.path.join(self.tmp, "empty.txt")
        open(empty, "w").close()
        r = run("-i", self.image, "-p", empty, "-o", os.path.join(self.tmp, "none"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("ERROR POINTS: NO STARTING POINT", r.stdout)

    def test_host_mode_without_its_parameter_file_says_so_on_standard_error_only(self):
        program = os.path.join(self.tmp, "tort")
        os.symlink(PROGRAM, program)
        r = subprocess.run([program], capture_output=True, text=True)
        self.assertEqual(r.returncode, 255)
        self.assertEqual(r.stdout, "")
        self.assertIn("tortPAR.xml", r.stderr)
        self.assertIn("--help", r.stderr)

    def test_help_and_version(self):
        help_ = run("--help")
        self.assertEqual(help_.returncode, 0)
        self.assertIn("Examples:", help_.stdout)
        # The figure to quote, as the README names it: that of the points with pairs, with
        # its interval from those points resampled.
        words = " ".join(help_.stdout.split())
        self.assertIn("Quote the one the console leads with, that of the points with pairs, "
                      "with its 95 % interval from those points resampled", words)
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
            readme = " ".join(f.read().split())
        self.assertIn("The figure to quote is the **M-scalar of the points with pairs**, with its "
                      "**interval from those points resampled**", readme)
        version = run("--version")
        self.assertEqual(version.returncode, 0)
        self.assertTrue(version.stdout.startswith("tortuosity "))


if __name__ == "__main__":
    unittest.main()
