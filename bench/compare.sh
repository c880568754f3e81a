#!/usr/bin/env bash
# Times regex_bench beside ripgrep's two engines (rg -P --encoding gbk, and its default engine,
# rg --encoding gbk) and Python's re on the same corpus and patterns, checks that they agree, and
# prints one table: processor times (regex_bench, both rg and regex_bench on the corpus doubled:
# median of 5 runs taken in turn; Python: median of 3), ratios (also ours over the faster rg),
# match counts, the memory regex_bench needs beyond its result against the text's size, page
# faults, and the growth on the doubled corpus, which must be linear; then split beside the
# find-all of the same pattern; how soon the engine gives up on commands that would run away, and
# how long single searches that try every start of a long text take, against the budget; the peak
# memory of commands with huge results or a text without line breaks; and a table of the forty
# presets of the Search box, Search and Replace by <$0>, beside rg -P and ripgrep's own engine.
#
# Usage: bench/compare.sh [--digits] [--comparison | --presets | --bounds | --memory] [MEGABYTES]   (corpus size, 50 unless given)
#   --digits   on the second corpus, a log dense in digits and dots (make_corpus --digits)
#   --comparison  only the first table, and split beside its find-all
#   --presets  only the presets' table
#   --bounds   only the bounds and the memory table
#   --memory   only the memory table
# Environment: SIFMARK_BENCH_BUILD, the build folder (build-bench unless set); SIFMARK_BOUND_PATIENCE,
# the wall seconds after which a row of the bounds' table is stopped (120 unless set).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"

tables=(comparison bounds memory presets)
corpus_kind=()
if [[ ${1:-} == --digits ]]; then
  corpus_kind=(--digits) && shift
fi
case ${1:-} in
--comparison) tables=(comparison) && shift ;;
--presets) tables=(presets) && shift ;;
--bounds) tables=(bounds memory) && shift ;;
--memory) tables=(memory) && shift ;;
esac
megabytes=${1:-50}
build=${SIFMARK_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target regex_bench make_corpus -j"$(nproc)" >/dev/null
bench=$build/bench/regex_bench

name=corpus${corpus_kind:+-digits}-${megabytes}mb
corpus=bench/$name.txt
doubled=bench/$name-doubled.txt
[[ -f $corpus ]] || "$build/bench/make_corpus" "${corpus_kind[@]}" --megabytes "$megabytes" "$corpus"
corpus_bytes=$(stat -L -c %s "$corpus")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Another exit status than 0 that a command, by the name of its array, may end with: rg ends with 1
# when it finds nothing, regex_bench when the engine gave up.
declare -A allowed_status=()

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
      local status=0
      /usr/bin/time -f '%U %S %R %F' -o "$work/time" "${run[@]}" >"${outputs[i]}" || status=$?
      if ((status != 0)) && [[ ${allowed_status[${commands[i]}]:-} != "$status" ]]; then
        echo "failed: ${run[*]}" >&2
        exit 1
      fi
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

comparison_table() {
  [[ -f $doubled ]] || cat "$corpus" "$corpus" >"$doubled"
  printf '%s\n' "corpus: $corpus, $corpus_bytes bytes; doubled: $doubled" \
    "tools: $(rg --version | sed -n 1p), $(python3 --version), regex_bench from $build" \
    "times: processor seconds (user + system), file read and output write included; ours, rg and" \
    "2x-ours: median of 5 runs taken in turn; python: median of 3;" \
    "op: regex_bench's own median of the operation alone (--repeat 3);" \
    "rg: rg -P; rg-d: ripgrep's default engine; ours/best: ours over the faster of the two (below 1:" \
    "regex_bench is faster); rg/ours and py/ours above 1 mean regex_bench is faster" ""
  format='%-8s %6s %6s %6s %6s %6s %7s %9s %7s %8s %8s %8s %-5s %8s %8s %6s %8s %8s %7s %5s %7s %8s\n'
  printf "$format" test ours op rg rg-d python rg/ours ours/best py/ours ours-n rg-n py-n agree peak-MB result-MB \
    beyond faults-k rg-flt-k 2x-ours 2x/1x 2x/1x-u md5

  row email search "$email" "$email" "$email"
  row ipv4 search "$octet(\.$octet){3}" "$octet(\.$octet){3}" "$octet(\.$octet){3}"
  row chinese search '[\u4e00-\u9fa5]' '[\x{4e00}-\x{9fa5}]' '[\u4e00-\u9fa5]'
  row digits search '\d+' '\d+' '\d+'
  row replace replace '\d+' '\d+' '\d+' '<$0>' '<$0>' '<\g<0>>'
  row split split '[\u4e00-\u9fa5]+' '[\x{4e00}-\x{9fa5}]+' '[\u4e00-\u9fa5]+'

  # A split finds what a find-all of its pattern finds: it should cost little more.
  split_command=("$bench" split "$corpus" '[\u4e00-\u9fa5]+')
  find_all_command=("$bench" search "$corpus" '[\u4e00-\u9fa5]+')
  measure 5 "$work/ours" split_command "$work/found" find_all_command
  echo
  echo "split beside the find-all of [\u4e00-\u9fa5]+ (median of 5 taken in turn): split ${seconds[0]} s," \
    "find-all ${seconds[1]} s, split/find-all $(ratio "${seconds[0]}" "${seconds[1]}")"
  echo
  echo "peak-MB: regex_bench's largest resident set (the --repeat 3 run); result-MB: the memory its"
  echo "result holds; beyond: (peak - result) over the corpus size, the text itself included."
  echo "faults-k, rg-flt-k: page faults (minor and major, thousands) of regex_bench's and rg's timed runs."
  echo "Replace and split compare output bytes; rg has no split: its split row times rg -o finding the"
  echo "pieces' separators, the same matches, and compares no output. 2x: regex_bench on the doubled corpus;"
  echo "md5: the first 8 hex digits of the md5 of regex_bench's output."
  echo "2x/1x-u: the same growth in user time alone. The system time of first touching fresh memory"
  echo "need not grow linearly: on a virtual machine that hands freed memory back to its host, the"
  echo "doubled run, which needs more than the run before it freed, waits while the host backs the rest."
}

# One row of the table. Arguments: the row's name, the operation (search, replace or split), the
# pattern for regex_bench, for rg (empty: rg does not take part) and for Python, then for replace
# the three replacements in the same order.
row() {
  local name=$1 operation=$2 ours_pattern=$3 rg_pattern=$4 py_pattern=$5 ours_rest=() rg_mode=(-o) py_rest=()
  if [[ $operation == replace ]]; then
    ours_rest=("$6") rg_mode=(--passthru -r "$7") py_rest=("$8")
  fi
  local ours_s ours_faults rg_faults=- rg_s=- rgd_s=- py_s op_s op_kb result_bytes double_s user_growth rg_ratio=- best_ratio=-
  local ours_n=- rg_n=- rgd_n=- py_n=- agree=yes
  [[ $operation == split ]] && rg_mode=(-o)
  local ours=("$bench" "$operation" "$corpus" "$ours_pattern" "${ours_rest[@]}")
  local doubled_ours=("$bench" "$operation" "$doubled" "$ours_pattern" "${ours_rest[@]}")
  local rg=(rg --no-config -P --encoding gbk --no-filename --no-line-number "${rg_mode[@]}" "$rg_pattern" "$corpus")
  local rg_default=(rg --no-config --encoding gbk --no-filename --no-line-number "${rg_mode[@]}" "$rg_pattern" "$corpus")
  local python=(python3 bench/reference.py "$operation" "$corpus" "$py_pattern" "${py_rest[@]}")
  allowed_status=([rg]=1 [rg_default]=1)
  measure 5 "$work/ours" ours "$work/rg" rg "$work/rg-default" rg_default "$work/doubled" doubled_ours
  allowed_status=()
  ours_s=${seconds[0]} ours_faults=${faults[0]} rg_s=${seconds[1]} rg_faults=${faults[1]} rgd_s=${seconds[2]}
  double_s=${seconds[3]}
  user_growth=$(ratio "${user_seconds[3]}" "${user_seconds[0]}")
  rg_ratio=$(ratio "$rg_s" "$ours_s")
  best_ratio=$(ratio "$ours_s" "$(awk -v a="$rg_s" -v b="$rgd_s" 'BEGIN { print a < b ? a : b }')")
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
    ours_n=$(wc -l <"$work/ours") rg_n=$(wc -l <"$work/rg") rgd_n=$(wc -l <"$work/rg-default") py_n=$(cat "$work/py")
    [[ $ours_n == "$rg_n" && $ours_n == "$rgd_n" && $ours_n == "$py_n" ]] || agree=NO
  else
    # Replace and split compare whole outputs: Python's is GBK already, rg writes UTF-8.
    cmp -s "$work/ours" "$work/py" || agree=NO
    if [[ $operation == replace ]]; then
      iconv -f utf-8 -t gbk "$work/rg" | cmp -s - "$work/ours" || agree=NO
      iconv -f utf-8 -t gbk "$work/rg-default" | cmp -s - "$work/ours" || agree=NO
    fi
  fi
  printf "$format" "$name" "$ours_s" "$op_s" "$rg_s" "$rgd_s" "$py_s" "$rg_ratio" "$best_ratio" "$(ratio "$py_s" "$ours_s")" \
    "$ours_n" "$rg_n" "$py_n" "$agree" "$(ratio "$op_kb" 1024)" "$(ratio "$result_bytes" 1048576)" \
    "$(ratio $((op_kb * 1024 - result_bytes)) "$corpus_bytes")" "$ours_faults" "$rg_faults" "$double_s" \
    "$(ratio "$double_s" "$ours_s")" "$user_growth" "$(md5sum <"$work/ours" | cut -c1-8)"
}

octet='((25[0-5])|(2[0-4]\d)|(1\d\d)|([1-9]\d)|\d)'
email='[_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+'
bounds_table() {
  # The bounds: commands that the engine must stop with its "too slow" error within 1.5 s plus 0.5 s
  # per MiB of text (wall time, which is what the window shows), however many searches they make.
  python3 -c "import sys; sys.stdout.write(('a' * 21 + ' ') * 8 + 'X ') " >"$work/segment"
  for i in $(seq 40); do cat "$work/segment"; done >"$work/segments"
  head -c $((1 << 20)) /dev/zero | tr '\0' a >"$work/line"
  echo
  printf '%-28s %-8s %7s %7s %9s  %s\n' bound op wall-s cpu-s budget-s outcome
  for operation in search replace split; do
    bound "forty slow searches" "$operation" "$work/segments" '(a+)+b|X'
    bound "back-reference 1 MiB" "$operation" "$work/line" '^(.*)\1x'
  done
  # Single searches that try every start of a long text at some cost each; none finds a match.
  python3 -c "import sys; sys.stdout.write('a' * 200000 + 'y')" >"$work/run-then-y"
  head -c $((256 << 10)) "$corpus" >"$work/corpus-256k"
  # Starts that scan a run again after each character an earlier repeat gives back.
  python3 -c "import sys; sys.stdout.buffer.write(b'\x7f' * 20000 + b'ab a b')" >"$work/del-run"
  python3 -c "import sys; sys.stdout.write('0.' + '1' * 100000 + 'x')" >"$work/long-fraction"
  for operation in search replace split; do
    bound "a[^x]*+y, 200,000 a + y" "$operation" "$work/run-then-y" 'a[^x]*+y' either
    bound "\d+(?=[\s\S]*+END), 256 KiB" "$operation" "$work/corpus-256k" '\d+(?=[\s\S]*+END)' either
    bound "(?=a*+b)a, 1 MiB line" "$operation" "$work/line" '(?=a*+b)a' either
    bound "(\S*?)[^>]*>.*?nt, 20,000 DEL" "$operation" "$work/del-run" '(\S*?)[^>]*>.*?nt' either
    bound "0\.\d*[1-9]\d*$, 0.1...1x" "$operation" "$work/long-fraction" '^[1-9]\d*\.\d*|0\.\d*[1-9]\d*$' either
  done
  echo
  echo "bound: wall and processor seconds until the engine gave up or completed, against its budget."
}

# How long a row of the bounds' table may run (wall seconds) before it is stopped and shown as such.
bound_patience=${SIFMARK_BOUND_PATIENCE:-120}

# One row of the bounds' table. Arguments: the row's name, the operation, the file, the pattern, and
# "either" where completing (with the right answer) is as right as giving up: a single search that
# tries every start of a long text. Without it the engine must give up.
bound() {
  local name=$1 operation=$2 file=$3 pattern=$4 either=${5:-} rest=() outcome
  [[ $operation == replace ]] && rest=(y)
  local budget
  budget=$(awk -v b="$(stat -L -c %s "$file")" 'BEGIN { printf "%.2f", 1.5 + 0.5 * b / 1048576 }')
  local status=0
  /usr/bin/time -f '%e %U %S' -o "$work/time" timeout "$bound_patience" "$bench" "$operation" "$file" "$pattern" \
    "${rest[@]}" >"$work/bound-output" 2>"$work/error" || status=$?
  if ((status == 0)); then
    [[ -n $either ]] || { echo "not stopped: $name $operation" >&2; exit 1; }
    outcome="completed, $(stat -c %s "$work/bound-output") bytes of output"
  elif ((status == 124)); then
    outcome="still running after $bound_patience s wall: stopped by timeout"
  else
    outcome=$(head -n 1 "$work/error")
  fi
  printf '%-28s %-8s %7s %7s %9s  %s\n' "$name" "$operation" "$(tail -n 1 "$work/time" | awk '{ print $1 }')" \
    "$(tail -n 1 "$work/time" | awk '{ printf "%.2f", $2 + $3 }')" "$budget" "$outcome"
}

# The memory of commands whose result is huge, or whose text has no line break, beside the text's
# size and the result's: at most the text plus 1.5 times the text beyond the result.
memory_table() {
  tr -d '\r\n' <"$corpus" >"$work/no-breaks"
  echo
  printf '%-34s %8s %8s %9s %9s %7s %6s  %s\n' memory text-MB peak-MB output-MB result-MB beyond limit outcome
  memory_row "\$ on a text without line breaks" "$work/no-breaks" '$'
  memory_row "Search . on the corpus" "$corpus" '.'
  memory_row "Search the empty pattern" "$corpus" ''
  memory_row "Search (.*?,){11}P, no match" "$corpus" '(.*?,){11}P'
  echo
  echo "peak-MB: the largest resident set of regex_bench --repeat 1 search (reading the file and writing"
  echo "the output included); output-MB: the result as the window's pane holds it (each match and CR LF);"
  echo "result-MB: what regex_bench counts its result to hold (the arrays' capacity, so more than it"
  echo "touches); beyond: (peak - output) over the text's size, the text itself counting 1; limit: the"
  echo "text and 1.5 times the text beyond it."
}

# One row of the memory table. Arguments: the row's name, the file, the pattern to search.
memory_row() {
  local name=$1 file=$2 pattern=$3 outcome=completed text_bytes peak_kb result_bytes output_bytes
  text_bytes=$(stat -L -c %s "$file")
  /usr/bin/time -f %M -o "$work/rss" "$bench" --repeat 1 search "$file" "$pattern" >"$work/memory-output" \
    2>"$work/op" || outcome=$(grep -v '^median' "$work/op" | head -n 1)
  peak_kb=$(tail -n 1 "$work/rss")
  output_bytes=$(stat -c %s "$work/memory-output")
  rm -f "$work/memory-output"
  result_bytes=$(awk '/^median/ { print $(NF - 1) }' "$work/op")
  result_bytes=${result_bytes:-0}
  printf '%-34s %8s %8s %9s %9s %7s %6s  %s\n' "$name" "$(ratio "$text_bytes" 1048576)" \
    "$(ratio "$peak_kb" 1024)" "$(ratio "$output_bytes" 1048576)" "$(ratio "$result_bytes" 1048576)" \
    "$(ratio $((peak_kb * 1024 - output_bytes)) "$text_bytes")" 2.50 "$outcome"
}

# The forty presets of the Search box, Search and Replace by <$0>, beside rg -P and ripgrep's own
# engine on the same corpus. rg runs line by line with CR LF as the line end (--crlf), which is
# where its dialect parts from the window's: a match never crosses a line break and -o lists no
# empty match. Patterns go to rg with \d \w \s spelled out in ASCII (bench/presets.py).
presets_table() {
  local fields=() i
  mapfile -d '' fields < <(python3 bench/presets.py app/Main.ui)
  echo
  printf '%s\n' "presets on $corpus: processor seconds (user + system), median of 5 taken in turn;" \
    "ours/rg-P below 1 means regex_bench is faster; same: the outputs are equal byte for byte (Search:" \
    "rg's matches with CR LF, as ours; 'nonempty': equal once ours lists no empty match; Replace: the" \
    "whole text); refused: that engine of rg does not take the pattern; gave-up: the engine's too-slow error"
  printf '%s\n' "ours/best: Search's time over the faster of the two rg engines that take the pattern;" \
    "md5: the first 8 hex digits of the md5 of ours' Search output and of its Replace output"
  preset_format='%-3s %7s %7s %7s %7s %7s %9s %9s %9s %-9s | %7s %7s %7s %-7s %8s %8s  %s\n'
  printf "$preset_format" '#' ours rg-P ours/rgP rg ours/rg ours/best ours-n rg-P-n search ours rg-P ours/rgP replace \
    md5-s md5-r pattern
  for ((i = 0; i + 2 < ${#fields[@]}; i += 3)); do
    preset_row "${fields[i]}" "${fields[i + 1]}" "${fields[i + 2]}"
  done
}

# Prints "same", "nonempty" or "DIFFERS" for ours' Search output (GBK, CR LF after each match)
# beside rg's (UTF-8).
same_search_output() {
  local ours=$1 theirs=$2
  if ! iconv -f gbk -t utf-8 "$ours" >"$work/ours-utf8" 2>/dev/null; then
    echo undecodable
  elif cmp -s "$work/ours-utf8" "$theirs"; then
    echo same
  elif grep -av $'^\r$' "$work/ours-utf8" | cmp -s - "$theirs"; then
    echo nonempty
  else
    echo DIFFERS
  fi
}

# One row of the presets' table. Arguments: the preset's number, its pattern for regex_bench and
# for rg.
preset_row() {
  local number=$1 ours_pattern=$2 rg_pattern=$3
  local rg_options=(--no-config --crlf --encoding gbk --no-filename --no-line-number)
  local ours=("$bench" search "$corpus" "$ours_pattern")
  local rg_pcre=(rg "${rg_options[@]}" -P -o -e "$rg_pattern" "$corpus")
  local rg_own=(rg "${rg_options[@]}" -o -e "$rg_pattern" "$corpus")
  local ours_replace=("$bench" replace "$corpus" "$ours_pattern" '<$0>')
  local rg_replace=(rg "${rg_options[@]}" -P --passthru -r '<$0>' -e "$rg_pattern" "$corpus")
  allowed_status=([ours]=1 [ours_replace]=1 [rg_pcre]=1 [rg_own]=1 [rg_replace]=1)
  local pcre_takes=yes own_takes=yes
  rg --no-config -P -e "$rg_pattern" /dev/null >/dev/null 2>&1 || (($? == 1)) || pcre_takes=
  rg --no-config -e "$rg_pattern" /dev/null >/dev/null 2>&1 || (($? == 1)) || own_takes=

  local runs=("$work/ours" ours) ours_s rgp_s=- rg_s=- ours_n rgp_n=- search=refused
  [[ -n $pcre_takes ]] && runs+=("$work/rg-pcre" rg_pcre)
  [[ -n $own_takes ]] && runs+=("$work/rg-own" rg_own)
  measure 5 "${runs[@]}"
  ours_s=${seconds[0]}
  local next=1
  [[ -n $pcre_takes ]] && rgp_s=${seconds[next]} && next=$((next + 1))
  [[ -n $own_takes ]] && rg_s=${seconds[next]}
  "$bench" search "$corpus" "$ours_pattern" >/dev/null 2>"$work/error" || search=gave-up
  ours_n=$(wc -l <"$work/ours")
  if [[ -n $pcre_takes ]]; then
    rgp_n=$(wc -l <"$work/rg-pcre")
    [[ $search == gave-up ]] || search=$(same_search_output "$work/ours" "$work/rg-pcre")
  fi

  local replace_runs=("$work/ours-replaced" ours_replace) ours_r rgp_r=- replace=refused
  [[ -n $pcre_takes ]] && replace_runs+=("$work/rg-replaced" rg_replace)
  measure 5 "${replace_runs[@]}"
  ours_r=${seconds[0]}
  if [[ -n $pcre_takes ]]; then
    rgp_r=${seconds[1]} replace=DIFFERS
    iconv -f utf-8 -t gbk "$work/rg-replaced" 2>/dev/null | cmp -s - "$work/ours-replaced" && replace=same
  fi
  "$bench" replace "$corpus" "$ours_pattern" '<$0>' >/dev/null 2>&1 || replace=gave-up
  allowed_status=()

  local over_rgp=- over_rg=- over_rgp_r=- over_best=- best=
  [[ -n $pcre_takes ]] && over_rgp=$(ratio "$ours_s" "$rgp_s") && over_rgp_r=$(ratio "$ours_r" "$rgp_r") && best=$rgp_s
  [[ -n $own_takes ]] && over_rg=$(ratio "$ours_s" "$rg_s") &&
    best=$(awk -v a="${best:-$rg_s}" -v b="$rg_s" 'BEGIN { print a < b ? a : b }')
  [[ -n $best ]] && over_best=$(ratio "$ours_s" "$best")
  printf "$preset_format" "$number" "$ours_s" "$rgp_s" "$over_rgp" "$rg_s" "$over_rg" "$over_best" "$ours_n" "$rgp_n" \
    "$search" "$ours_r" "$rgp_r" "$over_rgp_r" "$replace" "$(md5sum <"$work/ours" | cut -c1-8)" \
    "$(md5sum <"$work/ours-replaced" | cut -c1-8)" "$(iconv -f gbk -t utf-8 <<<"$ours_pattern")"
}

for table in "${tables[@]}"; do
  "${table}_table"
done
