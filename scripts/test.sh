#!/usr/bin/env bash
# Installs what is missing, checks the style, the layers, the keys and the includes, builds under
# AddressSanitizer and UndefinedBehaviorSanitizer (warnings are errors) and runs every test; then
# the launcher's and the whole-system tests against the release build (warnings are errors there
# too), the device tree's concurrency and poller tests, the web server's tests and the requests
# that run beside a write waiting on a busy controller under ThreadSanitizer, and last the fuzz
# targets of the request reader and the query parser
# (scripts/fuzz.sh). Prints how long each stage took, and a summary at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# ---- stage timing ----
stage_names=()
stage_seconds=()
stage_cpu=()
stage_name=""
stage_start=0
stage_cpu_start=0
# The processor seconds this script's finished children have used so far: bash's `times`, run in
# this shell (a subshell would count only its own children).
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
children_cpu() {
  tail -n 1 "$times_file" | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, p, "m");
    sub("s", "", p[2]); t += p[1] * 60 + p[2] } printf "%d\n", t }'
}
mmss() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
# Ends the running stage (if any), prints its time and the processor time it took, and starts
# the named one.
stage() {
  local now cpu
  now=$(date +%s)
  times > "$times_file"
  cpu=$(children_cpu)
  if [ -n "$stage_name" ]; then
    stage_names+=("$stage_name")
    stage_seconds+=($((now - stage_start)))
    stage_cpu+=($((cpu - stage_cpu_start)))
    printf '== test.sh: %s took %s (processor time %s)\n' "$stage_name" \
      "$(mmss $((now - stage_start)))" "$(mmss $((cpu - stage_cpu_start)))" >&2
  fi
  stage_name=${1:-}
  stage_start=$now
  stage_cpu_start=$cpu
  [ -z "$stage_name" ] || printf '== test.sh: %s\n' "$stage_name" >&2
}
summary() {
  local i total=0
  printf '== test.sh: %-16s %8s %10s\n' "stage" "took" "processor" >&2
  for i in "${!stage_names[@]}"; do
    printf '== test.sh: %-16s %8s %10s\n' "${stage_names[$i]}" "$(mmss "${stage_seconds[$i]}")" \
      "$(mmss "${stage_cpu[$i]}")" >&2
    total=$((total + stage_seconds[i]))
  done
  printf '== test.sh: %-16s %8s\n' "all" "$(mmss $total)" >&2
}

# Runs the gtest program $1 (with the arguments after KVT_TEST_DIR=$2) in $jobs shards side by
# side, each on a part of its tests (GTEST_TOTAL_SHARDS); fails when any shard fails.
sharded() {
  local program=$1 dir=$2 shard pids=() failed=0
  shift 2
  for ((shard = 0; shard < jobs; shard++)); do
    GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$shard KVT_TEST_DIR=$dir "$program" "$@" \
      > "$root/build/shard-$shard.log" 2>&1 &
    pids+=($!)
  done
  for shard in "${!pids[@]}"; do
    if ! wait "${pids[$shard]}"; then
      failed=1
      cat "$root/build/shard-$shard.log" >&2
    fi
  done
  for ((shard = 0; shard < jobs; shard++)); do tail -n 3 "$root/build/shard-$shard.log"; done
  return $failed
}

stage "setup"
bash "$root/scripts/setup.sh"

# The cheap checks first: a misformatted file, an upward include, a key without an English text
# or a header a file uses without including it fails before the build.
stage "checks"
bash "$root/scripts/format.sh" --check
python3 "$root/scripts/check-layers.py"
python3 "$root/scripts/check-keys.py"
python3 "$root/scripts/check-includes.py"

# Unity batches: a clean build of the whole tree in a fraction of the time (scripts/build.sh).
export KVT_UNITY=ON KVT_WERROR=ON
stage "asan build"
bash "$root/scripts/build.sh" asan
# setup.sh installed what the whole-system tests use: a test that would skip fails instead.
stage "asan tests"
KVT_E2E_REQUIRED=1 ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs"

# The launcher's and the whole-system tests once more against the kvt users get (scripts/run.sh):
# its threads and its signal handling differ from the sanitizer build's.
stage "release build"
bash "$root/scripts/build.sh" release --target kvt_launcher
stage "release tests"
KVT_TEST_PROGRAM="$root/build/release/bin/kvt" KVT_E2E_REQUIRED=1 \
  ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs" -R '^kvt_(launcher|e2e_.*)$'

stage "tsan build"
bash "$root/scripts/build.sh" tsan --target kvt_veldmod_tests kvt_libkvtclient_tests \
  kvt_libkvtscl_tests
# The device tree's concurrency and tree-change poller tests once more under ThreadSanitizer, then
# the web server's listener, connections and proxy client, all threaded, in shards side by side.
stage "tsan tests"
KVT_TEST_DIR="$root/projects/VELDMOD/core/tests" \
  "$root/build/tsan/bin/kvt_veldmod_tests" --gtest_filter='TreeConcurrency.*:TreeDeltaEvents.*:Reenumeration.*SideBySide*'
sharded "$root/build/tsan/bin/kvt_libkvtclient_tests" "$root/projects/LIBKVTCLIENT/tests"
# The page's and the console's device trees at work side by side while a write waits on a busy
# controller.
KVT_TEST_DIR="$root/projects/LIBKVTSCL/tests" \
  "$root/build/tsan/bin/kvt_libkvtscl_tests" --gtest_filter='BusyController.*'

stage "fuzz"
bash "$root/scripts/fuzz.sh"
stage
summary
