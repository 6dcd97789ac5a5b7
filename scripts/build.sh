#!/usr/bin/env bash
# Configures and builds one kind of build into build/<kind>:
#   release  optimised, no tests
#   asan     Debug with AddressSanitizer and UndefinedBehaviorSanitizer, tests (the CI build)
#   tsan     Debug with ThreadSanitizer, tests
# KVT_UNITY=ON compiles each target in unity batches: much faster from clean (CI sets it, see
# scripts/test.sh), slower to rebuild after a one-file edit, hence off by default.
set -euo pipefail
kind=${1:-asan}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
case "$kind" in
  release) opts=(-DCMAKE_BUILD_TYPE=Release -DKVT_BUILD_TESTS=OFF -DKVT_BUILD_BENCH=ON) ;;
  # Line tables are all a sanitizer report needs; full debug info costs build time.
  asan)    opts=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1" -DKVT_SANITIZE=address,undefined -DKVT_BUILD_BENCH=OFF -DKVT_WERROR=ON) ;;
  tsan)    opts=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1" -DKVT_SANITIZE=thread -DKVT_BUILD_BENCH=OFF) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/build/$kind" -G Ninja "${opts[@]}" "-DKVT_UNITY=${KVT_UNITY:-OFF}" >/dev/null
cmake --build "$root/build/$kind" "$@"
