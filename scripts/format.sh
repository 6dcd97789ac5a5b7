#!/usr/bin/env bash
# Formats every C++ file git tracks with the repository's .clang-format; with --check only reports
# (exit 1 on a file that would change), as CI runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(-i)
[ "${1:-}" = "--check" ] && mode=(--dry-run -Werror)
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format "${mode[@]}"
