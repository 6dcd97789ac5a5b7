#!/usr/bin/env bash
# Builds the request reader's fuzz target (clang, libFuzzer, ASan, UBSan) into build/fuzz and runs
# it for KVT_FUZZ_SECONDS (default 60) from the committed seeds; fails on any finding.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${KVT_FUZZ_SECONDS:-60}
build="$root/build/fuzz"
CXX=clang++ cmake -S "$root/projects/LIBKVTCLIENT/fuzz" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "$root/projects/LIBKVTCLIENT/fuzz/corpus/"* "$corpus/"
"$build/request_fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -artifact_prefix="$build/" -print_final_stats=1 "$corpus" 2>"$build/fuzz.log" || {
  tail -n 60 "$build/fuzz.log" >&2
  exit 1
}
grep -E '^(Done|stat::number_of_executed_units)' "$build/fuzz.log" || true
