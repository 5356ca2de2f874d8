#!/usr/bin/env bash
# The attributes a Windows user sees on a table: the new file is written
# hidden, and must not stay so once it is the table; a table replaced keeps
# the attributes the earlier one showed (hidden stays hidden).
#
# usage: table_attributes_test.sh SOURCE_DIR RUNNER_DIR FILE_ATTRIBUTES
# RUNNER_DIR holds syk2asc and dif2asc, scripts that run the programs under
# wine, and `run`, which runs any Windows program so; FILE_ATTRIBUTES is the
# file_attributes program.
set -uo pipefail
source=$(cd "$1" && pwd) runners=$(cd "$2" && pwd)
file_attributes=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

attributes() { "$runners/run" "$file_attributes" "$@" | tr -d '\r'; }

# One case: program, example, whether an earlier hidden table is there, and
# the attributes the table must show.
check() {
  local program=$1 example=$2 earlier=$3 want=$4
  local dir=$tmp/$program-$earlier base=${example%.*}
  mkdir "$dir"
  cp "$source/examples/$example" "$dir/"
  cd "$dir" || return
  if [ "$earlier" = hidden ]; then
    printf 'Earlier,\r\n\x1a' >"$base.ASC"
    attributes "$base.ASC" +hidden || fail "$program: cannot hide the table"
  fi
  local status=0
  "$runners/$program" "$base" || status=$?
  [ "$status" -eq 0 ] || fail "$program ($earlier): exit status $status"
  cmp -s "$base.ASC" "$source/examples/$base.ASC" ||
    fail "$program ($earlier): not the stored table"
  local got
  got=$(attributes "$base.ASC")
  [ "$got" = "$want" ] ||
    fail "$program ($earlier): the table shows [$got], not [$want]"
  cd "$tmp" || return
}

check syk2asc sales.syk none archive
check dif2asc budget.dif none archive
check syk2asc sales.syk hidden "archive hidden"

[ "$failures" -eq 0 ] && echo "tables show the attributes they should"
