#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the checks need. Safe to run again.
# --run: only what building and running kvt needs of them, so not the whole-system tests' driver
# (playwright-core, with npm) nor the Node.js it runs on.
set -euo pipefail
tests=1
[ "${1:-}" != "--run" ] || tests=0
packages=(cmake ninja-build g++ pkg-config ccache zlib1g-dev libminizip-dev libexpat1-dev
          libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev unzip clang-format python3
          clang libclang-rt-14-dev lld
          # The installer plug-in's package databases (libmsi) and the tools that build and show them.
          libmsi-dev msitools
          # Where each function ends, for the function-length check.
          universal-ctags
          # Outside decoders the simulator's replies are checked with.
          sg3-utils hdparm gdisk fdisk
          # kvt's own window, and the whole-system tests: Chromium's headless shell driven by
          # playwright-core, the window on a virtual display.
          libwebkit2gtk-4.1-dev chromium chromium-headless-shell xvfb xauth xdotool x11-apps)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node and npm may come from elsewhere (one package holding both): only what lacks a command.
if [ "$tests" -eq 1 ]; then
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
fi
# The whole-system tests' driver, pinned, into tests/e2e/node_modules (ignored by git); it uses
# the system's Chromium and never downloads a browser.
install_playwright() {
  local e2e="$root/tests/e2e"
  [ "$tests" -eq 1 ] || return 0
  [ -f "$e2e/node_modules/playwright-core/package.json" ] && return 0
  echo "setup.sh: installing the whole-system tests' driver (playwright-core) with npm" >&2
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --prefix "$e2e" --no-audit --no-fund \
    --no-package-lock --silent
}
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ${#missing[@]} -eq 0 ]; then
  install_playwright
  exit 0
fi
echo "setup.sh: installing ${#missing[@]} Debian packages: ${missing[*]}" >&2
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
# A fresh machine may still be updating itself: wait for the package manager's lock (up to ten
# minutes) instead of failing at once.
apt=(apt-get -o DPkg::Lock::Timeout=600)
"${as_root[@]}" "${apt[@]}" update -qq
"${as_root[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
install_playwright
