#!/usr/bin/env bash
# Installs what the build and the tests need, builds Sifmark and runs every test, builds the Debian
# package, installs it and starts the installed program.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
ensure_locale zh_CN.UTF-8 # the tests of a Chinese desktop session

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$(nproc)"

# The package as a user installs it: its desktop entry and version record pass the desktop's
# validators, and the installed program starts on a display of its own with its title.
bash scripts/package.sh
desktop-file-validate /usr/share/applications/net.sifmark.Sifmark.desktop
appstreamcli validate --no-net /usr/share/metainfo/net.sifmark.Sifmark.metainfo.xml
# The program finds the engine library that the package installed, not one in a build folder.
regex_library=$(ldd /usr/bin/sifmark | awk '$1 == "libregex.so" { print $3 }')
dpkg -S "$(realpath "$regex_library")" | grep -q '^sifmark: '
installed_program_starts() {
  QT_QPA_PLATFORM=xcb /usr/bin/sifmark &
  local program=$!
  timeout 30 xdotool search --sync --name '^Sifmark  Ver: 1\.0\.1\.0621$' >/dev/null
  kill "$program"
  local status=0
  wait "$program" || status=$?
  ((status == 128 + 15)) # ended by that signal: it was still running
}
xvfb-run -a bash -c "set -euo pipefail; $(declare -f installed_program_starts); installed_program_starts"

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, in a build of their own.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSIFMARK_SANITIZE=ON
cmake --build build-asan -j"$(nproc)"
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
