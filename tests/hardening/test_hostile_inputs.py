"""Hostile inputs, options and output folders through the real programs, one table row a
case: the input made, the command, the end expected (exit code and the lines that say
it), and every file that existed before unchanged (the output folder's only as the case
allows). No run may crash or be reported by a sanitizer, write outside its folder, or
leave a folder whose files are not one run's.

Run as: python3 test_hostile_inputs.py TORTUOSITY FDA
(TORTUOSITY_RELEASE_EXE names a build without the address sanitizer, for the memory limit.)
"""

import fcntl
import hashlib
import json
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "python"))
import fda  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "fuzz"))
import make_corpus  # noqa: E402

PROGRAM = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
FDA_TOOL = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
RELEASE = os.environ.get("TORTUOSITY_RELEASE_EXE")
SAMPLE = os.path.join(ROOT, "examples", "sample", "porous64.fda")
ENV = {**os.environ, "LC_ALL": "C", "TORTUOSITY_THREADS": "2"}
SANITIZER = ("AddressSanitizer", "LeakSanitizer", "runtime error:", "Segmentation fault")

W, H = 6, 5


def page():
    """A 6 x 5 slice whose phase touches every side around one solid voxel."""
    a = np.full((H, W), 255, np.uint8)
    a[2, 2] = 0
    return a


def tiff(pages, tiled=False):
    """A stack of 6 x 5 pages (the fuzz corpus's writer); its bytes and directories."""
    return make_corpus.tiff(pages, W, H, tiled)


def write_fda(path, array):
    fda.write(path, array)


def text(path):
    with open(path) as f:
        return f.read()


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def snapshot(root):
    """Every file and link under root: a file's digest, a link's target."""
    seen = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            p = os.path.join(folder, name)
            if os.path.islink(p):
                seen[p] = "-> " + os.readlink(p)
            elif os.path.isfile(p):
                seen[p] = digest(p)
    return seen


class Case:
    """One row's folder: inputs made in it, runs of the programs in it."""

    def __init__(self, root):
        self.dir = root
        self.out = self.path("out")
        write_fda(self.path("in.fda"), np.stack([page()] * 4))
        with open(self.path("pts.txt"), "w") as f:
            f.write("0;0;0\n5;4;3\n")

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def params(self, **keys):
        body = "".join(f'<{k} Value="{v}"/>' for k, v in keys.items())
        return self.write("p.xml", f'<?xml version="1.0"?><Parameters>{body}</Parameters>'.encode())

    def host_keys(self, **more):
        keys = {"IN": self.path("in.fda"), "IN2": self.path("pts.txt"),
                "Export": self.path("report.txt"), "OUT": self.path("out.fda")}
        keys.update(more)
        return self.params(**keys)

    def run(self, *args, program=None, limits=None, timeout=300):
        def limit():
            if limits:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                for what, value in limits.items():
                    resource.setrlimit(what, (value, value))
        return subprocess.run([program or PROGRAM, *args], capture_output=True, text=True,
                              env=ENV, cwd=self.dir, preexec_fn=limit, timeout=timeout)

    def earlier_set(self, points=3):
        """A complete earlier run in out/."""
        r = self.run("-i", SAMPLE, "--random-points", str(points), "-o", self.out, "-q")
        assert r.returncode == 0, r.stdout + r.stderr
        return snapshot(self.out)


def cut_stack(case, where):
    """An 8-page stack cut: 'directory' just before page 4's link to page 5 (its entries
    whole), 'pages' inside page 4's samples."""
    data, dirs = tiff([page().tobytes()] * 8)
    end = dirs[3] + 2 + 12 * 10 if where == "directory" else dirs[3] - 20
    return case.write("cut.tif", data[:end])


def slices(case, numbers, pages_of=lambda n: 1, folder="slices"):
    os.makedirs(case.path(folder))
    for n in numbers:
        case.write(os.path.join(folder, "s%d.tif" % n), tiff([page().tobytes()] * pages_of(n))[0])
    return case.path(folder)


def npy_header(shape):
    text = "{'descr': '|u1', 'fortran_order': False, 'shape': %s, }" % (shape,)
    text += " " * ((64 - (10 + len(text) + 1) % 64) % 64) + "\n"
    return b"\x93NUMPY\x01\x00" + struct.pack("<H", len(text)) + text.encode()


# name, make (the command's arguments from the case), exit code, lines expected (each a
# part of one output line), a check of what the run left (optional).
READ = "ERROR FILE: PROBLEM TO READ"
ROWS = [
    # --- Readers that never trust a count
    ("tiff cut inside page 4's directory", lambda c: ["-i", cut_stack(c, "directory"), "-p", "pts.txt", "-o", c.out],
     1, ["damaged: its chain of directories counts", READ], None),
    ("tiff cut inside page 4's directory, as particles",
     lambda c: ["-i", "in.fda", "--particles", cut_stack(c, "directory"), "-o", c.out],
     1, ["damaged: its chain of directories counts"], None),
    ("tiff cut inside page 4's directory, split run",
     lambda c: ["-i", cut_stack(c, "directory"), "-p", "pts.txt", "-o", c.out, "--slabs"],
     1, ["damaged: its chain of directories counts", READ], None),
    ("tiff cut inside page 4's directory, host mode", lambda c: [c.host_keys(IN=cut_stack(c, "directory"))],
     1, ["damaged: its chain of directories counts", READ], None),
    ("8-page tiff cut after 3 pages", lambda c: ["-i", cut_stack(c, "pages"), "-p", "pts.txt", "-o", c.out],
     1, ["cut short or damaged after page 3: the directory of page 4 cannot be read", READ], None),
    ("8-page tiff cut after 3 pages, split run",
     lambda c: ["-i", cut_stack(c, "pages"), "-p", "pts.txt", "-o", c.out, "--slabs"],
     1, ["cut short or damaged after page 3", READ], None),
    ("a folder of slices with one missing", lambda c: ["-i", slices(c, [0, 1, 2, 4, 5]), "-p", "pts.txt", "-o", c.out],
     1, ["the slice s3.tif is missing: the slices go from s2.tif to s4.tif", READ], None),
    ("a folder of slices with one missing, split run",
     lambda c: ["-i", slices(c, [0, 1, 2, 4, 5]), "-p", "pts.txt", "-o", c.out, "--slabs"],
     1, ["the slice s3.tif is missing", READ], None),
    ("a two-page file among single-page slices",
     lambda c: ["-i", slices(c, range(4), lambda n: 2 if n == 2 else 1), "-p", "pts.txt", "-o", c.out],
     1, ["s2.tif: holds more than one page", READ], None),
    ("a two-page file among single-page slices, split run",
     lambda c: ["-i", slices(c, range(4), lambda n: 2 if n == 2 else 1), "-p", "pts.txt", "-o", c.out, "--slabs"],
     1, ["s2.tif: holds more than one page", READ], None),
    ("an empty folder of slices", lambda c: (os.makedirs(c.path("none")), ["-i", "none", "-p", "pts.txt", "-o", c.out])[1],
     1, ["none: no TIFF or PNG slices found", READ], None),
    ("a tiled TIFF, split run",
     lambda c: ["-i", c.write("tiled.tif", tiff([page().tobytes()] * 2, tiled=True)[0]), "-p", "pts.txt", "-o", c.out, "--slabs"],
     1, ["tiled TIFF is not read; save it in strips", READ], None),
    ("an .npy whose shape wraps 64 bits",
     lambda c: ["-i", c.write("wrap.npy", npy_header((4294967296, 4294967296, 1)) + b"\0" * 64), "-p", "pts.txt", "-o", c.out],
     1, ["the .npy shape (4294967296, 4294967296, 1) holds more bytes than a file can", READ], None),
    ("an empty image", lambda c: ["-i", c.write("empty.fda", struct.pack("<4i", 300, 6, 5, 0)), "-p", "pts.txt", "-o", c.out],
     1, ["HOLDS NO VOXEL: ONE OF ITS DIMENSIONS IS 0"], None),

    # --- One check of every setting for every door
    *[(f"parameter file Neighbourhood {v!r}", lambda c, v=v: [c.host_keys(Neighbourhood=v)], 0,
       [f"WARNING PARAMETERS: <Neighbourhood> IS '{v}', WHICH IS REFUSED", "Completed computation"],
       lambda c, r: "Lengths" not in text(c.path("report.txt")))
      for v in ("4", "0", "-1", "100", "text")],
    *[(f"parameter file VoxelSize {v!r}", lambda c, v=v: [c.host_keys(VoxelSize=v)], 0,
       [f"WARNING PARAMETERS: <VoxelSize> IS '{v}', WHICH IS REFUSED", "Completed computation"],
       lambda c, r: "Lengths" not in text(c.path("report.txt")))
      for v in ("abc", "0", "-1", "nan", "1e300")],
    ("parameter file Phase and Outside one level", lambda c: [c.host_keys(Phase="255", Outside="255")], 1,
     ["ERROR PARAMETERS: Phase AND Outside ARE BOTH LEVEL 255"], None),
    *[(f"--voxel-size {v}", lambda c, v=v: ["-i", "in.fda", "-p", "pts.txt", "-o", c.out, "--voxel-size", v], 2,
       [f"--voxel-size: '{v}' is no voxel size: three sizes from 1e-30 to 1e30"], None)
      for v in ("1e300", "1e-300", "1,1,1e31")],
    ("--phase 5 --outside 5", lambda c: ["-i", "in.fda", "-p", "pts.txt", "-o", c.out, "--phase", "5", "--outside", "5"], 2,
     ["--phase and --outside: 5 cannot be both the phase and the outside of the sample"], None),

    # --- Outputs that cannot escape
    ("--name with a path", lambda c: ["-i", "in.fda", "-p", "pts.txt", "-o", c.out, "--name", "../elsewhere/x", "--point-maps"], 2,
     ["--name: '../elsewhere/x' is not a plain name"], lambda c, r: not os.path.exists(c.path("elsewhere"))),
    ("the host's report is a link", lambda c: (c.write("victim.txt", b"victim"),
                                               os.symlink(c.path("victim.txt"), c.path("report.txt")),
                                               [c.host_keys()])[2], 0,
     ["Completed computation"],
     lambda c, r: not os.path.islink(c.path("report.txt")) and text(c.path("victim.txt")) == "victim"),
    ("fda convert onto a dangling link, with --force",
     lambda c: (os.makedirs(c.path("elsewhere")), os.symlink(c.path("elsewhere", "x.tif"), c.path("out.tif")),
                ["in.fda", "out.tif", "--force"])[2], 0, [],
     lambda c, r: not os.path.exists(c.path("elsewhere", "x.tif")) and not os.path.islink(c.path("out.tif"))),
    ("fda convert of a raw file with a huge --size",
     lambda c: [c.write("in.raw", b"\0" * 64), c.path("x.fda"), "--size", "2000000000,2000000000,2000000000", "--type", "u8"], 1,
     ["ERROR: ", "but the size and type given need more than a file holds"], None),
]


class HostileTable(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def folder(self, name):
        root = os.path.join(self.tmp, "".join(ch if ch.isalnum() else "_" for ch in name))
        os.makedirs(root)
        return Case(root)

    def clean(self, r):
        for marker in SANITIZER:
            self.assertNotIn(marker, r.stdout + r.stderr)
        self.assertGreaterEqual(r.returncode, 0, "ended by a signal")

    def test_rows(self):
        for name, make, code, lines, check in ROWS:
            with self.subTest(name):
                c = self.folder(name)
                args = make(c)
                before = snapshot(c.dir)
                program = FDA_TOOL if name.startswith("fda convert") else None
                r = c.run(*(["convert"] if program else []), *args, program=program)
                console = r.stdout + r.stderr
                self.clean(r)
                self.assertEqual(r.returncode, code, console)
                for line in lines:
                    self.assertTrue(any(line in l for l in console.splitlines()), (line, console))
                after = snapshot(c.dir)
                # Every file there before is as it was; a link the run replaces is the case's own check.
                for path, what in before.items():
                    if path in (c.path("report.txt"), c.path("out.tif")) and code == 0:
                        continue
                    self.assertEqual(after.get(path), what, f"{path} changed")
                if code != 0:
                    self.assertFalse(os.path.exists(c.out), "a failed run left its output folder")
                if check:
                    self.assertTrue(check(c, r), console)

    # --- A folder that never lies

    def test_report_link_in_the_output_folder_is_replaced(self):
        c = self.folder("link")
        c.earlier_set()
        c.write("victim.txt", b"victim")
        os.remove(os.path.join(c.out, "report.txt"))
        os.symlink(c.path("victim.txt"), os.path.join(c.out, "report.txt"))
        r = c.run("-i", SAMPLE, "--random-points", "2", "-o", c.out, "-q", "--force")
        self.clean(r)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(text(c.path("victim.txt")), "victim")
        self.assertFalse(os.path.islink(os.path.join(c.out, "report.txt")))

    def test_force_removes_only_its_own_files_once_the_new_set_is_complete(self):
        c = self.folder("force")
        c.earlier_set()
        user = os.path.join(c.out, "parts_x.fda")
        with open(user, "w") as f:
            f.write("my notes, not a raster\n")
        own = os.path.join(c.out, "old_TorMap_Pt1.fda")
        write_fda(own, np.zeros((2, 2, 2)))
        r = c.run("-i", SAMPLE, "--random-points", "2", "-o", c.out, "-q", "--force")
        self.clean(r)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertTrue(os.path.isfile(user), "a user's file of an own name was removed")
        self.assertFalse(os.path.exists(own), "an earlier run's own file stayed")
        self.assertEqual(sorted(n for n in os.listdir(c.out) if n.startswith(".")), [])

    def test_a_killed_force_run_leaves_the_earlier_set_whole_and_the_next_run_cleans(self):
        # Killed, or ended at once by a second signal (which writes its report's last line).
        for ending in ("kill", "two signals"):
            c = self.folder("killed " + ending)
            earlier = c.earlier_set()
            p = subprocess.Popen([PROGRAM, "-i", SAMPLE, "--random-points", "400", "-o", c.out, "--force"],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=ENV)
            for line in p.stdout:
                if line.startswith("Point 3/"):
                    break
            if ending == "kill":
                p.kill()
            else:
                p.send_signal(signal.SIGTERM)
                p.send_signal(signal.SIGINT)
            p.stdout.read()
            p.wait()
            p.stdout.close()
            left = snapshot(c.out)
            for path, what in earlier.items():
                self.assertEqual(left.get(path), what, f"{path} changed by the {ending}")
            # Its staging folder and its lock file stay until the next run into the folder.
            self.assertEqual([p for p in left if p not in earlier and "/.tortuosity" not in p], [])
            r = c.run("-i", SAMPLE, "--random-points", "2", "-o", c.out, "-q", "--force")
            self.clean(r)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertEqual(sorted(n for n in os.listdir(c.out) if n.startswith(".")), [])

    def test_a_write_failure_part_way_leaves_the_earlier_set_whole(self):
        c = self.folder("full")
        earlier = c.earlier_set()
        # The mean map (2 MB) cannot be written: a disk full part-way through the outputs.
        r = c.run("-i", SAMPLE, "--random-points", "2", "-o", c.out, "-q", "--force",
                  limits={resource.RLIMIT_FSIZE: 1 << 20})
        self.clean(r)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("ERROR FILE: CANNOT WRITE", r.stdout + r.stderr)
        self.assertEqual(snapshot(c.out), earlier)
        # Into a new folder: nothing that claims to be a run.
        new = c.path("new")
        r = c.run("-i", SAMPLE, "--random-points", "2", "-o", new, "-q",
                  limits={resource.RLIMIT_FSIZE: 1 << 20})
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertFalse(os.path.exists(os.path.join(new, "results.json")))

    def test_a_folder_held_by_a_run_is_refused_and_a_stale_lock_taken_over(self):
        c = self.folder("lock")
        os.makedirs(c.out)
        lock = os.path.join(c.out, ".tortuosity.lock")
        with open(lock, "w") as held:
            held.write("process 4242\n")
            held.flush()
            fcntl.flock(held, fcntl.LOCK_EX)
            r = c.run("-i", SAMPLE, "--random-points", "2", "-o", c.out, "-q")
            self.clean(r)
            self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
            self.assertIn("ERROR FILE: ANOTHER RUN (process 4242) IS WRITING INTO", r.stdout + r.stderr)
            self.assertEqual(sorted(os.listdir(c.out)), [".tortuosity.lock"])
        # Its holder gone (a killed run's file): taken over, and let go at the end.
        r = c.run("-i", SAMPLE, "--random-points", "2", "-o", c.out, "-q")
        self.clean(r)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertFalse(os.path.exists(lock))

    def test_what_a_killed_writer_left_is_cleaned(self):
        c = self.folder("leftovers")
        os.makedirs(os.path.join(c.out, ".tortuosity-staging"))
        c.write("out/.tortuosity-staging/report.txt", b"File name: killed\r\n")
        c.write("out/preview.fda.tmp123-456", b"half a preview")
        c.write("out/notes.txt.tmp1-2", b"a user's file")
        r = c.run("-i", SAMPLE, "--random-points", "2", "-o", c.out, "-q")
        self.clean(r)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        names = os.listdir(c.out)
        self.assertNotIn(".tortuosity-staging", names)
        self.assertNotIn("preview.fda.tmp123-456", names)
        self.assertIn("notes.txt.tmp1-2", names)

    def test_two_runs_into_one_new_folder_leave_one_run(self):
        for attempt in range(4):
            c = self.folder(f"two{attempt}")
            runs = [subprocess.Popen([PROGRAM, "-i", SAMPLE, "--random-points", "6", "--seed", str(seed),
                                      "-o", c.out, "-q"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, env=ENV) for seed in (1, 2)]
            ends = [(p.wait(), p.stdout.read()) for p in runs]
            for p in runs:
                p.stdout.close()
            codes = sorted(code for code, _ in ends)
            self.assertIn(codes, ([0, 1], [0, 2]), ends)
            loser = next(text for code, text in ends if code != 0)
            self.assertTrue("ANOTHER RUN" in loser or "holds results already" in loser.lower(), loser)
            # The folder's points are those of the run its results name.
            with open(os.path.join(c.out, "results.json")) as f:
                recorded = [p["input"] for p in json.load(f)["points"]]
            with open(os.path.join(c.out, "points.txt")) as f:
                listed = [[int(v) for v in line.split(";")] for line in f.read().split()]
            self.assertEqual([list(map(int, p)) for p in recorded], listed)

    @unittest.skipUnless(RELEASE, "needs a build without the address sanitizer")
    def test_memory_weighed_against_the_address_space_limit(self):
        c = self.folder("limit")
        big = c.path("big.fda")
        with open(big, "wb") as f:
            f.write(struct.pack("<4i", 300, 500, 500, 500))
            f.truncate(16 + 500 ** 3)
        r = c.run("-i", big, "--random-points", "2", "-o", c.out, program=RELEASE,
                  limits={resource.RLIMIT_AS: 2 << 30})
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("ERROR MEMORY: THE RUN NEEDS ABOUT", r.stdout + r.stderr)
        self.assertNotIn("Image loading", r.stdout)
        self.assertFalse(os.path.exists(c.out))


if __name__ == "__main__":
    unittest.main()
