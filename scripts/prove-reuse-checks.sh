#!/usr/bin/env bash
# Proves the verify mode's checks: builds the console's tests in the asan build, then blinds every
# field of every kind's lists in turn, and each kind's check whole in its source, and sees the
# kinds' table test fail at each (scripts/blind-reuse-checks.py says how). KVT_JOBS runs (default
# 2) side by side; arguments go to the script (--fields, --whole, names). Prints each blinding and
# the figures: blindings, how many caught, the time taken. Exit code 1 when one is not caught.
# The whole blindings edit the working tree one line at a time and put each back.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${KVT_JOBS:-2}
bash "$root/scripts/build.sh" asan --target kvt_libkvtscl_tests -j "$jobs" >/dev/null
exec python3 "$root/scripts/blind-reuse-checks.py" -j "$jobs" "$@"
