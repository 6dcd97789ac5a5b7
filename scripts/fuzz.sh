#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan, UBSan) into build/fuzz and runs each from its
# committed seeds, the two side by side (each fuzzer is one process), each for a fixed number of
# runs, so that a busy machine makes a run slower, never shorter: the request reader
# KVT_FUZZ_RUNS (default 1,300,000, about a minute of one processor here), the query parser
# KVT_FUZZ_QUERY_RUNS (default 460,000, about 10 s); fails on any finding, and when a fuzzer has not
# done its runs within KVT_FUZZ_LIMIT seconds (default none: a fuzzer left a sliver of a busy
# machine takes longer, and an input that hangs fails on its own KVT_FUZZ_TIMEOUT seconds, default
# 10; scripts/test.sh gives more, since a unit run at the lowest priority beside a full machine may
# get no processor for longer than that). --build-only builds them
# and stops; naming `request` or `query` runs that one alone (scripts/test.sh runs them beside other work, at a low
# priority, on what it leaves idle).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
CXX=clang++ cmake -S "$root/projects/LIBKVTCLIENT/fuzz" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
[ "${1:-}" != "--build-only" ] || exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run <target> <seed folder> <runs> <max input length>
run() {
  local corpus="$work/$1" log="$build/$1.log"
  mkdir -p "$corpus"
  cp "$root/projects/LIBKVTCLIENT/fuzz/$2/"* "$corpus/"
  "$build/$1" -runs="$3" -max_total_time="${KVT_FUZZ_LIMIT:-0}" -max_len="$4" \
    -timeout="${KVT_FUZZ_TIMEOUT:-10}" -artifact_prefix="$build/$1-" -print_final_stats=1 \
    "$corpus" 2>"$log" || {
    tail -n 60 "$log" >&2
    return 1
  }
  grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
  local done
  done=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  [ "${done:-0}" -ge "$3" ] || {
    echo "$1: $done of $3 runs within ${KVT_FUZZ_LIMIT:-0} s" >&2
    return 1
  }
}

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(request query)
pids=()
for target in "${targets[@]}"; do
  case "$target" in
    request) run request_fuzzer corpus "${KVT_FUZZ_RUNS:-1300000}" 65536 & ;;
    query) run query_fuzzer query-corpus "${KVT_FUZZ_QUERY_RUNS:-460000}" 4096 & ;;
    *) echo "unknown fuzz target: $target (request, query)" >&2; exit 2 ;;
  esac
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit $failed
