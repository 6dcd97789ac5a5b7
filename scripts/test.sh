#!/usr/bin/env bash
# Installs what is missing, builds under AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" asan
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs"
