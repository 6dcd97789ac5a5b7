#!/usr/bin/env bash
# Installs what is missing, builds the system and runs it on the default simulated machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" release
export KVT_PLATFORM=${KVT_PLATFORM:-sim}
exec "$root/build/release/bin/kvt" "$@"
