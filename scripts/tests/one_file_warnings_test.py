#!/usr/bin/env python3
"""Tests of scripts/one-file-warnings.py on a small repository whose build tree compiles its two
files as one unity batch: a change to the clean file compiles that file alone and passes, the file
that warns untouched; a change to the file that warns fails, naming it and the warning; a base that
is no revision compiles nothing."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checks_support  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(os.path.dirname(HERE), "one-file-warnings.py")
COMPILER = shutil.which("c++") or shutil.which("g++")

CLEAN = "int Clean(int x) { return x + 1; }\n"
WARNS = "int Warns(int x) { int unused = x; return 2; }\n"


def git(root, *arguments):
    subprocess.run(["git", "-C", root, *arguments], check=True, capture_output=True)


@unittest.skipUnless(COMPILER, "no C++ compiler")
class OneFileWarnings(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.tmp.name, "repo")
        self.build = os.path.join(self.tmp.name, "build")
        self.clean = checks_support.write(self.root, "src/Clean.cpp", CLEAN)
        self.warns = checks_support.write(self.root, "src/Warns.cpp", WARNS)
        batch = checks_support.write(
            self.build, "unity/unity_0_cxx.cxx",
            f'#include "{self.clean}"\n#include "{self.warns}"\n')
        command = f"{COMPILER} -Wall -Werror -o unity.o -c {batch}"
        checks_support.write(
            self.build, "compile_commands.json",
            f'[{{"directory": "{self.build}", "command": "{command}", "file": "{batch}"}}]')
        git(self.root, "init", "-q")
        git(self.root, "-c", "user.name=t", "-c", "user.email=t@t", "add", ".")
        git(self.root, "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "first")

    def tearDown(self):
        self.tmp.cleanup()

    def change(self, path, text):
        with open(path, "a", encoding="utf-8") as f:
            f.write(text)
        git(self.root, "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qam", "change")

    def run_script(self, *extra):
        done = subprocess.run([sys.executable, SCRIPT, "--root", self.root, self.build, *extra],
                              capture_output=True, text=True, check=False)
        return done.returncode, done.stdout + done.stderr

    def test_only_the_changed_files_compile_alone(self):
        self.change(self.clean, "int Cleaner() { return 0; }\n")
        status, said = self.run_script()
        self.assertEqual(status, 0, said)
        self.assertIn("1 file(s) changed since HEAD^1 compiled alone, 0 with a warning", said)

        self.change(self.warns, "int More() { return 1; }\n")
        status, said = self.run_script()
        self.assertEqual(status, 1, said)
        self.assertIn("src/Warns.cpp warns compiled alone", said)
        self.assertIn("unused", said)
        # From the first commit on, both changed: the one that warns still fails it.
        status, said = self.run_script("HEAD~2")
        self.assertEqual(status, 1, said)
        self.assertIn("2 file(s) changed since HEAD~2 compiled alone, 1 with a warning", said)

    def test_without_a_base_nothing_compiles(self):
        status, said = self.run_script("no-such-revision")
        self.assertEqual(status, 0, said)
        self.assertIn("no revision no-such-revision", said)


if __name__ == "__main__":
    unittest.main()
