#!/usr/bin/env bash
# Formats every C++ file git tracks with the repository's .clang-format; with --check only reports
# (exit 1 on a file that would change), as CI runs it. The files go to one clang-format per
# processor, a batch at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(-i)
[ "${1:-}" = "--check" ] && mode=(--dry-run -Werror)
git ls-files -z '*.cpp' '*.h' | xargs -0 -P "$(nproc)" -n 40 clang-format "${mode[@]}"
