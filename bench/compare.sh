#!/usr/bin/env bash
# Times regex_bench beside ripgrep (rg -P --encoding gbk) and Python's re on the same corpus and
# patterns, checks that the three agree, and prints one table: processor times (regex_bench, rg and
# regex_bench on the corpus doubled: median of 5 runs taken in turn; Python: median of 3), ratios,
# match counts, the memory regex_bench needs beyond its result against the text's size, page
# faults, and the growth on the doubled corpus, which must be linear; then split beside the
# find-all of the same pattern, and how soon the engine gives up on two commands that would run
# away.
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
corpus_bytes=$(stat -L -c %s "$corpus")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs the commands named by the arrays $3, $5 ..., one after the other, $1 rounds, each command's
# standard output going to the file named before it ($2, $4 ...). Sets seconds[i], the median
# processor time (user and system) of the i-th command, which other work on a shared machine
# disturbs less than the wall clock, user_seconds[i], the median of its user time alone, and
# faults[i], its median count of page faults in thousands.
# Taken in turn, a slow spell of the machine falls on every command alike.
measure() {
  local rounds=$1 round i outputs=() commands=() times=() user_times=() counts=()
  shift
  while (($#)); do
    outputs+=("$1") commands+=("$2")
    shift 2
  done
  for ((round = 0; round < rounds; round++)); do
    for i in "${!commands[@]}"; do
      local -n run=${commands[i]}
      /usr/bin/time -f '%U %S %R %F' -o "$work/time" "${run[@]}" >"${outputs[i]}" ||
        { echo "failed: ${run[*]}" >&2; exit 1; }
      local user system minor major
      read -r user system minor major < <(tail -n 1 "$work/time")
      times[i]+="$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }') "
      user_times[i]+="$user "
      counts[i]+="$((minor + major)) "
    done
  done
  seconds=() user_seconds=() faults=()
  for i in "${!commands[@]}"; do
    seconds[i]=$(median ${times[i]} | awk '{ printf "%.2f", $1 }')
    user_seconds[i]=$(median ${user_times[i]} | awk '{ printf "%.2f", $1 }')
    faults[i]=$(median ${counts[i]} | awk '{ printf "%.1f", $1 / 1000 }')
  done
}

median() { printf '%s\n' "$@" | sort -g | awk '{ value[NR] = $1 } END { print value[int((NR + 1) / 2)] }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf '%s\n' "corpus: $corpus, $corpus_bytes bytes; doubled: $doubled" \
  "tools: $(rg --version | sed -n 1p), $(python3 --version), regex_bench from $build" \
  "times: processor seconds (user + system), file read and output write included; ours, rg and" \
  "2x-ours: median of 5 runs taken in turn; python: median of 3;" \
  "op: regex_bench's own median of the operation alone (--repeat 3);" \
  "rg/ours and py/ours above 1 mean regex_bench is faster" ""
format='%-8s %6s %6s %6s %6s %7s %7s %8s %8s %8s %-5s %8s %8s %6s %8s %8s %7s %5s %7s\n'
printf "$format" test ours op rg python rg/ours py/ours ours-n rg-n py-n agree peak-MB result-MB beyond \
  faults-k rg-flt-k 2x-ours 2x/1x 2x/1x-u

# One row of the table. Arguments: the row's name, the operation (search, replace or split), the
# pattern for regex_bench, for rg (empty: rg does not take part) and for Python, then for replace
# the three replacements in the same order.
row() {
  local name=$1 operation=$2 ours_pattern=$3 rg_pattern=$4 py_pattern=$5 ours_rest=() rg_mode=(-o) py_rest=()
  if [[ $operation == replace ]]; then
    ours_rest=("$6") rg_mode=(--passthru -r "$7") py_rest=("$8")
  fi
  local ours_s ours_faults rg_faults=- rg_s=- py_s op_s op_kb result_bytes double_s user_growth rg_ratio=- ours_n=- rg_n=- py_n=- agree=yes
  local ours=("$bench" "$operation" "$corpus" "$ours_pattern" "${ours_rest[@]}")
  local doubled_ours=("$bench" "$operation" "$doubled" "$ours_pattern" "${ours_rest[@]}")
  local rg=(rg --no-config -P --encoding gbk --no-filename --no-line-number "${rg_mode[@]}" "$rg_pattern" "$corpus")
  local python=(python3 bench/reference.py "$operation" "$corpus" "$py_pattern" "${py_rest[@]}")
  if [[ -n $rg_pattern ]]; then
    measure 5 "$work/ours" ours "$work/rg" rg "$work/doubled" doubled_ours
    ours_s=${seconds[0]} ours_faults=${faults[0]} rg_s=${seconds[1]} rg_faults=${faults[1]} double_s=${seconds[2]}
    user_growth=$(ratio "${user_seconds[2]}" "${user_seconds[0]}")
    rg_ratio=$(ratio "$rg_s" "$ours_s")
  else
    measure 5 "$work/ours" ours "$work/doubled" doubled_ours
    ours_s=${seconds[0]} ours_faults=${faults[0]} double_s=${seconds[1]}
    user_growth=$(ratio "${user_seconds[1]}" "${user_seconds[0]}")
  fi
  measure 3 "$work/py" python
  py_s=${seconds[0]}
  # The operation alone, and the memory it needs beyond its result.
  /usr/bin/time -f %M -o "$work/rss" "$bench" --repeat 3 "$operation" "$corpus" "$ours_pattern" \
    "${ours_rest[@]}" 2>"$work/op" >/dev/null || { cat "$work/op" >&2; exit 1; }
  op_s=$(awk '/^median/ { printf "%.2f", $5 }' "$work/op")
  result_bytes=$(awk '/^median/ { print $(NF - 1) }' "$work/op")
  op_kb=$(tail -n 1 "$work/rss")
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
  printf "$format" "$name" "$ours_s" "$op_s" "$rg_s" "$py_s" "$rg_ratio" "$(ratio "$py_s" "$ours_s")" \
    "$ours_n" "$rg_n" "$py_n" "$agree" "$(ratio "$op_kb" 1024)" "$(ratio "$result_bytes" 1048576)" \
    "$(ratio $((op_kb * 1024 - result_bytes)) "$corpus_bytes")" "$ours_faults" "$rg_faults" "$double_s" \
    "$(ratio "$double_s" "$ours_s")" "$user_growth"
}

octet='((25[0-5])|(2[0-4]\d)|(1\d\d)|([1-9]\d)|\d)'
email='[_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+'
row email search "$email" "$email" "$email"
row ipv4 search "$octet(\.$octet){3}" "$octet(\.$octet){3}" "$octet(\.$octet){3}"
row chinese search '[\u4e00-\u9fa5]' '[\x{4e00}-\x{9fa5}]' '[\u4e00-\u9fa5]'
row digits search '\d+' '\d+' '\d+'
row replace replace '\d+' '\d+' '\d+' '<$0>' '<$0>' '<\g<0>>'
row split split '[\u4e00-\u9fa5]+' '' '[\u4e00-\u9fa5]+'

# A split finds what a find-all of its pattern finds: it should cost little more.
split_command=("$bench" split "$corpus" '[\u4e00-\u9fa5]+')
find_all_command=("$bench" search "$corpus" '[\u4e00-\u9fa5]+')
measure 5 "$work/ours" split_command "$work/found" find_all_command
echo
echo "split beside the find-all of [\u4e00-\u9fa5]+ (median of 5 taken in turn): split ${seconds[0]} s," \
  "find-all ${seconds[1]} s, split/find-all $(ratio "${seconds[0]}" "${seconds[1]}")"

# The bounds: commands that the engine must stop with its "too slow" error within 1.5 s plus 0.5 s
# per MiB of text (wall time, which is what the window shows), however many searches they make.
python3 -c "import sys; sys.stdout.write(('a' * 21 + ' ') * 8 + 'X ') " >"$work/segment"
for i in $(seq 40); do cat "$work/segment"; done >"$work/segments"
head -c $((1 << 20)) /dev/zero | tr '\0' a >"$work/line"
bound() {
  local name=$1 operation=$2 file=$3 pattern=$4 rest=()
  [[ $operation == replace ]] && rest=(y)
  local budget
  budget=$(awk -v b="$(stat -L -c %s "$file")" 'BEGIN { printf "%.2f", 1.5 + 0.5 * b / 1048576 }')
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
echo "Replace and split compare output bytes; rg has no split. 2x: regex_bench on the doubled corpus;"
echo "2x/1x-u: the same growth in user time alone. The system time of first touching fresh memory"
echo "need not grow linearly: on a virtual machine that hands freed memory back to its host, the"
echo "doubled run, which needs more than the run before it freed, waits while the host backs the rest."
echo "bound: wall and processor seconds until the engine gave up, against its budget."
