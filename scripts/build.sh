#!/usr/bin/env bash
# Configures and builds one kind of build into build/<kind>:
#   release  optimised (-O2), no tests
#   asan     Debug with AddressSanitizer and UndefinedBehaviorSanitizer (the tests AddressSanitizer
#            alone, see KVT_TEST_COMPILE_OPTIONS in CMakeLists.txt), tests (the CI build)
#   tsan     Debug (-Og) with ThreadSanitizer, tests
# scripts/build.sh KIND [--configure-only] [cmake --build options, e.g. --target T -j 4]
# KVT_UNITY=ON compiles each target in unity batches: much faster from clean (CI sets it, see
# scripts/test.sh), slower to rebuild after a one-file edit, hence off by default.
# Warnings are errors in the asan build, and in the others with KVT_WERROR=ON (CI sets it).
set -euo pipefail
kind=${1:-asan}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
werror=${KVT_WERROR:-OFF}
case "$kind" in
  # -O2 in place of CMake's default -O3 for Release: a tenth less processor time from clean, which
  # CI pays on every run; what -O3 adds, more inlining and loop vectorisation, buys little in code
  # that mostly parses, formats and waits on its devices and its peers.
  release) opts=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
                 -DKVT_BUILD_TESTS=OFF -DKVT_BUILD_BENCH=ON) ;;
  # Line tables are all a sanitizer report needs; full debug info costs build time. The libraries
  # at -Og compile in half the time -O1 takes (which inlines, and so multiplies, the sanitizers'
  # checks) and run the tests a sixth slower than at -O1, still far faster than unoptimised. The
  # test sources stay unoptimised.
  asan)    opts=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1" -DKVT_LIBRARY_OPTIONS=-Og
                 -DKVT_SANITIZE=address,undefined -DKVT_BUILD_BENCH=OFF)
           werror=ON ;;
  # ThreadSanitizer's checks make code built without optimisation several times slower; -O1 runs
  # the threaded tests three times as fast. -Og, libraries and tests alike, compiles in a quarter
  # less time than -O1 for tests an eighth slower.
  tsan)    opts=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -Og" -DKVT_LIBRARY_OPTIONS=-Og
                 -DKVT_SANITIZE=thread -DKVT_BUILD_BENCH=OFF) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/build/$kind" -G Ninja "${opts[@]}" "-DKVT_UNITY=${KVT_UNITY:-OFF}" \
  "-DKVT_WERROR=$werror" >/dev/null
if [ "${1:-}" = "--configure-only" ]; then exit 0; fi
cmake --build "$root/build/$kind" "$@"
