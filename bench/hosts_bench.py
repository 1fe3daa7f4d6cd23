"""The time outside the sweeps across hosts: the axes of a medium split into slabs over R = 1,
2 and 4 hosts (network namespaces of this machine, tests/mpi/hosts.py), one process of one
thread a host, over TCP alone, with and without a delay on every host's link (VDE's
wirefilter, whole milliseconds each way). Per run: the one-way latency between two hosts
(half a TCP round trip), the seconds of the sweeps (results.json's transforms), the
seconds outside them (the run's less the sweeps'), best of three; with a second program
(an earlier build), its runs side by side.

Usage: python3 hosts_bench.py MPI_PROGRAM [EARLIER_MPI_PROGRAM] [--delays 0,1] [--image F]
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "mpi"))
import hosts  # noqa: E402

ENV = {**os.environ, "LC_ALL": "C", "OMPI_ALLOW_RUN_AS_ROOT": "1",
       "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM": "1"}

ECHO = """
import socket
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('0.0.0.0', 5599)); s.listen(1)
c, _ = s.accept(); c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
while True:
    d = c.recv(64)
    if not d: break
    c.sendall(d)
"""

PING = """
import socket, sys, time
c = socket.create_connection((sys.argv[1], 5599)); c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
ts = []
for i in range(40):
    t = time.perf_counter(); c.sendall(b'x'); c.recv(64); ts.append(time.perf_counter() - t)
print(sorted(ts)[20] / 2)
"""


def latency(h):
    """Half the median TCP round trip from host 2 to host 1, in seconds."""
    if h.n < 2:
        return 0.0
    echo = subprocess.Popen(["ip", "netns", "exec", h.names[0], "python3", "-c", ECHO])
    try:
        for _ in range(50):
            r = subprocess.run(["ip", "netns", "exec", h.names[1], "python3", "-c", PING,
                                h.addresses[0]], capture_output=True, text=True, timeout=60)
            if r.returncode == 0:
                return float(r.stdout)
            time.sleep(0.1)
        raise RuntimeError(r.stderr)
    finally:
        echo.kill()
        echo.wait()


def run_axes(h, program, image, ranks):
    """(sweeps, outside) seconds of one run of the axes in slabs over the hosts."""
    out = tempfile.mkdtemp()
    try:
        cmd = h.mpirun(ranks, "--map-by", "node") + [
            program, "-i", image, "-o", out, "--directional", "--slabs", "--threads", "1",
            "-q", "--force"]
        r = subprocess.run(cmd, capture_output=True, text=True, env=ENV, timeout=900)
        if r.returncode != 0:
            raise RuntimeError(r.stdout + r.stderr)
        with open(os.path.join(out, "results.json")) as f:
            results = json.load(f)
        sweeps = sum(a[d]["seconds"] for a in results["directional"]["axes"]
                     for d in ("forward", "reverse"))
        return sweeps, results["run_seconds"] - sweeps
    finally:
        shutil.rmtree(out)


def main(argv):
    delays, image, programs = [0, 1], os.path.join(ROOT, "examples", "sample", "porous64.fda"), []
    i = 0
    while i < len(argv):
        if argv[i] == "--delays":
            delays = [int(d) for d in argv[i + 1].split(",")]
            i += 2
        elif argv[i] == "--image":
            image = os.path.abspath(argv[i + 1])
            i += 2
        else:
            programs.append(os.path.abspath(argv[i]))
            i += 1
    why = hosts.why_no_namespaces()
    if why:
        print(f"hosts_bench: skipped, no network namespaces here ({why})")
        return 0
    head = "| hosts R | wirefilter delay | one-way latency | sweeps, s | outside the sweeps, s |"
    if len(programs) > 1:
        head += " earlier build: sweeps, s | earlier: outside, s |"
    print(head)
    print("|" + "---|" * (head.count("|") - 1))
    for delay in delays:
        for ranks in (1, 2, 4):
            with hosts.Hosts(ranks, delay_ms=delay, slots=1) as h:
                lat = latency(h)
                row = f"| {ranks} | {delay} ms | {lat * 1000:.2f} ms |"
                for program in programs:
                    best = min((run_axes(h, program, image, ranks) for _ in range(3)),
                               key=lambda t: t[1])
                    row += f" {best[0]:.2f} | {best[1]:.2f} |"
                print(row, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
