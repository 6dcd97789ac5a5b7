#!/usr/bin/env bash
# Lists the functions of the given C++ files (default: the product code, every .cpp and .h outside
# tests/ folders of projects/, browser/, launcher/, installer/, platform/ and sim/), longest first,
# as "lines file:line name", with universal-ctags' idea of where each one ends; lambdas are
# counted inside the function that holds them.
#   scripts/function-lengths.sh [--over N] [file...]
# --check LIST fails (exit 1) on a function over 150 lines that LIST does not name, and on one
# LIST names that is no longer over 150 lines (or is gone), so that the list only shrinks. LIST
# holds "file name" lines (a function over 150 lines twice in a file is named twice); lines
# starting with # are comments.
#   scripts/function-lengths.sh --check scripts/long-functions.txt [file...]
set -euo pipefail
cd "$(dirname "$0")/.."
over=0
check=""
if [ "${1:-}" = "--over" ]; then over=$2; shift 2; fi
if [ "${1:-}" = "--check" ]; then check=$2; over=150; shift 2; fi
if [ $# -eq 0 ]; then
  mapfile -t files < <(git ls-files 'projects/*.cpp' 'projects/*.h' 'browser/*.cpp' 'browser/*.h' \
    'launcher/*.cpp' 'launcher/*.h' 'installer/*.cpp' 'installer/*.h' 'platform/*.cpp' \
    'platform/*.h' 'sim/*.cpp' 'sim/*.h' | grep -v -e '/tests/' -e '^projects/LIBKVTCLIENT/fuzz/')
else
  files=("$@")
fi
lengths() {
  ctags -x --c++-kinds=f --fields=+ne --_xformat='%{end} %n %N %F' --language-force=C++ \
    "${files[@]}" |
    awk -v over="$over" '$1 ~ /^[0-9]+$/ && $3 !~ /^__anon/ {
      n = $1 - $2 + 1; if (n > over) print n, $4 ":" $2, $3 }' |
    sort -rn
}
if [ -z "$check" ]; then
  lengths
  exit 0
fi
long=$(lengths)
found=$(printf '%s\n' "$long" | awk 'NF { sub(/:[0-9]+$/, "", $2); print $2, $3 }' | sort)
listed=$(grep -v -e '^#' -e '^[[:space:]]*$' "$check" | awk '{ print $1, $2 }' | sort || true)
unlisted=$(comm -23 <(printf '%s\n' "$found" | sed '/^$/d') <(printf '%s\n' "$listed" | sed '/^$/d'))
stale=$(comm -13 <(printf '%s\n' "$found" | sed '/^$/d') <(printf '%s\n' "$listed" | sed '/^$/d'))
status=0
if [ -n "$unlisted" ]; then
  echo "function-lengths.sh: over 150 lines: split into named steps, each a function of its own:" >&2
  while read -r file name; do
    printf '%s\n' "$long" | awk -v f="$file" -v n="$name" \
      '{ p = $2; sub(/:[0-9]+$/, "", p) } p == f && $3 == n { print "  " $0 }' >&2
  done <<< "$unlisted"
  status=1
fi
if [ -n "$stale" ]; then
  echo "function-lengths.sh: no longer over 150 lines (or gone): take them off $check:" >&2
  printf '  %s\n' "$stale" >&2
  status=1
fi
exit $status
