#!/usr/bin/env bash
# Lists the functions of the given C++ files (default: the command-line engine's product code),
# longest first, as "lines file:line name", with universal-ctags' idea of where each one ends;
# lambdas are counted inside the function that holds them.
#   scripts/function-lengths.sh [--over N] [file...]
set -euo pipefail
cd "$(dirname "$0")/.."
over=0
if [ "${1:-}" = "--over" ]; then over=$2; shift 2; fi
if [ $# -eq 0 ]; then mapfile -t files < <(git ls-files 'projects/LIBKVTSCL/src/*.cpp'); else files=("$@"); fi
ctags -x --c++-kinds=f --fields=+ne --_xformat='%{end} %n %N %F' "${files[@]}" |
  awk -v over="$over" '$1 ~ /^[0-9]+$/ { n = $1 - $2 + 1; if (n > over) print n, $4 ":" $2, $3 }' |
  sort -rn
