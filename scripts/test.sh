#!/usr/bin/env bash
# Installs what the build and the tests need, builds Sifmark and runs every test, builds the Debian
# package, installs it and starts the installed program, also as a screen reader meets it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
ensure_locale zh_CN.UTF-8 # the tests of a Chinese desktop session

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$(nproc)"

# The package as a user installs it, started on a display of its own with a window manager.
bash scripts/package.sh
bash tests/package/installed_program.sh
bash tests/package/accessibility_bus.sh

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, in a build of their own.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSIFMARK_SANITIZE=ON
cmake --build build-asan -j"$(nproc)"
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$(nproc)"

# The engine's and the unit's tests, whose threads search at once, under ThreadSanitizer in a build
# of their own: only those targets (the long texts' test runs on one thread and is left out).
tsan_tests=(engine_test engine_control_test engine_reports_test engine_fuzz_regressions_test regex_test regex_watched_test)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSIFMARK_TSAN=ON
cmake --build build-tsan -j"$(nproc)" --target "${tsan_tests[@]}"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -R "^($(IFS='|'; echo "${tsan_tests[*]}"))\$" --output-on-failure -j"$(nproc)"
