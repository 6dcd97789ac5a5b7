#!/usr/bin/env python3
"""The README's table gives the number of steps of the clean build scripts/run.sh makes: the
commands ninja runs for kvt_launcher in a release tree configured as scripts/build.sh configures
it, one file a step (no unity batches). This configures such a tree in a temporary folder (no
compiling) and compares its count with the README's."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


class ReadmeSteps(unittest.TestCase):
    def test_the_readme_gives_the_steps_run_sh_counts(self):
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as stream:
            said = re.search(r"^\| `scripts/run\.sh`: its build, (\d+) steps \|", stream.read(),
                             re.MULTILINE)
        self.assertIsNotNone(said, "the README's table has no line for run.sh's build")
        tree = tempfile.mkdtemp(prefix="kvt-readme-steps-")
        self.addCleanup(shutil.rmtree, tree, True)
        # As scripts/build.sh configures a release tree, and run.sh leaves KVT_UNITY off.
        subprocess.run(["cmake", "-S", ROOT, "-B", tree, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DKVT_BUILD_TESTS=OFF",
                        "-DKVT_BUILD_BENCH=ON", "-DKVT_UNITY=OFF", "-DKVT_WERROR=OFF"],
                       check=True, capture_output=True, timeout=300)
        commands = subprocess.run(["ninja", "-C", tree, "-t", "commands", "kvt_launcher"],
                                  check=True, capture_output=True, text=True, timeout=120)
        steps = len(commands.stdout.splitlines())
        self.assertEqual(int(said.group(1)), steps,
                         f"run.sh counts {steps} steps; the README's table says {said.group(1)}")


if __name__ == "__main__":
    unittest.main()
