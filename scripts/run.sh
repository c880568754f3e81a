#!/usr/bin/env bash
# Installs what Sifmark needs, builds it and starts it on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): to run Sifmark on a virtual one, use: apt-get install -y xvfb && xvfb-run bash scripts/run.sh" >&2
  exit 2
fi
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"

cmake -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSIFMARK_TESTS=OFF >/dev/null
cmake --build build-run --target sifmark -j"$(nproc)"
exec build-run/app/sifmark
