#!/usr/bin/env bash
# Runs two builds of the programs over every bundled example and every fuzz
# seed and checks that they agree byte for byte: the same exit status, and
# the same table or none, as they stand and with the code pages that recode
# them (a DOS page and UTF-8). Each run gets a fresh folder holding only its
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

# Runs one program on one input in DIR, with OPTION (or none) before the
# base name; prints its status, then its files.
run_in() {
  local dir=$1 program=$2 input=$3 option=$4
  mkdir -p "$dir"
  cp "$input" "$dir/"
  local name
  name=$(basename "$input")
  # shellcheck disable=SC2086 # OPTION is one word or none
  (cd "$dir" && "$program" $option "${name%.*}" </dev/null >stdout 2>&1)
  echo "status $?"
  (cd "$dir" && ls -A)
}

compare() {
  local program=$1 input=$2 option=${3:-}
  local case_dir=$tmp/$compared
  local want got
  want=$(run_in "$case_dir/reference" "$reference/$program" "$input" "$option")
  got=$(run_in "$case_dir/other" "$other/$program" "$input" "$option")
  compared=$((compared + 1))
  if [ "$want" != "$got" ]; then
    echo "FAIL: $program $option $input: reference gave [$want], other gave [$got]"
    failures=$((failures + 1))
    return
  fi
  local table
  table=$(basename "${input%.*}").ASC
  if [ -f "$case_dir/reference/$table" ]; then
    tables=$((tables + 1))
    if ! cmp -s "$case_dir/reference/$table" "$case_dir/other/$table"; then
      echo "FAIL: $program $option $input: the tables differ:"
      cmp "$case_dir/reference/$table" "$case_dir/other/$table"
      failures=$((failures + 1))
    fi
  fi
  rm -rf "$case_dir"
}

# Two sheets large enough that a recoded copy of them goes to a scratch file
# where the host makes one: texts in UTF-8 and in Windows-1252.
large=$tmp/large
mkdir -p "$large"
for charset in utf-8 cp1252; do
  {
    printf 'ID;PX\r\n'
    yes "C;Y3;X1;K\"$(printf 'M\xfcller \xe9t\xe9' |
      iconv -f cp1252 -t "$charset")\"" | head -c $((6 << 20))
    printf '\r\nE\r\n'
  } >"$large/large-$charset.syk"
done
for option in "" --code-page=850 --code-page=utf-8; do
  for input in "$source"/examples/*.syk "$source"/fuzz/corpus/sylk/* \
    "$large"/*.syk; do
    compare syk2asc "$input" "$option"
  done
  for input in "$source"/examples/*.dif "$source"/fuzz/corpus/dif/*; do
    compare dif2asc "$input" "$option"
  done
done

echo "$compared inputs run by both builds, $tables of them converted;" \
  "$failures differences"
[ "$compared" -gt 0 ] && [ "$failures" -eq 0 ]
