"""Hosts of a cluster on this machine: network namespaces, each with an address of its own
on a bridge that the root namespace joins (where mpirun runs, as on a login node), and an
`ip netns exec` launcher that OpenMPI calls in place of ssh. Only addresses made here, in
a range kept for testing networks (198.18.0.0/15), and removed again with everything else.

Optionally every host's link passes through a wirefilter of VDE (Debian's vde-switch,
vde-wirefilter and vdeplug) that delays each frame by whole milliseconds each way.
"""

import os
import shutil
import subprocess
import tempfile
import time

RANGE = "198.18"


def run(*cmd, check=True, **kw):
    return subprocess.run(list(cmd), capture_output=True, text=True, check=check, **kw)


def why_no_namespaces():
    """None when this process can make network namespaces with veth links, else why not."""
    if os.geteuid() != 0:
        return "not root"
    if shutil.which("ip") is None or shutil.which("unshare") is None:
        return "no ip or unshare (iproute2, util-linux)"
    probe = f"tqprobe{os.getpid() % 100000}"
    made = run("ip", "netns", "add", probe, check=False)
    if made.returncode != 0:
        return made.stderr.strip() or "ip netns add failed"
    try:
        veth = run("ip", "link", "add", probe[:12] + "a", "type", "veth", "peer", "name",
                   probe[:12] + "b", "netns", probe, check=False)
        if veth.returncode != 0:
            return veth.stderr.strip() or "no veth"
        run("ip", "link", "del", probe[:12] + "a", check=False)
        return None
    finally:
        run("ip", "netns", "del", probe, check=False)


def free_subnet():
    """A /24 of the range that no interface of this machine has yet."""
    used = run("ip", "-o", "-4", "addr").stdout
    start = os.getpid() % 250
    for k in range(250):
        third = (start + k) % 250
        if f" {RANGE}.{third}." not in used:
            return f"{RANGE}.{third}"
    raise RuntimeError("no free subnet in 198.18.0.0/16")


class Hosts:
    """n hosts named <tag>h1.. in namespaces of the same names; delay_ms: a wirefilter delay
    on every host's link (each way), else a plain bridge of veth pairs."""

    def __init__(self, n, delay_ms=0, slots=4):
        self.n = n
        self.tag = f"tq{os.getpid() % 100000}"
        self.subnet = free_subnet()
        self.names = [f"{self.tag}h{k}" for k in range(1, n + 1)]
        self.addresses = [f"{self.subnet}.{k}" for k in range(1, n + 1)]
        self.dir = tempfile.mkdtemp(prefix="tort-hosts-")
        self.helpers = []  # VDE processes
        self.delay_ms = delay_ms
        self.closed = False
        self.bridge = self.tag + "br"
        try:
            self._make(delay_ms)
        except BaseException:
            self.close()
            raise
        self.hostfile = os.path.join(self.dir, "hostfile")
        with open(self.hostfile, "w") as f:
            f.writelines(f"{a} slots={slots}\n" for a in self.addresses)
        self.launcher = os.path.join(self.dir, "launch")
        with open(self.launcher, "w") as f:
            # OpenMPI calls it as ssh: the host, then the words of a shell command. The host
            # gets its own host name, as a real one has.
            f.write("#!/bin/sh\nhost=$1; shift\n")
            f.write(f'name=$(cat "{self.dir}/host-$host")\n')
            f.write('exec ip netns exec "$name" unshare --uts sh -c "hostname $name && $*"\n')
        os.chmod(self.launcher, 0o755)
        for name, address in zip(self.names, self.addresses):
            with open(os.path.join(self.dir, f"host-{address}"), "w") as f:
                f.write(name)

    def _make(self, delay_ms):
        bridge = self.bridge
        if delay_ms:
            self._make_vde(delay_ms)
            return
        run("ip", "link", "add", bridge, "type", "bridge")
        run("ip", "addr", "add", f"{self.subnet}.254/24", "dev", bridge)
        run("ip", "link", "set", bridge, "up")
        for k, (name, address) in enumerate(zip(self.names, self.addresses), 1):
            run("ip", "netns", "add", name)
            outer = f"{self.tag}v{k}"
            run("ip", "link", "add", outer, "type", "veth", "peer", "name", "eth0", "netns", name)
            run("ip", "link", "set", outer, "master", bridge, "up")
            self._address(name, "eth0", address)

    def _make_vde(self, delay_ms):
        """A VDE switch, each host's tap joined to it through a wirefilter of the delay; the
        root namespace joins through a tap of its own, undelayed."""
        for tool in ("vde_switch", "wirefilter", "vde_plug", "dpipe"):
            if shutil.which(tool) is None:
                raise RuntimeError(f"no {tool} (apt-get install vde-switch vde-wirefilter vdeplug)")
        switch = os.path.join(self.dir, "switch")
        # Its console is standard input, which must stay open.
        self.helpers.append(subprocess.Popen(
            ["vde_switch", "-s", switch], stdin=subprocess.PIPE,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        for _ in range(100):
            if os.path.exists(os.path.join(switch, "ctl")):
                break
            time.sleep(0.05)
        self.helpers.append(subprocess.Popen(
            ["vde_plug", f"vde://{switch}", f"tap://{self.bridge}"], stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self._wait_for_link(None, self.bridge)
        run("ip", "addr", "add", f"{self.subnet}.254/24", "dev", self.bridge)
        run("ip", "link", "set", self.bridge, "up")
        for name, address in zip(self.names, self.addresses):
            run("ip", "netns", "add", name)
            # The tap is made inside the host's namespace by vde_plug, which lives there.
            self.helpers.append(subprocess.Popen(
                ["ip", "netns", "exec", name, "dpipe", "vde_plug", "tap://eth0", "=",
                 "wirefilter", "-d", str(delay_ms), "=", "vde_plug", f"vde://{switch}"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            self._wait_for_link(name, "eth0")
            self._address(name, "eth0", address)

    @staticmethod
    def _wait_for_link(name, dev):
        where = ["ip", "netns", "exec", name] if name else []
        for _ in range(200):
            if run(*where, "ip", "link", "show", dev, check=False).returncode == 0:
                return
            time.sleep(0.05)
        raise RuntimeError(f"no link {dev}")

    def _address(self, name, dev, address):
        run("ip", "netns", "exec", name, "ip", "addr", "add", f"{address}/24", "dev", dev)
        run("ip", "netns", "exec", name, "ip", "link", "set", dev, "up")
        run("ip", "netns", "exec", name, "ip", "link", "set", "lo", "up")

    def mpirun(self, ranks, *options):
        """mpirun over the hosts, over TCP alone, only on their subnet. The hosts share this
        machine's cores: OpenMPI, which takes each for a node of its own, would bind the
        first process of every host to the same core."""
        net = f"{self.subnet}.0/24"
        return ["mpirun", "--hostfile", self.hostfile, "-np", str(ranks), "--bind-to", "none",
                "--mca", "plm_rsh_agent", self.launcher, "--mca", "plm_rsh_no_tree_spawn", "1",
                "--mca", "oob_tcp_if_include", net, "--mca", "btl_tcp_if_include", net,
                "--mca", "btl", "tcp,self", "--mca", "pml", "ob1", *options]

    def cut(self, k):
        """Takes host k's link (1-based) down, on the bridge's side."""
        run("ip", "link", "set", f"{self.tag}v{k}", "down")

    def restore(self, k):
        run("ip", "link", "set", f"{self.tag}v{k}", "up")

    def pids(self, k, comm=None):
        """The processes in host k's namespace (of that command name, when given)."""
        out = run("ip", "netns", "pids", self.names[k - 1], check=False).stdout.split()
        found = []
        for pid in out:
            try:
                with open(f"/proc/{pid}/comm") as f:
                    if comm is None or f.read().strip() == comm:
                        found.append(int(pid))
            except OSError:
                pass
        return found

    def kill(self, k):
        """Ends every process in host k's namespace."""
        for pid in self.pids(k):
            try:
                os.kill(pid, 9)
            except OSError:
                pass

    def close(self):
        if self.closed:
            return
        self.closed = True
        for k in range(1, self.n + 1):
            self.kill(k)
        for p in self.helpers:
            p.kill()
            p.wait()
        for k, name in enumerate(self.names, 1):
            run("ip", "netns", "del", name, check=False)
            run("ip", "link", "del", f"{self.tag}v{k}", check=False)
        run("ip", "link", "del", self.bridge, check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
