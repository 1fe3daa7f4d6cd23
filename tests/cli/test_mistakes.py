"""Ordinary mistakes, made on purpose through the real program in host mode: each gives
its exit code and its console line, and no input file or earlier output changes a byte.
Interrupted runs stop at a point boundary with a last report line and no temporary file.

Run as: python3 test_mistakes.py PATH_TO_TORTUOSITY
"""

import glob
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "python"))
import fda  # noqa: E402

PROGRAM = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
SAMPLE = os.path.join(ROOT, "examples", "sample")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Folder:
    """A host's folder: the program linked in as run/tort, its parameter file beside it."""

    def __init__(self, root):
        self.dir = os.path.join(root, "run")
        os.makedirs(self.dir)
        os.symlink(PROGRAM, self.path("tort"))
        shutil.copy(os.path.join(SAMPLE, "porous64.fda"), self.path("in.fda"))
        # Two points in the phase, the third in the solid.
        z, y, x = np.argwhere(fda.read(self.path("in.fda")) == 0)[0]
        self.solid = (int(x), int(y), int(z))
        with open(self.path("points.txt"), "w") as f:
            f.write("42;58;25\n47;16;6\n%d;%d;%d\n" % self.solid)
        # Outputs of an earlier run, which no mistake may touch.
        for name in ("report.txt", "out.fda", "preview.fda"):
            with open(self.path(name), "wb") as f:
                f.write(b"earlier " + name.encode())

    def path(self, name):
        return os.path.join(self.dir, name)

    def keys(self, **changes):
        keys = {"IN": self.path("in.fda"), "FileName": "s", "IN2": self.path("points.txt"),
                "OUTPREV": self.path("preview.fda"), "Export": self.path("report.txt"),
                "OUT": self.path("out.fda")}
        keys.update(changes)
        return "".join(f'<{k} Value="{v}"/>' for k, v in keys.items() if v is not None)

    def params(self, body):
        with open(self.path("tortPAR.xml"), "w") as f:
            f.write(body)

    def hashes(self):
        return {name: digest(self.path(name)) for name in sorted(os.listdir(self.dir))
                if os.path.isfile(self.path(name)) and not os.path.islink(self.path(name))}

    def run(self):
        return subprocess.run([self.path("tort")], capture_output=True, text=True,
                              env={**os.environ, "LC_ALL": "C", "TORTUOSITY_THREADS": "2"})


def doc(body):
    return f'<?xml version="1.0"?><Parameters>{body}</Parameters>'


class Mistakes(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.f = Folder(self.tmp)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def test_table(self):
        f = self.f
        os.symlink(f.path("in.fda"), f.path("link_to_in.fda"))
        # name, parameter file, exit code, console lines expected, files the run may change
        outputs = ("report.txt", "out.fda", "preview.fda")
        cases = [
            ("OUT is IN", doc(f.keys(OUT=f.path("in.fda"))), 1,
             [f"ERROR FILE: OUT AND IN ARE THE SAME FILE '{f.path('in.fda')}': NOTHING WRITTEN"], ()),
            ("OUT is IN through ./", doc(f.keys(OUT=f.dir + "/./in.fda")), 1, ["ERROR FILE: OUT AND IN"], ()),
            ("OUT is a link to IN", doc(f.keys(OUT=f.path("link_to_in.fda"))), 1, ["ERROR FILE: OUT AND IN"], ()),
            ("Export is the points file", doc(f.keys(Export=f.path("points.txt"))), 1,
             ["ERROR FILE: Export AND IN2 ARE THE SAME FILE"], ()),
            ("the preview is the final map", doc(f.keys(OUTPREV=f.path("out.fda"))), 1,
             ["ERROR FILE: OUTPREV AND OUT ARE THE SAME FILE"], ()),
            ("Export is the parameter file", doc(f.keys(Export=f.path("tortPAR.xml"))), 1,
             ["ERROR FILE: Export AND the parameter file ARE THE SAME FILE"], ()),
            ("a point in the solid", doc(f.keys()), 0,
             ["WARNING: POINT 3 (%d;%d;%d) LIES OUTSIDE THE PHASE" % f.solid,
              "WARNING: 1 OF 3 POINTS HAVE NO PAIRS AND COUNT WITH COEFFICIENT 0 IN THE M-SCALAR"], outputs),
            ("a misspelt key", doc(f.keys(OUT=None) + f'<Out Value="{f.path("x.fda")}"/>'), 0,
             ["WARNING PARAMETERS: <Out> IS NOT A KEY AND IS NOT READ: THE KEY IS <OUT>"],
             ("report.txt", "preview.fda")),
            ("value= for Value=", doc(f.keys() + '<Plan3D value="3"/>'), 0,
             ["WARNING PARAMETERS: <Plan3D> HAS value= WHERE Value= IS READ"], outputs),
            ("a key twice", doc(f.keys() + '<Options><Plan3D Value="1"/></Options><Plan3D Value="9"/>'), 0,
             ["WARNING PARAMETERS: <Plan3D> IS GIVEN 2 TIMES WITH DIFFERENT VALUES: THE FIRST, '1', COUNTS"],
             outputs),
            ("not XML", "IN=in.fda", 1,
             ["WARNING PARAMETERS: NOT WELL-FORMED XML AT LINE 1", "ERROR FILE: CANNOT CREATE REPORT ''"], ()),
            ("a preview plane beyond the volume", doc(f.keys() + '<Plan3D Value="500"/>'), 0,
             ["WARNING: PREVIEW PLANE 500 ON AXIS 0 LIES OUTSIDE THE VOLUME"], outputs),
            ("a Phase that is no level", doc(f.keys() + '<Phase Value="300"/>'), 1,
             ["ERROR PARAMETERS: Phase AND Outside MUST BE GREY LEVELS (0 TO 255)"], ()),
        ]
        for name, params, code, expected, changed in cases:
            with self.subTest(name):
                f.params(params)
                before = f.hashes()
                r = f.run()
                self.assertEqual(r.returncode, code, r.stdout)
                lines = r.stdout.splitlines()
                at = 0
                for want in expected:
                    found = [i for i, line in enumerate(lines) if i >= at and line.startswith(want)]
                    self.assertTrue(found, f"{want!r} (in order) not in:\n{r.stdout}")
                    at = found[0] + 1
                after = f.hashes()
                for file, value in before.items():
                    if file not in changed and file != "tortPAR.xml":
                        self.assertEqual(after.get(file), value, f"{file} changed")
                self.assertEqual(glob.glob(os.path.join(f.dir, "*.tmp*")), [])
                # Restore what a completed run replaced, for the next case.
                for name_ in ("report.txt", "out.fda", "preview.fda"):
                    with open(f.path(name_), "wb") as out:
                        out.write(b"earlier " + name_.encode())

    def test_preview_plane_beyond_the_volume_is_warned_once(self):
        f = self.f
        f.params(doc(f.keys() + '<Plan3D Value="500"/>'))
        r = f.run()
        self.assertEqual(r.stdout.count("WARNING: PREVIEW PLANE 500"), 1)

    def test_small_phase_and_empty_points_are_said(self):
        f = self.f
        volume = np.zeros((20, 20, 20), np.uint8)
        volume[10, 10, 2:18] = 255
        fda.write(f.path("thin.fda"), volume)
        open(f.path("none.txt"), "w").close()
        f.params(doc(f.keys(IN=f.path("thin.fda"), IN2=f.path("none.txt"))))
        r = f.run()
        self.assertEqual(r.returncode, 0)
        self.assertIn("WARNING: THE PHASE IS ONLY 0.2 % OF THE VOXELS", r.stdout)
        self.assertIn("WARNING: NO STARTING POINT", r.stdout)


class Interruptions(unittest.TestCase):
    def test_a_signal_stops_at_a_point_boundary_and_leaves_earlier_outputs(self):
        tmp = tempfile.mkdtemp()
        try:
            f = Folder(tmp)
            rng = np.random.default_rng(3)
            phase = np.argwhere(fda.read(f.path("in.fda")) != 0)
            picks = phase[rng.choice(len(phase), 400, replace=False)]
            with open(f.path("points.txt"), "w") as out:
                out.writelines(f"{x};{y};{z}\n" for z, y, x in picks)
            for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                with self.subTest(sig.name):
                    f.params(doc(f.keys()))
                    earlier = digest(f.path("out.fda"))
                    child = subprocess.Popen([f.path("tort")], stdout=subprocess.PIPE, text=True,
                                             env={**os.environ, "TORTUOSITY_THREADS": "2"})
                    for line in child.stdout:
                        if line.startswith("Point 3/"):
                            child.send_signal(sig)
                            break
                    rest = child.stdout.read()
                    code = child.wait(timeout=120)
                    self.assertEqual(code, 128 + sig, rest)
                    with open(f.path("report.txt"), encoding="utf-8") as rep:
                        last = rep.read().strip().splitlines()[-1]
                    self.assertTrue(last.startswith(f"RUN INTERRUPTED BY SIGNAL {int(sig)} AT POINT "), last)
                    self.assertEqual(digest(f.path("out.fda")), earlier)
                    self.assertEqual(glob.glob(os.path.join(f.dir, "*.tmp*")), [])
        finally:
            shutil.rmtree(tmp)

    def test_a_signal_in_the_middle_of_a_transform_abandons_the_point_at_a_sweep_end(self):
        # One thread, so the reference map would only start after the geodesic one: a
        # stop at the geodesic map's next sweep end never reaches the reference map.
        tmp = tempfile.mkdtemp()
        try:
            f = Folder(tmp)
            rng = np.random.default_rng(5)
            volume = np.where(rng.random((160, 160, 160)) < 0.7, 255, 0).astype(np.uint8)
            volume[80, 80, 80] = 255
            fda.write(f.path("big.fda"), volume)
            with open(f.path("points.txt"), "w") as out:
                out.write("80;80;80\n81;80;80\n")
            f.params(doc(f.keys(IN=f.path("big.fda"))))
            earlier = f.hashes()
            child = subprocess.Popen([f.path("tort")], stdout=subprocess.PIPE, text=True,
                                     env={**os.environ, "TORTUOSITY_THREADS": "1"})
            for line in child.stdout:
                if line.startswith("Geodesic Distance Transform (1/"):
                    child.send_signal(signal.SIGINT)
                    break
            rest = child.stdout.read()
            code = child.wait(timeout=120)
            self.assertEqual(code, 128 + signal.SIGINT, rest)
            self.assertNotIn("Euclidean Distance Transform (1/", rest)
            with open(f.path("report.txt"), encoding="utf-8") as rep:
                last = rep.read().strip().splitlines()[-1]
            self.assertEqual(last, f"RUN INTERRUPTED BY SIGNAL {int(signal.SIGINT)} AT POINT 1: NO FINAL MAP")
            for name in ("out.fda", "preview.fda"):
                self.assertEqual(f.hashes()[name], earlier[name], name)
            self.assertEqual(glob.glob(os.path.join(f.dir, "*.tmp*")), [])
        finally:
            shutil.rmtree(tmp)


class CommandLineInterruptions(unittest.TestCase):
    """A person's run: one signal keeps the figures of the points done, said incomplete
    before any of them; a second one ends the run at once, and the report says so."""

    def start(self, tmp):
        volume = np.where(np.random.default_rng(8).random((120, 120, 120)) < 0.7, 255, 0)
        fda.write(os.path.join(tmp, "in.fda"), volume.astype(np.uint8))
        return subprocess.Popen([PROGRAM, "-i", os.path.join(tmp, "in.fda"), "--random-points", "40",
                                 "--threads", "1", "-v", "-o", os.path.join(tmp, "out")],
                                stdout=subprocess.PIPE, text=True, env={**os.environ, "LC_ALL": "C"})

    def wait_for_point(self, child, point):
        for line in child.stdout:
            if line.startswith(f"Point {point}/"):
                return
        self.fail(f"no point {point}")

    def test_one_signal_says_incomplete_before_the_first_m_scalar(self):
        tmp = tempfile.mkdtemp()
        try:
            child = self.start(tmp)
            self.wait_for_point(child, 3)
            child.send_signal(signal.SIGINT)
            lines = child.stdout.read().splitlines()
            child.stdout.close()
            self.assertEqual(child.wait(timeout=120), 128 + signal.SIGINT)
            first_m = next(i for i, line in enumerate(lines) if line.startswith("M-scalar ="))
            incomplete = next(i for i, line in enumerate(lines) if "INCOMPLETE" in line)
            self.assertLess(incomplete, first_m, lines)
            with open(os.path.join(tmp, "out", "report.txt"), encoding="utf-8") as f:
                report = f.read().splitlines()
            self.assertLess(next(i for i, line in enumerate(report) if "INCOMPLETE" in line),
                            next(i for i, line in enumerate(report) if line.startswith("M-scalar =")))
            self.assertIn("MARKED INCOMPLETE", report[-1])
        finally:
            shutil.rmtree(tmp)

    def test_a_second_signal_ends_at_once_and_the_report_says_so(self):
        tmp = tempfile.mkdtemp()
        try:
            child = self.start(tmp)
            self.wait_for_point(child, 3)
            # Two signals of different kinds are never merged into one.
            child.send_signal(signal.SIGTERM)
            child.send_signal(signal.SIGINT)
            child.stdout.read()
            child.stdout.close()
            code = child.wait(timeout=120)
            self.assertIn(code, (-signal.SIGINT, -signal.SIGTERM))
            with open(os.path.join(tmp, "out", "report.txt"), encoding="utf-8") as f:
                last = f.read().splitlines()[-1]
            self.assertRegex(last, r"^RUN ENDED AT ONCE BY A SECOND SIGNAL (2|15): NOTHING MORE WAS WRITTEN$")
        finally:
            shutil.rmtree(tmp)


if __name__ == "__main__":
    unittest.main()
