"""What a person meets in the second hour on real scans, one case per trap: a greyscale
scan, a single level of it, the grains measured instead of the pores (and a TIFF stored
MinIsWhite), points drawn in enclosed pores, points written z;y;x, the warnings of maps
cut off, rounds of points toward an interval's width, and where the mean map is high.

Run as: python3 test_real_scans.py PATH_TO_TORTUOSITY PATH_TO_FDA
"""

import csv
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import numpy as np

PROGRAM = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
FDA = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None


def run(exe, *args, cwd=None):
    return subprocess.run([exe, *args], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, env={**os.environ, "LC_ALL": "C", "TORTUOSITY_THREADS": "2"})


def write_tiff(path, image, min_is_white=False):
    """One 8-bit page, uncompressed, MinIsBlack or MinIsWhite."""
    h, w = image.shape
    data = np.ascontiguousarray(image, np.uint8).tobytes()
    tags = [(256, 4, w), (257, 4, h), (258, 3, 8), (259, 3, 1), (262, 3, 0 if min_is_white else 1),
            (273, 4, 0), (277, 3, 1), (278, 4, h), (279, 4, len(data))]
    ifd_size = 2 + 12 * len(tags) + 4
    data_at = 8 + ifd_size
    out = bytearray(b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", len(tags)))
    for tag, kind, value in tags:
        value = data_at if tag == 273 else value
        packed = struct.pack("<HI", value, 0)[:4] if kind == 3 else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, 1) + packed
    out += struct.pack("<I", 0) + data
    with open(path, "wb") as f:
        f.write(out)


def greyscale(shape=(48, 64), seed=5):
    """A smooth field with noise over 256 levels, as a scan before segmentation."""
    y, x = np.mgrid[0:shape[0], 0:shape[1]]
    rng = np.random.default_rng(seed)
    f = np.sin(x / 5.0) + np.cos(y / 7.0) + 0.3 * rng.standard_normal(shape)
    return ((f - f.min()) / (f.max() - f.min()) * 255).astype(np.uint8)


def grains_with_pores_stored_as_0():
    """Pores (a third, level 0) between grains (255): the default phase is the grains."""
    g = greyscale()
    return np.where(g < np.percentile(g, 33), 0, 255).astype(np.uint8)


def channels_and_enclosed_pores():
    """Channels along x from face to face, joined by the face x = 0, beside small pores
    that touch no face and no channel: 24^3, phase 255."""
    image = np.zeros((24, 24, 24), np.uint8)
    image[:, :, 0] = 255  # the face x = 0 joins the channels
    for z in (2, 8, 14, 20):
        for y in (2, 8, 14, 20):
            image[z, y, :] = 255
    for z in (5, 11, 17):
        for y in (5, 11, 17):
            for x in (6, 12, 18):
                image[z:z + 2, y:y + 2, x:x + 2] = 255
    return image


class RealScans(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def path(self, name):
        return os.path.join(self.tmp, name)

    def image(self, name, pixels, min_is_white=False):
        path = self.path(name)
        write_tiff(path, pixels, min_is_white)
        return path

    def volume(self, name, voxels):
        path = self.path(name)
        np.save(path, voxels)
        return path

    def test_each_trap_is_said_in_one_line(self):
        grey = self.image("grey.tif", greyscale())
        pores0 = self.image("pores0.tif", grains_with_pores_stored_as_0(), min_is_white=True)
        enclosed = self.volume("enclosed.npy", channels_and_enclosed_pores())
        zyx = self.path("zyx.txt")
        # Points in the channels, written z;y;x: read as x;y;z they miss the phase.
        with open(zyx, "w") as f:
            for x, y, z in [(5, 8, 14), (1, 2, 20), (19, 14, 8), (22, 20, 2), (9, 2, 8)]:
                f.write(f"{z};{y};{x}\n")
        cases = [
            ("a greyscale scan names its levels and the option", [grey], 1,
             ["ERROR LEVELS: THE IMAGE HOLDS ", " LEVELS (0 TO 255): IT IS NOT SEGMENTED; NAME "
              "THE PHASE'S LEVELS WITH --phase-range LO..HI"], ["ERROR INTENSITIES"]),
            ("one level of a greyscale scan is warned", [grey, "--phase", "128"], None,
             ["GREY LEVELS: IT LOOKS UNSEGMENTED; --phase 128 TAKES THE VOXELS OF THAT LEVEL "
              "ALONE"], []),
            ("a range of levels segments it at the door", [grey, "--phase-range", "0..100"], 0,
             ["phase: 0..100 (chosen)"], ["UNSEGMENTED", "NOT SEGMENTED"]),
            ("the grains measured by default are warned, MinIsWhite said", [pores0], 0,
             ["the TIFF is stored MinIsWhite", "IF THE PORES ARE LEVEL 0, MEASURE THEM WITH "
              "--phase 0"], []),
            ("the pores chosen are not warned", [pores0, "--phase", "0"], 0, [],
             ["MEASURE THEM WITH"]),
            ("random points stay out of enclosed pores: the headline has its interval",
             [enclosed, "--random-points", "30"], 0,
             ["M-scalar = ", " over the 30 points with pairs (95 % interval ",
              "M-scalar of the report = "], []),
            ("drawn anywhere, points without pairs are counted apart",
             [enclosed, "--random-points", "30", "--points-anywhere"], 0,
             ["points with pairs", "without pairs counted with coefficient 0"], []),
            ("points written z;y;x get the question", [enclosed, "-p", zyx], None,
             ["z;y;x"], ["M-scalar = 0 "]),
            ("maps are swept until they settle: no warning per point",
             [enclosed, "--random-points", "12"], 0, [], ["STILL CHANGED", "WARNING"]),
            ("a cut asked for is said once for the run",
             [enclosed, "--random-points", "12", "--sweep-pairs", "1"], 0,
             ["DISTANCE MAPS STILL CHANGED IN THEIR LAST SWEEP PAIR, CUT OFF BY --sweep-pairs 1"],
             []),
        ]
        for i, (name, args, code, said, unsaid) in enumerate(cases):
            with self.subTest(name):
                r = run(PROGRAM, "-i", *args, "-o", self.path(f"out{i}"))
                if code is not None:
                    self.assertEqual(r.returncode, code, r.stdout + r.stderr)
                for text in said:
                    self.assertIn(text, r.stdout + r.stderr)
                for text in unsaid:
                    self.assertNotIn(text, r.stdout + r.stderr)
                if name.startswith("a cut"):
                    self.assertEqual((r.stdout + r.stderr).count("STILL CHANGED"), 1)

    def test_no_point_with_pairs_is_not_defined_never_zero(self):
        # Isolated voxels of the phase: every point alone in its pore.
        dots = np.zeros((20, 20), np.uint8)
        dots[2:18:4, 2:18:4] = 255
        image = self.image("dots.tif", dots)
        r = run(PROGRAM, "-i", image, "--random-points", "5", "--points-anywhere", "-o",
                self.path("dots"), "-q")
        self.assertIn("M-scalar: not defined: none of the 5 points has a pair", r.stdout)
        self.assertNotIn("interval 0 to 0", r.stdout)
        # Nor a report's M-scalar of 0 beside it.
        self.assertNotIn("M-scalar of the report", r.stdout)

    def test_rounds_of_points_stop_at_the_width_and_say_each_round(self):
        image = self.volume("enclosed.npy", channels_and_enclosed_pores())
        out = self.path("rounds")
        r = run(PROGRAM, "-i", image, "--target-width", "0.5", "--random-points", "10",
                "--max-points", "40", "-o", out)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        rounds = [line for line in r.stdout.splitlines() if line.startswith("Round ")]
        self.assertTrue(rounds and rounds[0].startswith("Round 1: 10 points"), rounds)
        self.assertIn("The interval is narrower than 0.5 after", r.stdout)
        with open(os.path.join(out, "results.json")) as f:
            results = json.load(f)
        self.assertEqual(len(rounds), results["rounds"]["rounds"])
        self.assertTrue(results["rounds"]["reached"])
        # Too narrow to reach: the cap is said.
        r = run(PROGRAM, "-i", image, "--target-width", "1e-9", "--random-points", "10",
                "--max-points", "20", "-o", self.path("capped"), "-q")
        self.assertIn("WARNING: THE INTERVAL IS NOT NARROWER THAN 1E-09 AFTER 20 POINTS", r.stdout)

    def test_regions_name_the_planes_and_clusters_of_the_mean_map(self):
        image = self.volume("enclosed.npy", channels_and_enclosed_pores())
        out = self.path("regions")
        r = run(PROGRAM, "-i", image, "--random-points", "20", "-o", out, "-q")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(os.path.join(out, "regions.csv")) as f:
            rows = list(csv.DictReader(f))
        planes = [row for row in rows if row["kind"] == "plane"]
        self.assertEqual({row["axis"] for row in planes}, {"x", "y", "z"})
        self.assertEqual(len([row for row in planes if row["axis"] == "x"]), 24)
        clusters = [row for row in rows if row["kind"] == "cluster"]
        self.assertTrue(clusters)
        self.assertGreaterEqual(float(clusters[0]["mean"]), float(planes[0]["mean"] or 0))

    def test_fda_threshold_says_the_range_the_program_takes(self):
        grey = self.image("grey.tif", greyscale())
        r = run(FDA, "threshold", grey, self.path("phase.fda"), "--otsu", "dark")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("--phase-range 0..", r.stdout)
        taken = r.stdout.split("--phase-range ")[1].split()[0]
        # The same voxels whichever way: the thresholded image, or the range at the door.
        a = run(PROGRAM, "-i", self.path("phase.fda"), "--directional", "x", "-o",
                self.path("a"), "-q")
        b = run(PROGRAM, "-i", grey, "--phase-range", taken, "--directional", "x", "-o",
                self.path("b"), "-q")
        self.assertEqual(a.returncode, 0, a.stdout + a.stderr)
        line = [t for t in a.stdout.splitlines() if t.startswith("Tortuosity along the axes")]
        self.assertEqual(line, [t for t in b.stdout.splitlines()
                                if t.startswith("Tortuosity along the axes")])


if __name__ == "__main__":
    unittest.main()
