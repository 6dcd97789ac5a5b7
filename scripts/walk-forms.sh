#!/usr/bin/env bash
# Walks every write form of every machine of the README's table (tests/e2e/formwalk.js says how
# each submission is judged), the machines shared out over KVT_JOBS node processes (default 2),
# and prints each machine's figures, every failure, and the smallest set of machines that together
# offer every operation the page offers on any of them (CI walks such a set). The kvt walked is
# KVT_TEST_PROGRAM, else the asan build's; each machine's log is kept in KVT_WALK_LOGS (a new
# temporary folder by default). Exit code 1 when any submission failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${KVT_TEST_PROGRAM:-$root/build/asan/bin/kvt}
jobs=${KVT_JOBS:-2}
logs=${KVT_WALK_LOGS:-$(mktemp -d "${TMPDIR:-/tmp}/kvt-walk-forms-XXXXXX")}
mkdir -p "$logs"
[ -x "$program" ] || { echo "walk-forms.sh: no kvt at $program (bash scripts/build.sh asan)" >&2; exit 1; }

# The table's configuration files, as tests/e2e/formwalk.js reads them (readmeMachines), or the
# ones KVT_WALK_MACHINES names (comma-separated).
if [ -n "${KVT_WALK_MACHINES:-}" ]; then
  IFS=, read -r -a machines <<< "$KVT_WALK_MACHINES"
else
mapfile -t machines < <(python3 - "$root/README.md" <<'PY'
import re, sys
readme = open(sys.argv[1], encoding="utf-8").read()
section = readme[readme.index("## Simulated machines"):]
table = section[:section.index("\n## ", 1)]
for match in re.finditer(r"^\| `([^`]+\.json)` \| .+ \|$", table, re.M):
    print(match.group(1))
PY
)
fi
pids=()
for ((j = 0; j < jobs; j++)); do
  share=()
  for ((k = j; k < ${#machines[@]}; k += jobs)); do share+=("${machines[$k]}"); done
  [ ${#share[@]} -gt 0 ] || continue
  (IFS=,; cd "$root/tests/e2e" && KVT_PROGRAM="$program" KVT_TEST_PROGRAM="$program" KVT_E2E_SCREENS=0 \
    KVT_WALK_MACHINES="${share[*]}" node forms.test.js > "$logs/walk-$j.log" 2>&1) &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done

echo "walk-forms.sh: logs in $logs"
grep -h ' forms, ' "$logs"/walk-*.log || true
grep -h "^ *[0-9]*: '" "$logs"/walk-*.log | sed "s/^ *[0-9]*: '//; s/'$//" || true
grep -h ' offers: ' "$logs"/walk-*.log | python3 -c '
import sys
offers = {}
for line in sys.stdin:
    machine, ops = line.split(" offers: ", 1)
    offers[machine.strip()] = set(ops.split())
left = set().union(*offers.values()) if offers else set()
cover = []
while left:
    best = max(offers, key=lambda m: len(offers[m] & left))
    cover.append(best)
    left -= offers[best]
print("walk-forms.sh: %d operations; the machines that offer them all: %s" % (len(set().union(*offers.values())) if offers else 0, " ".join(cover)))
'
exit "$failed"
