#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the checks need. Safe to run again.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config ccache zlib1g-dev libminizip-dev libexpat1-dev
          libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev unzip clang-format python3
          clang libclang-rt-14-dev lld
          # Outside decoders the simulator's replies are checked with.
          sg3-utils hdparm gdisk fdisk)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
# A fresh machine may still be updating itself: wait for the package manager's lock (up to ten
# minutes) instead of failing at once.
apt=(apt-get -o DPkg::Lock::Timeout=600)
"${as_root[@]}" "${apt[@]}" update -qq
"${as_root[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
