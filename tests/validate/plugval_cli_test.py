#!/usr/bin/env python3
"""plugval's command line as users and CI systems meet it: the real binary's
exit codes, its --version and --help, the JSON report against its schema, the
JUnit file parsed back, every reproduction command rerun, the project's config
file, strictness levels, stimuli named, GUI-only modules.

Run by ctest (tests/validate/CMakeLists.txt), which sets PLUGVAL (the binary),
PLUGVAL_CONFIG (the project's allowances), PLUGVAL_SOURCE (the source tree),
PLUGVAL_DELIVERABLES (the plug-in files, ':'-separated), PLUGVAL_FAULTY (the
folder of the faulty fixtures) and PLUGVAL_TRUTHGATE (the GUI-only module).
Needs Debian's python3-jsonschema (scripts/install-deps.sh installs it).
"""

import json
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

try:
    import jsonschema
except ImportError:  # a failure, not a skip: the test command installs it
    sys.exit("plugval_cli_test: python3-jsonschema is missing; run scripts/install-deps.sh")

PLUGVAL = os.environ["PLUGVAL"]
CONFIG = os.environ["PLUGVAL_CONFIG"]
SOURCE = os.environ["PLUGVAL_SOURCE"]
DELIVERABLES = os.environ["PLUGVAL_DELIVERABLES"].split(":")
FAULTY = os.environ["PLUGVAL_FAULTY"]
TRUTHGATE = os.environ["PLUGVAL_TRUTHGATE"]

FALSE_STATUS = os.path.join(FAULTY, "faulty_false_status.sem")
NAN_CRASHER = os.path.join(FAULTY, "faulty_nan_crasher.sem")
FAULTY_GUI = os.path.join(FAULTY, "faulty_gui.sem")
CHECKS = ["load", "lifecycle", "opcodes", "leaks", "gui", "fpstate", "rates", "hygiene", "events", "status",
          "sleep", "determinism", "threads", "realtime", "syscalls", "time", "robustness", "constants"]


def run(*args, cwd=None):
    return subprocess.run([PLUGVAL, *args], capture_output=True, text=True, cwd=cwd, timeout=600)


def schema(name):
    with open(os.path.join(SOURCE, "host", "validate", name)) as f:
        s = json.load(f)
    jsonschema.Draft202012Validator.check_schema(s)
    return jsonschema.Draft202012Validator(s)


def strip_times(doc):
    # What a check measures of the machine ("(measured: ...)") differs from run to run.
    for f in doc["files"]:
        for c in f["checks"]:
            c["seconds"] = 0
            c["message"] = re.sub(r"\(measured: [^)]*\)", "(measured)", c["message"])
            c["details"] = [re.sub(r"\(measured: [^)]*\)", "(measured)", d) for d in c["details"]]
            for finding in c["findings"]:
                finding["message"] = re.sub(r"\(measured: [^)]*\)", "(measured)", finding["message"])
    return doc


def drawn_values_masked(check, text):
    # A difference between instances of a module seeded from the time names
    # other values in each run, at the same sample and output.
    return re.sub(r"\(\S+ and \S+\)", "(...)", text) if check["name"] == "determinism" else text


def repeatable(check):
    """The part of a check's message a repeat must give again."""
    return drawn_values_masked(check, check["message"])


def same_in_every_run(doc):
    strip_times(doc)
    for f in doc["files"]:
        for c in f["checks"]:
            if c["name"] != "determinism":
                continue
            c["message"] = drawn_values_masked(c, c["message"])
            c["details"] = [drawn_values_masked(c, d) for d in c["details"]]
            for finding in c["findings"]:
                finding["message"] = drawn_values_masked(c, finding["message"])
                finding.pop("expected", None)
                finding.pop("actual", None)
    return doc


class ExitCodes(unittest.TestCase):
    def test_0_the_deliverables_with_the_projects_config_and_no_seed(self):
        r = run("--config", CONFIG, *DELIVERABLES)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("seed 1 (the default", r.stdout)
        with open(CONFIG) as f:
            n = sum(len(kinds) for module in json.load(f)["modules"].values() for kinds in module.values())
        self.assertIn("allowances: %d (%d from %s)" % (n, n, CONFIG), r.stdout)
        self.assertRegex(r.stdout, r"\n8 file\(s\): \d+ passed, \d+ warned, 0 failed, \d+ skipped\n")

    def test_1_when_a_check_fails(self):
        r = run(FALSE_STATUS)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        # Without the project's allowances the deliverables fail too.
        self.assertEqual(run(*DELIVERABLES).returncode, 1)

    def test_2_for_usage_errors(self):
        with tempfile.TemporaryDirectory() as d:
            def config(text):
                path = os.path.join(d, "c%d.json" % len(os.listdir(d)))
                with open(path, "w") as f:
                    f.write(text)
                return path
            unknown_module = config('{"modules": {"ZT_One_Tik": {"allow-failure": {"status": "why"}}}}')
            unknown_check = config('{"modules": {"ZT_One_Tick": {"allow-failure": {"stauts": "why"}}}}')
            no_reason = config('{"modules": {"ZT_One_Tick": {"allow-failure": {"status": ""}}}}')
            unknown_pin = config('{"modules": {"ZT_One_Tick": {"allow-nonfinite": {"Output": "why"}}}}')
            broken = config('{"modules": ')
            one = DELIVERABLES[0]
            cases = {
                "an unknown option": ["--bogus", one],
                "strictness 0": ["--strictness", "0", one],
                "strictness 11": ["--strictness", "11", one],
                "a seed that is no number": ["--seed", "abc", one],
                "--seed with --random-seed": ["--seed", "3", "--random-seed", one],
                "no file": [],
                "an unknown check": ["--check", "statsu", one],
                "a missing config": ["--config", os.path.join(d, "missing.json"), one],
                "a config naming an unknown module": ["--config", unknown_module, *DELIVERABLES],
                "a config naming an unknown check": ["--config", unknown_check, one],
                "a config allowance without a reason": ["--config", no_reason, one],
                "a config naming an unknown pin": ["--config", unknown_pin, *DELIVERABLES],
                "a config that is no JSON": ["--config", broken, one],
                "--allow-failure with an unknown check": ["--allow-failure", "ZT_One_Tick:hygeine", one],
                "--allow-failure with an unknown module": ["--allow-failure", "Nobody:status", *DELIVERABLES],
                "--allow-nonfinite without a colon": ["--allow-nonfinite", "Out", one],
                "a timeout below zero": ["--timeout", "-1", one],
            }
            for what, args in cases.items():
                with self.subTest(what):
                    r = run(*args)
                    self.assertEqual(r.returncode, 2, what + "\n" + r.stdout + r.stderr)
                    self.assertTrue(r.stderr.strip(), what + ": nothing said on stderr")
                    self.assertNotIn("file(s):", r.stdout, what + ": a report despite the usage error")
            r = run("--config", unknown_module, *DELIVERABLES)
            self.assertIn('did you mean "ZT_One_Tick"?', r.stderr)
            r = run("--config", unknown_check, one)
            self.assertIn('did you mean "status"?', r.stderr)

    def test_3_when_a_file_cannot_be_loaded(self):
        with tempfile.TemporaryDirectory() as d:
            text = os.path.join(d, "notes.sem")
            with open(text, "w") as f:
                f.write("not a library")
            for files in ([text], [os.path.join(d, "missing.sem")], [d], [text, FALSE_STATUS], [DELIVERABLES[0], text]):
                with self.subTest(files=files):
                    r = run(*files)
                    self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
            # An allowance may name the module of the file that did not load.
            r = run("--allow-failure", "Nobody:status", text)
            self.assertEqual(r.returncode, 3, r.stdout + r.stderr)

    def test_subset_runs_part_of_the_files_with_the_projects_config(self):
        clock = [f for f in DELIVERABLES if f.endswith("MW_Ticker.sep")]
        r = run("--config", CONFIG, *clock)
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("--subset", r.stderr)
        r = run("--config", CONFIG, "--subset", *clock)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        counter = [f for f in DELIVERABLES if f.endswith("ZT_Tally_Stepper.sem")]
        r = run("--config", CONFIG, "--subset", *counter)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("(allowed: its description orders it", r.stdout)
        # An unknown check or pin stays an error.
        r = run("--subset", "--allow-nonfinite", "Clock:Nope", *clock)
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)

    def test_help_and_version(self):
        r = run("--help")
        self.assertEqual(r.returncode, 0)
        for line in ["0  every check passed", "1  a check failed", "2  usage error",
                     "3  a file could not be loaded", "--strictness", "--config", "--junit", "--json",
                     "--random-seed", "--list-checks", "--version"]:
            self.assertIn(line, r.stdout)
        r = run("--version")
        self.assertEqual(r.returncode, 0)
        with open(os.path.join(SOURCE, "host", "validate", "CMakeLists.txt")) as f:
            version = re.search(r"set\(PLUGVAL_VERSION ([0-9.]+)\)", f.read()).group(1)
        self.assertEqual(r.stdout.strip(), "plugval " + version)

    def test_the_readme_documents_the_exit_codes_and_the_config(self):
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = f.read()
        for text in ["`0`", "`1`", "`2`", "`3`", "--config tests/validate/allowances.json",
                     "--strictness", "--random-seed", "--junit", "--list-checks", "--subset"]:
            self.assertTrue(text in readme, text + " is not in the README")


def pe_file(path, characteristics):
    """A stub of a 32-bit Windows file: MZ, the PE mark, i386, the flags."""
    head = bytearray(0x40)
    head[0:2] = b"MZ"
    head[0x3C:0x40] = (0x40).to_bytes(4, "little")
    pe = b"PE\0\0" + (0x14C).to_bytes(2, "little") + bytes(14) + (0xE0).to_bytes(2, "little") + \
        characteristics.to_bytes(2, "little")
    with open(path, "wb") as f:
        f.write(bytes(head) + pe + bytes(0x100))
    return path


class Edges(unittest.TestCase):
    def test_timeouts_of_zero_and_of_a_millisecond_are_explained(self):
        r = run("--timeout", "0", DELIVERABLES[0])
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("must be more than 0 seconds", r.stderr)
        r = run("--timeout", "0.001", "--check", "rates", DELIVERABLES[0])
        # The load check may be the one stopped (3), or rates after it (1).
        self.assertIn(r.returncode, (1, 3), r.stdout + r.stderr)
        self.assertIn("did not finish within 0.001 s, the time --timeout gives each check", r.stdout)

    def test_a_key_given_twice_in_the_config_is_an_error(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "twice.json")
            with open(path, "w") as f:
                f.write('{"modules": {"ZT_One_Tick": {"allow-failure": {"status": "a"}}, '
                        '"ZT_One_Tick": {"allow-failure": {"events": "b"}}}}')
            r = run("--config", path, *DELIVERABLES)
            self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
            self.assertIn('"ZT_One_Tick" appears twice in "modules"', r.stderr)

    def test_an_allowance_nothing_needed_is_reported_and_with_strict_config_an_error(self):
        one_tick = [f for f in DELIVERABLES if f.endswith("ZT_One_Tick.sem")]
        args = ["--allow-failure", "ZT_One_Tick:hygiene", "--subset", *one_tick]
        r = run(*args)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("allowances nothing needed in this run", r.stdout)
        self.assertIn("ZT_One_Tick:hygiene (--allow-failure): the hygiene check ran without needing it", r.stdout)
        doc = json.loads(run("--json", *args).stdout)
        self.assertEqual(doc["allowances"][0]["needed"], False)
        r = run("--strict-config", *args)
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("--strict-config: an allowance nothing needed: ZT_One_Tick:hygiene", r.stderr)
        # Its check not run: nothing to say.
        self.assertEqual(run("--strict-config", "--check", "events", *args).returncode, 0)

    def test_an_interrupted_run_prints_what_it_finished(self):
        one_tick = [f for f in DELIVERABLES if f.endswith("ZT_One_Tick.sem")][0]
        player = [f for f in DELIVERABLES if f.endswith("QV_Spoolwright.sem")][0]
        with tempfile.TemporaryDirectory() as d:
            p = subprocess.Popen([PLUGVAL, "--strictness", "10", one_tick, player], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True, env={**os.environ, "TMPDIR": d})
            # The player's checks write its stimulus files: the one-sample
            # delay's checks have all finished by then.
            while p.poll() is None and not any(os.path.isdir(os.path.join(d, e, "stimuli")) for e in os.listdir(d)):
                time.sleep(0.01)
            self.assertIsNone(p.poll(), "the run ended before the player's checks began")
            p.send_signal(signal.SIGINT)
            out, err = p.communicate(timeout=600)
            self.assertEqual(p.returncode, 130, out + err)
            self.assertIn("plugval: interrupted (SIGINT): the report above holds the", err)
            self.assertRegex(out, r"ZT_One_Tick.sem .*\n(  .*\n)*  constants +passed")
            self.assertIn("file(s):", out)
            self.assertEqual(os.listdir(d), [], "scratch folders left")

    def test_junit_into_a_missing_folder_fails_before_the_run(self):
        with tempfile.TemporaryDirectory() as d:
            r = run("--junit", os.path.join(d, "no", "report.xml"), DELIVERABLES[0])
            self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
            self.assertIn("the folder " + os.path.join(d, "no") + " does not exist", r.stderr)
            self.assertEqual(r.stdout, "")
            r = run("--junit", d, DELIVERABLES[0])
            self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
            self.assertIn("is a folder", r.stderr)

    def test_a_folder_stands_for_its_plugin_files(self):
        folder = os.path.dirname(DELIVERABLES[0])
        r = run("--json", "--strictness", "1", folder)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        paths = [f["path"] for f in json.loads(r.stdout)["files"]]
        expected = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith((".sem", ".sep")))
        self.assertEqual(paths, expected)

    def test_a_windows_build_that_is_none_is_named_with_exit_3(self):
        with tempfile.TemporaryDirectory() as d:
            plugin = pe_file(os.path.join(d, "windows.sem"), 0x2102)
            for what, build in [("not a Windows program", "/bin/sh"),
                                ("a Windows library, not a program", pe_file(os.path.join(d, "lib.dll"), 0x2102)),
                                ("a Windows program, but not plugval", pe_file(os.path.join(d, "other.exe"), 0x0102))]:
                with self.subTest(what):
                    r = subprocess.run([PLUGVAL, "--strictness", "1", plugin], capture_output=True, text=True,
                                       timeout=600, env={**os.environ, "PLUGVAL_WIN32": build})
                    self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
                    self.assertIn("PLUGVAL_WIN32 names " + build + ", which is " + what, r.stderr)


class Reproducible(unittest.TestCase):
    def test_the_default_seed_gives_the_same_report_every_run(self):
        a = same_in_every_run(json.loads(run("--json", *DELIVERABLES).stdout))
        b = same_in_every_run(json.loads(run("--json", *DELIVERABLES).stdout))
        self.assertEqual(a["seed"], 1)
        self.assertEqual(a["seed_source"], "default")
        self.assertEqual(a, b)

    def test_random_seed_draws_a_fresh_seed_and_prints_it(self):
        a = json.loads(run("--json", "--random-seed", "--strictness", "1", DELIVERABLES[0]).stdout)
        b = json.loads(run("--json", "--random-seed", "--strictness", "1", DELIVERABLES[0]).stdout)
        self.assertEqual(a["seed_source"], "--random-seed")
        self.assertNotEqual(a["seed"], b["seed"])
        r = run("--random-seed", "--strictness", "1", DELIVERABLES[0])
        self.assertRegex(r.stdout, r"seed \d+ \(drawn by --random-seed; rerun with --seed \d+\)")

    def test_every_failure_carries_a_command_that_repeats_it(self):
        doc = json.loads(run("--json", *DELIVERABLES, FALSE_STATUS, NAN_CRASHER, FAULTY_GUI).stdout)
        failed = [(f, c) for f in doc["files"] for c in f["checks"] if c["status"] == "failed"]
        self.assertGreater(len(failed), 5)
        for f, c in failed:
            with self.subTest(module=f["module"], check=c["name"]):
                self.assertTrue(c["reproduce"], c)
                for finding in c["findings"]:
                    self.assertEqual(finding["reproduce"], c["reproduce"])
                again = subprocess.run(shlex.split(c["reproduce"]) + ["--json"], capture_output=True, text=True)
                self.assertEqual(again.returncode, 1, c["reproduce"] + "\n" + again.stdout + again.stderr)
                rerun = json.loads(again.stdout)
                checks = {x["name"]: x for x in rerun["files"][0]["checks"]}
                self.assertEqual(checks[c["name"]]["status"], "failed")
                self.assertEqual(repeatable(c), repeatable(checks[c["name"]]))


class Reports(unittest.TestCase):
    def test_json_against_its_schema(self):
        validator = schema("report.schema.json")
        with tempfile.TemporaryDirectory() as d:
            text = os.path.join(d, "notes.sem")
            with open(text, "w") as f:
                f.write("not a library")
            runs = [
                ["--config", CONFIG, *DELIVERABLES],
                [*DELIVERABLES],
                [FALSE_STATUS, NAN_CRASHER, FAULTY_GUI, text],
                ["--strictness", "1", "--random-seed", *DELIVERABLES],
                ["--only-failed", "--allow-nonfinite", "Faulty_Status:Out", "--seed", "7", FALSE_STATUS],
            ]
            for args in runs:
                with self.subTest(args=args):
                    r = run("--json", *args)
                    self.assertIn(r.returncode, (0, 1, 3), r.stderr)
                    doc = json.loads(r.stdout)
                    validator.validate(doc)
                    self.assertEqual(doc["summary"]["exit_code"], r.returncode)
                    self.assertEqual(doc["tool"]["version"], run("--version").stdout.split()[1])

    def test_json_findings_have_their_fields(self):
        doc = json.loads(run("--json", "--check", "status", FALSE_STATUS).stdout)
        check = doc["files"][0]["checks"][0]
        self.assertEqual(check["name"], "status")
        finding = check["findings"][0]
        self.assertEqual(finding["check"], "status")
        self.assertEqual(finding["module"], "Faulty_Status")
        self.assertEqual(finding["pin"], "Out")
        self.assertIsInstance(finding["sample"], int)
        self.assertIsInstance(finding["expected"], float)
        self.assertIsInstance(finding["actual"], float)
        self.assertIn("announced changed once", finding["message"])
        self.assertIn("Signal In: ", finding["stimulus"])

    def test_junit_parsed_back(self):
        with tempfile.TemporaryDirectory() as d:
            text = os.path.join(d, "notes.sem")
            with open(text, "w") as f:
                f.write("not a library")
            junit = os.path.join(d, "plugval.xml")
            r = run("--json", "--junit", junit, *DELIVERABLES, FALSE_STATUS, text)
            self.assertEqual(r.returncode, 3)
            doc = json.loads(r.stdout)
            root = ET.parse(junit).getroot()
            self.assertEqual(root.tag, "testsuites")
            suites = root.findall("testsuite")
            self.assertEqual(len(suites), len(DELIVERABLES) + 2)
            cases = [(s.get("name"), c.get("name")) for s in suites for c in s.findall("testcase")]
            self.assertEqual(len(cases), len(set(cases)), "one test case per module and check")
            self.assertEqual(int(root.get("tests")), len(cases))
            self.assertEqual(int(root.get("failures")), doc["summary"]["failed"] - 1)  # the load error
            self.assertEqual(int(root.get("errors")), 1)
            self.assertEqual(int(root.get("skipped")), doc["summary"]["skipped"])
            by_name = {s.get("name"): s for s in suites}
            for f in doc["files"]:
                suite = by_name[f["module"] or f["path"]]
                self.assertEqual(suite.get("file"), f["path"])
                self.assertEqual([c.get("name") for c in suite.findall("testcase")], [c["name"] for c in f["checks"]])
                for c, case in zip(f["checks"], suite.findall("testcase")):
                    self.assertEqual(case.get("classname"), "plugval.linux32." + suite.get("name"))
                    failure = case.find("failure")
                    error = case.find("error")
                    if c["status"] == "failed":
                        element = failure if failure is not None else error
                        self.assertIsNotNone(element, c)
                        self.assertEqual(element.get("message"), c["message"])
                        self.assertIn("reproduce: " + c["reproduce"], element.text)
                    else:
                        self.assertIsNone(failure)
                        self.assertIsNone(error)
                    self.assertEqual(case.find("skipped") is not None, c["status"] == "skipped")
            props = {p.get("name"): p.get("value") for p in suites[0].find("properties")}
            self.assertEqual(props["seed"], "1")
            self.assertEqual(props["strictness"], "5")

    def test_the_projects_config_against_its_schema(self):
        with open(CONFIG) as f:
            schema("config.schema.json").validate(json.load(f))

    def test_stimuli_are_named(self):
        r = run(*DELIVERABLES, FALSE_STATUS)
        self.assertNotRegex(r.stdout, r"(stimulus|settings) [0-9]")
        self.assertIn("stimulus: random settings", r.stdout)
        self.assertRegex(r.stdout, r"Freq: (noise|-?[0-9.]+)")


class Levels(unittest.TestCase):
    def test_level_1_loads_and_lists(self):
        doc = json.loads(run("--json", "--strictness", "1", *DELIVERABLES).stdout)
        for f in doc["files"]:
            self.assertEqual([c["name"] for c in f["checks"]], ["load"])
            self.assertTrue(f["pins"])
        r = run("--strictness", "1", TRUTHGATE)
        self.assertRegex(r.stdout, r'GUI pin 0 +in +float +"Float In"')
        self.assertRegex(r.stdout, r'GUI pin 1 +out +bool +"Bool Out"')

    def test_levels_add_checks(self):
        previous = []
        for level in range(1, 11):
            doc = json.loads(run("--json", "--strictness", str(level), "--config", CONFIG, "--subset",
                                 DELIVERABLES[0]).stdout)
            names = [c["name"] for c in doc["files"][0]["checks"]]
            self.assertEqual(doc["strictness"], level)
            self.assertTrue(set(previous) <= set(names), (level, previous, names))
            previous = names
        self.assertEqual(previous, CHECKS)
        default = json.loads(run("--json", DELIVERABLES[0]).stdout)
        self.assertEqual([c["name"] for c in default["files"][0]["checks"]], CHECKS)

    def test_the_highest_level_passes_on_the_deliverables(self):
        r = run("--strictness", "10", "--config", CONFIG, *DELIVERABLES)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_list_checks(self):
        r = run("--list-checks")
        self.assertEqual(r.returncode, 0)
        for level in range(1, 11):
            self.assertIn("\nlevel %d" % level, r.stdout)
        for check in CHECKS:
            self.assertRegex(r.stdout, r"\n  %s +\S.{20,}" % check)
        self.assertIn("level 5 (the default)", r.stdout)


class GuiOnly(unittest.TestCase):
    def test_a_module_without_dsp_pins_gets_the_gui_check(self):
        doc = json.loads(run("--json", TRUTHGATE).stdout)
        checks = {c["name"]: c for c in doc["files"][0]["checks"]}
        self.assertEqual(checks["gui"]["status"], "passed")
        self.assertIn("values set and read back", checks["gui"]["message"])
        for name in ("rates", "hygiene", "events", "status", "sleep", "determinism", "threads", "time",
                     "robustness"):
            self.assertEqual(checks[name]["status"], "skipped", checks[name])
            self.assertIn("no DSP pins", checks[name]["message"])
        self.assertNotRegex(json.dumps(doc), r"\b0 (hostile )?renders")


if __name__ == "__main__":
    result = unittest.main(verbosity=2, exit=False).result
    passed = result.testsRun - len(result.failures) - len(result.errors) - len(result.skipped)
    print("%d passed, %d failed" % (passed, len(result.failures) + len(result.errors)))
    sys.exit(0 if result.wasSuccessful() else 1)
