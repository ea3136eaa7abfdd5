#!/usr/bin/env python3
"""The runner of command-line cases fails a case whose command does not do
what the case expects, check by check, and passes one that does."""
import os
import subprocess
import sys
import tempfile
import unittest

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run_case.py")


def run_case(text):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "c.toml")
        with open(path, "w") as f:
            f.write(text)
        p = subprocess.run([sys.executable, RUNNER, path, os.path.join(tmp, "work"), "word=hello"],
                           capture_output=True, text=True)
        said = [line for line in p.stdout.splitlines() if line.startswith(("FAILED: ", "SKIPPED: "))]
        return p.returncode, said[-1] if said else ""


# (what the step checks, the command, a check it passes, a check it fails)
CHECKS = [
    ("status", 'sh = "exit 3"', "status = 3", "status = 0"),
    ("status_not", 'sh = "exit 3"', "status_not = 0", "status_not = 3"),
    ("status of a list", 'sh = "exit 2"', "status = [0, 2]", "status = [0, 1]"),
    ("stdout_has", 'sh = "echo hello world"', 'stdout_has = ["lo wo"]', 'stdout_has = ["bye"]'),
    ("stderr_has", 'sh = "echo oops >&2"', 'stderr_has = ["oops"]', 'stderr_has = ["hello"]'),
    ("stdout_lacks", 'sh = "echo a"', 'stdout_lacks = ["b"]', 'stdout_lacks = ["a"]'),
    ("stdout_re", 'sh = "echo abc"', "stdout_re = ['^a.c$']", "stdout_re = ['^b']"),
    ("stdout_lacks_re", 'sh = "echo abc"', "stdout_lacks_re = ['^b']", "stdout_lacks_re = ['c$']"),
    ("stdout_all_re", 'sh = "printf \'a1\\\\na2\\\\n\'"', "stdout_all_re = ['^a[0-9]$']",
     "stdout_all_re = ['^a1$']"),
    ("stdout_count", 'sh = "printf \'x\\\\nx\\\\ny\\\\n\'"', "stdout_count = { 'x' = 2 }",
     "stdout_count = { 'x' = 3 }"),
    ("stdout_lines", 'sh = "printf \'1\\\\n2\\\\n\'"', "stdout_lines = 2", "stdout_lines = 1"),
    ("stdout_empty", 'sh = "true"', "stdout_empty = true", "stdout_lines = 1"),
    ("stdout_empty written", 'sh = "echo x"', "stdout_lines = 1", "stdout_empty = true"),
    ("stdout_is", 'sh = "echo exact"', 'stdout_is = "exact"', 'stdout_is = "exac"'),
    ("unchanged", 'sh = "echo more >>f"', 'write = { "g" = "1" }\nunchanged = ["g"]',
     'write = { "f" = "1" }\nunchanged = ["f"]'),
    ("same", 'sh = "echo 1 >a; echo 1 >b; echo 2 >c"', 'same = [["a", "b"]]', 'same = [["a", "c"]]'),
    ("differ", 'sh = "echo 1 >a; echo 1 >b; echo 2 >c"', 'differ = [["a", "c"]]', 'differ = [["a", "b"]]'),
    ("absent", 'sh = "touch made"', 'absent = ["other"]', 'absent = ["made"]'),
    ("exists", 'sh = "touch made"', 'exists = ["made"]', 'exists = ["other"]'),
    ("empty", 'sh = "echo x >full; : >none"', 'empty = ["none", "missing"]', 'empty = ["full"]'),
    ("nonempty", 'sh = "echo x >full; : >none"', 'nonempty = ["full"]', 'nonempty = ["none"]'),
    ("mode", 'sh = "touch f; chmod 640 f"', 'mode = { "f" = "640" }', 'mode = { "f" = "644" }'),
    ("size", 'sh = "printf 12345 >f"', 'size = { "f" = 5 }', 'size = { "f" = 4 }'),
    ("file_has", 'sh = "echo inside >f"', 'file_has = { "f" = ["side"] }', 'file_has = { "f" = ["out"] }'),
    ("file_lacks", 'sh = "echo inside >f"', 'file_lacks = { "f" = ["out"] }', 'file_lacks = { "f" = ["in"] }'),
    ("file_re", 'sh = "echo inside >f"', "file_re = { 'f' = ['^in'] }", "file_re = { 'f' = ['^side'] }"),
    ("file_lines", 'sh = "printf \'a\\\\nb\\\\n\' >f"', 'file_lines = { "f" = 2 }', 'file_lines = { "f" = 3 }'),
    ("symlink_is", 'sh = "ln -s x l; touch r"', 'symlink_is = ["l"]', 'symlink_is = ["r"]'),
    ("absent_glob", 'sh = "touch .tmp-1"', 'absent_glob = [".other-*"]', 'absent_glob = [".tmp-*"]'),
    ("only_files", 'sh = "touch a b"', 'only_files = ["a", "b"]', 'only_files = ["a"]'),
    ("stdout_golden", 'sh = "echo gold >g; echo gold"', 'stdout_golden = "g"', 'stdout_golden = "/dev/null"'),
    ("python", 'python = "import sys; sys.exit(0)"', "", 'python = "assert False"'),
    ("a variable", 'sh = "echo {word}"', 'stdout_is = "hello"', 'stdout_is = "{word}!"'),
    ("stderr_to &1", 'sh = "echo e >&2"\nstderr_to = "&1"', 'stdout_has = ["e"]', 'stderr_has = ["e"]'),
    ("stdout_to a file", 'sh = "echo o"\nstdout_to = ">f"', 'file_has = { "f" = ["o"] }', 'stdout_has = ["o"]'),
    ("stdin", 'write = { "in" = "fed" }\nrun = ["cat"]\nstdin = "in"', 'stdout_is = "fed"', 'stdout_empty = true'),
    ("env", 'sh = "echo $V"\nenv = { V = "set" }', 'stdout_is = "set"', 'stdout_is = ""'),
    ("limits", 'sh = "head -c 20000 /dev/zero >f"\nlimits = { fsize_kb = 8 }', "status_not = 0", "status = 0"),
]


class Checks(unittest.TestCase):
    def test_each_check_passes_and_fails(self):
        for name, command, passing, failing in CHECKS:
            with self.subTest(name):
                status, _ = run_case(f"[[step]]\n{command}\n{passing}\n")
                self.assertEqual(status, 0, f"{name}: the passing form failed")
                # a python step replaces the command; others add the failing check
                step = failing if failing.startswith("python") else f"{command}\n{failing}"
                status, line = run_case(f"[[step]]\n{step}\n")
                self.assertEqual(status, 1, f"{name}: the failing form passed")
                self.assertTrue(line.startswith("FAILED: c: step 1"), line)

    def test_for_each_runs_every_item_and_says_which_failed(self):
        status, line = run_case('[[step]]\nfor_each = ["1", "2", "3"]\nsh = "exit $(( {item} == 2 ))"\nstatus = 0\n')
        self.assertEqual(status, 1)
        self.assertIn("step 1 (2)", line)

    def test_then_parts_run_in_order_for_each_item(self):
        status, line = run_case('[[step]]\nfor_each = ["a", "b"]\n[[step.then]]\nsh = "echo {item} >>log"\n'
                                '[[step.then]]\nsh = "cat log"\nstdout_is = "a"\n')
        self.assertEqual(status, 1)
        self.assertIn("step 1 (b): part 2", line)

    def test_unknown_key_is_an_error(self):
        status, line = run_case('[[step]]\nsh = "true"\nstdout_hass = ["x"]\n')
        self.assertEqual(status, 1)
        self.assertIn("unknown keys", line)

    def test_a_later_step_runs_only_after_the_earlier_passed(self):
        status, line = run_case('[[step]]\nsh = "exit 1"\nstatus = 0\n[[step]]\nsh = "touch never"\n')
        self.assertEqual(status, 1)
        self.assertIn("step 1", line)

    def test_skips(self):
        status, line = run_case('requires = ["no-such-command-here"]\n[[step]]\nsh = "true"\n')
        self.assertEqual((status, line), (77, "SKIPPED: c: needs no-such-command-here"))


if __name__ == "__main__":
    unittest.main()
