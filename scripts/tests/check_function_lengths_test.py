#!/usr/bin/env python3
"""Tests of scripts/function-lengths.sh --check: the tree passes against its list; a function over
150 lines that the list does not name fails, naming it, and so does a listed one that is 150 lines
or fewer or gone, so that the list only shrinks; a lambda counts inside its function."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checks_support  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(ROOT, "scripts", "function-lengths.sh")
LIST = os.path.join(ROOT, "scripts", "long-functions.txt")


def function(name, lines, lambda_body=False):
    """A C++ function of exactly `lines` lines, its body a lambda's when lambda_body."""
    body = ["    int total = 0;"] * (lines - 2)
    if lambda_body:
        body = ["    const auto add = [&](int n) {"] + body[: lines - 5] + ["    };", "    add(1);"]
    return "\n".join([f"int {name}() {{"] + body + ["}"]) + "\n"


def run(list_path, *files):
    done = subprocess.run(["bash", SCRIPT, "--check", list_path, *files], capture_output=True,
                          text=True, check=False)
    return done.returncode, done.stdout + done.stderr


class Check(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        self.source = checks_support.write(
            self.root, "Shop.cpp",
            function("Long", 151) + function("Edge", 150) + function("Held", 160, lambda_body=True))

    def tearDown(self):
        self.tmp.cleanup()

    def listing(self, *names):
        lines = ["# comment"] + [f"{self.source} {name}" for name in names]
        return checks_support.write(self.root, "list.txt", "\n".join(lines) + "\n")

    def test_the_tree_passes_against_its_list(self):
        status, output = run(LIST)
        self.assertEqual(0, status, output)

    def test_cases(self):
        cases = [
            # (what, listed names, exit status, names reported, names not reported)
            ("every long function listed", ["Long", "Held"], 0, [], []),
            ("one not listed, a lambda's lines counted in its function", ["Long"], 1,
             ["160 ", "Held"], ["Edge", "Long", "__anon"]),
            ("none listed", [], 1, ["151 ", "Long", "Held"], ["Edge"]),
            ("a function of 150 lines listed", ["Long", "Held", "Edge"], 1,
             ["no longer over 150", "Edge"], []),
            ("a listed function that is gone", ["Long", "Held", "Gone"], 1, ["Gone"], ["Edge"]),
        ]
        for what, names, expected, reported, absent in cases:
            with self.subTest(what):
                status, output = run(self.listing(*names), self.source)
                self.assertEqual(expected, status, output)
                for text in reported:
                    self.assertIn(text, output)
                for text in absent:
                    self.assertNotIn(text, output)


if __name__ == "__main__":
    unittest.main()
