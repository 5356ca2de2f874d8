#!/usr/bin/env bash
# The batch file windows/README.txt shows for converting every SYLK file of
# a folder, taken from README.txt as it stands and run by wine's cmd in a
# folder of sheets, of a file that is not SYLK, a named pipe and a sheet
# whose table is a folder: it converts each sheet, and names each file whose
# conversion fails, whatever its exit status (1, 2 or 3), and no other.
#
# usage: readme_batch_test.sh SOURCE_DIR RUNNER_DIR SYK2ASC_EXE
# RUNNER_DIR holds `run`, a script that runs any Windows program under wine;
# SYK2ASC_EXE is the Windows program, put in the folder beside the sheets.
set -uo pipefail
source=$(cd "$1" && pwd) runners=$(cd "$2" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

dir=$tmp/Sheets
mkdir "$dir"
cp "$3" "$dir/syk2asc.exe"
# The lines from "@echo off" to the ")" that ends the loop, indented by two
# in README.txt, saved with the CR LF line ends of a Windows editor.
sed -n '/^  @echo off$/,/^  )$/s/^  //p' "$source/windows/README.txt" |
  sed 's/$/\r/' >"$dir/convert-all.bat"
[ -s "$dir/convert-all.bat" ] ||
  fail "README.txt shows no batch file from \"@echo off\" to \")\""

# The folder's files: name, what it holds, and the exit status syk2asc gives
# it (0 for a sheet it converts).
cases=(
  "inventory.syk sheet 0"
  "sales.slk sheet 0"
  "notes.syk not-sylk 2"
  "pipe.syk named-pipe 1"
  "ledger.slk sheet-whose-table-is-a-folder 3"
)
want_said=
for entry in "${cases[@]}"; do
  read -r name holds status <<<"$entry"
  base=${name%.*}
  case $holds in
  sheet) cp "$source/examples/$base.syk" "$dir/$name" ;;
  not-sylk) printf 'not a sheet\r\n' >"$dir/$name" ;;
  named-pipe) mkfifo "$dir/$name" ;;
  sheet-whose-table-is-a-folder)
    cp "$source/examples/sales.syk" "$dir/$name"
    mkdir "$dir/$base.ASC"
    ;;
  esac
  [ "$status" -eq 0 ] || want_said+="$name: not converted"$'\n'
done
want_said=$(sort <<<"${want_said%$'\n'}")

# What the batch file ends with is the status of whichever file comes last,
# which README.txt does not promise: only what it says is checked.
said=$(cd "$dir" && "$runners/run" cmd /c convert-all.bat 2>"$tmp/stderr" |
  tr -d '\r' | sort)
if [ "$said" != "$want_said" ]; then
  fail "README.txt's batch file said:"$'\n'"$said"$'\n'"not:"$'\n'"$want_said"
  cat "$tmp/stderr"
fi
for entry in "${cases[@]}"; do
  read -r name holds status <<<"$entry"
  base=${name%.*}
  if [ "$status" -eq 0 ] &&
    ! cmp -s "$dir/$base.ASC" "$source/examples/$base.ASC"; then
    fail "README.txt's batch file did not convert $name"
  fi
done

[ "$failures" -eq 0 ] &&
  echo "README.txt's batch file converts the sheets and names the rest"
