#!/usr/bin/env bash
# A table that another Windows program holds open for reading (sharing it for
# reading alone) cannot be renamed over at once. A hold of a moment is waited
# out and the table replaced; a hold longer than the wait leaves the old
# table as it was, exit status 3, and no temporary file behind.
#
# usage: table_in_use_test.sh SOURCE_DIR RUNNER_DIR HOLD_OPEN
# RUNNER_DIR holds syk2asc and dif2asc, scripts that run the programs under
# wine; HOLD_OPEN is the hold_open program, run through RUNNER_DIR's emulator
# script `run`.
set -uo pipefail
source=$(cd "$1" && pwd) runners=$(cd "$2" && pwd)
hold_open=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
tmp=$(mktemp -d)
holder=
trap '[ -n "$holder" ] && wait "$holder"; rm -rf "$tmp"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

printf 'Earlier,\r\nkept,as,it,was\r\n\x1a' >"$tmp/earlier"

# One case: program, input example, how long the table is held (ms), and the
# expected exit status.
check() {
  local program=$1 example=$2 hold_ms=$3 want=$4
  local dir=$tmp/$program-$hold_ms
  mkdir "$dir"
  cp "$source/examples/$example" "$dir/"
  local base=${example%.*}
  cp "$tmp/earlier" "$dir/$base.ASC"
  (cd "$dir" && "$runners/run" "$hold_open" "$base.ASC" "$hold_ms" \
    >"$tmp/holding") &
  holder=$!
  # Wine may take long to start the holder on a busy machine: up to a minute.
  for _ in $(seq 6000); do
    grep -q holding "$tmp/holding" 2>/dev/null && break
    sleep 0.01
  done
  grep -q holding "$tmp/holding" || fail "$program: the table was not held"
  local status=0
  (cd "$dir" && "$runners/$program" "$base") || status=$?
  wait "$holder"
  holder=
  rm -f "$tmp/holding"
  [ "$status" -eq "$want" ] ||
    fail "$program, held $hold_ms ms: exit status $status, not $want"
  if [ "$want" -eq 0 ]; then
    cmp -s "$dir/$base.ASC" "$source/examples/$base.ASC" ||
      fail "$program, held $hold_ms ms: the table was not replaced"
  else
    cmp -s "$dir/$base.ASC" "$tmp/earlier" ||
      fail "$program, held $hold_ms ms: the earlier table changed"
  fi
  local left
  left=$(cd "$dir" && ls -A | tr '\n' ' ')
  [ "$left" = "$(printf '%s\n' "$example" "$base.ASC" | sort | tr '\n' ' ')" ] ||
    fail "$program, held $hold_ms ms: the folder holds $left"
}

# The programs wait two seconds for a table in use. The long hold outlasts
# that wait by far, as a program under wine on a busy machine may take many
# seconds to start.
check syk2asc sales.syk 300 0
check dif2asc budget.dif 300 0
check syk2asc sales.syk 20000 3

[ "$failures" -eq 0 ] && echo "tables in use: waited out, or kept as they were"
