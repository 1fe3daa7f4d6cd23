"""The Windows build under Wine, used as a Windows host uses it: the parameter file beside
the program, paths written with a drive letter and backslashes. Its outputs are byte for
byte the Linux build's (the report's seconds aside), and the host's faults that a Linux
run cannot show are handled: a program started by its bare name from another folder, a
folder whose name is not ASCII (or longer than the old 260-character limit), a second run
in the same folder, the user's decimal comma, a preview the host holds open, Ctrl-C. The
programs import only the system's DLLs.

Run as: python3 test_windows.py LINUX_TORTUOSITY WINDOWS_BUILD_DIR [MEDIUM_WRITER [LINUX_FDA]]
(WINDOWS_BUILD_DIR holds tortuosity.exe, fda.exe, tests/hold_file.exe and
tests/hold_lock.exe; MEDIUM_WRITER is
the Linux build's bench/tort_write_medium, for the hard medium of the benchmarks; LINUX_FDA
the Linux fda tool, for the compressed TIFF files.) Wine is
`wine`, or the program named by WINE; a Wine server kept alive by the caller
(`wineserver -p`) saves Wine's start on every run.
"""

import glob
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

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "python"))
import fda  # noqa: E402
import media  # noqa: E402

LINUX_FDA = os.path.abspath(sys.argv.pop(4)) if len(sys.argv) > 4 else None
WRITER = os.path.abspath(sys.argv.pop(3)) if len(sys.argv) > 3 else None
WINDIR = os.path.abspath(sys.argv.pop(2)) if len(sys.argv) > 2 else None
LINUX = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
SAMPLE = os.path.join(ROOT, "examples", "sample")
WINE = shutil.which(os.environ.get("WINE", "wine")) or "wine"
# A UTF-8 locale: Wine maps the Windows names of the files to Linux names through it.
ENV = {**os.environ, "LC_ALL": "C.UTF-8", "WINEDEBUG": "-all"}
SECONDS = re.compile(r"(time = )[0-9.,]+( sec)")
SECONDS_BYTES = re.compile(rb"(time = )[0-9.,]+( sec)")
# What a Windows program may import: DLLs every Windows has. A compiler's runtime
# (libstdc++, libgcc, winpthread) or a library's DLL would have to ship beside it.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
               "advapi32.dll", "ole32.dll", "ws2_32.dll", "bcrypt.dll"}


def windows_form(path):
    return "Z:" + path.replace("/", "\\")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write_params(folder, keys):
    """tortuosityPAR.xml in folder, as a host writes it."""
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<Parameters>"]
    lines += ['  <%s Value="%s"/>' % (k, v) for k, v in keys.items()]
    lines.append("</Parameters>")
    with open(os.path.join(folder, "tortuosityPAR.xml"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def sample_keys(folder, form, extra=None):
    """The keys of a run of the sample whose inputs and outputs are all in folder."""
    keys = {"IN": form(folder + "/porous64.fda"), "FileName": "porous64",
            "IN2": form(folder + "/points.txt"), "Plan3D": "32", "Axe3D": "0",
            "distTorPair": "true", "OUTPREV": form(folder + "/preview.fda"),
            "Export": form(folder + "/report.txt"), "OUT": form(folder + "/mean.fda")}
    keys.update(extra or {})
    return keys


def prepare(folder, program, inputs=SAMPLE):
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(inputs):
        shutil.copy(os.path.join(inputs, name), folder)
    shutil.copy(program, folder)


def run_windows(folder, env=None, command=None, cwd=None):
    return subprocess.run(command or [WINE, os.path.join(folder, "tortuosity.exe")],
                          cwd=cwd or folder, stdin=subprocess.DEVNULL, capture_output=True,
                          env=env or ENV, timeout=600)


def run_linux(folder):
    return subprocess.run([os.path.join(folder, "tortuosity")], cwd=folder,
                          stdin=subprocess.DEVNULL, capture_output=True, env=ENV, timeout=600)


def console(result, folder):
    text = result.stdout.decode("utf-8").replace("\r\n", "\n")
    text = text.replace(windows_form(folder), folder).replace("\\", "/")
    return SECONDS.sub(r"\1_\2", text)


def comparable_json(value):
    """results.json without what names the run's own folder or times it."""
    if isinstance(value, dict):
        return {k: comparable_json(v) for k, v in value.items()
                if k not in ("settings", "input") and "seconds" not in k}
    if isinstance(value, list):
        return [comparable_json(v) for v in value]
    return value


def temporary_files(folder):
    return glob.glob(os.path.join(folder, "**", "*.tmp*"), recursive=True)


@unittest.skipUnless(LINUX and WINDIR, "needs the Linux program and the Windows build folder")
class WindowsBuild(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tortuosity-windows-")
        self.exe = os.path.join(WINDIR, "tortuosity.exe")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def linux_reference(self, inputs=SAMPLE, keys=sample_keys, extra=None):
        """The Linux program's run: its folder and its console."""
        folder = os.path.join(self.tmp, "linux")
        prepare(folder, LINUX, inputs)
        write_params(folder, keys(folder, str, extra))
        result = run_linux(folder)
        self.assertEqual(result.returncode, 0, result.stdout)
        return folder, result

    def assert_same_outputs(self, linux, windows, names):
        for name in names:
            a, b = read(os.path.join(linux, name)), read(os.path.join(windows, name))
            if name.endswith("report.txt"):
                a, b = SECONDS_BYTES.sub(rb"\1_\2", a), SECONDS_BYTES.sub(rb"\1_\2", b)
            if name.endswith("results.json"):
                a, b = comparable_json(json.loads(a)), comparable_json(json.loads(b))
            self.assertEqual(a, b, name)

    # --- The same bytes ------------------------------------------------------------------

    def test_the_sample_gives_the_linux_bytes(self):
        extra = {"savePerPts": "true", "Tor3DMapS": "true", "path": "true"}
        keys = lambda folder, form, extra: sample_keys(  # noqa: E731
            folder, form, {**extra, "FileDirSave": form(folder + "/"),
                           "Results": form(folder + "/results")})
        linux, lrun = self.linux_reference(keys=keys, extra=extra)
        windows = os.path.join(self.tmp, "windows")
        prepare(windows, self.exe)
        write_params(windows, keys(windows, windows_form, extra))
        wrun = run_windows(windows)
        self.assertEqual(wrun.returncode, 0, wrun.stdout)
        self.assertEqual(console(wrun, windows), console(lrun, linux).replace(linux, windows))
        self.assertEqual(wrun.stderr, b"", "no progress line where the console is a pipe")
        names = sorted(os.path.relpath(p, linux) for p in glob.glob(linux + "/**", recursive=True)
                       if os.path.isfile(p) and not p.endswith(("tortuosity", "PAR.xml")))
        self.assertIn("porous64_TorMapPaths_Pt12.fda", names)
        self.assertIn(os.path.join("results", "results.json"), names)
        self.assert_same_outputs(linux, windows, names)

    @unittest.skipUnless(WRITER, "needs the writer of the benchmarks' hard medium")
    def test_the_hard_medium_of_the_benchmarks_gives_the_linux_bytes(self):
        medium = os.path.join(self.tmp, "medium")
        os.makedirs(medium)
        subprocess.run([WRITER, medium, "256"], check=True)
        keys = lambda folder, form, extra: {  # noqa: E731
            "IN": form(folder + "/medium.fda"), "FileName": "medium",
            "IN2": form(folder + "/points.txt"), "Plan3D": "128", "distTorPair": "true",
            "OUTPREV": form(folder + "/preview.fda"), "Export": form(folder + "/report.txt"),
            "OUT": form(folder + "/mean.fda")}
        linux, _ = self.linux_reference(inputs=medium, keys=keys)
        windows = os.path.join(self.tmp, "windows")
        prepare(windows, self.exe, medium)
        write_params(windows, keys(windows, windows_form, None))
        result = run_windows(windows)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assert_same_outputs(linux, windows, ["report.txt", "mean.fda", "preview.fda"])

    def test_compressed_tiffs_read_as_on_linux(self):
        linux_fda = LINUX_FDA
        if not linux_fda or not shutil.which("tiffcp"):
            self.skipTest("needs the Linux fda tool and tiffcp")
        folder = os.path.join(self.tmp, "tiff")
        os.makedirs(folder)
        plain = os.path.join(folder, "plain.tif")
        subprocess.run([linux_fda, "convert", os.path.join(SAMPLE, "porous64.fda"), plain],
                       check=True, capture_output=True)
        # The codecs tiffcp writes for 8-bit grey pages; JPEG is lossy, and both builds
        # must still decode the same pixels.
        for codec in ("lzw", "zip", "packbits", "zstd", "lzma", "jpeg", "lerc"):
            with self.subTest(codec=codec):
                tif = os.path.join(folder, codec + ".tif")
                subprocess.run(["tiffcp", "-c", codec, plain, tif], check=True)
                linux, windows = tif + ".linux.fda", tif + ".windows.fda"
                subprocess.run([linux_fda, "convert", tif, linux], check=True, capture_output=True)
                result = subprocess.run([WINE, os.path.join(WINDIR, "fda.exe"), "convert",
                                         windows_form(tif), windows_form(windows)],
                                        capture_output=True, env=ENV)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(read(windows), read(linux))

    def test_the_programs_import_only_system_dlls(self):
        for exe in ("tortuosity.exe", "fda.exe"):
            dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", os.path.join(WINDIR, exe)],
                                  capture_output=True, text=True, check=True).stdout
            dlls = {m.lower() for m in re.findall(r"DLL Name: (\S+)", dump)}
            self.assertIn("kernel32.dll", dlls, exe)
            self.assertLessEqual(dlls, SYSTEM_DLLS, exe)

    # --- What a Windows host meets -------------------------------------------------------

    def test_a_program_started_by_its_bare_name_from_another_folder(self):
        folder, elsewhere = os.path.join(self.tmp, "apps"), os.path.join(self.tmp, "work")
        prepare(folder, self.exe)
        os.makedirs(elsewhere)
        write_params(folder, sample_keys(folder, windows_form))
        # cmd finds it on the PATH and starts it as argv[0] = "tortuosity".
        env = {**ENV, "WINEPATH": windows_form(folder)}
        result = run_windows(folder, env=env, command=[WINE, "cmd", "/c", "tortuosity"],
                             cwd=elsewhere)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn(b"M-scalar = ", read(os.path.join(folder, "report.txt")))
        self.assertEqual(os.listdir(elsewhere), [])

    def test_folders_not_in_ascii_or_past_the_old_length_limit(self):
        linux, _ = self.linux_reference()
        long = os.path.join(self.tmp, *(["a-folder-with-a-long-name-%02d" % i for i in range(9)]))
        for folder in (os.path.join(self.tmp, "données-数据 Ωμέγα"), long + "-données"):
            with self.subTest(length=len(windows_form(folder))):
                prepare(folder, self.exe)
                write_params(folder, sample_keys(folder, windows_form))
                result = run_windows(folder)
                self.assertEqual(result.returncode, 0, result.stdout)
                self.assertNotIn(b"ERROR", result.stdout)
                self.assert_same_outputs(linux, folder, ["report.txt", "mean.fda", "preview.fda"])

    def test_a_second_run_in_the_same_folder(self):
        folder = os.path.join(self.tmp, "run")
        prepare(folder, self.exe)
        write_params(folder, sample_keys(folder, windows_form))
        first = run_windows(folder)
        self.assertEqual(first.returncode, 0, first.stdout)
        mean = read(os.path.join(folder, "mean.fda"))
        second = run_windows(folder)
        self.assertEqual(second.returncode, 0, second.stdout)
        self.assertNotIn(b"SAME FILE", second.stdout)
        self.assertEqual(read(os.path.join(folder, "mean.fda")), mean)
        self.assertEqual(console(second, folder), console(first, folder))

    def test_the_decimal_comma_of_the_regional_setting(self):
        key, value = r"HKCU\Control Panel\International", "sDecimal"
        query = subprocess.run([WINE, "reg", "query", key, "/v", value], capture_output=True,
                               text=True, env=ENV)
        found = re.search(r"REG_SZ\s*(\S*)", query.stdout)
        folder = os.path.join(self.tmp, "run")
        prepare(folder, self.exe)
        write_params(folder, sample_keys(folder, windows_form))
        try:
            subprocess.run([WINE, "reg", "add", key, "/v", value, "/t", "REG_SZ", "/d", ",", "/f"],
                           check=True, capture_output=True, env=ENV)
            result = run_windows(folder)
        finally:
            if found:
                subprocess.run([WINE, "reg", "add", key, "/v", value, "/t", "REG_SZ", "/d",
                                found.group(1), "/f"], check=True, capture_output=True, env=ENV)
            else:
                subprocess.run([WINE, "reg", "delete", key, "/v", value, "/f"],
                               capture_output=True, env=ENV)
        self.assertEqual(result.returncode, 0, result.stdout)
        out = result.stdout.decode()
        self.assertRegex(out, r"M-scalar = 1,\d+ \(half length of the confidence interval: 0,\d+\)")
        report = read(os.path.join(folder, "report.txt")).decode()
        self.assertRegex(report, r"\r\nM-scalar = 1,\d+\r\n")
        self.assertRegex(report, r"\r\nCompleted computation \(time = \d+(,\d+)? sec\)\r\n")
        self.assertNotRegex(report, r"\d\.\d")
        # Files that other programs read keep the point.
        self.assertEqual(read(os.path.join(folder, "mean.fda"))[:4], b"\x2f\x01\x00\x00")

    def hold(self, path, *mode):
        holder = subprocess.Popen([WINE, os.path.join(WINDIR, "tests", "hold_file.exe"),
                                   windows_form(path), *mode], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, env=ENV, text=True)
        self.assertEqual(holder.stdout.readline().strip(), "held")
        return holder

    def test_a_preview_the_host_holds_for_a_moment_is_replaced(self):
        linux, _ = self.linux_reference()
        folder = os.path.join(self.tmp, "run")
        prepare(folder, self.exe)
        write_params(folder, sample_keys(folder, windows_form))
        with open(os.path.join(folder, "preview.fda"), "wb") as f:
            f.write(b"the host shows an older preview")
        # The holder lets go only once the run's replacement waits beside the preview.
        holder = self.hold(os.path.join(folder, "preview.fda"), "--until-temporary")
        result = run_windows(folder)
        released, _ = holder.communicate(timeout=60)
        self.assertEqual(released.strip(), "released")
        self.assertEqual(holder.returncode, 0)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertNotIn(b"CANNOT WRITE", result.stdout)
        self.assertEqual(temporary_files(folder), [])
        self.assert_same_outputs(linux, folder, ["report.txt", "mean.fda", "preview.fda"])

    def test_a_preview_the_host_holds_throughout_is_warned_about(self):
        folder = os.path.join(self.tmp, "run")
        prepare(folder, self.exe)
        with open(os.path.join(folder, "points.txt"), "w") as f:
            f.write("10;40;30\n40;10;30\n")  # two points: each preview waits its two seconds
        write_params(folder, sample_keys(folder, windows_form))
        old = b"the host shows an older preview"
        with open(os.path.join(folder, "preview.fda"), "wb") as f:
            f.write(old)
        holder = self.hold(os.path.join(folder, "preview.fda"))
        try:
            result = run_windows(folder)
        finally:
            holder.communicate("release\n", timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout)
        warning = "WARNING FILE: CANNOT WRITE '%s'" % windows_form(folder + "/preview.fda")
        self.assertEqual(result.stdout.decode().count(warning), 2, result.stdout)
        self.assertEqual(read(os.path.join(folder, "preview.fda")), old)
        self.assertTrue(os.path.exists(os.path.join(folder, "mean.fda")))
        self.assertEqual(temporary_files(folder), [])

    def test_a_folder_another_run_holds_is_refused_until_it_lets_go_or_dies(self):
        folder = os.path.join(self.tmp, "run")
        prepare(folder, self.exe)
        out = os.path.join(folder, "out")
        os.makedirs(out)
        lock = os.path.join(out, ".tortuosity.lock")
        command = [WINE, self.exe, "-i", windows_form(folder + "/porous64.fda"), "--random-points",
                   "2", "-o", windows_form(out), "-q"]
        for ending in ("released", "killed"):
            holder = subprocess.Popen([WINE, os.path.join(WINDIR, "tests", "hold_lock.exe"),
                                       windows_form(lock)], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, env=ENV, text=True)
            self.assertEqual(holder.stdout.readline().strip(), "held")
            before = {n: read(os.path.join(out, n)) for n in os.listdir(out) if n[0] != "."}
            refused = run_windows(folder, command=command + ["--force"])
            self.assertEqual(refused.returncode, 1, refused.stdout + refused.stderr)
            self.assertIn(b"IS WRITING INTO", refused.stdout)
            self.assertEqual({n: read(os.path.join(out, n)) for n in os.listdir(out) if n[0] != "."},
                             before)
            if ending == "released":
                self.assertEqual(holder.communicate("release\n", timeout=60)[0].strip(), "released")
            else:
                holder.kill()
                holder.communicate(timeout=60)
            # The system deletes the file with its last handle, whatever ended the holder
            # (the Wine server closes a killed process's handles a moment later).
            for _ in range(100):
                if not os.path.exists(lock):
                    break
                time.sleep(0.1)
            self.assertFalse(os.path.exists(lock), ending)
            run = run_windows(folder, command=command + ["--force"])
            self.assertEqual(run.returncode, 0, run.stdout)
            self.assertFalse(os.path.exists(lock))
        # A lock file that no handle holds (copied in, say) gives way.
        with open(lock, "w") as f:
            f.write("process 1\n")
        run = run_windows(folder, command=command + ["--force"])
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertEqual([n for n in os.listdir(out) if n.startswith(".")], [])

    def test_ctrl_c_ends_the_run_as_sigint_does_on_linux(self):
        folder = os.path.join(self.tmp, "run")
        os.makedirs(folder)
        shutil.copy(self.exe, folder)
        rng = np.random.default_rng(3)
        medium = media.spheres_to_porosity(128, 0.4, rng)
        fda.write(os.path.join(folder, "porous64.fda"), medium)
        media.write_points(os.path.join(folder, "points.txt"),
                           media.points_by_choice(medium, 30, rng))
        write_params(folder, sample_keys(folder, windows_form))
        # Wine hands a SIGINT to a Windows program as the console's Ctrl-C.
        with subprocess.Popen([WINE, os.path.join(folder, "tortuosity.exe")], cwd=folder,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              env={**ENV, "TORTUOSITY_THREADS": "1"}, text=True) as run:
            for line in run.stdout:
                if line.startswith("Point 2/"):
                    os.kill(run.pid, signal.SIGINT)
                    break
            run.stdout.read()
            code = run.wait(timeout=120)
        self.assertEqual(code, 130)
        report = read(os.path.join(folder, "report.txt"))
        self.assertTrue(report.endswith(b"\r\nRUN INTERRUPTED BY SIGNAL 2 AT POINT 2: NO FINAL MAP\r\n"),
                        report[-200:])
        self.assertFalse(os.path.exists(os.path.join(folder, "mean.fda")))
        self.assertEqual(temporary_files(folder), [])


if __name__ == "__main__":
    unittest.main()
