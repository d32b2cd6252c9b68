#!/usr/bin/env python3
"""The Linux plughost and plugval given Windows plug-in files: they hand the
command to their Windows builds under Wine and must answer as they do for the
Linux files (same output, same exit codes), refuse what cannot run in one
process, and say clearly when Wine or the Windows build is missing.

Run by scripts/test.sh once both builds exist, with the environment
PLUGHOST and PLUGVAL (the Linux binaries), SOURCE (the source tree) and
WIN32_BUILD (the Windows build folder).
"""

import json
import os
import pty
import re
import shlex
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unittest

PLUGHOST = os.environ["PLUGHOST"]
PLUGVAL = os.environ["PLUGVAL"]
SOURCE = os.environ["SOURCE"]
WIN32_BUILD = os.environ["WIN32_BUILD"]
LINUX_DIST = os.path.join(SOURCE, "dist", "linux32")
WINDOWS_DIST = os.path.join(SOURCE, "dist", "win32")
CONFIG = os.path.join(SOURCE, "tests", "validate", "allowances.json")
DEMO = os.path.join(SOURCE, "patches", "demo.json")
PATCH_FOR = os.path.join(SOURCE, "scripts", "parity_patch.py")


def run(program, *args, env=None, stdin=None, cwd=None, text=True):
    full_env = dict(os.environ)
    full_env.update(env or {})
    return subprocess.run([program, *args], capture_output=True, text=text, env=full_env, input=stdin,
                          cwd=cwd, timeout=900)


def files_of(folder):
    return sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith((".sem", ".sep")))


def without_seconds(text):
    """The report with each check's time left out, the figures of the checks that measure the
    machine and its C runtime (times per sample, heap kept per cycle) reduced to their verdicts, and
    the system calls counted without their number and names (the system's own), and the values that
    instances seeded from the time differ by, in each run others: the only fields allowed to differ."""
    text = re.sub(r" +[0-9.]+s  ", "  ", text)
    text = re.sub(r"^( +(?:time|leaks) +\w+) .*$", r"\1", text, flags=re.M)
    text = re.sub(r"differs from sample (\d+) \(\S+ and \S+\)", r"differs from sample \1 (...)", text)
    return re.sub(r"\d+ system call\(s\) \(the last: [^)]*\)", "system calls", text)


class Listing(unittest.TestCase):
    def test_a_folder_of_windows_files_lists_as_the_linux_folder(self):
        windows = run(PLUGHOST, "list", "--about", WINDOWS_DIST)
        linux = run(PLUGHOST, "list", "--about", LINUX_DIST)
        self.assertEqual((windows.returncode, linux.returncode), (0, 0), windows.stderr + linux.stderr)
        self.assertEqual(windows.stderr, "")
        self.assertEqual(windows.stdout, linux.stdout.replace(LINUX_DIST, WINDOWS_DIST))
        self.assertEqual(windows.stdout.count("\r"), 0)

    def test_files_of_both_targets_list_in_the_order_given(self):
        order = [os.path.join(WINDOWS_DIST, "ZT_One_Tick.sem"), os.path.join(LINUX_DIST, "MW-Dice.sep"),
                 os.path.join(WINDOWS_DIST, "MW_Ticker.sep"), os.path.join(WINDOWS_DIST, "QV_Truthgate.sem")]
        mixed = run(PLUGHOST, "list", *order)
        self.assertEqual(mixed.returncode, 0, mixed.stderr)
        one_by_one = "".join(run(PLUGHOST, "list", f).stdout for f in order)
        self.assertEqual(mixed.stdout, one_by_one)
        files = [line.split(None, 1)[1] for line in mixed.stdout.splitlines() if line.startswith("  file ")]
        self.assertEqual(files, order)

    def test_a_file_that_fails_still_fails_beside_windows_files(self):
        missing = os.path.join(WINDOWS_DIST, "no_such.sem")
        r = run(PLUGHOST, "list", os.path.join(WINDOWS_DIST, "ZT_One_Tick.sem"), missing)
        self.assertEqual(r.returncode, 1)
        self.assertIn("no_such.sem: no such file", r.stderr)
        self.assertIn('"ZT_One_Tick"', r.stdout)


class Rendering(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="windows_relay_")
        audio = os.path.join(SOURCE, "patches", "audio")
        for target in ("linux32", "win32"):
            with open(os.path.join(cls.work, target + ".json"), "w") as f:
                f.write(subprocess.check_output([sys.executable, PATCH_FOR, DEMO, target, audio], text=True))

    def patch(self, target):
        return os.path.join(self.work, target + ".json")

    def out(self, name):
        return os.path.join(self.work, name)

    def test_the_demo_renders_from_windows_files_with_the_same_summary_and_outputs(self):
        linux = run(PLUGHOST, "render", self.patch("linux32"), "--wav", self.out("l.wav"), "--csv", self.out("l.csv"),
                    "--audio", self.out("l16.wav"), "--bits", "24", "--no-progress", "--units", "host")
        windows = run(PLUGHOST, "render", self.patch("win32"), "--wav", self.out("w.wav"), "--csv",
                      self.out("w.csv"), "--audio", self.out("w16.wav"), "--bits", "24", "--no-progress",
                      "--units", "host")
        self.assertEqual((linux.returncode, windows.returncode), (0, 0), linux.stderr + windows.stderr)
        as_linux = windows.stdout.replace(self.patch("win32"), self.patch("linux32"))
        as_linux = as_linux.replace(self.out("w"), self.out("l"))
        # The demo's own sine stream is the one channel allowed last-bit differences (the C runtimes'
        # sin()); every other line of the summary is the same.
        sine = lambda text: [line for line in text.splitlines() if not line.startswith("sine.")]
        self.assertEqual(sine(as_linux), sine(linux.stdout))
        self.assertEqual(windows.stderr, linux.stderr)
        with open(self.out("w.wav.json")) as w, open(self.out("l.wav.json")) as l:
            self.assertEqual(json.load(w)["channels"], json.load(l)["channels"])
        compare = run(PLUGHOST, "compare", self.out("l.wav"), self.out("w.wav"), "--tolerance", "1e-6")
        self.assertEqual(compare.returncode, 0, compare.stdout + compare.stderr)
        # The CSV and the side file end their lines in "\n" on both builds; the CSV's fields are the
        # same but for the sine's last digits.
        for name in ("w.csv", "w.wav.json"):
            with open(self.out(name), "rb") as f:
                self.assertNotIn(b"\r", f.read(), name)
        with open(self.out("w.csv")) as w, open(self.out("l.csv")) as l:
            w_lines, l_lines = w.read().splitlines(), l.read().splitlines()
        self.assertEqual(len(w_lines), len(l_lines))
        self.assertEqual(w_lines[0], l_lines[0])

    def test_a_patch_on_standard_input_and_a_wav_on_standard_output(self):
        with open(self.patch("win32")) as f:
            text = f.read()
        through_pipes = run(PLUGHOST, "render", "-", "-o", "-", "--no-progress", "-q", stdin=text.encode(),
                            text=False)
        self.assertEqual(through_pipes.returncode, 0, through_pipes.stderr)
        named = run(PLUGHOST, "render", self.patch("win32"), "-o", self.out("named.wav"), "--no-progress", "-q")
        self.assertEqual(named.returncode, 0, named.stderr)
        with open(self.out("named.wav"), "rb") as f:
            self.assertEqual(through_pipes.stdout, f.read())

    def test_options_reach_the_windows_build(self):
        r = run(PLUGHOST, "render", self.patch("win32"), "-o", self.out("short.wav"), "--length", "7.5s",
                "--rate", "22050", "--block", "17", "--set", "counter.Mode=2", "--no-progress")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("rendered 165375 samples (7.5 s at 22050 Hz)", r.stdout)
        bad = run(PLUGHOST, "render", self.patch("win32"), "-o", self.out("bad.wav"), "--set", "nobody.X=1")
        linux_bad = run(PLUGHOST, "render", self.patch("linux32"), "-o", self.out("bad.wav"), "--set", "nobody.X=1")
        self.assertEqual(bad.returncode, linux_bad.returncode)
        self.assertNotEqual(bad.returncode, 0)
        self.assertEqual(bad.stderr.replace("win32", "linux32"), linux_bad.stderr)

    def test_a_plot_is_drawn_from_the_windows_render(self):
        r = run(PLUGHOST, "render", self.patch("win32"), "-o", self.out("plotted.wav"), "--png",
                self.out("plotted.png"), "--no-progress", "-q")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.out("plotted.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_a_patch_of_both_targets_files_is_refused(self):
        with open(self.patch("linux32")) as f:
            text = f.read()
        mixed = text.replace(os.path.join(LINUX_DIST, "ZT_One_Tick.sem"), os.path.join(WINDOWS_DIST, "ZT_One_Tick.sem"))
        self.assertNotEqual(mixed, text)
        path = self.out("mixed.json")
        with open(path, "w") as f:
            f.write(mixed)
        r = run(PLUGHOST, "render", path, "-o", self.out("mixed.wav"), "--no-progress")
        self.assertEqual(r.returncode, 1)
        self.assertIn("32-bit Windows plug-in file", r.stderr)
        self.assertIn("files of one target", r.stderr)
        self.assertFalse(os.path.exists(self.out("mixed.wav")))


class DamagedFiles(unittest.TestCase):
    """Windows plug-in files cut short or with a damaged section table: the
    Windows build names each and what is wrong instead of failing to load
    without a reason or ending."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="windows_relay_damaged_")
        self.addCleanup(shutil.rmtree, self.work, True)

    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_every_cut_is_named_with_its_reason(self):
        cuts = []
        for plugin in ("ZT_One_Tick.sem", "MW_Ticker.sep"):
            with open(os.path.join(WINDOWS_DIST, plugin), "rb") as f:
                whole = f.read()
            lengths = sorted({64, 100, 0x80, 0x98, 0x200, 0x400, len(whole) - 1, len(whole) - 18}
                             | {len(whole) * k // 48 for k in range(1, 48)})
            cuts += [self.write("%d_%s" % (n, plugin), whole[:n]) for n in lengths]
        r = run(PLUGHOST, "list", *cuts, os.path.join(WINDOWS_DIST, "ZT_One_Tick.sem"))
        self.assertEqual(r.returncode, 1, r.stderr)
        for cut in cuts:
            lines = [l for l in r.stderr.splitlines() if l.startswith(cut + ": ")]
            self.assertEqual(len(lines), 1, cut + "\n" + r.stderr)
            self.assertIn("the file is truncated or damaged", lines[0])
        self.assertIn('"ZT_One_Tick"', r.stdout)
        print("%d cut Windows files named with their reason" % len(cuts), file=sys.stderr)

    def test_a_section_past_the_end_is_refused_by_list_and_render(self):
        with open(os.path.join(WINDOWS_DIST, "ZT_One_Tick.sem"), "rb") as f:
            data = bytearray(f.read())
        pe = int.from_bytes(data[0x3C:0x40], "little")
        first_section = pe + 24 + int.from_bytes(data[pe + 20:pe + 22], "little")
        data[first_section + 20:first_section + 24] = len(data).to_bytes(4, "little")
        damaged = self.write("damaged.sem", bytes(data))
        listed = run(PLUGHOST, "list", damaged)
        self.assertEqual(listed.returncode, 1, listed.stderr)
        self.assertIn(damaged + ": not a plug-in file the loader can map: section 0", listed.stderr)
        patch = self.write("p.json", json.dumps({"length": 100, "plugins": {"d": damaged},
                                                 "instances": {"x": {"plugin": "d"}}, "record": ["x.Out"]}).encode())
        rendered = run(PLUGHOST, "render", patch, "--wav", os.path.join(self.work, "p.wav"), "--no-progress")
        self.assertEqual(rendered.returncode, 1, rendered.stderr)
        self.assertIn("damaged.sem: not a plug-in file the loader can map: section 0", rendered.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.work, "p.wav")))


class OutputPlaces(unittest.TestCase):
    """Where the Windows build puts a render's outputs: never over what the
    render reads or another of its outputs; through a FIFO or character
    device; through a symbolic link to its target."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="windows_relay_outputs_")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.patch = os.path.join(self.work, "p.json")
        with open(self.patch, "w") as f:
            json.dump({"length": 3000, "plugins": {"d": os.path.join(WINDOWS_DIST, "ZT_One_Tick.sem")},
                       "instances": {"x": {"plugin": "d", "pins": {"Active": "ON", "Signal In": {
                           "stream": "sine", "frequency": 441}}}},
                       "record": ["x.Signal In", "x.Out"], "output": {"csv": "own.csv"}}, f)

    def render(self, *args):
        return run(PLUGHOST, "render", "-q", "--no-progress", self.patch, *args, cwd=self.work)

    def windows_build(self, *args):
        """plughost.exe itself under Wine, with no Linux program before it."""
        env = {"WINEDEBUG": "-all", "WINEPREFIX": os.environ.get("WINEPREFIX", os.path.join(SOURCE, "build", "wine-prefix"))}
        return run("wine", os.path.join(WIN32_BUILD, "host", "cli", "plughost.exe"), "render", "-q", "--no-progress",
                   self.patch, *args, env=env, cwd=self.work)

    def listing(self):
        found = {}
        for name in sorted(os.listdir(self.work)):
            path = os.path.join(self.work, name)
            mode = os.lstat(path).st_mode
            if stat.S_ISREG(mode):
                with open(path, "rb") as f:
                    found[name] = f.read()
            else:
                found[name] = stat.S_IFMT(mode)
        return found

    def test_outputs_over_inputs_or_each_other_are_refused_by_both_programs(self):
        cases = [(["--wav", "p.json"], "the WAV file would overwrite the patch file"),
                 (["--csv", "sub/../p.json"], "the CSV file would overwrite the patch file"),
                 (["--wav", "x.out", "--audio", "./x.out"], "the audio file and the WAV file (x.out) are one file"),
                 (["--wav", "own.csv"], "the CSV file and the WAV file (own.csv) are one file")]
        for program in (self.render, self.windows_build):
            for args, fragment in cases:
                with self.subTest(program=program.__name__, args=args):
                    before = self.listing()
                    r = program(*args)
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertIn(fragment, r.stderr)
                    self.assertEqual(self.listing(), before)

    def read_while_rendering(self, reader_fd, expected, *args):
        received = bytearray()

        def read():
            while len(received) < expected:
                try:
                    chunk = os.read(reader_fd, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                received.extend(chunk)

        reader = threading.Thread(target=read)
        reader.start()
        r = self.render(*args)
        return r, reader, received

    def plain_csv(self):
        r = self.render("--csv", "plain.csv")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(self.work, "plain.csv"), "rb") as f:
            return f.read()

    def test_a_fifo_gets_the_whole_file_and_stays(self):
        plain = self.plain_csv()
        fifo = os.path.join(self.work, "pipe.csv")
        os.mkfifo(fifo)
        held = os.open(fifo, os.O_RDWR)  # a writer until the render ends: the reader always sees an end
        reader_fd = os.open(fifo, os.O_RDONLY)
        r, reader, received = self.read_while_rendering(reader_fd, len(plain), "--csv", fifo)
        os.close(held)
        reader.join(60)
        os.close(reader_fd)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(bytes(received), plain)
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))

    def test_a_terminal_device_gets_the_whole_file_and_stays(self):
        # A device of the test's own: one the system shares is no place to find out.
        plain = self.plain_csv()
        master, slave = pty.openpty()
        tty.setraw(slave)
        device = os.ttyname(slave)
        r, reader, received = self.read_while_rendering(master, len(plain), "--csv", device)
        if r.returncode != 0:
            os.close(slave)
        reader.join(60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(bytes(received), plain)
        self.assertTrue(stat.S_ISCHR(os.lstat(device).st_mode))
        os.close(master)

    def test_a_links_target_is_written_and_the_link_stays(self):
        os.mkdir(os.path.join(self.work, "real"))
        for name in ("out.csv", "out.wav"):
            with open(os.path.join(self.work, "real", name), "w") as f:
                f.write("older")
            os.symlink(os.path.join("real", name), os.path.join(self.work, "link" + name[3:]))
        r = self.render("--csv", "link.csv", "--wav", "link.wav")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.islink(os.path.join(self.work, "link.csv")))
        self.assertTrue(os.path.islink(os.path.join(self.work, "link.wav")))
        with open(os.path.join(self.work, "real", "out.csv"), "rb") as f:
            self.assertTrue(f.read().startswith(b"sample,seconds,x.Signal In,x.Out"))
        with open(os.path.join(self.work, "real", "out.wav"), "rb") as f:
            self.assertEqual(f.read(4), b"RIFF")
        self.assertTrue(os.path.exists(os.path.join(self.work, "link.wav.json")))


class Interrupted(unittest.TestCase):
    """A render of Windows plug-ins interrupted: the Windows build under Wine
    stops, its partial files go, and nothing runs on to write the outputs."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="windows_relay_interrupted_")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.patch = os.path.join(self.work, "long.json")
        with open(self.patch, "w") as f:
            json.dump({"length": "3000s", "plugins": {"d": os.path.join(WINDOWS_DIST, "ZT_One_Tick.sem")},
                       "instances": {"x": {"plugin": "d", "pins": {"Signal In": 1}}}, "record": ["x.Out"]}, f)
        self.outputs = ["--wav", os.path.join(self.work, "long.wav"), "--csv", os.path.join(self.work, "long.csv"),
                        "--no-progress"]

    def partials(self):
        return sorted(n for n in os.listdir(self.work) if ".partial-" in n)

    def start(self, command, **kwargs):
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kwargs)
        # Under way: both partial files there and the WAV's growing.
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and process.poll() is None:
            names = self.partials()
            wav = [n for n in names if n.startswith(".long.wav.partial-")]
            if len(names) == 2 and wav and os.path.getsize(os.path.join(self.work, wav[0])) > 65536:
                return process
            time.sleep(0.01)
        process.kill()
        self.fail("the render never got under way: %s" % process.communicate()[1])

    def still_running(self):
        """Processes whose command line names this test's patch."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if self.patch.encode() in f.read():
                        found.append(pid)
            except OSError:
                pass
        return found

    def assert_stopped_clean(self, process, expected_code):
        _, err = process.communicate(timeout=60)
        self.assertEqual(process.returncode, expected_code, err)
        self.assertEqual(self.still_running(), [])
        self.assertEqual(self.partials(), [])
        self.assertFalse(os.path.exists(os.path.join(self.work, "long.wav")))
        self.assertFalse(os.path.exists(os.path.join(self.work, "long.csv")))

    def test_a_signal_to_the_linux_program_stops_both_and_removes_the_partial_files(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                process = self.start([PLUGHOST, "render", self.patch, *self.outputs])
                process.send_signal(sig)
                self.assert_stopped_clean(process, -sig)

    def test_ctrl_c_to_the_process_group(self):
        process = self.start([PLUGHOST, "render", self.patch, *self.outputs], start_new_session=True)
        os.killpg(process.pid, signal.SIGINT)
        self.assert_stopped_clean(process, -signal.SIGINT)

    def test_the_windows_build_on_its_own_removes_them_at_a_console_ctrl_c(self):
        env = dict(os.environ, WINEDEBUG="-all",
                   WINEPREFIX=os.environ.get("WINEPREFIX", os.path.join(SOURCE, "build", "wine-prefix")))
        process = self.start(["wine", os.path.join(WIN32_BUILD, "host", "cli", "plughost.exe"), "render", self.patch,
                              *self.outputs], env=env)
        process.send_signal(signal.SIGINT)  # what Wine hands the program as the console's Ctrl-C event
        self.assert_stopped_clean(process, 128 + signal.SIGINT)


class Validating(unittest.TestCase):
    def test_the_windows_files_validate_with_the_project_allowances(self):
        windows = run(PLUGVAL, "--config", CONFIG, *files_of(WINDOWS_DIST))
        linux = run(PLUGVAL, "--config", CONFIG, *files_of(LINUX_DIST))
        self.assertEqual((windows.returncode, linux.returncode), (0, 0), windows.stdout + windows.stderr)
        self.assertEqual(without_seconds(windows.stdout),
                         without_seconds(linux.stdout.replace(LINUX_DIST, WINDOWS_DIST)))

    def test_the_json_report_and_exit_code_of_a_crashing_check(self):
        crasher = os.path.join(WIN32_BUILD, "tests", "validate", "faulty_nan_crasher.sem")
        r = run(PLUGVAL, "--json", crasher)
        self.assertEqual(r.returncode, 1, r.stderr)
        report = json.loads(r.stdout)
        checks = {c["name"]: c for c in report["files"][0]["checks"]}
        self.assertEqual(checks["robustness"]["status"], "failed")
        self.assertEqual(checks["load"]["status"], "passed")

    def test_a_repeat_command_names_the_linux_program_and_repeats(self):
        crasher = os.path.join(WIN32_BUILD, "tests", "validate", "faulty_nan_crasher.sem")
        r = run(PLUGVAL, crasher)
        self.assertEqual(r.returncode, 1)
        repeat = [l.split("reproduce:", 1)[1].strip() for l in r.stdout.splitlines() if "reproduce:" in l]
        self.assertTrue(repeat, r.stdout)
        words = shlex.split(repeat[0])
        self.assertEqual(words[0], PLUGVAL)
        again = run(*words)
        self.assertEqual(again.returncode, 1)
        self.assertIn("FAILED", again.stdout)

    def test_files_of_both_targets_are_a_usage_error(self):
        r = run(PLUGVAL, os.path.join(WINDOWS_DIST, "ZT_One_Tick.sem"), os.path.join(LINUX_DIST, "ZT_One_Tick.sem"))
        self.assertEqual(r.returncode, 2)
        self.assertIn("in a run of their own", r.stderr)


class Missing(unittest.TestCase):
    """What the user reads when the Windows side cannot run, per tool."""

    ONE = os.path.join(WINDOWS_DIST, "ZT_One_Tick.sem")

    def cases(self):
        patch = os.path.join(tempfile.mkdtemp(prefix="windows_relay_"), "p.json")
        with open(patch, "w") as f:
            f.write(subprocess.check_output([sys.executable, PATCH_FOR, DEMO, "win32",
                                             os.path.join(SOURCE, "patches", "audio")], text=True))
        out = patch + ".wav"
        return [
            # (command, exit code)
            ([PLUGHOST, "list", self.ONE], 1),
            ([PLUGHOST, "render", patch, "-o", out, "--no-progress"], 1),
            ([PLUGVAL, self.ONE], 3),
        ]

    def test_no_wine(self):
        for command, code in self.cases():
            with self.subTest(command=command[:2]):
                r = run(*command, env={"WINE": "no-such-wine"})
                self.assertEqual(r.returncode, code, r.stderr)
                self.assertIn("Wine is missing", r.stderr)
                self.assertIn("32-bit Windows", r.stderr)

    def test_no_windows_build(self):
        for command, code in self.cases():
            with self.subTest(command=command[:2]):
                variable = "PLUGVAL_WIN32" if command[0] == PLUGVAL else "PLUGHOST_WIN32"
                r = run(*command, env={variable: "/no/such/tool.exe"})
                self.assertEqual(r.returncode, code, r.stderr)
                self.assertIn("Windows build of", r.stderr)
                self.assertIn("is missing", r.stderr)
                self.assertIn("/no/such/tool.exe", r.stderr)


class InstalledPair(unittest.TestCase):
    def test_an_installed_pair_sets_up_wine_in_the_users_cache_not_in_the_build_tree(self):
        folder = tempfile.mkdtemp(prefix="windows_relay_installed_")
        home = os.path.join(folder, "home")
        os.makedirs(home)
        for program in (PLUGHOST, os.path.join(WIN32_BUILD, "host", "cli", "plughost.exe")):
            shutil.copy2(program, folder)
        env = {k: v for k, v in os.environ.items() if k not in ("WINEPREFIX", "XDG_CACHE_HOME")}
        env["HOME"] = home
        patch = os.path.join(folder, "p.json")
        with open(patch, "w") as f:
            f.write(subprocess.check_output([sys.executable, PATCH_FOR, DEMO, "win32",
                                             os.path.join(SOURCE, "patches", "audio")], text=True))
        args = ["render", patch, "--no-progress", "-q"]
        installed = subprocess.run([os.path.join(folder, "plughost"), *args, "--wav", patch + ".a.wav"],
                                   capture_output=True, env=env, timeout=900)
        self.assertEqual(installed.returncode, 0, installed.stderr)
        self.assertEqual(run(PLUGHOST, *args, "--wav", patch + ".b.wav").returncode, 0)
        with open(patch + ".a.wav", "rb") as a, open(patch + ".b.wav", "rb") as b:
            self.assertEqual(a.read(), b.read())
        self.assertTrue(os.path.isdir(os.path.join(home, ".cache", "se-kit", "wine-prefix", "drive_c")))
        subprocess.run(["wineserver", "-k"], env=dict(env, WINEPREFIX=os.path.join(home, ".cache", "se-kit",
                                                                                    "wine-prefix")))
        shutil.rmtree(folder, ignore_errors=True)


class PatchesOnBothTargets(unittest.TestCase):
    """What the patch asks of the host, answered alike by both builds: the
    player's files it cannot play, and a transport that jumps and loops."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="windows_relay_patch_")

    def wave(self, name, channels, bits):
        frames = b"\x40\x1f" * channels * 200 if bits == 16 else b"\x40" * channels * 200
        fmt = struct.pack("<HHIIHH", 1, channels, 44100, 44100 * channels * bits // 8, channels * bits // 8, bits)
        body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(frames)) + frames
        with open(os.path.join(self.work, name), "wb") as f:
            f.write(b"RIFF" + struct.pack("<I", len(body)) + body)

    def patch(self, target, name, body):
        path = os.path.join(self.work, target + "-" + name + ".json")
        with open(path, "w") as f:
            f.write(body.replace("@DIST@", os.path.join(SOURCE, "dist", target)))
        return path

    def test_a_file_the_player_refuses_is_warned_of_by_both(self):
        self.wave("three.wav", 3, 16)
        self.wave("eight_bit.wav", 1, 8)
        self.wave("good.wav", 2, 16)
        for wav, warned in (("three.wav", True), ("eight_bit.wav", True), ("good.wav", False)):
            answers = []
            for target in ("linux32", "win32"):
                patch = self.patch(target, "player", '{"length": 500, "plugins": {"s": "@DIST@/QV_Spoolwright.sem"}, '
                                   '"instances": {"p": {"plugin": "s", "pins": {"Wave File in": "' + wav + '", '
                                   '"Gate": 10}}}, "record": ["p.Output L"]}')
                for strict in ((), ("--strict",)):
                    r = run(PLUGHOST, "render", "-q", patch, "--wav", os.path.join(self.work, target + ".wav"), *strict)
                    answers.append((r.returncode, r.stderr.replace(patch, "PATCH")))
            self.assertEqual(answers[:2], answers[2:], wav)
            self.assertEqual(answers[0][0], 0, wav)
            self.assertEqual(answers[1][0], 1 if warned else 0, wav)
            self.assertEqual("the player stays silent" in answers[0][1], warned, answers[0][1])

    def test_a_moving_transport_renders_alike(self):
        wavs = []
        for target in ("linux32", "win32"):
            patch = self.patch(target, "transport", '{"sample_rate": 1000, "length": 3000, "plugins": {"s": '
                               '"@DIST@/ZT_Song_Locator.sem"}, "instances": {"l": {"plugin": "s"}}, '
                               '"transport": {"playing": true, "tempo": 0, "loop": {"start": "0.2s", "end": 700}}, '
                               '"events": [{"at": 900, "transport": {"tempo": 133, "position": "-1.5s"}}, '
                               '{"at": 1500, "transport": {"playing": false, "quarter_notes": 7.75}}, '
                               '{"at": 1800, "transport": {"playing": true, "available": false}}, '
                               '{"at": 2100, "transport": {"available": true, "loop": false}}], '
                               '"record": ["l.Play Status", "l.Tempo/BPM", "l.BAR", "l.BEAT", "l.Beat: Fraction", '
                               '"l.Time(s)"]}')
            wav = os.path.join(self.work, target + "-transport.wav")
            r = run(PLUGHOST, "render", "-q", patch, "--wav", wav)
            self.assertEqual((r.returncode, r.stderr), (0, ""), target)
            with open(wav, "rb") as f:
                wavs.append(f.read())
        self.assertGreater(len(wavs[0]), 3000 * 6 * 4)
        self.assertEqual(wavs[0], wavs[1])


if __name__ == "__main__":
    unittest.main(verbosity=2)
