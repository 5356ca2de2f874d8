#!/usr/bin/env bash
# What a small table costs, step by step, for a program and for the durable
# floor (bench/durable_floor), on the inputs of the small-table rows of
# bench/process.sh.
#
# Usage: bench/small_tables.sh BUILD_DIR [PATTERN]
# BUILD_DIR holds a Release build with bench/ (-DASC_BENCH=ON); PATTERN (an
# extended regular expression) keeps only the shapes it matches
# (sylk-table, dif-table, sylk-small, dif-small).
# ROUNDS (default 5) rounds each run six commands alternately with hyperfine
# (no shell, 300 runs after 50 warm-up runs): each side started with nothing
# to do; run up to where its table would be written, the table's place
# being a folder (the program, status 3) or in no folder (the floor,
# status 1); and run whole. The medians of the rounds' medians, in
# microseconds, and their differences: the start and exit, the reading and
# converting (for the program also finding the table's place and setting
# its signal handlers), and the replace of the table.
set -euo pipefail

build=$(cd "${1:?usage: bench/small_tables.sh BUILD_DIR [PATTERN]}" && pwd)
pattern=${2:-.}
rounds=${ROUNDS:-5}
make_inputs=$build/bench/make_inputs
floor=$build/bench/durable_floor
command -v hyperfine >/dev/null || {
  echo "hyperfine is not installed" >&2
  exit 1
}

work=$(mktemp -d "$build/bench-small.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/whole" "$work/cut"

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-10s %-8s %10s %10s %10s %10s\n' shape side 'start+exit' \
  'read+conv' replace whole
for entry in "sylk-table syk2asc syk" "dif-table dif2asc dif" \
  "sylk-small syk2asc syk" "dif-small dif2asc dif"; do
  read -r shape program extension <<<"$entry"
  [[ $shape =~ $pattern ]] || continue
  for place in whole cut; do
    "$make_inputs" "$shape" 0 "$work/$place/$shape.$extension"
  done
  "$build/programs/$program" "$work/whole/$shape"
  size=$(stat -c %s "$work/whole/$shape.ASC")
  mkdir "$work/cut/$shape.ASC"
  commands=(
    "$build/programs/$program"
    "$build/programs/$program $work/cut/$shape"
    "$build/programs/$program $work/whole/$shape"
    "$floor"
    "$floor $work/cut/$shape.$extension $work/cut/none/copy.ASC $size"
    "$floor $work/whole/$shape.$extension $work/whole/copy.ASC $size"
  )
  medians=()
  for _ in $(seq "$rounds"); do
    hyperfine -N -i --style none --warmup 50 --runs 300 \
      --export-json "$work/round.json" "${commands[@]}" \
      >/dev/null 2>"$work/round.err" || {
      cat "$work/round.err" >&2
      exit 1
    }
    medians+=("$(grep -o '"median": *[-0-9.eE+]*' "$work/round.json" |
      sed 's/.*: *//' | tr '\n' ' ')")
  done
  m=()
  for i in 0 1 2 3 4 5; do
    m+=("$(for line in "${medians[@]}"; do
      read -ra v <<<"$line"
      echo "${v[$i]}"
    done | median)")
  done
  for side in 0 1; do
    name=$([ "$side" = 0 ] && echo "$program" || echo floor)
    awk -v s="$shape" -v n="$name" -v a="${m[$((side * 3))]}" \
      -v b="${m[$((side * 3 + 1))]}" -v c="${m[$((side * 3 + 2))]}" \
      'BEGIN { printf "%-10s %-8s %10.0f %10.0f %10.0f %10.0f\n", s, n,
        a * 1e6, (b - a) * 1e6, (c - b) * 1e6, c * 1e6 }'
  done
  awk -v s="$shape" -v p="${m[2]}" -v f="${m[5]}" \
    'BEGIN { printf "%-10s %-8s %43s %.2f\n", s, "ratio", "", p / f }'
  rm -rf "$work/cut/$shape.ASC"
done
