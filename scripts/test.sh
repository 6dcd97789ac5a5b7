#!/usr/bin/env bash
# Installs what is missing, checks the style and the layers, builds under AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings are errors) and runs every test; then the launcher's and the
# whole-system tests against the release build, the device tree's concurrency and poller tests and
# the web server's tests under ThreadSanitizer, and last the fuzz targets of the request reader and
# the query parser (scripts/fuzz.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
# The cheap checks first: a misformatted file, an upward include or a key without an English text
# fails before the build.
bash "$root/scripts/format.sh" --check
python3 "$root/scripts/check-layers.py"
python3 "$root/scripts/check-keys.py"
# Unity batches: a clean build of the whole tree in a fraction of the time (scripts/build.sh).
export KVT_UNITY=ON
bash "$root/scripts/build.sh" asan
jobs=$(nproc 2>/dev/null || echo 2)
# setup.sh installed what the whole-system tests use: a test that would skip fails instead.
KVT_E2E_REQUIRED=1 ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs"
# The launcher's and the whole-system tests once more against the kvt users get (scripts/run.sh):
# its threads and its signal handling differ from the sanitizer build's.
bash "$root/scripts/build.sh" release --target kvt_launcher
KVT_TEST_PROGRAM="$root/build/release/bin/kvt" KVT_E2E_REQUIRED=1 \
  ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs" -R '^kvt_(launcher|e2e_.*)$'
# The device tree's concurrency and tree-change poller tests once more under ThreadSanitizer.
bash "$root/scripts/build.sh" tsan --target kvt_veldmod_tests kvt_libkvtclient_tests
KVT_TEST_DIR="$root/projects/VELDMOD/core/tests" \
  "$root/build/tsan/bin/kvt_veldmod_tests" --gtest_filter='TreeConcurrency.*:TreeDeltaEvents.*:Reenumeration.*SideBySide*'
# The web server's listener, connections and proxy client, all threaded.
KVT_TEST_DIR="$root/projects/LIBKVTCLIENT/tests" "$root/build/tsan/bin/kvt_libkvtclient_tests"
bash "$root/scripts/fuzz.sh"
