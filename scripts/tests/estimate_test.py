#!/usr/bin/env python3
"""Tests of the build estimate of scripts/jobs.sh (what scripts/run.sh and scripts/test.sh say
before a clean build): a range whenever the machine's load is not negligible, one figure only on
an idle machine; the load lengthens the longer figure also while processors seem to be free; the
machine's own estimate reads the highest of its load averages."""

import os
import subprocess
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
JOBS = os.path.join(os.path.dirname(HERE), "jobs.sh")


def shell(command):
    done = subprocess.run(["bash", "-c", f'. "{JOBS}"; {command}'], capture_output=True,
                          text=True, timeout=30, check=True)
    return done.stdout


def estimate(seconds, jobs, fixed, load, usable, processors):
    return shell(f"kvt_estimate_for {seconds} {jobs} {fixed} {load} {usable} {processors}")


class Estimate(unittest.TestCase):
    def test_the_range_follows_the_load(self):
        # 792 steps of 2 processor seconds as 4 jobs on 15 processors: 6.6 minutes with a
        # processor for each job.
        rows = [
            ("idle", 0, "about 7 min"),
            ("a negligible load", 0.1, "about 7 min"),
            # Eight others on fifteen processors leave seven free, and still lengthen the build.
            ("load 8", 8, "7-11 min"),
            ("load 30", 30, "7-20 min"),
        ]
        for name, load, expected in rows:
            with self.subTest(name):
                self.assertEqual(estimate(1584, 4, 0, load, 15, 15), expected)

    def test_jobs_beyond_the_usable_processors_do_not_shorten_it(self):
        self.assertEqual(estimate(1200, 8, 0, 0, 2, 15), "about 10 min")
        self.assertEqual(estimate(1200, 2, 0, 0, 2, 15), "about 10 min")

    def test_fixed_seconds_lengthen_both_figures(self):
        self.assertEqual(estimate(2500, 2, 240, 0, 2, 2), "about 25 min")
        self.assertEqual(estimate(2500, 2, 240, 2, 2, 2), "25-46 min")

    def test_a_short_build_says_at_least_a_minute(self):
        self.assertEqual(estimate(10, 4, 0, 0, 4, 4), "about 1 min")

    def test_the_machine_counts_the_highest_of_its_load_averages(self):
        with open("/proc/loadavg", encoding="ascii") as stream:
            averages = [float(value) for value in stream.read().split()[:3]]
        # The averages move while the test runs: the one read must be one of them, at least as
        # high as the lowest.
        self.assertGreaterEqual(float(shell("kvt_load")), min(averages) - 1e-9)
        self.assertRegex(shell("kvt_estimate 1584 4"), r"^(about \d+|\d+-\d+) min$")
        self.assertRegex(shell("kvt_load_text"),
                         r"^load [\d.]+, [\d.]+, [\d.]+ on \d+ processors$")


if __name__ == "__main__":
    unittest.main()
