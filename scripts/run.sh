#!/usr/bin/env bash
# Installs what is missing, builds kvt (the release build, what the program needs of it) and runs
# it on the default simulated machine, or on the one KVT_PLATFORM names (README: Simulated
# machines). Says what it does at each step: the first run installs packages and builds from
# clean, which takes minutes. KVT_JOBS=N builds as N jobs (default: the processors it may use).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
say() { printf 'run.sh: %s\n' "$*" >&2; }

say "checking the packages kvt needs (scripts/setup.sh installs the missing ones)"
# Not the whole-system tests' driver: scripts/test.sh installs that.
bash "$root/scripts/setup.sh" --run

. "$root/scripts/jobs.sh"
jobs=$(kvt_jobs)

# A clean build compiles every file once, at about this many processor seconds a step (-O2, one
# file a step; measured here with 2 jobs). Later runs rebuild only what changed.
seconds_per_step=2
bash "$root/scripts/build.sh" release --configure-only
if [ ! -e "$root/build/release/bin/kvt" ]; then
  steps=$(ninja -C "$root/build/release" -t commands kvt_launcher | wc -l)
  say "building kvt from clean into build/release: $steps steps as $jobs jobs," \
    "$(kvt_estimate $((steps * seconds_per_step)) "$jobs") ($(kvt_load_text) now;" \
    "KVT_JOBS=N sets the jobs)"
else
  say "bringing build/release up to date as $jobs jobs (only what changed is rebuilt)"
fi
bash "$root/scripts/build.sh" release --target kvt_launcher -j "$jobs"

export KVT_PLATFORM=${KVT_PLATFORM:-sim}
say "starting kvt on the simulated machine $KVT_PLATFORM (Ctrl-C ends it)"
exec "$root/build/release/bin/kvt" "$@"
