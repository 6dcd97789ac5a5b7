#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan, UBSan) into build/fuzz and runs each from its
# committed seeds, the two side by side (each fuzzer is one process): the request reader for
# KVT_FUZZ_SECONDS (default 60), the query parser for KVT_FUZZ_QUERY_SECONDS (default 10); fails on
# any finding. --build-only builds them and stops; naming `request` or `query` runs that one alone
# (scripts/test.sh runs the request reader beside other work on a processor of its own).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
CXX=clang++ cmake -S "$root/projects/LIBKVTCLIENT/fuzz" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
[ "${1:-}" != "--build-only" ] || exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run <target> <seed folder> <seconds> <max input length>
run() {
  local corpus="$work/$1" log="$build/$1.log"
  mkdir -p "$corpus"
  cp "$root/projects/LIBKVTCLIENT/fuzz/$2/"* "$corpus/"
  "$build/$1" -max_total_time="$3" -max_len="$4" -timeout=10 \
    -artifact_prefix="$build/$1-" -print_final_stats=1 "$corpus" 2>"$log" || {
    tail -n 60 "$log" >&2
    return 1
  }
  grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
}

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(request query)
pids=()
for target in "${targets[@]}"; do
  case "$target" in
    request) run request_fuzzer corpus "${KVT_FUZZ_SECONDS:-60}" 65536 & ;;
    query) run query_fuzzer query-corpus "${KVT_FUZZ_QUERY_SECONDS:-10}" 4096 & ;;
    *) echo "unknown fuzz target: $target (request, query)" >&2; exit 2 ;;
  esac
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit $failed
