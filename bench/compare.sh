#!/usr/bin/env bash
# Times regex_bench beside ripgrep (rg -P --encoding gbk) and Python's re on the same corpus and
# patterns, checks that the three agree, and prints one table: processor times (median of 3 runs),
# ratios, match counts, the memory regex_bench needs beyond its result against the text's size,
# and its time on the corpus doubled, which must grow linearly; then how soon the engine gives up
# on two commands that would run away.
#
# Usage: bench/compare.sh [MEGABYTES]   (corpus size, 50 unless given)
# Environment: SIFMARK_BENCH_BUILD, the build folder (build-bench unless set).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"

megabytes=${1:-50}
build=${SIFMARK_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target regex_bench make_corpus -j"$(nproc)" >/dev/null
bench=$build/bench/regex_bench

corpus=bench/corpus-${megabytes}mb.txt
doubled=bench/corpus-${megabytes}mb-doubled.txt
[[ -f $corpus ]] || "$build/bench/make_corpus" --megabytes "$megabytes" "$corpus"
[[ -f $doubled ]] || cat "$corpus" "$corpus" >"$doubled"
corpus_bytes=$(stat -c %s "$corpus")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command three times, its standard output going to the file $1; sets seconds, the median
# processor time (user and system), which other work on a shared machine disturbs less than the
# wall clock, and faults, the median count of page faults in thousands.
measure() {
  local out=$1 run times=() counts=()
  shift
  for run in 1 2 3; do
    /usr/bin/time -f '%U %S %R %F' -o "$work/time" "$@" >"$out" || { echo "failed: $*" >&2; exit 1; }
    times+=("$(tail -n 1 "$work/time" | awk '{ print $1 + $2 }')")
    counts+=("$(tail -n 1 "$work/time" | awk '{ print $3 + $4 }')")
  done
  seconds=$(printf '%s\n' "${times[@]}" | sort -g | sed -n 2p | awk '{ printf "%.2f", $1 }')
  faults=$(printf '%s\n' "${counts[@]}" | sort -g | sed -n 2p | awk '{ printf "%.1f", $1 / 1000 }')
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf '%s\n' "corpus: $corpus, $corpus_bytes bytes; doubled: $doubled" \
  "tools: $(rg --version | sed -n 1p), $(python3 --version), regex_bench from $build" \
  "times: processor seconds (user + system), median of 3, file read and output write included;" \
  "op: regex_bench's own median of the operation alone (--repeat 3);" \
  "rg/ours and py/ours above 1 mean regex_bench is faster" ""
format='%-8s %6s %6s %6s %6s %7s %7s %8s %8s %8s %-5s %8s %8s %6s %8s %8s %7s %5s\n'
printf "$format" test ours op rg python rg/ours py/ours ours-n rg-n py-n agree peak-MB result-MB beyond \
  faults-k rg-flt-k 2x-ours 2x/1x

# One row of the table. Arguments: the row's name, the operation (search, replace or split), the
# pattern for regex_bench, for rg (empty: rg does not take part) and for Python, then for replace
# the three replacements in the same order.
row() {
  local name=$1 operation=$2 ours_pattern=$3 rg_pattern=$4 py_pattern=$5 ours_rest=() rg_mode=(-o) py_rest=()
  if [[ $operation == replace ]]; then
    ours_rest=("$6") rg_mode=(--passthru -r "$7") py_rest=("$8")
  fi
  local ours_s ours_faults rg_faults=- rg_s=- py_s op_s op_kb result_bytes double_s rg_ratio=- ours_n=- rg_n=- py_n=- agree=yes
  measure "$work/ours" "$bench" "$operation" "$corpus" "$ours_pattern" "${ours_rest[@]}"
  ours_s=$seconds ours_faults=$faults
  # The operation alone, and the memory it needs beyond its result.
  /usr/bin/time -f %M -o "$work/rss" "$bench" --repeat 3 "$operation" "$corpus" "$ours_pattern" \
    "${ours_rest[@]}" 2>"$work/op" >/dev/null || { cat "$work/op" >&2; exit 1; }
  op_s=$(awk '/^median/ { printf "%.2f", $5 }' "$work/op")
  result_bytes=$(awk '/^median/ { print $(NF - 1) }' "$work/op")
  op_kb=$(tail -n 1 "$work/rss")
  if [[ -n $rg_pattern ]]; then
    measure "$work/rg" rg --no-config -P --encoding gbk --no-filename --no-line-number \
      "${rg_mode[@]}" "$rg_pattern" "$corpus"
    rg_s=$seconds rg_faults=$faults rg_ratio=$(ratio "$rg_s" "$ours_s")
  fi
  measure "$work/py" python3 bench/reference.py "$operation" "$corpus" "$py_pattern" "${py_rest[@]}"
  py_s=$seconds
  if [[ $operation == search ]]; then
    # Search lists one match per line (these patterns match no line break); rg -o likewise.
    ours_n=$(wc -l <"$work/ours") rg_n=$(wc -l <"$work/rg") py_n=$(cat "$work/py")
    [[ $ours_n == "$rg_n" && $ours_n == "$py_n" ]] || agree=NO
  else
    # Replace and split compare whole outputs: Python's is GBK already, rg writes UTF-8.
    cmp -s "$work/ours" "$work/py" || agree=NO
    if [[ -n $rg_pattern ]]; then
      iconv -f utf-8 -t gbk "$work/rg" | cmp -s - "$work/ours" || agree=NO
    fi
  fi
  measure "$work/ours" "$bench" "$operation" "$doubled" "$ours_pattern" "${ours_rest[@]}"
  double_s=$seconds
  printf "$format" "$name" "$ours_s" "$op_s" "$rg_s" "$py_s" "$rg_ratio" "$(ratio "$py_s" "$ours_s")" \
    "$ours_n" "$rg_n" "$py_n" "$agree" "$(ratio "$op_kb" 1024)" "$(ratio "$result_bytes" 1048576)" \
    "$(ratio $((op_kb * 1024 - result_bytes)) "$corpus_bytes")" "$ours_faults" "$rg_faults" "$double_s" \
    "$(ratio "$double_s" "$ours_s")"
}

octet='((25[0-5])|(2[0-4]\d)|(1\d\d)|([1-9]\d)|\d)'
email='[_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+'
row email search "$email" "$email" "$email"
row ipv4 search "$octet(\.$octet){3}" "$octet(\.$octet){3}" "$octet(\.$octet){3}"
row chinese search '[\u4e00-\u9fa5]' '[\x{4e00}-\x{9fa5}]' '[\u4e00-\u9fa5]'
row digits search '\d+' '\d+' '\d+'
row replace replace '\d+' '\d+' '\d+' '<$0>' '<$0>' '<\g<0>>'
row split split '[\u4e00-\u9fa5]+' '' '[\u4e00-\u9fa5]+'

# The bounds: commands that the engine must stop with its "too slow" error within 1.5 s plus 0.5 s
# per MiB of text (wall time, which is what the window shows), however many searches they make.
python3 -c "import sys; sys.stdout.write(('a' * 21 + ' ') * 8 + 'X ') " >"$work/segment"
for i in $(seq 40); do cat "$work/segment"; done >"$work/segments"
head -c $((1 << 20)) /dev/zero | tr '\0' a >"$work/line"
bound() {
  local name=$1 operation=$2 file=$3 pattern=$4 rest=()
  [[ $operation == replace ]] && rest=(y)
  local budget
  budget=$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.2f", 1.5 + 0.5 * b / 1048576 }')
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$bench" "$operation" "$file" "$pattern" "${rest[@]}" \
    >/dev/null 2>"$work/error" && { echo "not stopped: $name $operation" >&2; exit 1; }
  printf '%-22s %-8s %7s %7s %9s  %s\n' "$name" "$operation" "$(tail -n 1 "$work/time" | awk '{ print $1 }')" \
    "$(tail -n 1 "$work/time" | awk '{ printf "%.2f", $2 + $3 }')" "$budget" "$(head -n 1 "$work/error")"
}
echo
printf '%-22s %-8s %7s %7s %9s  %s\n' bound op wall-s cpu-s budget-s message
for operation in search replace split; do
  bound "forty slow searches" "$operation" "$work/segments" '(a+)+b|X'
  bound "back-reference 1 MiB" "$operation" "$work/line" '^(.*)\1x'
done

echo
echo "peak-MB: regex_bench's largest resident set (the --repeat 3 run); result-MB: the memory its"
echo "result holds; beyond: (peak - result) over the corpus size, the text itself included."
echo "faults-k, rg-flt-k: page faults (minor and major, thousands) of regex_bench's and rg's timed runs."
echo "Replace and split compare output bytes; rg has no split. 2x: regex_bench on the doubled corpus."
echo "bound: wall and processor seconds until the engine gave up, against its budget."
