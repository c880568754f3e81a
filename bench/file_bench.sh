#!/usr/bin/env bash
# Loads and saves a file of short lines as the panes do, beside cp of the same file: wall time,
# processor time and peak memory of each process.
#
#     bash bench/file_bench.sh [megabytes]      (default 100; builds in $BUILD, default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
megabytes=${1:-100}
export LC_ALL=C # lengths in bytes, and sed takes the code-page bytes as they are

build=${BUILD:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target file_bench -j"$(nproc)" >/dev/null
bench=$build/bench/file_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Whole short lines ending in LF (each becomes CR LF when loaded) and the same lines ending in CR LF.
line=$(printf '这是一行普通的测试文本 with some words 12345' | iconv -f UTF-8 -t GBK)
{ yes "$line" || true; } | head -n "$((megabytes * 1000 * 1000 / (${#line} + 1)))" >"$work/lf.txt"
sed 's/$/\r/' "$work/lf.txt" >"$work/crlf.txt"

# Runs a command; prints its label, wall and processor seconds and peak resident memory in MB.
row() {
  local label=$1
  shift
  sync
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null
  read -r wall user system peak <"$work/time"
  printf '%-34s %8.2f %8.2f %9.0f\n' "$label" "$wall" "$(awk "BEGIN { print $user + $system }")" "$((peak / 1024))"
}

printf 'file: %s MB of short lines\n' "$megabytes"
printf '%-34s %8s %8s %9s\n' step wall-s cpu-s peak-MB
row "cp (LF file)" cp "$work/lf.txt" "$work/copy.txt"
row "load, LF lines (made CR LF)" "$bench" load "$work/lf.txt"
row "load, CR LF lines (kept as read)" "$bench" load "$work/crlf.txt"
row "cp (CR LF file) onto an old copy" cp "$work/crlf.txt" "$work/copy.txt"
row "load + save onto an old copy" "$bench" save "$work/crlf.txt" "$work/copy.txt"
cmp -s "$work/crlf.txt" "$work/copy.txt" || { echo "the saved file differs" >&2; exit 1; }
# A file with a second name is overwritten in place, after its room is reserved.
cp "$work/lf.txt" "$work/linked.txt"
ln "$work/linked.txt" "$work/other-name.txt"
row "load + save onto a file of 2 names" "$bench" save "$work/crlf.txt" "$work/linked.txt"
cmp -s "$work/crlf.txt" "$work/other-name.txt" || { echo "the other name does not see the save" >&2; exit 1; }
row "load into the pane (offscreen)" env QT_QPA_PLATFORM=offscreen "$bench" pane "$work/lf.txt"
