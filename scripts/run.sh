#!/usr/bin/env bash
# Installs what is missing, builds kvt (the release build, what the program needs of it) and runs
# it on the default simulated machine, or on the one KVT_PLATFORM names (README: Simulated
# machines). Says what it does at each step: the first run installs packages and builds from
# clean, which takes minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
say() { printf 'run.sh: %s\n' "$*" >&2; }

say "checking the packages kvt needs (scripts/setup.sh installs the missing ones)"
bash "$root/scripts/setup.sh"

# A clean build compiles every file once, at about this many processor seconds a step (-O3, one
# file a step; measured on this project's build machines). Later runs rebuild only what changed.
seconds_per_step=4
bash "$root/scripts/build.sh" release --configure-only
if [ ! -e "$root/build/release/bin/kvt" ]; then
  steps=$(ninja -C "$root/build/release" -t commands kvt_launcher | wc -l)
  cores=$(nproc 2>/dev/null || echo 1)
  minutes=$(((steps * seconds_per_step + cores * 60 - 1) / (cores * 60)))
  say "building kvt from clean into build/release: $steps steps, about $minutes min on $cores cores"
else
  say "bringing build/release up to date (only what changed is rebuilt)"
fi
bash "$root/scripts/build.sh" release --target kvt_launcher

export KVT_PLATFORM=${KVT_PLATFORM:-sim}
say "starting kvt on the simulated machine $KVT_PLATFORM (Ctrl-C ends it)"
exec "$root/build/release/bin/kvt" "$@"
