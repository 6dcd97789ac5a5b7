#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan, UBSan) into build/fuzz and runs each from its
# committed seeds: the request reader for KVT_FUZZ_SECONDS (default 60), the query parser for
# KVT_FUZZ_QUERY_SECONDS (default 10); fails on any finding.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${KVT_FUZZ_SECONDS:-60}
query_seconds=${KVT_FUZZ_QUERY_SECONDS:-10}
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

query_corpus=$(mktemp -d)
trap 'rm -rf "$corpus" "$query_corpus"' EXIT
cp "$root/projects/LIBKVTCLIENT/fuzz/query-corpus/"* "$query_corpus/"
"$build/query_fuzzer" -max_total_time="$query_seconds" -max_len=4096 -timeout=10 \
  -artifact_prefix="$build/query-" -print_final_stats=1 "$query_corpus" 2>"$build/query-fuzz.log" || {
  tail -n 60 "$build/query-fuzz.log" >&2
  exit 1
}
grep -E '^(Done|stat::number_of_executed_units)' "$build/query-fuzz.log" || true
