#!/usr/bin/env bash
# Walks every variant of every write form of every machine of the README's table
# (tests/e2e/formwalk.js says how each submission is judged) and compares what each machine's
# forms came to with the outcomes kept in tests/e2e/golden/forms/ (KVT_UPDATE_GOLDEN=1 rewrites
# them instead). The machines, the longest first, go to KVT_JOBS node processes (default 2) as
# each is free. Prints each machine's figures, every line that differs from the kept ones and
# every other failure, the totals and the time, and the smallest set of machines that together
# offer every operation the page offers on any of them (tests/e2e/forms-ci.txt lists such a set).
# The kvt walked is KVT_TEST_PROGRAM, else the asan build's; each machine's log is kept in
# KVT_WALK_LOGS (a new temporary folder by default). Exit code 1 when anything differs or failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${KVT_TEST_PROGRAM:-$root/build/asan/bin/kvt}
jobs=${KVT_JOBS:-2}
logs=${KVT_WALK_LOGS:-$(mktemp -d "${TMPDIR:-/tmp}/kvt-walk-forms-XXXXXX")}
mkdir -p "$logs"
[ -x "$program" ] || { echo "walk-forms.sh: no kvt at $program (bash scripts/build.sh asan)" >&2; exit 1; }
started=$(date +%s)

# The table's configuration files, as tests/e2e/formwalk.js reads them (readmeMachines), or the
# ones KVT_WALK_MACHINES names (comma-separated); the ones with the most kept lines first.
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
mapfile -t machines < <(for m in "${machines[@]}"; do
  kept="$root/tests/e2e/golden/forms/$(basename "$m" .json).txt"
  echo "$( [ -f "$kept" ] && wc -l < "$kept" || echo 1000000) $m"
done | sort -rn -k1,1 | cut -d' ' -f2-)

walk_one() {
  local name
  name=$(basename "$1" .json)
  if (cd "$root/tests/e2e" && KVT_PROGRAM="$program" KVT_TEST_PROGRAM="$program" KVT_E2E_SCREENS=0 \
    KVT_WALK_MACHINES="$1" node forms.test.js > "$logs/$name.log" 2>&1); then
    echo "walk-forms.sh: $1 walked"
  else
    echo "walk-forms.sh: $1 failed"
  fi
}
export -f walk_one
export root program logs
failed=0
printf '%s\n' "${machines[@]}" | xargs -P "$jobs" -I{} bash -c 'walk_one "$1"' _ {} | tee "$logs/walked.txt"
grep -q ' failed$' "$logs/walked.txt" && failed=1

echo "walk-forms.sh: logs in $logs"
grep -h ' forms, ' "$logs"/*.log || true
grep -h '^differs: \|^failure: ' "$logs"/*.log || true
cat "$logs"/*.log | python3 -c '
import re, sys
forms = submissions = problems = 0
differs = set()
failures = 0
offers = {}
for line in sys.stdin:
    m = re.search(r": (\d+) forms, (\d+) submissions, \d+ starts, (\d+) kept problems", line)
    if m:
        forms += int(m.group(1)); submissions += int(m.group(2)); problems += int(m.group(3))
    m = re.match(r"differs: (\S+) [-+] (?:ci |   )(.*?\]): ", line)
    if m:
        differs.add((m.group(1), m.group(2)))
    if line.startswith("failure: "):
        failures += 1
    if " offers: " in line:
        machine, ops = line.split(" offers: ", 1)
        offers[machine.strip()] = set(ops.split())
print("walk-forms.sh: %d forms, %d submissions, %d submissions or forms differ from the kept ones, %d other failures, %d kept problems" % (forms, submissions, len(differs), failures, problems))
left = set().union(*offers.values()) if offers else set()
cover = []
while left:
    best = max(offers, key=lambda m: len(offers[m] & left))
    cover.append(best)
    left -= offers[best]
print("walk-forms.sh: %d operations; the machines that offer them all: %s" % (len(set().union(*offers.values())) if offers else 0, " ".join(cover)))
'
elapsed=$(($(date +%s) - started))
printf 'walk-forms.sh: took %d:%02d as %d jobs\n' $((elapsed / 60)) $((elapsed % 60)) "$jobs"
exit "$failed"
