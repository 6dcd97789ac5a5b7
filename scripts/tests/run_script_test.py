#!/usr/bin/env python3
"""Tests of what scripts/run.sh installs before it runs kvt: the packages it lacks, never the
whole-system tests' driver (playwright-core, with npm), which scripts/setup.sh still installs when
asked for everything, as scripts/test.sh asks. Both run in a copy of the scripts whose build and
kvt are stand-ins, with every package reported installed and npm recording its calls."""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.dirname(HERE)


def write_program(path, text):
    with open(path, "w", encoding="ascii") as stream:
        stream.write("#!/usr/bin/env bash\n" + text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class RunScript(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kvt-run-script-")
        self.addCleanup(shutil.rmtree, self.root, True)
        scripts = os.path.join(self.root, "scripts")
        os.makedirs(scripts)
        for name in ("run.sh", "setup.sh", "jobs.sh"):
            shutil.copy(os.path.join(SCRIPTS, name), scripts)
        os.makedirs(os.path.join(self.root, "tests", "e2e"))
        # A build that is up to date, and a kvt that says it ran.
        write_program(os.path.join(scripts, "build.sh"), "exit 0\n")
        program = os.path.join(self.root, "build", "release", "bin")
        os.makedirs(program)
        write_program(os.path.join(program, "kvt"), 'echo "kvt ran $*"\n')
        self.npm_calls = os.path.join(self.root, "npm-calls")
        stubs = os.path.join(self.root, "stubs")
        os.makedirs(stubs)
        write_program(os.path.join(stubs, "dpkg-query"), 'printf "install ok installed"\n')
        write_program(os.path.join(stubs, "node"), "exit 0\n")
        write_program(os.path.join(stubs, "npm"), f'echo "npm $*" >> "{self.npm_calls}"\n')
        for name in ("apt-get", "sudo"):
            write_program(os.path.join(stubs, name), f'echo "{name} $*" >> "{self.npm_calls}"\n'
                                                     "exit 1\n")
        self.env = dict(os.environ, PATH=stubs + os.pathsep + os.environ.get("PATH", ""))

    def calls(self):
        if not os.path.exists(self.npm_calls):
            return []
        with open(self.npm_calls, encoding="ascii") as stream:
            return stream.read().splitlines()

    def test_running_kvt_installs_no_test_driver(self):
        done = subprocess.run(["bash", os.path.join(self.root, "scripts", "run.sh"), "-h"],
                              capture_output=True, text=True, timeout=120, env=self.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, "kvt ran -h\n")
        self.assertEqual(self.calls(), [])
        self.assertNotIn("playwright", done.stderr)

    def test_the_full_set_up_installs_the_test_driver(self):
        done = subprocess.run(["bash", os.path.join(self.root, "scripts", "setup.sh")],
                              capture_output=True, text=True, timeout=120, env=self.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        calls = self.calls()
        self.assertEqual(len(calls), 1, calls)
        self.assertTrue(calls[0].startswith("npm install --prefix " +
                                            os.path.join(self.root, "tests", "e2e")), calls)


if __name__ == "__main__":
    unittest.main()
