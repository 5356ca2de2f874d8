#!/usr/bin/env bash
# Whole-process cost: times syk2asc and dif2asc on a full 51-by-51 table
# beside cp of the same file, the floor for a process that reads and writes
# as much, and prints the ratio of their medians; then the peak memory of
# each program on the 16 MiB sheet against the sheet's size.
#
# Usage: bench/process.sh BUILD_DIR [ROUNDS]
# BUILD_DIR holds a build made with -DASC_BENCH=ON; each of the ROUNDS
# (default 5) is one hyperfine run with warm-up runs, and the ratio printed
# last is that of the medians of the rounds' medians.
set -euo pipefail

build=$(cd "${1:?usage: bench/process.sh BUILD_DIR [ROUNDS]}" && pwd)
rounds=${2:-5}
command -v hyperfine >/dev/null || {
  echo "hyperfine is not installed" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/converters_bench" --write-inputs "$work"
cd "$work"

# The medians of a hyperfine JSON export, in the order of its commands.
medians() { grep -o '"median": *[-0-9.eE+]*' "$1" | sed 's/.*: *//'; }

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# compare PROGRAM EXTENSION: the program and cp, each on table.EXTENSION.
compare() {
  local program=$1 extension=$2 own=() floor=()
  echo "== $program table.$extension ($(wc -c <"table.$extension") bytes) beside cp"
  for round in $(seq "$rounds"); do
    hyperfine -N --style none --warmup 50 --min-runs 500 \
      --export-json round.json \
      "$build/programs/$program table" "cp table.$extension copy.$extension" \
      2>round.err || {
      cat round.err >&2
      exit 1
    }
    local m
    m=($(medians round.json))
    own+=("${m[0]}")
    floor+=("${m[1]}")
    awk -v r="$round" -v p="$program" -v a="${m[0]}" -v b="${m[1]}" 'BEGIN {
      printf "round %d medians: %s %.1f us, cp %.1f us, ratio %.3f\n",
        r, p, a * 1e6, b * 1e6, a / b }'
  done
  local a b
  a=$(printf '%s\n' "${own[@]}" | median)
  b=$(printf '%s\n' "${floor[@]}" | median)
  awk -v p="$program" -v a="$a" -v b="$b" 'BEGIN {
    printf "%s / cp, median of medians: %.1f us / %.1f us = %.3f (target at most 1.25)\n",
      p, a * 1e6, b * 1e6, a / b }'
}

# peak PROGRAM EXTENSION: peak memory on sheet_16mib.EXTENSION.
peak() {
  local program=$1 extension=$2 size kib
  if [ ! -x /usr/bin/time ]; then
    echo "/usr/bin/time is not installed: no peak memory figure" >&2
    return
  fi
  size=$(wc -c <"sheet_16mib.$extension")
  kib=$(/usr/bin/time -v "$build/programs/$program" sheet_16mib 2>&1 |
    sed -n 's/.*Maximum resident set size (kbytes): *//p')
  awk -v p="$program" -v s="$size" -v k="$kib" 'BEGIN {
    printf "%s peak memory on %d bytes: %d KiB = %.2f times the input (target under 3)\n",
      p, s, k, k * 1024 / s }'
}

for pair in "syk2asc syk" "dif2asc dif"; do
  set -- $pair
  if [ -x "$build/programs/$1" ]; then
    compare "$1" "$2"
    peak "$1" "$2"
  else
    echo "== $1 not built: skipped"
  fi
done
