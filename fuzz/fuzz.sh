#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz) and runs each for SECONDS, one after the
# other; names after SECONDS pick some of them. Each engine target first replays the kept findings
# in fuzz/regressions. Working corpora and findings stay in build-fuzz; the seeds come from
# fuzz/corpus. Exits non-zero when a kept finding fails again or a target found something.
#
#   fuzz/fuzz.sh 600                         every target, ten minutes each
#   fuzz/fuzz.sh 60 search_fuzz split_fuzz   two of them
set -euo pipefail
cd "$(dirname "$0")/.."
if (($# < 1)); then
  echo "usage: fuzz/fuzz.sh SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
targets=("$@")
((${#targets[@]})) || targets=(codepage_fuzz search_fuzz split_fuzz replace_fuzz automaton_fuzz)

source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"

build=build-fuzz
# Configured every time (quick once it is): a build folder made before a target was added would
# not know it. The compilers count only when the folder is first made.
CC=clang CXX=clang++ cmake -S . -B $build -DSIFMARK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build $build --target "${targets[@]}" -j"$(nproc)"

status=0
summary=()
for target in "${targets[@]}"; do
  seeds=fuzz/corpus/engine
  options=(-dict=fuzz/regex.dict -max_len=4096)
  if [[ $target == codepage_fuzz ]]; then
    seeds=fuzz/corpus/codepage
    options=(-max_len=65536)
  elif [[ $target == automaton_fuzz ]]; then
    seeds=fuzz/corpus/automaton
  fi
  corpus=$build/corpus/$target
  findings=$build/findings/$target
  mkdir -p "$corpus" "$findings"
  log=$build/findings/$target.log
  if [[ $target != codepage_fuzz ]]; then
    echo "== $target: kept findings (log: $log.regressions)"
    if ! "$build/fuzz/$target" -timeout=120 fuzz/regressions/* >"$log.regressions" 2>&1; then
      summary+=("$(printf '%-14s kept finding fails again: %s' "$target" \
        "$(sed -n 's/^Running: //p' "$log.regressions" | tail -1)")")
      status=1
    fi
  fi
  echo "== $target for $seconds s (log: $log)"
  began=$SECONDS
  # Run-away calls are caught inside the targets; libFuzzer's own timeout is the last resort.
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzz/$target" "${options[@]}" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds" >"$log" 2>&1; then
    result=clean
  else
    result="FOUND: $(ls -t "$findings" | head -1)"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  took=$((SECONDS - began))
  summary+=("$(printf '%-14s %12s runs %6s s  %s' "$target" "${runs:-?}" "$took" "$result")")
done
printf '%s\n' "${summary[@]}"
exit $status
