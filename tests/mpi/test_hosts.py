"""The MPI build across three hosts over TCP alone (network namespaces of this machine,
hosts.py): the points spread over the hosts, the axes and the points in slabs, groups of
slabs, every output byte the one-process run's; and a host whose link goes down in the
middle of a run: every process ends within the limit of --lost-after and 30 s, with the
line that names the host waited for, and nothing of the run published (the next run into the
folder clears the staging folder and the lock it left).

Run as root: python3 test_hosts.py PATH_TO_ORDINARY_TORTUOSITY PATH_TO_MPI_TORTUOSITY
"""

import atexit
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
MPI_PROGRAM = os.path.abspath(sys.argv.pop(2)) if len(sys.argv) > 2 else None
PROGRAM = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
sys.path.insert(0, HERE)
ARGV, sys.argv = sys.argv, sys.argv[:1]
import hosts  # noqa: E402
import test_mpi as m  # noqa: E402  (its cases and comparisons, without its arguments)
sys.argv = ARGV

NO_NAMESPACES = hosts.why_no_namespaces()
if NO_NAMESPACES:
    print(f"test_hosts: skipped, this machine cannot make network namespaces ({NO_NAMESPACES})")

# The processes of one host: two threads each, on cores of their own.
OPTIONS = ["--threads", "2"]


@unittest.skipIf(NO_NAMESPACES, f"cannot make network namespaces: {NO_NAMESPACES}")
@unittest.skipUnless(PROGRAM and MPI_PROGRAM, "needs both programs")
class AcrossHosts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.hosts = hosts.Hosts(3, slots=2)
        # Stopped from outside (a time limit), the hosts go too.
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
        atexit.register(cls.hosts.close)

    @classmethod
    def tearDownClass(cls):
        cls.hosts.close()

    def test_every_output_is_the_one_process_runs(self):
        # (case, ranks over the 3 hosts, options): one rank a host, or two a host in
        # consecutive ranks (block placement), so that the copies of a slab in groups share
        # a host.
        runs = [("points spread over the hosts", m.case_points_outside, 3, []),
                ("the axes in slabs", m.slab_porous_all_axes, 3, ["--slabs"]),
                ("random points in slabs, regions", m.slab_random_points, 3, ["--slabs"]),
                ("2 groups of 3 slabs", m.slab_random_points, 6, ["--slabs", "--slab-groups", "2"])]
        for name, build, ranks, options in runs:
            mapping = ["--map-by", "node"] if ranks == 3 else ["--map-by", "slot"]
            with self.subTest(case=name):
                tmp = tempfile.mkdtemp()
                try:
                    case = m.Run(tmp, build)
                    case.how = case.how + OPTIONS
                    ref, ref_files = case.run(PROGRAM)
                    self.assertEqual(ref.returncode, 0, ref.stdout + ref.stderr)
                    ref_files = m.without_slabs_setting(ref_files)
                    case.how = case.how + options
                    r, files = case.run(MPI_PROGRAM, self.hosts.mpirun(ranks, *mapping), timeout=120)
                    m.assert_same_run(self, (r, m.without_slabs_setting(files)), (ref, ref_files))
                    # The placement names every host.
                    for host in self.hosts.names:
                        self.assertIn(f"Node {host}: ranks ", r.stdout)
                finally:
                    shutil.rmtree(tmp)

    def test_lost_host_ends_every_process_in_bounded_time_with_no_output(self):
        limit = 6
        tmp = tempfile.mkdtemp()
        try:
            rng = np.random.default_rng(21)
            image = np.where(rng.random((60, 120, 120)) < 0.6, 255, 0).astype(np.uint8)
            m.fda.write(os.path.join(tmp, "in.fda"), image)
            out = os.path.join(tmp, "out")
            os.makedirs(out)
            earlier = os.path.join(out, "directional.csv")
            with open(earlier, "w") as f:
                f.write("earlier\n")
            cmd = self.hosts.mpirun(3, "--map-by", "node") + [MPI_PROGRAM, "-i", f"{tmp}/in.fda", "-o", out,
                                          "--directional", "--directional-maps", "--slabs",
                                          "--force", "--lost-after", str(limit), *OPTIONS]
            lines = []
            with subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  text=True, env=m.ENV) as job:
                # The lost host's daemon keeps the pipe open: read by a thread of its own.
                reader = threading.Thread(target=lambda: lines.extend(job.stdout), daemon=True)
                reader.start()
                try:
                    while not any(line.startswith("Axis y") for line in lines):
                        self.assertIsNone(job.poll(), "".join(lines))
                        time.sleep(0.05)
                    cut = time.monotonic()
                    self.hosts.cut(3)
                    # Every process of the run ends by itself, on the lost host too.
                    while any(self.hosts.pids(k, "tortuosity") for k in (1, 2, 3)):
                        self.assertLess(time.monotonic() - cut, limit + 30, "a process still runs")
                        time.sleep(0.2)
                    ended = time.monotonic() - cut
                    time.sleep(1)
                finally:
                    # mpirun itself waits for the lost host's daemon: that wait is its own.
                    job.kill()
                    self.hosts.restore(3)
                    self.hosts.kill(3)
                    reader.join(10)
            rest = "".join(lines)
            print(f"test_hosts: every process ended {ended:.1f} s after the link went down "
                  f"(--lost-after {limit})", file=sys.stderr)
            self.assertGreaterEqual(ended, limit - 1)
            lost = self.hosts.names[2]
            self.assertRegex(rest, rf"ERROR MPI: RANK [01] ON \S+ HEARD NOTHING FROM RANK 2 ON "
                                   rf"{lost} FOR {limit} S")
            # Nothing of the run published: the earlier file as it was, beside the staging
            # folder and the lock that the next run into the folder removes (and does).
            left = set(os.listdir(out)) - {".tortuosity-staging", ".tortuosity.lock"}
            self.assertEqual(left, {"directional.csv"})
            with open(earlier) as f:
                self.assertEqual(f.read(), "earlier\n")
            self.assertEqual(glob.glob(os.path.join(out, "*tmp*")), [])
            again = subprocess.run([PROGRAM, "-i", f"{tmp}/in.fda", "-o", out, "--directional", "z",
                                    "--force", "-q"], capture_output=True, text=True, env=m.ENV,
                                   timeout=120)
            self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
            self.assertIn("results.json", os.listdir(out))
            self.assertNotIn(".tortuosity-staging", os.listdir(out))
        finally:
            shutil.rmtree(tmp)


if __name__ == "__main__":
    unittest.main()
