#!/usr/bin/env python3
"""The benchmarks give the same figures whatever ran before them: the start-up benchmark run
after the report run (which leaves its own machine, tree and report engine behind in a process)
sends the same commands and lists the same controllers as when it runs alone.

The benchmark program is KVT_BENCH_PROGRAM (a release build's kvt_bench); without one the test is
skipped (exit code 77)."""

import json
import os
import subprocess
import sys
import unittest

PROGRAM = os.environ.get("KVT_BENCH_PROGRAM", "")
LAUNCH = "^BM_LaunchToFirstAnswer/controllers:1/drives:200/"
REPORT = "^BM_ReportRun/earlier:0/"
# The figures that do not depend on the machine's speed: what the simulator was sent and what the
# first answer named.
EXACT = ("listed", "launch_commands", "select_commands")


def run(benchmark_filter):
    """The runs of the filter's benchmarks, in the order they ran."""
    done = subprocess.run([PROGRAM, "--benchmark_filter=" + benchmark_filter,
                           "--benchmark_format=json"], capture_output=True, text=True,
                          timeout=600, check=True)
    return json.loads(done.stdout)["benchmarks"]


class StartUpAfterTheReportRun(unittest.TestCase):
    def test_the_start_measures_its_own_machine(self):
        alone = run(LAUNCH)
        after = run(REPORT + "|" + LAUNCH)
        self.assertEqual(1, len(alone))
        self.assertEqual(["BM_ReportRun", "BM_LaunchToFirstAnswer"],
                         [r["name"].split("/")[0] for r in after], "the report runs first")
        for result in alone + after:
            self.assertFalse(result.get("error_occurred", False), result.get("error_message"))
        self.assertGreater(after[0]["devices"], 1000, "the report covered its machine")
        self.assertEqual(1, alone[0]["listed"])
        for name in EXACT:
            self.assertEqual(alone[0][name], after[1][name], name)


if __name__ == "__main__":
    if not PROGRAM or not os.access(PROGRAM, os.X_OK):
        print("KVT_BENCH_PROGRAM names no benchmark program: skipped")
        sys.exit(77)
    unittest.main()
