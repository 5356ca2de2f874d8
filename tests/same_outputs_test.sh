#!/usr/bin/env bash
# Runs two builds of the programs over every bundled example and every fuzz
# seed and checks that they agree byte for byte: the same exit status, and
# the same table or none. Each run gets a fresh folder holding only its
# input, so what a build leaves behind is compared as well.
#
# usage: same_outputs_test.sh SOURCE_DIR REFERENCE_DIR OTHER_DIR
# REFERENCE_DIR and OTHER_DIR each hold a syk2asc and a dif2asc to run (for
# the Windows build: scripts that run the .exe programs under wine).
set -uo pipefail
source=$(cd "$1" && pwd) reference=$(cd "$2" && pwd) other=$(cd "$3" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

failures=0 compared=0 tables=0

# Runs one program on one input in DIR; prints its status, then its files.
run_in() {
  local dir=$1 program=$2 input=$3
  mkdir -p "$dir"
  cp "$input" "$dir/"
  local name
  name=$(basename "$input")
  (cd "$dir" && "$program" "${name%.*}" </dev/null >stdout 2>&1)
  echo "status $?"
  (cd "$dir" && ls -A)
}

compare() {
  local program=$1 input=$2
  local case_dir=$tmp/$compared
  local want got
  want=$(run_in "$case_dir/reference" "$reference/$program" "$input")
  got=$(run_in "$case_dir/other" "$other/$program" "$input")
  compared=$((compared + 1))
  if [ "$want" != "$got" ]; then
    echo "FAIL: $program $input: reference gave [$want], other gave [$got]"
    failures=$((failures + 1))
    return
  fi
  local table
  table=$(basename "${input%.*}").ASC
  if [ -f "$case_dir/reference/$table" ]; then
    tables=$((tables + 1))
    if ! cmp -s "$case_dir/reference/$table" "$case_dir/other/$table"; then
      echo "FAIL: $program $input: the tables differ:"
      cmp "$case_dir/reference/$table" "$case_dir/other/$table"
      failures=$((failures + 1))
    fi
  fi
  rm -rf "$case_dir"
}

for input in "$source"/examples/*.syk "$source"/fuzz/corpus/sylk/*; do
  compare syk2asc "$input"
done
for input in "$source"/examples/*.dif "$source"/fuzz/corpus/dif/*; do
  compare dif2asc "$input"
done

echo "$compared inputs run by both builds, $tables of them converted;" \
  "$failures differences"
[ "$compared" -gt 0 ] && [ "$failures" -eq 0 ]
