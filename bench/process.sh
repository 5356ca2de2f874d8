#!/usr/bin/env bash
# Whole-process cost of syk2asc and dif2asc beside cp of the same file, on
# inputs generated in the shapes spreadsheets export and in the shapes that
# cost the converters most, and a table of the ratios with their targets.
#
# Usage: bench/process.sh BUILD_DIR [PATTERN]
# BUILD_DIR holds a Release build with bench/make_inputs; PATTERN (an
# extended regular expression) keeps only the rows whose measure matches.
# The row of the page's module times asc.mjs in node on the page built in
# ASC_SITE_DIR (default build-web/site, from make web).
# ROUNDS (default 5) rounds alternate the program and cp, each one hyperfine
# run of both; a ratio is that of the medians of the rounds' medians.
# The inputs are written to a scratch folder under BUILD_DIR, removed after.
set -euo pipefail

build=$(cd "${1:?usage: bench/process.sh BUILD_DIR [PATTERN]}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
site=${ASC_SITE_DIR:-$root/build-web/site}
[[ $site == /* ]] || site=$root/$site
pattern=${2:-.}
rounds=${ROUNDS:-5}
make_inputs=$build/bench/make_inputs
command -v hyperfine >/dev/null || {
  echo "hyperfine is not installed" >&2
  exit 1
}
for program in syk2asc dif2asc; do
  [ -x "$build/programs/$program" ] || {
    echo "$build/programs/$program is not built" >&2
    exit 1
  }
done

work=$(mktemp -d "$build/bench-inputs.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

mib=$((1 << 20))
gib=$((1 << 30))
results=()

# The medians of a hyperfine JSON export, in the order of its commands.
medians() { grep -o '"median": *[-0-9.eE+]*' "$1" | sed 's/.*: *//'; }

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# input SHAPE BYTES: writes the input once, prints its base name.
input() {
  local shape=$1 bytes=$2 extension base
  extension=$("$make_inputs" --shapes | awk -v s="$shape" '$1 == s { print $2 }')
  base=$shape-$bytes
  [ -f "$base.$extension" ] ||
    "$make_inputs" "$shape" "$bytes" "$base.$extension"
  echo "$base.$extension"
}

# runs_for BYTES: warm-up runs and runs per round for an input of BYTES.
runs_for() {
  if [ "$1" -ge "$gib" ]; then
    echo "1 3"
  elif [ "$1" -ge "$mib" ]; then
    echo "3 20"
  else
    echo "50 300"
  fi
}

# time_against_cp PROGRAM FILE [OPTION]: the medians of the program (given
# OPTION before the base name) and of cp of the file, in seconds, "program
# cp"; a program that does not end with status 0 prints "status N". With
# REFERENCE=floor the program is timed against the durable floor instead:
# reading the file and replacing a table of the size the program wrote.
time_against_cp() {
  local program=$1 file=$2 base=${2%.*} status=0 own=() floor=() m
  local command="$build/programs/$program ${3:+$3 }$base"
  local reference="cp $file copy.${file##*.}"
  $command || status=$?
  if [ "$status" -ne 0 ]; then
    echo "status $status"
    return
  fi
  if [ "${REFERENCE:-cp}" = floor ]; then
    reference="$build/bench/durable_floor $file copy.ASC $(stat -c %s "$base.ASC")"
  fi
  read -r warmup runs <<<"$(runs_for "$(stat -c %s "$file")")"
  for round in $(seq "$rounds"); do
    hyperfine -N --style none --warmup "$warmup" --runs "$runs" \
      --export-json round.json \
      "$command" "$reference" \
      >/dev/null 2>round.err || {
      cat round.err >&2
      exit 1
    }
    m=($(medians round.json))
    own+=("${m[0]}")
    floor+=("${m[1]}")
  done
  rm -f copy.* "$base.ASC"
  echo "$(printf '%s\n' "${own[@]}" | median) $(printf '%s\n' "${floor[@]}" | median)"
}

# row MEASURE TARGET VALUE: keeps one line of the table; VALUE is a ratio or
# a status, TARGET "<= x" or "status 0".
row() {
  local measure=$1 target=$2 value=$3 met
  case $target in
  "status 0") met=$([ "$value" = "status 0" ] && echo yes || echo no) ;;
  *)
    if [[ $value == status* ]]; then
      met=no
    else
      met=$(awk -v v="$value" -v t="${target#<= }" 'BEGIN { print v <= t ? "yes" : "no" }')
    fi
    ;;
  esac
  results+=("$(printf '%-46s %10s %10s  %s' "$measure" "$value" "$target" "$met")")
  echo "${results[-1]}"
}

# ratio_row MEASURE TARGET PROGRAM SHAPE BYTES [OPTION]: the program, given
# OPTION before the base name, / cp on the input.
ratio_row() {
  local measure=$1 target=$2 program=$3 file times
  [[ $measure =~ $pattern ]] || return 0
  file=$(input "$4" "$5")
  times=$(time_against_cp "$program" "$file" "${6:-}")
  if [[ $times == status* ]]; then
    row "$measure" "$target" "$times"
  else
    row "$measure" "$target" "$(awk -v t="$times" 'BEGIN {
      split(t, m, " "); printf "%.2f", m[1] / m[2] }')"
  fi
  rm -f "$file"
}

# own_time PROGRAM FILE: the median of the program's medians on the file, or
# "status N".
own_time() {
  local times
  times=$(time_against_cp "$1" "$2")
  [[ $times == status* ]] && echo "$times" || echo "${times%% *}"
}

# scale_row KIND PROGRAM SHAPE: the cost per MiB at 1 GiB over that at
# 16 MiB, then whether the 1 GiB input converts with 32 MiB of data.
scale_row() {
  local kind=$1 program=$2 shape=$3 small large t16 t1g status=0
  local measure="$kind dense: cost per MiB, 1 GiB / 16 MiB"
  local limited="$kind dense 1 GiB under prlimit --data=32MiB"
  [[ $measure =~ $pattern || $limited =~ $pattern ]] || return 0
  large=$(input "$shape" "$gib")
  if [[ $measure =~ $pattern ]]; then
    small=$(input "$shape" $((16 * mib)))
    t16=$(own_time "$program" "$small")
    t1g=$(own_time "$program" "$large")
    if [[ $t16 == status* ]]; then
      row "$measure" "<= 1.1" "$t16"
    elif [[ $t1g == status* ]]; then
      row "$measure" "<= 1.1" "$t1g"
    else
      row "$measure" "<= 1.1" "$(awk -v a="$t1g" -v b="$t16" \
        -v sa="$(stat -c %s "$large")" -v sb="$(stat -c %s "$small")" \
        'BEGIN { printf "%.2f", (a / sa) / (b / sb) }')"
    fi
    rm -f "$small"
  fi
  if [[ $limited =~ $pattern ]]; then
    prlimit --data=$((32 << 20)) -- "$build/programs/$program" "${large%.*}" ||
      status=$?
    row "$limited" "status 0" "status $status"
  fi
  rm -f "$large" "${large%.*}.ASC"
}

# limited_row MEASURE PROGRAM SHAPE [OPTION]: whether a 1 GiB input of the
# shape converts with 32 MiB of data, the program given OPTION before the
# base name.
limited_row() {
  local measure=$1 program=$2 large status=0
  [[ $measure =~ $pattern ]] || return 0
  large=$(input "$3" "$gib")
  # shellcheck disable=SC2086 # OPTION is one word or none
  prlimit --data=$((32 << 20)) -- "$build/programs/$program" ${4:-} \
    "${large%.*}" || status=$?
  row "$measure" "status 0" "status $status"
  rm -f "$large" "${large%.*}.ASC"
}

# module_row MEASURE TARGET SHAPE BYTES: the page's module converting the
# input in node, the conversion alone, over syk2asc's whole process.
module_row() {
  local measure=$1 target=$2 file native module
  [[ $measure =~ $pattern ]] || return 0
  if [ ! -f "$site/asc.mjs" ] || ! command -v node >/dev/null; then
    row "$measure" "$target" "status not-built"
    return
  fi
  file=$(input "$3" "$4")
  native=$(own_time syk2asc "$file")
  if [[ $native == status* ]]; then
    row "$measure" "$target" "$native"
  else
    module=$(for round in $(seq "$rounds"); do
      node "$root/bench/web_module.mjs" "$site" "$file" 20 3
    done | median)
    row "$measure" "$target" "$(awk -v a="$module" -v b="$native" \
      'BEGIN { printf "%.2f", a / b }')"
  fi
  rm -f "$file"
}

printf '%-46s %10s %10s  %s\n' measure value target met
ratio_row "SYLK dense 16 MiB / cp" "<= 1.0" syk2asc sylk-dense $((16 * mib))
ratio_row "SYLK dense, Gnumeric records, 16 MiB / cp" "<= 1.0" syk2asc sylk-dense-gnumeric $((16 * mib))
ratio_row "SYLK dense, LibreOffice records, 16 MiB / cp" "<= 1.0" syk2asc sylk-dense-libreoffice $((16 * mib))
ratio_row "SYLK dense 16 MiB in UTF-8, code page 850 / cp" "<= 1.5" syk2asc \
  sylk-dense-utf8 $((16 * mib)) --code-page=850
ratio_row "DIF dense 16 MiB / cp" "<= 1.0" dif2asc dif-dense $((16 * mib))
ratio_row "DIF empty lines 16 MiB / cp" "<= 3.0" dif2asc dif-empty-lines $((16 * mib))
ratio_row "DIF V lines 16 MiB / cp" "<= 3.0" dif2asc dif-v-lines $((16 * mib))
ratio_row "DIF CR-only lines 16 MiB / cp" "<= 3.0" dif2asc dif-cr-lines $((16 * mib))
ratio_row "SYLK C records 16 MiB / cp" "<= 3.0" syk2asc sylk-c-records $((16 * mib))
ratio_row "SYLK CR-only lines 16 MiB / cp" "<= 3.0" syk2asc sylk-cr-lines $((16 * mib))
ratio_row "SYLK X values read as numbers 16 MiB / cp" "<= 3.0" syk2asc \
  sylk-blank-columns $((16 * mib))
ratio_row "SYLK B lines 16 MiB / cp" "<= 3.0" syk2asc sylk-b-lines $((16 * mib))
ratio_row "SYLK C;X\"5\" records 16 MiB / cp" "<= 3.0" syk2asc sylk-x-texts $((16 * mib))
ratio_row "SYLK C lines of 2 bytes 16 MiB / cp" "<= 3.0" syk2asc sylk-c-lines $((16 * mib))
ratio_row "SYLK plain and not plain records 16 MiB / cp" "<= 3.0" syk2asc \
  sylk-alternating $((16 * mib))
ratio_row "SYLK 99 rows, 52 to 99 outside, 16 MiB / cp" "<= 3.0" syk2asc \
  sylk-rows-to-99 $((16 * mib))
ratio_row "SYLK one text of 16 MiB / cp" "<= 3.0" syk2asc sylk-long-text $((16 * mib))
ratio_row "DIF one string line of 16 MiB / cp" "<= 3.0" dif2asc dif-long-string $((16 * mib))
ratio_row "SYLK texts of 64 KiB, 16 MiB / cp" "<= 3.0" syk2asc sylk-texts-64k $((16 * mib))
ratio_row "DIF texts of 64 KiB, 16 MiB / cp" "<= 3.0" dif2asc dif-texts-64k $((16 * mib))
ratio_row "DIF 200 columns of short strings, 16 MiB / cp" "<= 3.0" dif2asc \
  dif-short-strings $((16 * mib))
ratio_row "DIF one tuple of empty strings, 16 MiB / cp" "<= 3.0" dif2asc \
  dif-empty-strings $((16 * mib))
ratio_row "DIF header items before DATA, 16 MiB / cp" "<= 3.0" dif2asc \
  dif-header-items $((16 * mib))
# A small table costs mostly what any durable replace costs: these rows are
# measured against the durable floor, not cp.
REFERENCE=floor ratio_row "SYLK full 51x51 table / durable floor" "<= 1.1" \
  syk2asc sylk-table 0
REFERENCE=floor ratio_row "DIF full 51x51 table / durable floor" "<= 1.1" \
  dif2asc dif-table 0
REFERENCE=floor ratio_row "SYLK table of a few rows / durable floor" "<= 1.1" \
  syk2asc sylk-small 0
REFERENCE=floor ratio_row "DIF table of a few rows / durable floor" "<= 1.1" \
  dif2asc dif-small 0
scale_row SYLK syk2asc sylk-dense
scale_row DIF dif2asc dif-dense
limited_row "DIF one number line of 1 GiB under prlimit --data=32MiB" \
  dif2asc dif-long-number
limited_row "DIF one number line of 1 GiB of groups under prlimit" \
  dif2asc dif-long-grouped-number
limited_row "DIF one string of 1 GiB full of quotes under prlimit" \
  dif2asc dif-long-quoted-string
limited_row "SYLK 1 GiB in UTF-8, code page 850, --data=32MiB" \
  syk2asc sylk-dense-utf8 --code-page=850
limited_row "SYLK 1 GiB in UTF-8, code page utf-8, --data=32MiB" \
  syk2asc sylk-dense-utf8 --code-page=utf-8
limited_row "SYLK 1 GiB in Windows-1252, to UTF-8, --data=32MiB" \
  syk2asc sylk-dense-cp1252 --code-page=utf-8
module_row "SYLK dense 16 MiB, page's module / syk2asc" "<= 3.0" sylk-dense $((16 * mib))

echo
echo "== summary (ROUNDS=$rounds)"
printf '%-46s %10s %10s  %s\n' measure value target met
printf '%s\n' "${results[@]}"
