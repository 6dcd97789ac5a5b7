#!/usr/bin/env bash
# Installs what is missing, checks the style, the layers, the keys and the includes, builds under
# AddressSanitizer and UndefinedBehaviorSanitizer (warnings are errors) and runs every test; then
# the launcher's and the whole-system tests against the release build (warnings are errors there
# too, and in the files the tested change touched compiled alone, as scripts/run.sh builds them) and
# the check that the benchmarks measure the same work in any order, the device tree's concurrency
# and poller tests, the web server's tests and the requests that run beside a write waiting on a
# busy controller under ThreadSanitizer, and the fuzz targets of the request reader and the query
# parser (scripts/fuzz.sh). The release, ThreadSanitizer and fuzz builds each head a queue of their
# own that compiles beside the sanitizer build and its tests, at a lower priority than any test,
# and runs its tests as soon as its build is done. KVT_JOBS=N runs N jobs (default: the processors
# it may use). Prints an estimate first, how long each stage took and its processor time, and a
# summary at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/jobs.sh"
jobs=$(kvt_jobs)
started=$(date +%s)

# ---- stage timing ----
stage_names=()
stage_seconds=()
stage_cpu=()
stage_name=""
stage_start=0
stage_cpu_start=0
# The processor seconds this shell's finished children have used so far: bash's `times`, run in
# this shell (a subshell, such as a command substitution, would count only its own children).
times_file=$(mktemp)
beside_groups=()
# What runs beside the stages ends with the run, however it ends.
end_beside() {
  local group
  rm -f "$times_file"
  for group in "${beside_groups[@]}"; do kill -- -"$group" 2>/dev/null || true; done
}
trap end_beside EXIT
# The children's user and system seconds of the `times` output in file $1.
times_seconds() {
  tail -n 1 "$1" | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, p, "m");
    sub("s", "", p[2]); t += p[1] * 60 + p[2] } printf "%d\n", t }'
}
mmss() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
# Records a finished stage and prints its times: name, seconds, processor seconds.
record() {
  stage_names+=("$1")
  stage_seconds+=("$2")
  stage_cpu+=("$3")
  printf '== test.sh: %s took %s (processor time %s)\n' "$1" "$(mmss "$2")" "$(mmss "$3")" >&2
}
# Ends the running stage (if any) and starts the named one.
stage() {
  local now cpu
  now=$(date +%s)
  reap_beside
  times > "$times_file"
  cpu=$(($(times_seconds "$times_file") - beside_reaped))
  [ -z "$stage_name" ] || record "$stage_name" $((now - stage_start)) $((cpu - stage_cpu_start))
  stage_name=${1:-}
  stage_start=$now
  stage_cpu_start=$cpu
  [ -z "$stage_name" ] || printf '== test.sh: %s\n' "$stage_name" >&2
}
summary() {
  local i
  printf '== test.sh: %-24s %8s %10s\n' "stage" "took" "processor" >&2
  for i in "${!stage_names[@]}"; do
    printf '== test.sh: %-24s %8s %10s\n' "${stage_names[$i]}" "$(mmss "${stage_seconds[$i]}")" \
      "$(mmss "${stage_cpu[$i]}")" >&2
  done
  printf '== test.sh: %-24s %8s\n' "all (stages overlap)" "$(mmss $(($(date +%s) - started)))" >&2
}

# ---- work beside the stages ----
# `beside NAME CMD [NAME CMD ...]` runs the commands one after another in the background,
# in a process group of their own; each writes "<exit code> <seconds> <processor seconds>" to
# build/beside/<NAME>.done when it ends, and its output to build/beside/<NAME>.log. `await NAME`
# waits for one, prints its times and fails with its output when it failed.
beside_dir="$root/build/beside"
rm -rf "$beside_dir"
mkdir -p "$beside_dir"
beside() {
  set -m
  (
    while [ $# -gt 0 ]; do
      start=$(date +%s)
      times > "$beside_dir/$1.times"
      cpu=$(times_seconds "$beside_dir/$1.times")
      code=0
      eval "$2" > "$beside_dir/$1.log" 2>&1 || code=$?
      times > "$beside_dir/$1.times"
      echo "$code $(($(date +%s) - start)) $(($(times_seconds "$beside_dir/$1.times") - cpu))" \
        > "$beside_dir/$1.part"
      mv "$beside_dir/$1.part" "$beside_dir/$1.done"
      shift 2
    done
    group="$beside_dir/group-${#beside_groups[@]}"
    times > "$group.times"
    times_seconds "$group.times" > "$group.part"
    mv "$group.part" "$group.total"
  ) &
  beside_groups+=($!)
  set +m
}
# What ran beside is this shell's child: once a group has ended, `times` counts all its processor
# time, in whichever stage the shell reaped it. `stage` takes it off again: it waits for every group
# that has written its total (so that it is surely counted) and sums those totals.
beside_waited=()
beside_reaped=0
reap_beside() {
  local i
  for i in "${!beside_groups[@]}"; do
    [ -e "$beside_dir/group-$i.total" ] && [ -z "${beside_waited[$i]:-}" ] || continue
    wait "${beside_groups[$i]}" 2>/dev/null || true
    beside_waited[$i]=1
    beside_reaped=$((beside_reaped + $(cat "$beside_dir/group-$i.total")))
  done
}
await() {
  local name=$1 code seconds cpu group alive i
  # The lower priority yields to this shell's own tests; once the shell waits on what runs beside,
  # that is all there is to do, and on a machine others load it would run at a fraction of its
  # share while they take the rest: the work still running beside gets the shell's own priority
  # back (where the system lets a process raise it again; elsewhere it stays as it was).
  [ -e "$beside_dir/$name.done" ] ||
    for i in "${!beside_groups[@]}"; do
      renice -n "$(nice)" -g "${beside_groups[$i]}" >/dev/null 2>&1 || true
    done
  while [ ! -e "$beside_dir/$name.done" ]; do
    alive=0
    for group in "${beside_groups[@]}"; do kill -0 "$group" 2>/dev/null && alive=1; done
    [ "$alive" = 1 ] || [ -e "$beside_dir/$name.done" ] || {
      echo "test.sh: $name never ran: what ran beside ended first" >&2
      exit 1
    }
    sleep 1
  done
  read -r code seconds cpu < "$beside_dir/$name.done"
  record "$name (beside)" "$seconds" "$cpu"
  if [ "$code" != 0 ]; then
    tail -n 200 "$beside_dir/$name.log" >&2
    echo "test.sh: $name failed ($code); its output: $beside_dir/$name.log" >&2
    exit 1
  fi
}

# Runs the gtest program $2 (with the arguments after KVT_TEST_DIR=$3) in $1 shards side by side,
# each on a part of its tests (GTEST_TOTAL_SHARDS); fails when any shard fails.
sharded() {
  local shards=$1 program=$2 dir=$3 shard pids=() failed=0
  shift 3
  for ((shard = 0; shard < shards; shard++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard KVT_TEST_DIR=$dir "$program" "$@" \
      > "$root/build/shard-$shard.log" 2>&1 &
    pids+=($!)
  done
  for shard in "${!pids[@]}"; do
    if ! wait "${pids[$shard]}"; then
      failed=1
      cat "$root/build/shard-$shard.log" >&2
    fi
  done
  for ((shard = 0; shard < shards; shard++)); do tail -n 3 "$root/build/shard-$shard.log"; done
  return $failed
}

# The device tree's concurrency and tree-change poller tests once more under ThreadSanitizer, then
# the web server's listener, connections and proxy client, all threaded, in $1 shards side by side
# (the build holds only those of the library's tests, THREAD_TESTS in
# projects/LIBKVTCLIENT/CMakeLists.txt; the sanitizer build runs them all), then the page's and the
# console's device trees at work side by side while a write waits on a busy controller and the
# requests beside the main lane, out of the verify mode and in it, what the verify mode excuses
# where the two roads meet (a write under way, their rounds side by side), and against a kvt
# built with it 10 s of the page's, the scripts' and the console's requests at once
# (tests/e2e/load.test.js), as long again in the verify mode, the page's and the console's
# rereads and writes side by side, which the verify mode shares between them
# (tests/e2e/sidebyside.test.js), and kvt's end by a signal at points of a report on 1,000 drives
# (tests/e2e/end.test.js). Any report fails its test, a lock-order inversion's among them
# (TSAN_OPTIONS keeps the deadlock detector on). Fails when any of them fails, whether or not the
# caller stops on errors.
tsan_tests() {
  local failed=0 verify
  local -x TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}detect_deadlocks=1"
  KVT_TEST_DIR="$root/projects/VELDMOD/core/tests" "$root/build/tsan/bin/kvt_veldmod_tests" \
    --gtest_filter='TreeConcurrency.*:TreeDeltaEvents.*:Reenumeration.*SideBySide*' || failed=1
  sharded "$1" "$root/build/tsan/bin/kvt_libkvtclient_tests" "$root/projects/LIBKVTCLIENT/tests" ||
    failed=1
  for verify in 0 1; do
    KVT_VERIFY_REUSE=$verify KVT_TEST_DIR="$root/projects/LIBKVTSCL/tests" \
      "$root/build/tsan/bin/kvt_libkvtscl_tests" --gtest_filter='BusyController.*:MainLane.*' ||
      failed=1
  done
  KVT_TEST_DIR="$root/projects/LIBKVTSCL/tests" "$root/build/tsan/bin/kvt_libkvtscl_tests" \
    --gtest_filter='VerifyModeExcusesOverHttp.*' || failed=1
  KVT_TEST_PROGRAM="$root/build/tsan/bin/kvt" KVT_E2E_REQUIRED=1 node "$root/tests/e2e/load.test.js" ||
    failed=1
  KVT_TEST_PROGRAM="$root/build/tsan/bin/kvt" KVT_E2E_REQUIRED=1 KVT_VERIFY_REUSE=1 \
    node "$root/tests/e2e/load.test.js" || failed=1
  KVT_TEST_PROGRAM="$root/build/tsan/bin/kvt" KVT_E2E_REQUIRED=1 \
    node "$root/tests/e2e/sidebyside.test.js" || failed=1
  KVT_TEST_PROGRAM="$root/build/tsan/bin/kvt" KVT_E2E_REQUIRED=1 KVT_END_CASES=reports \
    node "$root/tests/e2e/end.test.js" || failed=1
  return $failed
}

# A run from clean took this many processor seconds, and this many seconds more that no processor
# shortens (the waits of the whole-system tests that nothing runs beside), measured here with 2
# jobs (README: Set-up); a later run rebuilds only what changed.
clean_cpu_seconds=2660
fixed_seconds=60
if [ ! -d "$root/build/asan" ]; then
  printf '== test.sh: a run from clean as %s jobs: %s (%s now; KVT_JOBS=N sets the jobs)\n' \
    "$jobs" "$(kvt_estimate "$clean_cpu_seconds" "$jobs" "$fixed_seconds")" "$(kvt_load_text)" >&2
else
  printf '== test.sh: as %s jobs; the builds redo only what changed\n' "$jobs" >&2
fi

stage "setup"
bash "$root/scripts/setup.sh"

# The cheap checks first: a misformatted file, an upward include, a key without an English text,
# a header a file uses without including it, two file-local helpers of one name in a target, a
# product function over 150 lines that scripts/long-functions.txt does not name, a second copy of
# a rule, a key or the device pointer's name, a write performed outside the perform frame, a raw
# standard mutex without its rank in its type or a product-header comment block over ten lines
# that scripts/long-header-comments.txt does not allow fails before the build.
# They run side by side; each one's output is shown once all have ended.
stage "checks"
checks=("bash scripts/format.sh --check" "python3 scripts/check-layers.py"
  "python3 scripts/check-keys.py" "python3 scripts/check-includes.py"
  "python3 scripts/check-file-locals.py" "python3 scripts/check-one-home.py"
  "bash scripts/function-lengths.sh --check scripts/long-functions.txt"
  "python3 scripts/check-write-performs.py" "python3 scripts/check-raw-mutexes.py"
  "python3 scripts/check-header-comments.py --check scripts/long-header-comments.txt")
checks_dir=$(mktemp -d)
check_pids=()
for i in "${!checks[@]}"; do
  (cd "$root" && eval "${checks[$i]}") > "$checks_dir/$i.log" 2>&1 &
  check_pids+=($!)
done
checks_failed=0
for i in "${!check_pids[@]}"; do
  wait "${check_pids[$i]}" || { checks_failed=1; echo "test.sh: ${checks[$i]} failed" >&2; }
  cat "$checks_dir/$i.log" >&2
done
rm -rf "$checks_dir"
[ "$checks_failed" = 0 ] || exit 1

# Unity batches: a clean build of the whole tree in a fraction of the time (scripts/build.sh).
export KVT_UNITY=ON KVT_WERROR=ON

# A ctest run of build/asan's tests from a folder of its own (build/ctest/NAME), so that runs side
# by side keep their own records (Testing/Temporary: what failed and its output). Prints the
# failures' output once more when any failed. ctest_in NAME [ctest options]
ctest_in() {
  local folder="$root/build/ctest/$1" code=0
  shift
  mkdir -p "$folder"
  echo "subdirs(\"$root/build/asan\")" > "$folder/CTestTestfile.cmake"
  ctest --test-dir "$folder" --output-on-failure "$@" || code=$?
  [ "$code" = 0 ] || python3 "$root/scripts/failed-tests.py" "$folder" >&2
  return $code
}
# Waits until the sanitizer build is done (its stage writes the file), or fails once the shell
# that builds it has ended without.
asan_built="$root/build/beside/asan.built"
await_asan_build() {
  while [ ! -e "$asan_built" ]; do
    kill -0 $$ 2>/dev/null || return 1
    sleep 1
  done
}

# The whole-system tests are registered in the sanitizer build's tree and use its copy of the
# browser files: those first, in seconds, so that the release build's tests need not wait for it.
stage "asan configure"
bash "$root/scripts/build.sh" asan --target kvt_htmlroot -j "$jobs"

# Three queues beside, each in a process group of its own, every build at a lower priority than
# every test (the tests time some answers) and each queue's below the one before it, so that the
# sanitizer build, whose tests are the longest chain, has the processors first and the others take
# what it and the tests leave idle:
# - the release build of the kvt users get (scripts/run.sh), then the whole-system tests once more
#   against it (its threads and its signal handling differ from the sanitizer build's; the
#   pictures the first run kept stay, KVT_E2E_SCREENS=0) in the verify mode (KVT_VERIFY_REUSE=1,
#   which tests/e2e/support.js hands to every kvt it starts: each reuse of an earlier read also
#   reads afresh and compares, and kvt ends with 86 on a difference), and once the sanitizer build
#   is done the launcher's tests against it and the check that the benchmarks measure the same
#   work in any order. The release build compiles in unity batches, where a file may not warn as
#   it does alone (as scripts/run.sh builds it): the .cpp files the tested change touched are
#   compiled once more alone with their batch's flags first (scripts/one-file-warnings.py, seconds
#   a file);
# - the ThreadSanitizer build (its test executables hold only the tests run under it, see
#   THREAD_TESTS in cmake/KvtModule.cmake) and its tests;
# - the fuzz targets and their fixed number of runs, at the lowest priority until the shell waits
#   (so a unit has 120 s, not 10, before it counts as a hang: starved, one may wait that long).
release="KVT_TEST_PROGRAM='$root/build/release/bin/kvt' KVT_E2E_REQUIRED=1 KVT_E2E_SCREENS=0"
beside \
  "release build" "nice -n 10 bash '$root/scripts/build.sh' release --target kvt_launcher kvt_bench -j $jobs" \
  "release one-file warnings" "KVT_JOBS=$jobs nice -n 10 python3 '$root/scripts/one-file-warnings.py' '$root/build/release'" \
  "release tests" "$release KVT_VERIFY_REUSE=1 ctest_in release-e2e -j $jobs -R '^kvt_e2e_'" \
  "release launcher" "await_asan_build && $release \
    KVT_BENCH_PROGRAM='$root/build/release/bin/kvt_bench' \
    ctest_in release-launcher -j $jobs -R '^kvt_(launcher|bench_order)\$'"
beside \
  "tsan build" "nice -n 15 bash '$root/scripts/build.sh' tsan --target kvt_veldmod_tests kvt_libkvtclient_tests kvt_libkvtscl_tests kvt_launcher -j $jobs" \
  "tsan tests" "tsan_tests $jobs"
beside \
  "fuzz build" "nice -n 19 bash '$root/scripts/fuzz.sh' --build-only" \
  "fuzz" "KVT_FUZZ_TIMEOUT=\${KVT_FUZZ_TIMEOUT:-120} nice -n 19 bash '$root/scripts/fuzz.sh'"

stage "asan build"
nice -n 5 bash "$root/scripts/build.sh" asan -j "$jobs"
touch "$asan_built"

# setup.sh installed what the whole-system tests use: a test that would skip fails instead. The
# whole-system tests run beside the others, as many again: they wait far more on kvt and Chromium
# than they compute, and with as many tests as processors the sanitizer tests would leave those
# idle half the time.
stage "asan tests"
e2e_log="$root/build/ctest/asan-e2e.log"
mkdir -p "$root/build/ctest"
KVT_E2E_REQUIRED=1 ctest_in asan-e2e -j "$jobs" -R '^kvt_e2e_' > "$e2e_log" 2>&1 &
e2e=$!
tests_failed=0
KVT_E2E_REQUIRED=1 ctest_in asan -j "$jobs" -E '^kvt_e2e_' || tests_failed=1
wait "$e2e" || tests_failed=1
cat "$e2e_log"
[ "$tests_failed" = 0 ] || exit 1
stage

await "release build"
await "release one-file warnings"
await "tsan build"
await "fuzz build"
await "fuzz"
await "tsan tests"
await "release tests"
await "release launcher"
tail -n 3 "$beside_dir/release tests.log"
summary
